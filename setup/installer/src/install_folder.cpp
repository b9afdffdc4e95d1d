#include "install_folder.hpp"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <filesystem>
#include <vector>

#include "platform/left_over_folders.hpp"
#include "platform/link_safe_removal.hpp"

namespace velmora::installer {

namespace {

using platform::EntryKind;
using platform::LinkSafeFolder;

std::string nativeName(const QString& name) {
    return QFile::encodeName(name).toStdString();
}

QString displayName(const std::string& name) {
    return QFile::decodeName(name.c_str());
}

EntryKind kindOf(const LinkSafeFolder& folder, const std::string& name) {
    EntryKind kind = EntryKind::None;
    if (const auto error = folder.kind(name, kind)) {
        // An entry that cannot even be looked at counts as something that is there.
        return EntryKind::Other;
    }
    return kind;
}

bool isLeftover(const std::string& name, const char* prefix) {
    return platform::is_left_over_name(name, prefix);
}

bool isStagingOrPrevious(const std::string& name) {
    return isLeftover(name, kStagingPrefix) || isLeftover(name, kPreviousPrefix);
}

// What the product's programs put at `name` of an install folder, and whether `kind` is what
// they put there: the payload's top-level entries (files or folders), the own files, the
// staging and previous folders. None for every other name.
enum class Own { None, Fits, Misfits };

Own ownership(const std::string& name, EntryKind kind, const TargetCheck& check) {
    const QString shown = displayName(name);
    if (check.topLevelNames.contains(shown)) {
        return kind == EntryKind::File || kind == EntryKind::Folder ? Own::Fits : Own::Misfits;
    }
    if (check.ownFiles.contains(shown)) {
        return kind == EntryKind::File ? Own::Fits : Own::Misfits;
    }
    if (isStagingOrPrevious(name)) {
        return kind == EntryKind::Folder ? Own::Fits : Own::Misfits;
    }
    return Own::None;
}

// Opens the folder at `path` without following a link in its place.
SetupResult<> openHeld(const QString& path, LinkSafeFolder& out, std::error_code& error) {
    error = LinkSafeFolder::open(nativeName(path), out);
    if (error == std::errc::too_many_symbolic_link_levels) {
        return SetupError(SetupErrorKind::Link, path, error);
    }
    if (error) {
        return SetupError(SetupErrorKind::NotWritable, path, error);
    }
    return {};
}

// Removes the entry `name` of `folder` with all it holds, reached through the folder's
// descriptor, never through a link; the first thing that stayed, if any.
SetupResult<> removeInside(const LinkSafeFolder& folder, const std::string& name) {
    const auto outcome = platform::remove_tree(folder.path() / name, {});
    if (outcome.complete()) {
        return {};
    }
    const auto& left = outcome.left.front();
    qDebug() << "InstallFolder: could not remove" << displayName(name)
             << QString::fromStdString(left.reason.message());
    return SetupError(SetupErrorKind::NotWritable, QString::fromStdString(left.path.string()),
                      left.reason);
}

}  // namespace

bool sameFolder(const QString& a, const QString& b) {
    const auto sensitivity =
        platform::file_names_ignore_case() ? Qt::CaseInsensitive : Qt::CaseSensitive;
    return !a.isEmpty() && !b.isEmpty() &&
           QDir::cleanPath(a).compare(QDir::cleanPath(b), sensitivity) == 0;
}

SetupResult<> InstallFolder::open(const QString& folderPath, const TargetCheck& check) {
    path = folderPath;
    ownFiles = check.ownFiles;
    earlierInstall = false;
    if (!QDir::isAbsolutePath(path)) {
        return SetupError(SetupErrorKind::NotAbsolute, path);
    }
    std::error_code error;
    auto opened = openHeld(path, folder, error);
    if (opened) {
        return checkHeld(check);
    }
    if (error != std::errc::no_such_file_or_directory) {
        return opened;
    }
    // A new folder holds nothing to check; it is made once the space is known to be there.
    if (check.freeBytes < check.requiredBytes) {
        return SetupError(SetupErrorKind::NotEnoughSpace, path);
    }
    if (!QDir().mkpath(path)) {
        return SetupError(SetupErrorKind::NotWritable, path);
    }
    return openHeld(path, folder, error);
}

SetupResult<> InstallFolder::checkHeld(const TargetCheck& check) {
    std::vector<std::string> names;
    if (const auto error = folder.entries(names)) {
        return SetupError(SetupErrorKind::NotWritable, path, error);
    }
    bool onlyOwn = true;
    for (const std::string& name : names) {
        const EntryKind kind = kindOf(folder, name);
        const Own own = ownership(name, kind, check);
        if (own != Own::None && kind == EntryKind::Link) {
            return SetupError(SetupErrorKind::Link, path + QLatin1Char('/') + displayName(name));
        }
        onlyOwn = onlyOwn && own == Own::Fits;
    }
    const bool productFiles = std::all_of(
        check.productFiles.begin(), check.productFiles.end(),
        [this](const QString& name) { return holdsFileOrMovedAside(nativeName(name)); });
    earlierInstall =
        !names.empty() && (onlyOwn || productFiles || sameFolder(path, check.recordedPath));
    if (!names.empty() && !earlierInstall) {
        return SetupError(SetupErrorKind::NotEmpty, path);
    }
    if (check.freeBytes < check.requiredBytes) {
        return SetupError(SetupErrorKind::NotEnoughSpace, path);
    }
    return {};
}

bool InstallFolder::holdsFileOrMovedAside(const std::string& name) const {
    if (kindOf(folder, name) == EntryKind::File) {
        return true;
    }
    std::vector<std::string> names;
    if (folder.entries(names)) {
        return false;
    }
    return std::any_of(names.begin(), names.end(), [&](const std::string& entry) {
        LinkSafeFolder aside;
        return isLeftover(entry, kPreviousPrefix) && !folder.open_folder(entry, aside) &&
               kindOf(aside, name) == EntryKind::File;
    });
}

SetupResult<> InstallFolder::clearLeftovers() {
    std::vector<std::string> names;
    if (const auto error = folder.entries(names)) {
        return SetupError(SetupErrorKind::NotWritable, path, error);
    }
    // The previous folders first: what they hold may be the only copy of an earlier file.
    std::stable_partition(names.begin(), names.end(), [](const std::string& name) {
        return isLeftover(name, kPreviousPrefix);
    });
    for (const std::string& name : names) {
        // Only folders of those names are a run's; a file of such a name is someone's own.
        if (isStagingOrPrevious(name) && kindOf(folder, name) == EntryKind::Folder) {
            if (isLeftover(name, kPreviousPrefix)) {
                VELMORA_TRY(restoreMovedAside(name));
            }
            qDebug() << "clearLeftovers: removing" << displayName(name);
            VELMORA_TRY(removeInside(folder, name));
        } else if (ownFiles.contains(displayName(name)) &&
                   kindOf(folder, name) == EntryKind::File) {
            qDebug() << "clearLeftovers: removing" << displayName(name);
            if (const auto error = folder.remove_file(name)) {
                return SetupError(SetupErrorKind::NotWritable,
                                  path + QLatin1Char('/') + displayName(name), error);
            }
        }
    }
    return {};
}

SetupResult<> InstallFolder::restoreMovedAside(const std::string& previous) const {
    LinkSafeFolder aside;
    std::vector<std::string> names;
    std::error_code error = folder.open_folder(previous, aside);
    if (!error) {
        error = aside.entries(names);
    }
    for (auto name = names.begin(); !error && name != names.end(); ++name) {
        if (kindOf(folder, *name) == EntryKind::None) {
            qDebug() << "clearLeftovers: putting back" << displayName(*name) << "from"
                     << displayName(previous);
            error = aside.move_to(*name, folder, *name);
        }
    }
    if (error) {
        return SetupError(SetupErrorKind::NotWritable,
                          path + QLatin1Char('/') + displayName(previous), error);
    }
    return {};
}

bool InstallFolder::holdsFile(const QString& name) const {
    return kindOf(folder, nativeName(name)) == EntryKind::File;
}

bool InstallFolder::stillInPlace() const {
    bool inPlace = false;
    return !folder.is_at(nativeName(path), inPlace) && inPlace;
}

SetupResult<std::unique_ptr<StagingFolder>> StagingFolder::make(
    const InstallFolder& installFolder) {
    std::unique_ptr<StagingFolder> made(new StagingFolder(installFolder.held()));
    std::error_code error =
        made->install.create_unique_folder(kStagingPrefix, made->name, made->staging);
    if (!error) {
        error = made->staging.share(made->shared);
    }
    if (error) {
        qDebug() << "StagingFolder: cannot be made:" << QString::fromStdString(error.message());
        return SetupError(SetupErrorKind::NotWritable, QString(), error);
    }
    return made;
}

StagingFolder::~StagingFolder() {
    if (!name.empty()) {
        // What stays is a leftover that the next install clears.
        (void)removeInside(install, name);
    }
}

QString StagingFolder::outputPath() const {
    return QFile::decodeName(shared.path().c_str());
}

SetupResult<> StagingFolder::moveIntoPlace() {
    std::string asideName;
    LinkSafeFolder aside;
    std::vector<std::string> names;
    std::error_code error = install.create_unique_folder(kPreviousPrefix, asideName, aside);
    if (error) {
        return SetupError(SetupErrorKind::Extraction, QString::fromStdString(error.message()),
                          error);
    }
    error = staging.entries(names);
    // Each move done, as (from, to, name), so that it can be undone in reverse order.
    struct Move {
        const LinkSafeFolder* from;
        const LinkSafeFolder* to;
        std::string name;
    };
    std::vector<Move> done;
    const auto move = [&done](const LinkSafeFolder& from, const LinkSafeFolder& to,
                              const std::string& entry) {
        const auto failed = from.move_to(entry, to, entry);
        if (!failed) {
            done.push_back({&from, &to, entry});
        }
        return failed;
    };
    for (auto entry = names.begin(); !error && entry != names.end(); ++entry) {
        if (kindOf(install, *entry) != EntryKind::None) {
            error = move(install, aside, *entry);
        }
        if (!error) {
            error = move(staging, install, *entry);
        }
    }
    bool keepAside = false;
    if (error) {
        for (auto undo = done.rbegin(); undo != done.rend(); ++undo) {
            if (undo->to->move_to(undo->name, *undo->from, undo->name)) {
                // What could not be put back stays where it is rather than being lost; the next
                // install puts it back.
                qDebug() << "moveIntoPlace: could not move back:" << displayName(undo->name);
                keepAside = true;
            }
        }
    }
    // The old entries go with the aside folder; what stays of it is cleared by the next install.
    if (!keepAside) {
        (void)removeInside(install, asideName);
    }
    if (error) {
        return SetupError(SetupErrorKind::Extraction, QString::fromStdString(error.message()),
                          error);
    }
    return {};
}

}  // namespace velmora::installer
