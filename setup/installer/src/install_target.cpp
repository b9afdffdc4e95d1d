/*
 * Checks and prepares an install folder through a descriptor that never follows a link in its
 * place, then swaps the extracted payload into it. InstallFolder::open refuses a relative, linked,
 * foreign-filled or too-small target, makes a missing folder only after the space check, and
 * records whether an earlier install was there. StagingFolder makes a uniquely named ".install-"
 * folder through that descriptor, and 7-Zip writes into it by the shared path. moveIntoPlace then
 * swaps its entries in, parking the old ones in a ".previous-" folder and undoing the moves in
 * reverse when one fails; the destructor removes whatever the staging folder still holds.
 */
#include "install_target.hpp"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <filesystem>
#include <vector>

#include "platform/link_safe_removal.hpp"

namespace velmora::installer {

namespace {

using platform::EntryKind;
using platform::LinkSafeFolder;

std::string nativeName(const QString& name) {
    return QFile::encodeName(name).toStdString();
}

EntryKind kindOf(const LinkSafeFolder& folder, const QString& name) {
    EntryKind kind = EntryKind::None;
    if (const auto error = folder.kind(nativeName(name), kind)) {
        // An entry that cannot even be looked at counts as something that is there.
        return EntryKind::Other;
    }
    return kind;
}

bool samePath(const QString& a, const QString& b) {
    const auto sensitivity =
        platform::file_names_ignore_case() ? Qt::CaseInsensitive : Qt::CaseSensitive;
    // Both paths must be non-empty, so an empty recorded path never matches; cleanPath lets
    // "C:/A/" and "C:/A" compare equal, and letter case counts only where the platform's file
    // names do.
    return !a.isEmpty() && !b.isEmpty() &&
           QDir::cleanPath(a).compare(QDir::cleanPath(b), sensitivity) == 0;
}

// Opens the folder at `path` without following a link in its place.
std::optional<TargetRefusal> openHeld(const QString& path, LinkSafeFolder& out,
                                      std::error_code& error) {
    error = LinkSafeFolder::open(nativeName(path), out);
    // Opening without following a link reports a link in the folder's place as this error; every
    // other failure counts as not writable.
    if (error == std::errc::too_many_symbolic_link_levels) {
        return TargetRefusal::Link;
    }
    return error ? std::optional(TargetRefusal::NotWritable) : std::nullopt;
}

// Removes the entry `name` of `folder` with all it holds, reached through the folder's
// descriptor.
void removeInside(const LinkSafeFolder& folder, const std::string& name) {
    const auto outcome = platform::remove_tree(folder.path() / name, {});
    if (!outcome.complete()) {
        qDebug() << "StagingFolder: could not remove" << QString::fromStdString(name)
                 << QString::fromStdString(outcome.left.front().reason.message());
    }
}

}  // namespace

std::optional<TargetRefusal> InstallFolder::open(const QString& folderPath,
                                                 const TargetCheck& check) {
    path = folderPath;
    earlierInstall = false;
    if (!QDir::isAbsolutePath(path)) {
        return TargetRefusal::NotAbsolute;
    }
    std::error_code error;
    const auto refusal = openHeld(path, folder, error);
    if (!refusal) {
        return checkHeld(check);
    }
    // Only a folder that is missing goes on to be made; any other error, such as denied access,
    // keeps its refusal.
    if (error != std::errc::no_such_file_or_directory) {
        return refusal;
    }
    // A new folder holds nothing to check; it is made once the space is known to be there.
    if (check.freeBytes < check.requiredBytes) {
        return TargetRefusal::NotEnoughSpace;
    }
    if (!QDir().mkpath(path)) {
        return TargetRefusal::NotWritable;
    }
    // The new folder is opened again so that everything later goes through its descriptor;
    // checkHeld is skipped because the folder holds nothing.
    return openHeld(path, folder, error);
}

std::optional<TargetRefusal> InstallFolder::checkHeld(const TargetCheck& check) {
    const bool linked = std::any_of(
        check.topLevelNames.begin(), check.topLevelNames.end(),
        [this](const QString& name) { return kindOf(folder, name) == EntryKind::Link; });
    if (linked) {
        return TargetRefusal::Link;
    }
    std::vector<std::string> names;
    if (folder.entries(names)) {
        return TargetRefusal::NotWritable;
    }
    // all_of over an empty productFiles list is true, so with no product files listed, any folder
    // with entries counts as an earlier install.
    const bool productFiles = std::all_of(
        check.productFiles.begin(), check.productFiles.end(),
        [this](const QString& name) { return kindOf(folder, name) == EntryKind::File; });
    // Example: a folder with entries that lacks one product file and is not the recorded path
    // gives NotEmpty, while an empty folder passes with earlierInstall false.
    earlierInstall = !names.empty() && (productFiles || samePath(path, check.recordedPath));
    if (!names.empty() && !earlierInstall) {
        return TargetRefusal::NotEmpty;
    }
    if (check.freeBytes < check.requiredBytes) {
        return TargetRefusal::NotEnoughSpace;
    }
    return std::nullopt;
}

bool InstallFolder::holdsFile(const QString& name) const {
    return kindOf(folder, name) == EntryKind::File;
}

bool InstallFolder::stillInPlace() const {
    bool inPlace = false;
    // The result is true only when the check itself succeeded and found the path still naming the
    // held folder; an error gives false.
    return !folder.is_at(nativeName(path), inPlace) && inPlace;
}

StagingFolder::StagingFolder(const InstallFolder& installFolder) : install(installFolder.held()) {
    // The destructor removes the staging folder only when this call has filled in a non-empty
    // name.
    failure = install.create_unique_folder(".install-", name, staging);
    if (!failure) {
        // The shared form gives the path that outputPath hands to the programs this process
        // starts.
        failure = staging.share(shared);
    }
}

StagingFolder::~StagingFolder() {
    if (!name.empty()) {
        removeInside(install, name);
    }
}

QString StagingFolder::outputPath() const {
    return QFile::decodeName(shared.path().c_str());
}

std::error_code StagingFolder::moveIntoPlace() {
    std::string asideName;
    LinkSafeFolder aside;
    std::vector<std::string> names;
    // The aside folder comes first, so each old entry has somewhere to go before anything moves.
    if (const auto error = install.create_unique_folder(".previous-", asideName, aside)) {
        return error;
    }
    // When the listing fails, the loop never runs, and the error is returned after the empty aside
    // folder is removed.
    std::error_code error = staging.entries(names);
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
    // The first error stops the loop, so later names stay in staging and are removed with it.
    for (auto entry = names.begin(); !error && entry != names.end(); ++entry) {
        platform::EntryKind there = EntryKind::None;
        error = install.kind(*entry, there);
        if (!error && there != EntryKind::None) {
            error = move(install, aside, *entry);
        }
        if (!error) {
            error = move(staging, install, *entry);
        }
    }
    bool keepAside = false;
    if (error) {
        // Example: for names a and b, when b fails to come in, the undo moves b back from the
        // aside folder, then a back to staging, then the old a back from the aside folder.
        for (auto undo = done.rbegin(); undo != done.rend(); ++undo) {
            if (undo->to->move_to(undo->name, *undo->from, undo->name)) {
                // What could not be put back stays where it is rather than being lost.
                qDebug() << "moveIntoPlace: could not move back:"
                         << QString::fromStdString(undo->name);
                keepAside = true;
            }
        }
    }
    // The old entries go with the aside folder.
    if (!keepAside) {
        // The aside folder is removed after a success, and after a full undo, which has already
        // emptied it.
        removeInside(install, asideName);
    }
    return error;
}

}  // namespace velmora::installer
