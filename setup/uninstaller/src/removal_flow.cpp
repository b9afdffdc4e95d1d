#include "removal_flow.hpp"

#include <QDebug>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <string>

#include "common/process_helpers.hpp"
#include "common/product_registration.hpp"
#include "common/shell_folders.hpp"
#include "install_folder.hpp"
#include "platform/link_safe_files.hpp"
#include "platform/registry.hpp"
#include "uninstaller_names.hpp"

namespace platform = velmora::platform;
namespace names = velmora::uninstaller::names;
namespace fs = std::filesystem;

namespace {

using Step = RemovalFlow::Step;

// The product's uninstall entry in the machine-wide hive.
platform::RegistryKey entryKey(const QString& productName) {
    const QString path = uninstallEntryPath(productName);
    return platform::RegistryKey(platform::RegistryHive::LocalMachine,
                                 path.section(QLatin1Char('\\'), 1).toStdString());
}

QString hiveFile() {
    return QString::fromStdString(
        platform::registry_hive_file(platform::RegistryHive::LocalMachine).string());
}

fs::path pathOf(const QString& path) {
    return fs::path(path.toStdString());
}

QString textOf(const fs::path& path) {
    return QString::fromStdString(path.string());
}

// The product's entry as it stands; a missing key is an entry that does not exist.
SetupResult<RecordedEntry> readRecordedEntry(const platform::RegistryKey& key) {
    bool exists = false;
    platform::RegistryKey::Values values;
    std::error_code failed = key.exists(exists);
    if (!failed && exists) {
        failed = key.values(values);
    }
    if (failed) {
        return SetupError(SetupErrorKind::RegistryNotReadable, RemovalFlow::reasonText(failed),
                          failed);
    }
    if (!exists) {
        return RecordedEntry{};
    }
    QList<QPair<QString, QString>> texts;
    for (const auto& [name, text] : values) {
        texts.append({QString::fromStdString(name), QString::fromStdString(text)});
    }
    return recordedEntry(texts);
}

SetupResult<> removeRecordedEntry(const platform::RegistryKey& key) {
    if (const auto failed = key.remove()) {
        return SetupError(SetupErrorKind::EntryNotRemoved, RemovalFlow::reasonText(failed), failed);
    }
    return {};
}

// Waits while the thread goes on handling its events.
void waitProcessingEvents(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace

// Each step with what it does and the step after it, by how it ended: Stop leaves out the
// steps that must not follow (after a failed read or choice everything but the report; after a
// folder that stays, the entry's removal).
struct RemovalFlow::Row {
    Step step;
    Outcome (RemovalFlow::*take)();
    Step onNext;
    Step onStop;
};

const RemovalFlow::Row RemovalFlow::kRows[] = {
    {Step::ReadEntry, &RemovalFlow::readEntry, Step::ChooseFolder, Step::Report},
    {Step::ChooseFolder, &RemovalFlow::chooseFolder, Step::EndLauncher, Step::Report},
    {Step::EndLauncher, &RemovalFlow::endLauncher, Step::RemoveLinks, Step::RemoveLinks},
    {Step::RemoveLinks, &RemovalFlow::removeLinks, Step::RemoveFolder, Step::RemoveFolder},
    {Step::RemoveFolder, &RemovalFlow::removeFolder, Step::RemoveEntry, Step::Wait},
    {Step::RemoveEntry, &RemovalFlow::removeEntry, Step::Wait, Step::Wait},
    {Step::Wait, &RemovalFlow::wait, Step::Report, Step::Report},
    {Step::Report, &RemovalFlow::finish, Step::Done, Step::Done},
};

RemovalFlow::RemovalFlow(Settings settings) : settings(std::move(settings)) {}

const RemovalFlow::Row& RemovalFlow::rowOf(Step step) {
    return *std::find_if(std::begin(kRows), std::end(kRows),
                         [step](const Row& row) { return row.step == step; });
}

RemovalFlow::Step RemovalFlow::next(Step from, Outcome outcome) {
    const Row& row = rowOf(from);
    return outcome == Outcome::Next ? row.onNext : row.onStop;
}

void RemovalFlow::runUntil(Step until, const std::function<void(int)>& reports) {
    progress = reports;
    while (current < until) {
        current = next(current, (this->*rowOf(current).take)());
    }
    progress = nullptr;
}

QString RemovalFlow::reasonText(std::error_code error) {
    if (error == std::errc::cross_device_link) {
        return tr("a file system is mounted here; it was not entered");
    }
    if (error == std::errc::read_only_file_system) {
        return tr("the file system is read-only");
    }
    if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted) {
        return tr("permission denied");
    }
    if (error == std::errc::device_or_resource_busy) {
        return tr("in use");
    }
    return QString::fromStdString(error.message());
}

void RemovalFlow::nothingRemoved(const QString& path, const QString& reason) {
    removal.add(path, reason);
    removal.nothingRemoved = true;
    removal.runAgain = true;
}

// Without the entry nothing can be removed safely, not even the links.
RemovalFlow::Outcome RemovalFlow::readEntry() {
    auto read = readRecordedEntry(entryKey(settings.productName));
    if (!read) {
        qDebug() << "DoWork: cannot read the uninstall entry:" << read.error().debug().c_str();
        nothingRemoved(hiveFile(), read.error().text());
        return Outcome::Stop;
    }
    entry = std::move(*read);
    return Outcome::Next;
}

RemovalFlow::Outcome RemovalFlow::chooseFolder() {
    auto chosen = ::chooseFolder(entry, settings.ownFolder, settings.productName);
    if (!chosen) {
        qDebug() << "DoWork2:" << chosen.error().debug().c_str();
        nothingRemoved(chosen.error().detail(), chosen.error().text());
        return Outcome::Stop;
    }
    target = std::move(*chosen);
    removal.folder = target.folder;
    qDebug() << "DoWork3:" << target.folder << (target.entryNamesIt ? "" : "(not the entry's)");
    return Outcome::Next;
}

// By name, as the installer does: the game, whose file has the launcher's name, ends too. One
// that cannot be ended does not hold up the removal.
RemovalFlow::Outcome RemovalFlow::endLauncher() {
    if (isProcessRunning(launcherFileName())) {
        killProcess(launcherFileName());
    }
    return Outcome::Next;
}

RemovalFlow::Outcome RemovalFlow::removeLinks() {
    if (progress) {
        progress(20);
    }
    if (!target.entryNamesIt) {
        return Outcome::Next;
    }
    const std::string link =
        (settings.productName + QLatin1String(names::kShortcutSuffix)).toStdString();
    platform::LinkSafeFolder desktop;
    if (!platform::LinkSafeFolder::open_below(pathOf(desktopFolder()), {}, desktop)) {
        removeLink(desktop, desktopFolder(), link);
    }
    const QString programs = programsFolder();
    platform::LinkSafeFolder all;
    platform::LinkSafeFolder product;
    if (platform::LinkSafeFolder::open_below(pathOf(programs), {}, all)) {
        return Outcome::Next;
    }
    const auto opened = all.open_folder(settings.productName.toStdString(), product);
    if (opened == std::errc::too_many_symbolic_link_levels) {
        // A link there leads to another program's folder: nothing in it is ours.
        qDebug() << "DoWork: a link, not entered:"
                 << programs + QLatin1Char('/') + settings.productName;
    } else if (!opened) {
        // A translation of the link name may name the product through "%1".
        const QString uninstallLink =
            tr("shortcut_uninstall").replace(QStringLiteral("%1"), settings.productName) +
            QLatin1String(names::kShortcutSuffix);
        const QString shown = programs + QLatin1Char('/') + settings.productName;
        removeLink(product, shown, link);
        removeLink(product, shown, uninstallLink.toStdString());
    }
    return Outcome::Next;
}

// The link `name` in `folder` (shown as `shown`) goes as a link; a folder of that name is no
// link of ours.
void RemovalFlow::removeLink(const platform::LinkSafeFolder& folder, const QString& shown,
                             const std::string& name) {
    platform::EntryKind kind = platform::EntryKind::None;
    std::error_code failed = folder.kind(name, kind);
    if (!failed && (kind == platform::EntryKind::None || kind == platform::EntryKind::Folder)) {
        return;
    }
    failed = failed ? failed : folder.remove_file(name);
    if (failed) {
        removal.add(shown + QLatin1Char('/') + QString::fromStdString(name), reasonText(failed));
    }
}

// What is in use stays, and the self-delete batch takes it once the program has ended.
RemovalFlow::Outcome RemovalFlow::removeFolder() {
    const QString& path = target.folder;
    if (!hasFolderOrLinkAt(path)) {
        return Outcome::Next;
    }
    const QFileInfo info(path);
    const QString linkTarget = info.isSymLink() ? info.symLinkTarget() : QString();
    const auto outcome = removeProductFolder(path, settings.productName, runningExecutables());
    if (!outcome) {
        removal.add(path, outcome.error().text());
        removal.runAgain = true;
        return Outcome::Stop;
    }
    for (const auto& [where, reason] : outcome->left) {
        removal.add(textOf(where), reasonText(reason));
    }
    removal.unlisted += static_cast<int>(outcome->left_count - outcome->left.size());
    if (!linkTarget.isEmpty() && QFileInfo(linkTarget).isDir()) {
        // The link is gone, and with it the install folder; what it led to is not ours.
        removal.add(linkTarget,
                    tr("the install folder was a link to this folder; nothing in it was removed"));
    }
    removal.runAgain = !outcome->complete();
    return removal.runAgain ? Outcome::Stop : Outcome::Next;
}

RemovalFlow::Outcome RemovalFlow::removeEntry() {
    if (!target.entryNamesIt) {
        return Outcome::Next;
    }
    if (const auto removed = removeRecordedEntry(entryKey(settings.productName)); !removed) {
        removal.add(hiveFile(), removed.error().text());
        removal.runAgain = true;
    }
    return Outcome::Next;
}

RemovalFlow::Outcome RemovalFlow::wait() {
    waitProcessingEvents(settings.finalWaitMs);
    return Outcome::Next;
}

RemovalFlow::Outcome RemovalFlow::finish() {
    for (const auto& item : removal.left) {
        qDebug() << "DoWork: left in place:" << item.path << item.reason;
    }
    if (progress) {
        progress(100);
    }
    return Outcome::Next;
}
