/*
 * Recognises the product's install folder by its path and removes it. Paths compare as text
 * normalized the way Windows compares them, and failing that after resolving links above their
 * last section. A folder counts as the product's only by its last section matching the product
 * name, ignoring case. holdsProduct adds that the folder is a real directory holding the
 * uninstaller and either the launcher or nothing but uninstaller leftovers. removeProductFolder
 * repeats the name check before handing the tree and a list of file ids to keep, such as those
 * runningExecutables collects, to the platform's removal.
 */
#include "install_folder.hpp"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <filesystem>
#include <string>

#include "common/required_names.hpp"
#include "platform/process_list.hpp"

namespace platform = velmora::platform;

namespace {

std::filesystem::path pathOf(const QString& path) {
    return std::filesystem::path(path.toStdString());
}

bool isSeparator(QChar c) {
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

// A path's text as Windows compares paths: its leading separators (none, a root, or the two of
// a network path), then its sections joined by "/", in lower case.
QString comparable(const QString& path) {
    const QString lower = path.toLower();
    int lead = 0;
    while (lead < lower.size() && isSeparator(lower[lead])) {
        ++lead;
    }
    // Three or more leading separators still give "//", so only a network path keeps a prefix
    // distinct from a root.
    QString text(std::min(lead, 2), QLatin1Char('/'));
    for (int at = lead; at < lower.size(); ++at) {
        if (!isSeparator(lower[at])) {
            text += lower[at];
        } else if (at + 1 < lower.size() && !isSeparator(lower[at + 1])) {
            text += QLatin1Char('/');
        }
    }
    return text;
}

// The path with the links among the folders above its last section resolved, where they exist.
QString resolvedAbove(const QString& path) {
    const QFileInfo info(QDir::cleanPath(path));
    const QString above = QFileInfo(info.path()).canonicalFilePath();
    // A parent folder that does not exist has empty canonical text, and then the path is compared
    // as given.
    return above.isEmpty() ? path : above + QLatin1Char('/') + info.fileName();
}

}  // namespace

bool samePathText(const QString& a, const QString& b) {
    return comparable(a) == comparable(b);
}

bool namesFolder(const QString& recorded, const QString& folder) {
    // An empty record never names a folder, though as text it would compare equal to an empty
    // folder path.
    return !recorded.isEmpty() && (samePathText(recorded, folder) ||
                                   samePathText(resolvedAbove(recorded), resolvedAbove(folder)));
}

bool holdsProduct(const QString& folder, const QString& productName) {
    namespace names = velmora::setup::names;
    const QFileInfo info(folder);
    if (!isProductFolder(folder, productName) || info.isSymLink() || !info.isDir() ||
        !QFileInfo(folder + QLatin1Char('/') + names::kUninstallerFile).isFile()) {
        return false;
    }
    const QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden |
                                                       QDir::System | QDir::NoDotAndDotDot);
    const QStringList leftovers{names::kUninstallerFile, names::kDelayDeleteBatchFile};
    // Entry names are matched with case; the leftovers clause lets a folder that an earlier
    // removal left holding only the uninstaller and the batch still count as the product's.
    return entries.contains(QLatin1String(names::kLauncherFile)) ||
           std::all_of(entries.begin(), entries.end(),
                       [&](const QString& name) { return leftovers.contains(name); });
}

QString lastSection(const QString& path, QString* above) {
    // With no separator cut is -1, so the whole path is the last section and the part above is
    // empty; a trailing separator gives an empty last section, which isProductFolder rejects for
    // any non-empty product name.
    const int cut =
        std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    if (above) {
        *above = path.left(std::max(cut, 0));
    }
    return path.mid(cut + 1);
}

bool isProductFolder(const QString& path, const QString& productName) {
    return lastSection(path).compare(productName, Qt::CaseInsensitive) == 0;
}

bool hasFolderOrLinkAt(const QString& path) {
    const QFileInfo info(path);
    return info.isSymLink() || info.isDir();
}

SetupResult<platform::RemovalOutcome> removeProductFolder(const QString& path,
                                                          const QString& productName,
                                                          std::span<const platform::FileId> keep) {
    if (!isProductFolder(path, productName)) {
        return SetupError(SetupErrorKind::NotProductFolder, path);
    }
    return platform::remove_tree(pathOf(path), keep);
}

std::vector<platform::FileId> runningExecutables() {
    std::vector<platform::FileId> executables;
    std::vector<platform::ProcessEntry> processes;
    if (const auto error = platform::process_snapshot(processes)) {
        // Nothing is known to be running: removal then takes every file it can.
        qDebug() << "DoWork: cannot list processes:" << QString::fromStdString(error.message());
    }
    for (const auto& process : processes) {
        platform::FileId id;
        // A process whose file is gone holds nothing that removal could find.
        if (!platform::file_id_of(process.exe, id)) {
            executables.push_back(id);
        }
    }
    return executables;
}
