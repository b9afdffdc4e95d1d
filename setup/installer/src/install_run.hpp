#pragma once

#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <optional>

#include "common/setup_error.hpp"
#include "common/uncompress_manager.hpp"
#include "install_folder.hpp"

namespace velmora::installer {

// Where an install takes its tools and payload from, and where its events go.
struct InstallSources {
    QString toolFolder;  // holds 7-Zip and its library (":/tool/")
    QString payload;     // the payload archive (":/tool/app.zip")
    // Hands one event ("event_id", "event_content") to the reporter.
    std::function<void(const QString& id, const QString& content)> report;

    // The installer's own: its resources and the process's event reporter.
    static InstallSources resources();
};

// One install into one folder, as a sequence of named steps with an explicit state: each step
// either leads to the next one, asks the user (the uninstall entry names another install
// folder), or stops the run with its error. The run owns the install folder, the tools copied
// out, 7-Zip, the registration and the events; a window shows its state and forwards the
// user's answers. Everything runs on the calling thread; the extraction runs the event loop
// while it waits for 7-Zip.
class InstallRun : public QObject {
    Q_OBJECT

public:
    enum class State {
        Ready,             // nothing runs yet
        CheckingRegistry,  // the hive can be written; the folder the entry names is read
        Confirming,        // waits for the user: the entry names another folder that exists
        EndingLauncher,    // a running launcher is ended, its files are replaced
        CopyingTools,      // 7-Zip, its library and the payload into a temporary folder
        Listing,           // 7-Zip lists the payload: its total and top-level names
        CheckingFolder,    // the folder's checks, a killed run's leftovers, the staging folder
        Extracting,        // 7-Zip extracts into the staging folder
        MovingIntoPlace,   // the new entries replace the old ones
        Registering,       // the launcher is there; the uninstall entry and the links
        Reporting,         // the finish event
        Finished,          // installed
        Stopped,           // ended by an error (see error()); may start again
    };
    Q_ENUM(State)

    explicit InstallRun(InstallSources sources, QObject* parent = nullptr);
    ~InstallRun() override;

    // Installs into `target` (the folder the first page gives): from Ready or Stopped.
    void start(const QString& target);
    // The user's answer while Confirming: go on into the target, or leave everything as it was
    // (back to Ready).
    void confirm(bool proceed);
    // Reports a progress value of the bar: "16-003" for 20, 40, 60, 80 and 100.
    void reportProgress(int value) const;

    State state() const { return current; }
    const QString& target() const { return targetPath; }
    // While Confirming: the install folder that the uninstall entry names.
    const QString& earlierFolder() const { return earlierPath; }
    // Once Stopped: why, and whether an earlier install in the folder was kept as it was.
    const std::optional<SetupError>& error() const { return stop; }
    bool earlierKept() const { return keptEarlier; }

signals:
    void stateChanged(InstallRun::State state);
    // A value of the progress bar: 5 once the tools are out, then 20..100 while 7-Zip runs.
    void progress(int value);
    // 7-Zip's error output, as it comes.
    void unzipError(int error, const QString& msg);

private:
    // What a step leads to when it does not fail.
    enum class Event { Start, Done, AskUser, Confirmed, Declined, Failed };
    using Step = SetupResult<Event> (InstallRun::*)();

    // The one transition function: the state that `event` leads to from `from`; none when the
    // event means nothing there.
    static std::optional<State> transition(State from, Event event);
    static Step stepOf(State state);
    // Takes the transition of `event`, then runs the steps until one waits or the run ends.
    void fire(Event event);
    void enter(State state);

    SetupResult<Event> checkRegistry();
    SetupResult<Event> endLauncher();
    SetupResult<Event> copyTools();
    SetupResult<Event> list();
    SetupResult<Event> checkFolder();
    SetupResult<Event> extract();
    SetupResult<Event> moveIntoPlace();
    SetupResult<Event> registerInstall();
    SetupResult<Event> reportFinish();
    // Why 7-Zip failed, as far as it is known.
    SetupError extractionError(int exitCode, qlonglong done, const QString& lastError) const;

    InstallSources sources;
    State current = State::Ready;
    QString targetPath;
    QString earlierPath;
    std::optional<SetupError> stop;
    bool keptEarlier = false;
    // What the steps hand on; reset by each start.
    std::optional<QTemporaryDir> tools;
    ArchiveListing listing;
    std::unique_ptr<InstallFolder> folder;
    std::unique_ptr<StagingFolder> staging;
};

}  // namespace velmora::installer
