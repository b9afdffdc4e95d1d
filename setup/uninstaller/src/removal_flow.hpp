#pragma once

#include <QCoreApplication>
#include <QString>
#include <functional>
#include <string>
#include <system_error>

#include "platform/link_safe_files.hpp"
#include "removal_report.hpp"
#include "removal_target.hpp"

// The removal of the installed product, as named steps with one transition table: from the
// uninstall entry and the folder the uninstaller runs from it chooses the folder to remove,
// ends a running launcher, removes the links, the folder and last the entry, which stays while
// the folder does, and reports what it took and what stayed. The steps up to the end of the
// launcher may run on one thread (the window's, at the confirmation) and the rest on another;
// never two at once.
class RemovalFlow {
    Q_DECLARE_TR_FUNCTIONS(UnInstallJob)

public:
    enum class Step {
        ReadEntry,     // the product's uninstall entry; a hive that cannot be read stops all
        ChooseFolder,  // the folder to remove; without one nothing is removed, and told
        EndLauncher,   // a running launcher or game ends before anything is removed
        RemoveLinks,  // reports 20; the desktop and Programs links, when the entry names the folder
        RemoveFolder,  // all but the running program; what else stays keeps the entry too
        RemoveEntry,   // the entry, when it names the folder
        Wait,          // a second, with the thread's events handled
        Report,        // reports 100
        Done,
    };

    struct Settings {
        QString ownFolder;  // the folder the uninstaller runs from
        QString productName;
        int finalWaitMs = 1000;
    };

    explicit RemovalFlow(Settings settings);

    Step step() const { return current; }
    // Takes the steps from the current one while they come before `until` in the order above
    // (a step that stops the removal goes on to a later one); `progress` gets the percentages
    // reported on the way.
    void runUntil(Step until, const std::function<void(int)>& progress = {});
    // What the removal took and what it left; whole once the flow is Done.
    const RemovalReport& report() const { return removal; }

    // Why something stayed, in the user's language where the cause is known.
    static QString reasonText(std::error_code error);

private:
    enum class Outcome { Next, Stop };
    struct Row;
    static const Row kRows[];
    static const Row& rowOf(Step step);

    // The step after `from` once it has ended with `outcome`.
    static Step next(Step from, Outcome outcome);

    Outcome readEntry();
    Outcome chooseFolder();
    Outcome endLauncher();
    Outcome removeLinks();
    Outcome removeFolder();
    Outcome removeEntry();
    Outcome wait();
    Outcome finish();

    void removeLink(const velmora::platform::LinkSafeFolder& folder, const QString& shown,
                    const std::string& name);
    void nothingRemoved(const QString& path, const QString& reason);

    const Settings settings;
    Step current = Step::ReadEntry;
    std::function<void(int)> progress;  // while the steps run
    RecordedEntry entry;
    RemovalTarget target;
    RemovalReport removal;
};
