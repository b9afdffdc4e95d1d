#include "install_target.hpp"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <utility>
#include <vector>

namespace velmora::installer {

namespace {

// A hidden name inside the install folder; the payload's names never start with a dot.
QString innerTemplate(const QString& folder, const char* what) {
    return folder + QStringLiteral("/.") + QLatin1String(what) + QStringLiteral("-XXXXXX");
}

bool isPresent(const QString& path) {
    const QFileInfo entry(path);
    return entry.exists() || isLink(path);
}

}  // namespace

bool isLink(const QString& path) {
    const QFileInfo entry(path);
    return entry.isSymLink() || entry.isJunction();
}

std::optional<TargetRefusal> refuseInstallFolder(const QString& folder,
                                                 const QStringList& topLevelNames,
                                                 qint64 requiredBytes, qint64 freeBytes) {
    if (!QDir::isAbsolutePath(folder)) {
        return TargetRefusal::NotAbsolute;
    }
    const bool linked = isLink(folder) || std::any_of(topLevelNames.begin(), topLevelNames.end(),
                                                      [&folder](const QString& name) {
                                                          return isLink(folder + "/" + name);
                                                      });
    if (linked) {
        return TargetRefusal::Link;
    }
    if (freeBytes < requiredBytes) {
        return TargetRefusal::NotEnoughSpace;
    }
    return std::nullopt;
}

StagingFolder::StagingFolder(const QString& folder) : installFolder(folder) {
    if (QDir().mkpath(folder)) {
        staging.emplace(innerTemplate(folder, "install"));
    }
}

bool StagingFolder::moveIntoPlace() {
    QTemporaryDir aside(innerTemplate(installFolder, "previous"));
    if (!aside.isValid()) {
        return false;
    }
    const auto in = [this](const QString& name) { return installFolder + "/" + name; };
    const auto staged = [this](const QString& name) { return staging->filePath(name); };
    // Each move done, as (from, to), so that it can be undone in reverse order.
    std::vector<std::pair<QString, QString>> done;
    const auto move = [&done](const QString& from, const QString& to) {
        if (!QDir().rename(from, to)) {
            return false;
        }
        done.emplace_back(from, to);
        return true;
    };
    const QStringList names =
        QDir(staging->path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        const bool moved = (!isPresent(in(name)) || move(in(name), aside.filePath(name))) &&
                           move(staged(name), in(name));
        if (!moved) {
            for (auto undo = done.rbegin(); undo != done.rend(); ++undo) {
                if (!QDir().rename(undo->second, undo->first)) {
                    // What could not be put back stays where it is rather than being lost.
                    qDebug() << "moveIntoPlace: could not move back:" << undo->second;
                    aside.setAutoRemove(false);
                }
            }
            return false;
        }
    }
    // The old entries go with the aside folder.
    return true;
}

}  // namespace velmora::installer
