#include "removal_target.hpp"

#include "common/required_names.hpp"
#include "install_folder.hpp"

namespace names = velmora::setup::names;

namespace {

// The values that name the install folder, in the order the removal asks them, each with the
// file of the folder it names ("" for the folder itself).
struct FolderValue {
    const char* name;
    const char* file;
};

constexpr FolderValue kFolderValues[] = {
    {names::kInstallPath, ""},
    {names::kUninstallString, names::kUninstallerFile},
    {names::kDisplayIcon, names::kLauncherFile},
};

// The folder of `path` when its last section is `file` (letter case ignored); empty otherwise.
QString folderHolding(const QString& path, const QString& file) {
    QString folder;
    if (file.isEmpty()) {
        return path;
    }
    return lastSection(path, &folder).compare(file, Qt::CaseInsensitive) == 0 ? folder : QString();
}

QString valueOf(const QList<QPair<QString, QString>>& values, const char* name) {
    for (const auto& [key, text] : values) {
        if (key.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) {
            return text;
        }
    }
    return QString();
}

}  // namespace

RecordedEntry recordedEntry(const QList<QPair<QString, QString>>& values) {
    RecordedEntry entry;
    entry.exists = true;
    entry.installPath = valueOf(values, names::kInstallPath);
    for (const auto& [name, file] : kFolderValues) {
        const QString text = valueOf(values, name);
        if (!text.isEmpty()) {
            entry.namedFolder = folderHolding(text, QLatin1String(file));
            break;
        }
    }
    return entry;
}

SetupResult<RemovalTarget> chooseFolder(const RecordedEntry& entry, const QString& ownFolder,
                                        const QString& productName) {
    if (holdsProduct(ownFolder, productName)) {
        return RemovalTarget{ownFolder, entry.exists && namesFolder(entry.namedFolder, ownFolder)};
    }
    if (entry.installPath.isEmpty()) {
        return SetupError(SetupErrorKind::NoInstallFolder, ownFolder);
    }
    if (!isProductFolder(entry.installPath, productName)) {
        return SetupError(SetupErrorKind::NotProductFolder, entry.installPath);
    }
    return RemovalTarget{entry.installPath, true};
}
