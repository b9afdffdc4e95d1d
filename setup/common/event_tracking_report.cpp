/*
 * Completes, signs and queues the program's events, then sends them to the event-report service as
 * JSON arrays through one reused POST sender; the device-id report goes through a separate GET
 * sender. uploadEvent builds a record, signs it with toSignString and appends it to `pending`.
 * report moves up to 20 of those events into `inFlight` and sets `running`, and sendBatch posts
 * them. Success, failure and time-out of that POST all lead to batchEnded, which clears `running`
 * and starts the next batch. flush, and quitOnceReportsAreOut through it, run a local event loop
 * until nothing is pending and no batch is out, or until a time-out passes.
 */
#include "event_tracking_report.hpp"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QOperatingSystemVersion>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTimer>

#include "build_settings.hpp"

using namespace velmora::setup::report_names;

namespace {

// Largest number of events posted in one request; report takes at most this many from the queue.
constexpr int kBatchSize = 20;
// How long quitOnceReportsAreOut lets flush wait before the application is told to quit anyway.
constexpr int kQuitGraceMs = 3000;

QString secondsSinceEpoch() {
    // Whole seconds, not milliseconds, sent as text.
    return QString::number(QDateTime::currentSecsSinceEpoch());
}

// Major, minor and build number of the running system. Where Qt does not know the system's
// version (Linux), the kernel's leading numbers stand in.
QString osVersion() {
    const auto current = QOperatingSystemVersion::current();
    // QOperatingSystemVersion gives -1 as the major version of a system it does not know; only
    // then is the kernel text used.
    if (current.majorVersion() >= 0) {
        return QStringLiteral("%1.%2.%3")
            .arg(current.majorVersion())
            .arg(qMax(0, current.minorVersion()))
            .arg(qMax(0, current.microVersion()));
    }
    // Takes up to three leading dot-separated numbers: a kernel text such as "5.4.0-generic"
    // yields "5.4.0", and one that does not start with a digit yields an empty string.
    const auto match =
        QRegularExpression(QStringLiteral("^\\d+(\\.\\d+){0,2}")).match(QSysInfo::kernelVersion());
    return match.hasMatch() ? match.captured() : QString();
}

}  // namespace

ReportSettings ReportSettings::fromBuild() {
    // The braced values fill the struct in member order: baseUrl, signKey, gameUuid, timeoutMs.
    return {QString::fromUtf8(velmora::build::kReportBaseUrl),
            QString::fromUtf8(velmora::build::kSignKey),
            QString::fromUtf8(velmora::build::kGameUuid), HttpRequestHelper::kDefaultTimeoutMs};
}

EventTrackingReport* EventTrackingReport::instance() {
    // A function-local static is made once, even with concurrent first calls; it has no parent and
    // is never deleted.
    static auto* reporter = new EventTrackingReport(ReportSettings::fromBuild());
    return reporter;
}

EventTrackingReport::EventTrackingReport(const ReportSettings& reportSettings, QObject* parent)
    : HttpRequestManager(parent), settings(reportSettings) {}

void EventTrackingReport::setUdid(const QString& value) {
    udid = value;
}

void EventTrackingReport::setAppVersion(const QString& value) {
    appVersion = value;
}

void EventTrackingReport::setNetwork(const QString& value) {
    network = value;
}

QString EventTrackingReport::toSignString(const QMap<QString, QVariant>& record) const {
    QString text;
    // QMap iterates in key order, so the signed text does not depend on the order in which members
    // were inserted. Empty values are kept as "key=&".
    for (auto it = record.constBegin(); it != record.constEnd(); ++it) {
        text += it.key() + QLatin1Char('=') + it.value().toString() + QLatin1Char('&');
    }
    if (text.isEmpty()) {
        return QString();
    }
    // The text is logged before the sign key is appended.
    qDebug() << "toSignString:" << text;
    // With a key, the trailing '&' stays and the key follows it ("a=1&b=2&KEY"). Without one, the
    // trailing '&' is dropped ("a=1&b=2").
    if (settings.signKey.isEmpty()) {
        text.chop(1);
    } else {
        text += settings.signKey;
    }
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

void EventTrackingReport::uploadEvent(const QMap<QString, QString>& params) {
    QMap<QString, QVariant> record{
        {kGameUuid, settings.gameUuid},
        {kEventTime, secondsSinceEpoch()},
        {kEventId, params.value(kEventId)},
        {kEventContent, params.value(kEventContent)},
        {kPlatform, kPlatformValue},
        {kChannel, kChannelValue},
        {kServer, QString()},
        {kUserId, QString()},
        {kOpenId, QString()},
        {kPlayerId, QString()},
        {kUdid, udid},
        {kImei, QString()},
        {kIdfa, QString()},
        {kAndroidId, QString()},
        {kOsVersion, osVersion()},
        {kAppVersion, appVersion},
        {kVersion, QString()},
        {kMerchant, QString()},
        {kNetwork, network},
        {kPlayerLevel, QString()},
        {kPlayerCreateTime, QString()},
    };
    // The signature is computed before "sign" is inserted, so it never covers itself.
    record.insert(kSign, toSignString(record));
    QJsonObject event;
    for (auto it = record.constBegin(); it != record.constEnd(); ++it) {
        // Every value is written as a JSON string, the time and fixed numbers included.
        event.insert(it.key(), it.value().toString());
    }
    qDebug() << "UploadEvent:" << QJsonDocument(event).toJson().constData();
    pending.append(event);
    // If a batch is already out, report returns at once and this event waits until batchEnded
    // calls report again.
    report();
}

void EventTrackingReport::report() {
    // Both cases return. A batch that is out calls report again through batchEnded once its answer
    // or time-out comes.
    if (pending.isEmpty() || running) {
        qDebug() << "Report is running: ";
        return;
    }
    // Set before sending, so every report call until the batch ends returns early and only one
    // batch is ever out.
    running = true;
    if (pending.size() <= kBatchSize) {
        inFlight = pending;
        pending.clear();
    } else {
        // The newest events go first. With 25 pending, the last 20 are taken and erased from the
        // end, the oldest 5 stay, and they go as the next batch.
        inFlight = pending.mid(pending.size() - kBatchSize);
        pending.erase(pending.end() - kBatchSize, pending.end());
    }
    sendBatch();
}

void EventTrackingReport::sendBatch() {
    QJsonArray batch;
    for (const auto& event : inFlight) {
        batch.append(event);
    }
    // The payload is non-empty, so sendPost posts this array rather than turning the params into
    // JSON.
    const QString text = QString::fromUtf8(QJsonDocument(batch).toJson());
    HttpRequestHelper* sender = eventsRequest();
    // setHeaders replaces the whole header map, so this is the full set of raw headers this
    // request carries.
    sender->setHeaders({{QStringLiteral("Content-Type"), QStringLiteral("application/json")}});
    sender->setPayload(text);
    qDebug() << "Report: " << text;
    // send does nothing while the helper still holds a reply. The `running` guard keeps report
    // from reaching this point in that case.
    sender->send();
}

HttpRequestHelper* EventTrackingReport::makeSender(HttpRequestHelper::RequestType type,
                                                   const QString& path) {
    // The helper is parented to the reporter and uses the configured time-out.
    auto* sender = new HttpRequestHelper(this, settings.timeoutMs);
    sender->setRequestType(type);
    sender->setUrl(settings.baseUrl + path);
    // The reporter is itself the HttpRequestManager whose network manager issues the request.
    sender->setManager(this);
    sender->setHeaders({{QStringLiteral("Cache-Control"), QStringLiteral("no-cache")}});
    return sender;
}

HttpRequestHelper* EventTrackingReport::eventsRequest() {
    // Made and connected once. Later calls return the same helper, so each handler is connected
    // only once.
    if (eventsHelper == nullptr) {
        eventsHelper = makeSender(HttpRequestHelper::PostJson, kEventsPath);
        connect(eventsHelper, &HttpRequestHelper::requestSucceed, this,
                &EventTrackingReport::onEventsSucceed);
        connect(eventsHelper, &HttpRequestHelper::requestFailed, this,
                &EventTrackingReport::onEventsFailed);
        // A batch that outlives the time-out ends like a failed one, so later events still go.
        connect(eventsHelper, &HttpRequestHelper::requestTimedOut, this,
                [this] { onEventsFailed(QNetworkReply::TimeoutError); });
    }
    return eventsHelper;
}

void EventTrackingReport::onEventsSucceed(const QByteArray& data) {
    qDebug() << "GetReportRequest: requestSucceed:" << data;
    // After a success or a failure, the batch's events are not queued again. The next report
    // overwrites `inFlight`.
    batchEnded();
}

void EventTrackingReport::onEventsFailed(int errorCode) {
    qDebug() << "GetReportRequest: requestFailed:" << errorCode;
    batchEnded();
}

void EventTrackingReport::batchEnded() {
    // Cleared before calling report, since report returns early while `running` is true.
    running = false;
    if (!pending.isEmpty()) {
        report();
    }
}

SetupResult<> EventTrackingReport::flush(int timeoutMs) {
    // Starts a batch if events are queued and none is out, so the wait below has an answer to wait
    // for.
    if (!running && !pending.isEmpty()) {
        report();
    }
    // Waiting is skipped when all is sent: no signal would come, and the loop would sit out the
    // whole time-out.
    if (!allSent()) {
        waitUntilSent(timeoutMs);
    }
    if (!allSent()) {
        // Counts the queue plus the unanswered batch, for example 5 pending and 20 in flight give
        // "25".
        const int unsent = pending.size() + (running ? inFlight.size() : 0);
        return SetupError(SetupErrorKind::EventsUnsent, QString::number(unsent));
    }
    return {};
}

void EventTrackingReport::waitUntilSent(int timeoutMs) {
    // A nested loop, so network replies and timers keep being handled while flush blocks its
    // caller.
    QEventLoop loop;
    // The loop is the timer's context, so the quit is dropped if the loop is gone before the
    // time-out.
    QTimer::singleShot(timeoutMs, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    // Connected after the reporter's own handlers, so each check sees the next batch handed out.
    const auto quitWhenSent = [this, &loop] {
        if (allSent()) {
            loop.quit();
        }
    };
    HttpRequestHelper* sender = eventsRequest();
    // With the loop as context, these connections are removed when the loop is destroyed on
    // return.
    connect(sender, &HttpRequestHelper::requestSucceed, &loop, quitWhenSent);
    connect(sender, &HttpRequestHelper::requestFailed, &loop, quitWhenSent);
    connect(sender, &HttpRequestHelper::requestTimedOut, &loop, quitWhenSent);
    // Returns when the timer fires or when a check finds nothing pending and no batch out.
    loop.exec();
}

HttpRequestHelper* EventTrackingReport::deviceIdRequest() {
    if (deviceIdHelper == nullptr) {
        // The answers to this GET are only logged; nothing is queued or retried.
        deviceIdHelper = makeSender(HttpRequestHelper::Get, kDeviceIdPath);
        connect(deviceIdHelper, &HttpRequestHelper::requestSucceed, this,
                [](const QByteArray& data) {
                    qDebug() << "GetReportDeviceIdRequest: requestSucceed:" << data;
                });
        connect(deviceIdHelper, &HttpRequestHelper::requestFailed, this, [](int errorCode) {
            qDebug() << "GetReportDeviceIdRequest: requestFailed:" << errorCode;
        });
    }
    return deviceIdHelper;
}

void EventTrackingReport::uploadDeviceId() {
    QMap<QString, QVariant> record{
        {kGameUuid, settings.gameUuid},
        {kEventTime, secondsSinceEpoch()},
        {kUdid, udid},
        {kTrackingIoId, QString()},
        {kXipuId, QString()},
        {kPlatform, kPlatformValue},
        {kChannel, kChannelValue},
        {kIdfa, kIdfaValue},
        {kIdfv, kIdfvValue},
        {kAndroidId, QString()},
    };
    // Signed before "sign" is inserted, as for events.
    const QString sign = toSignString(record);
    qDebug() << "UploadDeviceId:1" << record << ", sign:" << sign;
    record.insert(kSign, sign);
    qDebug() << "UploadDeviceId:2" << record;
    HttpRequestHelper* sender = deviceIdRequest();
    // The record becomes the query string in sendGet. While an earlier device-id request awaits
    // its answer, send sends nothing.
    sender->setRequestParams(record);
    sender->send();
}

void reportEvent(const QString& id, const QString& content) {
    // Only the two members are passed; uploadEvent fills in the rest of the record.
    EventTrackingReport::instance()->uploadEvent({{kEventId, id}, {kEventContent, content}});
}

void quitOnceReportsAreOut() {
    // A failure to send within the grace time is only logged, and the quit below happens anyway.
    if (const auto flushed = EventTrackingReport::instance()->flush(kQuitGraceMs); !flushed) {
        qDebug() << "Report:" << flushed.error().debug().c_str();
    }
    // Asks the application's event loop to end; it does not return from it here.
    QCoreApplication::quit();
}
