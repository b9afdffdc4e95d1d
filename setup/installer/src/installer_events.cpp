/*
 * Sends one installer event to the shared reporter as a map keyed event_id and event_content.
 */
#include "installer_events.hpp"

#include <QMap>

#include "common/event_tracking_report.hpp"

namespace velmora::installer {

void reportEvent(const QString& id, const QString& content) {
    EventTrackingReport::instance()->uploadEvent(
        QMap<QString, QString>{{"event_id", id}, {"event_content", content}});
}

}  // namespace velmora::installer
