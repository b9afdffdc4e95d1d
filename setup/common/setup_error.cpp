/*
 * Maps each SetupErrorKind to its text by the kind's position in kTexts. text() translates that
 * text in the context "SetupError" and fills in the detail, while debug() uses the English source
 * and adds the cause. The texts up to EntryNotRemoved are marked for the translation tools; the
 * plain ones after them are not in the catalogues, so translate returns them unchanged, in
 * English.
 */
#include "setup_error.hpp"

#include <QCoreApplication>
#include <iterator>

namespace {

// The text of each kind, in the order of SetupErrorKind. "%1" takes the error's detail.
const char* const kTexts[] = {
    QT_TRANSLATE_NOOP("SetupError",
                      "The registry cannot be written, so nothing was installed. Please check the "
                      "registry and try again."),
    QT_TRANSLATE_NOOP("SetupError",
                      "The installer could not prepare its temporary files. Please free some "
                      "disk space and try again."),
    QT_TRANSLATE_NOOP("SetupError",
                      "The installer could not run its unpacking tool in the temporary folder. "
                      "Please make sure programs may run there, then try again."),
    QT_TRANSLATE_NOOP("SetupError", "Please enter the full path of the install folder."),
    QT_TRANSLATE_NOOP("SetupError",
                      "The install folder, or a file in it, is a link to another place. Please "
                      "choose another folder."),
    QT_TRANSLATE_NOOP("SetupError",
                      "The install folder already holds other files. Please choose an empty "
                      "folder or a new one."),
    QT_TRANSLATE_NOOP("SetupError",
                      "There is not enough free space in the install folder. Please free some "
                      "space or choose another folder."),
    QT_TRANSLATE_NOOP("SetupError",
                      "The install folder cannot be created or written. Please choose another "
                      "folder."),
    QT_TRANSLATE_NOOP("SetupError", "The files could not be installed (%1)."),
    QT_TRANSLATE_NOOP("SetupError",
                      "The installation could not be registered with the system (uninstall "
                      "entry). Please try again."),
    QT_TRANSLATE_NOOP("SetupError", "The registry could not be read or written (%1)."),
    QT_TRANSLATE_NOOP("SetupError",
                      "No install folder is recorded, and this uninstaller is not in a Velmora "
                      "folder."),
    QT_TRANSLATE_NOOP("SetupError",
                      "This is not a Velmora folder (its own name must be Velmora), so it was not "
                      "removed."),
    QT_TRANSLATE_NOOP("SetupError", "the registry could not be read: %1"),
    QT_TRANSLATE_NOOP("SetupError", "the uninstall entry could not be removed: %1"),
    "The running programs could not be listed.",
    "The running program %1 could not be ended.",
    "The single-instance mutex %1 could not be made.",
    "%1 events could not be sent before the program ended.",
    "The self-delete batch could not be left in %1",
    "The self-delete batch %1 cannot be read",
    "The self-delete batch is not the uninstaller's own: refused line %1",
    "Another setup program is running",
    "The self-delete batch's step %1 failed",
};

// As long as BatchStepFailed stays the last kind, a text missing from the list or an extra one
// fails the build.
static_assert(std::size(kTexts) == static_cast<std::size_t>(SetupErrorKind::BatchStepFailed) + 1,
              "one text for each kind");

// A text without "%1" is returned as it stands, so arg is never called on it.
QString filled(const QString& text, const QString& detail) {
    return text.contains(QLatin1String("%1")) ? text.arg(detail) : text;
}

// Indexes by the enumerator's value, which follows the declaration order because no kind has an
// explicit value.
const char* sourceText(SetupErrorKind kind) {
    return kTexts[static_cast<std::size_t>(kind)];
}

}  // namespace

QString SetupError::text() const {
    return filled(QCoreApplication::translate("SetupError", sourceText(kind_)), detail_);
}

// With Extraction and the detail "bad": "The files could not be installed (bad)." With
// TemporaryFiles and the detail "C:/t/x", the detail is appended as " (C:/t/x)". A nonzero cause
// then adds ": " and the system's message.
std::string SetupError::debug() const {
    std::string line = filled(QString::fromLatin1(sourceText(kind_)), detail_).toStdString();
    if (!detail_.isEmpty() && !QString::fromLatin1(sourceText(kind_)).contains("%1")) {
        line += " (" + detail_.toStdString() + ")";
    }
    if (cause_) {
        line += ": " + cause_.message();
    }
    return line;
}
