#!/usr/bin/env python3
"""Cuts one face of an OpenType collection down to the characters that the setup programs show.

The characters are every source and translation text of the given Qt Linguist catalogues, plus
printable ASCII for paths, sizes and numbers. Usage:
  subset_font.py COLLECTION FAMILY OUTPUT CATALOGUE.ts...
"""
import sys
import xml.etree.ElementTree as ElementTree

from fontTools import subset
from fontTools.ttLib import TTCollection


def catalogue_characters(paths):
    characters = {chr(code) for code in range(0x20, 0x7F)}
    for path in paths:
        for element in ElementTree.parse(path).iter():
            if element.tag in ("source", "translation") and element.text:
                characters.update(element.text)
    return characters


def face_of_family(collection_path, family):
    for font in TTCollection(collection_path).fonts:
        if font["name"].getDebugName(1) == family:
            return font
    sys.exit(f"subset_font: no face named {family!r} in {collection_path}")


def main():
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    collection_path, family, output, catalogues = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
    font = face_of_family(collection_path, family)
    options = subset.Options()
    options.hinting = False
    # Every name record stays, the font's copyright and licence among them.
    options.name_IDs = ["*"]
    options.name_languages = ["*"]
    options.desubroutinize = True
    subsetter = subset.Subsetter(options)
    subsetter.populate(text="".join(sorted(catalogue_characters(catalogues))))
    subsetter.subset(font)
    font.save(output)


if __name__ == "__main__":
    main()
