# The setup programs' translation catalogues and fonts as Qt resources.
#
# velmora_setup_resources(<target> <installer|uninstaller>) compiles that program's catalogues
# from translations/<program>/*.ts to .qm and embeds them in <target> as ":/languages/<name>.qm",
# together with the shared faces, each cut down to the characters of both programs' catalogues:
# the default face ":/font/ALIBABA-PUHUITI-MEDIUM.OTF" (family VELMORA_SETUP_FONT_FAMILY) and
# ":/font/<language>.otf" for each language whose glyph forms differ from the default face's.

set(VELMORA_SETUP_FONT_SOURCE /usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc
    CACHE FILEPATH "OpenType collection the setup programs' faces are cut from")
set(VELMORA_SETUP_FONT_FAMILY "Noto Sans CJK SC"
    CACHE STRING "Face of that collection the setup programs use by default")
# <language>=<face of that collection>: Japanese, Korean and Traditional Chinese each draw their
# own forms of shared characters (punctuation placement, some Han characters).
set(VELMORA_SETUP_LANGUAGE_FACES
    "ja-jp=Noto Sans CJK JP" "ko-kr=Noto Sans CJK KR" "zh-tw=Noto Sans CJK TC"
    CACHE STRING "Faces of that collection for the languages that need their own")

# fontTools comes with Debian's Python, which a Python of the user's own may shadow on PATH.
find_program(VELMORA_FONTTOOLS_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT VELMORA_FONTTOOLS_PYTHON)
    find_program(VELMORA_FONTTOOLS_PYTHON python3 REQUIRED)
endif()
execute_process(COMMAND ${VELMORA_FONTTOOLS_PYTHON} -c "import fontTools.subset"
    RESULT_VARIABLE fonttools_missing OUTPUT_QUIET ERROR_QUIET)
if(fonttools_missing)
    message(FATAL_ERROR "${VELMORA_FONTTOOLS_PYTHON} cannot import fontTools: run scripts/setup")
endif()

file(GLOB velmora_setup_catalogues ${CMAKE_CURRENT_SOURCE_DIR}/translations/*/*.ts)
set(velmora_setup_fonts "")
# Cuts one face of the collection into ${CMAKE_CURRENT_BINARY_DIR}/font/<file>.
function(velmora_setup_face file family)
    set(output ${CMAKE_CURRENT_BINARY_DIR}/font/${file})
    add_custom_command(OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/font
        COMMAND ${VELMORA_FONTTOOLS_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/font/subset_font.py
            ${VELMORA_SETUP_FONT_SOURCE} ${family} ${output} ${velmora_setup_catalogues}
        DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/font/subset_font.py ${VELMORA_SETUP_FONT_SOURCE}
            ${velmora_setup_catalogues}
        COMMENT "Cutting the setup programs' face ${family} down to their catalogues" VERBATIM)
    set(velmora_setup_fonts ${velmora_setup_fonts} ${output} PARENT_SCOPE)
endfunction()
velmora_setup_face(ALIBABA-PUHUITI-MEDIUM.OTF ${VELMORA_SETUP_FONT_FAMILY})
foreach(entry IN LISTS VELMORA_SETUP_LANGUAGE_FACES)
    string(REGEX MATCH "^([^=]+)=(.+)$" matched "${entry}")
    if(NOT matched)
        message(FATAL_ERROR "VELMORA_SETUP_LANGUAGE_FACES: '${entry}' is not <language>=<face>")
    endif()
    velmora_setup_face(${CMAKE_MATCH_1}.otf ${CMAKE_MATCH_2})
endforeach()
add_custom_target(velmora_setup_font DEPENDS ${velmora_setup_fonts})
set_property(TARGET velmora_setup_font PROPERTY FONT_FILES ${velmora_setup_fonts})

function(velmora_setup_resources target program)
    set(sources ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/translations/${program})
    if(NOT IS_DIRECTORY ${sources})
        message(FATAL_ERROR "velmora_setup_resources: no catalogues for '${program}'")
    endif()
    set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources)
    get_target_property(fonts velmora_setup_font FONT_FILES)
    set(catalogues "")
    set(entries "")
    foreach(language IN ITEMS en-us ko-kr ja-jp zh-cn zh-tw)
        set(qm ${out}/${language}.qm)
        add_custom_command(OUTPUT ${qm}
            COMMAND Qt5::lrelease -silent ${sources}/${language}.ts -qm ${qm}
            DEPENDS ${sources}/${language}.ts VERBATIM)
        list(APPEND catalogues ${qm})
        string(APPEND entries "    <file alias=\"${language}.qm\">${qm}</file>\n")
    endforeach()
    set(faces "")
    foreach(font IN LISTS fonts)
        get_filename_component(font_name ${font} NAME)
        string(APPEND faces "    <file alias=\"${font_name}\">${font}</file>\n")
    endforeach()
    file(CONFIGURE OUTPUT ${out}/setup_resources.qrc CONTENT
        "<RCC>\n  <qresource prefix=\"/languages\">\n${entries}  </qresource>\n  <qresource prefix=\"/font\">\n${faces}  </qresource>\n</RCC>\n")
    add_custom_command(OUTPUT ${out}/qrc_setup_resources.cpp
        COMMAND Qt5::rcc --name setup_resources --output ${out}/qrc_setup_resources.cpp
            ${out}/setup_resources.qrc
        DEPENDS ${out}/setup_resources.qrc ${catalogues} ${fonts} VERBATIM)
    target_sources(${target} PRIVATE ${out}/qrc_setup_resources.cpp)
    add_dependencies(${target} velmora_setup_font)
endfunction()
