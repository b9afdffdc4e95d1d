/*
 * Runs one install as a table-driven state machine. start and confirm feed events into fire, which
 * looks up the next state, enters it and runs that state's step; the step's returned event drives
 * the next lookup, until a state without a step is reached. Each step leaves its products in
 * shared fields for later steps: the temporary tools folder, the payload listing, the opened
 * install folder and its staging folder. A failed step stores its error and leads to Stopped. Both
 * Stopped and Finished release staging, folder and tools, in that order.
 */
#include "install_run.hpp"

#include <QDebug>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <iterator>
#include <utility>

#include "common/disk_info.hpp"
#include "common/event_tracking_report.hpp"
#include "common/process_helpers.hpp"
#include "common/product_registration.hpp"
#include "common/required_names.hpp"
#include "common/resource_files.hpp"
#include "install_progress.hpp"
#include "install_records.hpp"
#include "installer_names.hpp"

namespace velmora::installer {

namespace {

using State = InstallRun::State;
namespace shared = velmora::setup::names;

QString latin(const char* text) {
    return QLatin1String(text);
}

}  // namespace

// The tool folder and the payload come from the installer's resources, and events go to
// reportEvent; the constructor accepts any other InstallSources instead.
InstallSources InstallSources::resources() {
    return {latin(names::kToolFolder), latin(names::kToolFolder) + latin(names::kPayloadFile),
            &reportEvent};
}

InstallRun::InstallRun(InstallSources sources, QObject* parent)
    : QObject(parent), sources(std::move(sources)) {}

InstallRun::~InstallRun() {
    // The staging folder goes through the install folder's descriptor: before it.
    staging.reset();
}

// A plain lookup with no side effects; a pair missing from the table gives none, which is how
// start refuses a second run and confirm does nothing outside Confirming.
std::optional<State> InstallRun::transition(State from, Event event) {
    struct Row {
        State from;
        Event event;
        State to;
    };
    // Only Ready and Stopped accept Start, so a finished run is not restarted. Every state that
    // has a step also has a Failed row leading to Stopped.
    static constexpr Row kTable[] = {
        {State::Ready, Event::Start, State::CheckingRegistry},
        {State::Stopped, Event::Start, State::CheckingRegistry},
        {State::CheckingRegistry, Event::Done, State::EndingLauncher},
        {State::CheckingRegistry, Event::AskUser, State::Confirming},
        {State::CheckingRegistry, Event::Failed, State::Stopped},
        {State::Confirming, Event::Confirmed, State::EndingLauncher},
        {State::Confirming, Event::Declined, State::Ready},
        {State::EndingLauncher, Event::Done, State::CopyingTools},
        {State::EndingLauncher, Event::Failed, State::Stopped},
        {State::CopyingTools, Event::Done, State::Listing},
        {State::CopyingTools, Event::Failed, State::Stopped},
        {State::Listing, Event::Done, State::CheckingFolder},
        {State::Listing, Event::Failed, State::Stopped},
        {State::CheckingFolder, Event::Done, State::Extracting},
        {State::CheckingFolder, Event::Failed, State::Stopped},
        {State::Extracting, Event::Done, State::MovingIntoPlace},
        {State::Extracting, Event::Failed, State::Stopped},
        {State::MovingIntoPlace, Event::Done, State::Registering},
        {State::MovingIntoPlace, Event::Failed, State::Stopped},
        {State::Registering, Event::Done, State::Reporting},
        {State::Registering, Event::Failed, State::Stopped},
        {State::Reporting, Event::Done, State::Finished},
        {State::Reporting, Event::Failed, State::Stopped},
    };
    const auto row = std::find_if(std::begin(kTable), std::end(kTable), [&](const Row& candidate) {
        return candidate.from == from && candidate.event == event;
    });
    return row == std::end(kTable) ? std::nullopt : std::optional(row->to);
}

// Ready, Confirming, Finished and Stopped get no step here, and the null step they receive is what
// ends fire's loop.
InstallRun::Step InstallRun::stepOf(State state) {
    struct Row {
        State state;
        Step step;
    };
    static const Row kSteps[] = {
        {State::CheckingRegistry, &InstallRun::checkRegistry},
        {State::EndingLauncher, &InstallRun::endLauncher},
        {State::CopyingTools, &InstallRun::copyTools},
        {State::Listing, &InstallRun::list},
        {State::CheckingFolder, &InstallRun::checkFolder},
        {State::Extracting, &InstallRun::extract},
        {State::MovingIntoPlace, &InstallRun::moveIntoPlace},
        {State::Registering, &InstallRun::registerInstall},
        {State::Reporting, &InstallRun::reportFinish},
    };
    const auto row = std::find_if(std::begin(kSteps), std::end(kSteps),
                                  [&](const Row& candidate) { return candidate.state == state; });
    return row == std::end(kSteps) ? nullptr : row->step;
}

void InstallRun::start(const QString& target) {
    // Checked before any field changes, so a refused start leaves the running install's target and
    // error untouched.
    if (!transition(current, Event::Start)) {
        qDebug() << "InstallRun: cannot start while" << current;
        return;
    }
    // Per-run fields are reset because a Stopped run can be started again.
    targetPath = target;
    earlierPath.clear();
    stop.reset();
    keptEarlier = false;
    fire(Event::Start);
}

void InstallRun::confirm(bool proceed) {
    // Confirmed goes on to EndingLauncher without a second registry check; Declined returns to
    // Ready, and earlierPath keeps what was read.
    fire(proceed ? Event::Confirmed : Event::Declined);
}

void InstallRun::fire(Event event) {
    // Synchronous chain: Start enters CheckingRegistry, its step returns Done, which enters
    // EndingLauncher, and so on until Reporting's Done enters Finished, which has no step.
    for (;;) {
        const auto next = transition(current, event);
        if (!next) {
            qDebug() << "InstallRun: nothing to do in" << current;
            return;
        }
        // The state is entered, and stateChanged emitted, before its step runs.
        enter(*next);
        const Step step = stepOf(current);
        if (step == nullptr) {
            return;
        }
        auto outcome = (this->*step)();
        if (outcome) {
            event = *outcome;
        } else {
            // Stored before Failed leads into Stopped; every Stopped row in the table is on
            // Failed, so enter's log can always read stop.
            stop = std::move(outcome).error();
            event = Event::Failed;
        }
    }
}

void InstallRun::enter(State state) {
    current = state;
    if (state == State::Finished || state == State::Stopped) {
        // What the steps made goes: the staging folder (through the install folder's
        // descriptor, so first), the folder's descriptor, the tools copied out.
        staging.reset();
        folder.reset();
        tools.reset();
    }
    if (state == State::Stopped) {
        qDebug() << "stopInstall:" << stop->debug().c_str()
                 << "earlier install kept:" << keptEarlier;
    }
    emit stateChanged(state);
}

void InstallRun::reportProgress(int value) const {
    // Only whole multiples of twenty from 20 to 100 are reported: 40 is, while 45 and 5 are not.
    if (value % 20 == 0 && value >= 20 && value <= 100) {
        sources.report(latin(names::kInstallProgress.id),
                       latin(names::kInstallProgress.content) + QString::number(value) + "%");
    }
}

// A registry that cannot be written is refused before anything else is done.
SetupResult<InstallRun::Event> InstallRun::checkRegistry() {
    // The same refusal kind covers a registry that cannot be written and an entry that cannot be
    // read.
    if (const auto writable = checkRegistrationWritable(); !writable) {
        return SetupError(SetupErrorKind::RegistryNotWritable, writable.error().detail(),
                          writable.error().cause());
    }
    auto recorded = uninstallEntryValue(latin(shared::kInstallPath));
    if (!recorded) {
        return SetupError(SetupErrorKind::RegistryNotWritable, recorded.error().detail(),
                          recorded.error().cause());
    }
    earlierPath = std::move(recorded).value();
    // The user is asked only when the recorded folder differs from the target and still exists as
    // a folder; a recorded folder that was deleted counts as no earlier install.
    if (!earlierPath.isEmpty() && !sameFolder(earlierPath, targetPath) &&
        QFileInfo(earlierPath).isDir()) {
        qDebug() << "InstallRun: the uninstall entry names another install folder:" << earlierPath;
        return Event::AskUser;
    }
    return Event::Done;
}

// A running launcher holds its files: it is ended before they are replaced.
SetupResult<InstallRun::Event> InstallRun::endLauncher() {
    // This step gives Done whether or not a launcher was found.
    if (isProcessRunning(launcherFileName())) {
        killProcess(launcherFileName());
    }
    return Event::Done;
}

// The 7-Zip tools and the payload, out of the resources into a temporary folder of this run.
SetupResult<InstallRun::Event> InstallRun::copyTools() {
    // A fresh temporary folder for each run; it lasts until Finished or Stopped, so later steps
    // can run 7-Zip from it.
    tools.emplace(toolsFolderTemplate());
    if (!tools->isValid()) {
        qDebug() << "onInstallStart temporary folder:" << tools->errorString();
        return SetupError(SetupErrorKind::TemporaryFiles, tools->errorString());
    }
    const QString payload = latin(names::kPayloadFile);
    for (const QString& name : {sevenZipProgramName(), sevenZipLibraryName(), payload}) {
        // The payload has its own source path, while the two 7-Zip files are looked up by name in
        // the tool folder.
        const QString source = name == payload ? sources.payload : sources.toolFolder + name;
        const QString destination = tools->path() + "/" + name;
        qDebug() << "qlocalfiles:" << destination;
        // The 7-Zip program must be runnable where it lands.
        if (auto copied = copyResourceFile(source, destination, name == sevenZipProgramName());
            !copied) {
            qDebug() << "copy failed";
            // The first failed copy ends the step; whatever was already copied goes with the
            // folder when Stopped is entered.
            return std::move(copied).error();
        }
        qDebug() << "copy succeed";
    }
    // Five marks the copied tools; extraction then reports from 20 upward.
    emit progress(5);
    qDebug() << "onInstallStart progress: 5";
    return Event::Done;
}

SetupResult<InstallRun::Event> InstallRun::list() {
    // 7-Zip is run from the copied tools to list the copied payload; the listing's size and
    // top-level names feed checkFolder and extractionError.
    auto listed =
        UncompressManager::listArchive(tools->filePath(latin(names::kPayloadFile)), tools->path());
    if (!listed) {
        return std::move(listed).error();
    }
    listing = std::move(listed).value();
    qDebug() << "onInstallStart listing:" << listing.totalSize << listing.topLevelNames;
    if (listing.topLevelNames.isEmpty()) {
        return SetupError(SetupErrorKind::Extraction,
                          QStringLiteral("7-Zip listed nothing in the payload"));
    }
    return Event::Done;
}

// Checks the folder against the payload's listing, finishes what a killed run left in it and
// makes the staging folder; all of it through the descriptor of the folder that was checked.
SetupResult<InstallRun::Event> InstallRun::checkFolder() {
    // The payload's names and size, the launcher and uninstaller names, the delay-delete batch
    // file, the earlier install folder, and the target's free space measured at this moment.
    const TargetCheck check{listing.topLevelNames,
                            {launcherFileName(), uninstallerFileName()},
                            {latin(shared::kDelayDeleteBatchFile)},
                            earlierPath,
                            listing.totalSize,
                            DiskInfo::freeSpace(targetPath, true)};
    // Kept in folder so that later steps ask this descriptor rather than the path again.
    folder = std::make_unique<InstallFolder>();
    if (const auto opened = folder->open(targetPath, check); !opened) {
        qDebug() << "onInstallStart refused:" << opened.error().debug().c_str()
                 << "free:" << check.freeBytes;
        return opened.error();
    }
    // Taken before leftovers are cleared, so a later failure still logs whether the earlier
    // install was kept.
    keptEarlier = folder->heldEarlierInstall();
    VELMORA_TRY(folder->clearLeftovers());
    auto made = StagingFolder::make(*folder);
    if (!made) {
        return std::move(made).error();
    }
    staging = std::move(made).value();
    return Event::Done;
}

// Runs 7-Zip into the staging folder while the windows keep painting and moving.
SetupResult<InstallRun::Event> InstallRun::extract() {
    // Filled by the three handlers below and read once waitExtract returns; the handlers capture
    // it by reference, and their connections end when unzip is destroyed at the end of this call.
    struct {
        bool finished = false;
        int exitCode = 0;
        bool error = false;
        qlonglong done = 0;  // the bytes 7-Zip last reported done
        QString lastError;   // the last line of 7-Zip's error output
    } outcome;
    UncompressManager unzip;
    unzip.setToolFolder(tools->path());
    connect(&unzip, &UncompressManager::unzipProcess, this,
            [this, &outcome](qlonglong done, qlonglong total) {
                outcome.done = done;
                // Worked: 250 of 1000 bytes gives a ratio of 0.25 and progress 40; an unknown
                // total of 0 emits nothing.
                if (const auto value = installProgress(done, total)) {
                    emit progress(*value);
                }
            });
    connect(&unzip, &UncompressManager::unzipFinished, this, [&outcome](int exitCode) {
        qDebug() << "onInstallStart 7-Zip exit code:" << exitCode;
        outcome.finished = true;
        outcome.exitCode = exitCode;
    });
    connect(&unzip, &UncompressManager::unzipError, this,
            [this, &outcome](int error, const QString& msg) {
                outcome.error = true;
                // Only the last non-empty line is kept, trimmed: "ERROR: a\nDisk full\n" keeps
                // "Disk full".
                const QStringList lines = msg.split('\n', Qt::SkipEmptyParts);
                if (!lines.isEmpty()) {
                    outcome.lastError = lines.last().trimmed();
                }
                emit unzipError(error, msg);
            });
    const QString zipPath = tools->filePath(latin(names::kPayloadFile));
    qDebug() << "onInstallStart zipPath:" << zipPath << ", pathText:" << targetPath;
    unzip.startExtract(zipPath, staging->outputPath());
    unzip.waitExtract();
    // If neither signal arrived, 7-Zip never ran.
    if (!outcome.finished && !outcome.error) {
        qDebug() << "onInstallStart: 7-Zip could not be started";
        return SetupError(SetupErrorKind::ToolNotRunnable);
    }
    // An error signal, a non-zero exit code or a missing finish each count as a failed extraction.
    if (!outcome.finished || outcome.exitCode != 0 || outcome.error) {
        return extractionError(outcome.exitCode, outcome.done, outcome.lastError);
    }
    return Event::Done;
}

// A volume that filled up has less room left than the part 7-Zip did not get to; otherwise
// 7-Zip's own words, or its exit code.
SetupError InstallRun::extractionError(int exitCode, qlonglong done,
                                       const QString& lastError) const {
    // A negative free space skips the space test below.
    const qint64 free = DiskInfo::freeSpace(targetPath, true);
    qDebug() << "onInstallStart: 7-Zip failed; free:" << free << "done:" << done;
    // Worked: a 500 MB payload with 300 MB done and 100 MB free gives 100 < 200, so
    // NotEnoughSpace. With 250 MB free, 7-Zip's last error line is used, or "7-Zip exit code 2"
    // when it wrote none.
    if (free >= 0 && free < listing.totalSize - done) {
        return SetupError(SetupErrorKind::NotEnoughSpace, targetPath);
    }
    return SetupError(
        SetupErrorKind::Extraction,
        lastError.isEmpty() ? QStringLiteral("7-Zip exit code %1").arg(exitCode) : lastError);
}

SetupResult<InstallRun::Event> InstallRun::moveIntoPlace() {
    // Checked through the descriptor just before the move, so a folder swapped during extraction
    // is refused rather than written into.
    if (!folder->stillInPlace()) {
        qDebug() << "onInstallStart:" << targetPath << "was replaced during the extraction";
        return SetupError(SetupErrorKind::Link, targetPath);
    }
    if (auto moved = staging->moveIntoPlace(); !moved) {
        qDebug() << "onInstallStart: the files could not be moved into" << targetPath;
        return std::move(moved).error();
    }
    return Event::Done;
}

// The launcher must be in the folder, and the product registered, before the install counts.
SetupResult<InstallRun::Event> InstallRun::registerInstall() {
    const QString launcher = targetPath + "/" + launcherFileName();
    qDebug() << "launcherExepath:" << launcher;
    // The launcher is looked for through the folder's descriptor; the built path above only goes
    // to the log.
    if (!folder->holdsFile(launcherFileName())) {
        qDebug() << "launcherExepath:" << launcher << " is not file";
        return SetupError(SetupErrorKind::Extraction,
                          launcherFileName() + " is not in the payload");
    }
    qDebug() << "launcherExepath:" << launcher << " is file";
    auto registration = registerProduct(targetPath, deviceId());
    if (!registration) {
        qDebug() << "registerProduct failed:" << registration.error().debug().c_str();
        return std::move(registration).error();
    }
    return Event::Done;
}

// Only a registered install is reported as finished.
SetupResult<InstallRun::Event> InstallRun::reportFinish() {
    // The finished event carries the product version after its content text.
    sources.report(latin(names::kInstallFinished.id),
                   latin(names::kInstallFinished.content) + productVersion());
    return Event::Done;
}

}  // namespace velmora::installer
