#pragma once

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

#include "http_request.hpp"

// Where and how events are reported; `fromBuild` gives the build settings.
struct ReportSettings {
    QString baseUrl;  // without trailing "/"
    QString signKey;  // never sent, logged or stored
    QString gameUuid;
    int timeoutMs = HttpRequestHelper::kDefaultTimeoutMs;

    static ReportSettings fromBuild();
};

// The process's event reporter: completes, signs and queues events and sends them to the
// event-report service in batches of at most 20, newest first, one batch at a time; when a
// batch's answer comes (or its time-out), the next batch goes.
class EventTrackingReport : public HttpRequestManager {
    Q_OBJECT

public:
    // The process's reporter, made with the build settings on the first call; never deleted.
    static EventTrackingReport* instance();

    explicit EventTrackingReport(const ReportSettings& settings, QObject* parent = nullptr);

    void setUdid(const QString& udid);
    void setAppVersion(const QString& appVersion);
    void setNetwork(const QString& network);

    // Builds, signs and queues one event from its "event_id" and "event_content", then reports.
    void uploadEvent(const QMap<QString, QString>& params);
    // Builds, signs and sends the device-id report.
    void uploadDeviceId();
    // The MD5 signature (32 lower-case hex digits) of a record signed in key order with the
    // sign key; empty for an empty record.
    QString toSignString(const QMap<QString, QVariant>& record) const;

    HttpRequestHelper* eventsRequest();
    HttpRequestHelper* deviceIdRequest();
    // Hands the next batch to the events sender unless one is out or nothing is pending.
    void report();
    void sendBatch();
    // Runs the event loop until every event reported so far (and any reported meanwhile) is out
    // and answered, for at most timeoutMs; true when nothing is left to send.
    bool flush(int timeoutMs);

    // The queue, for observers: events not yet handed out (oldest first), the last batch, and
    // whether that batch's answer is still awaited.
    const QList<QJsonObject>& pendingEvents() const { return pending; }
    const QList<QJsonObject>& batchInFlight() const { return inFlight; }
    bool isRunning() const { return running; }

private:
    HttpRequestHelper* makeSender(HttpRequestHelper::RequestType type, const QString& path);
    void onEventsSucceed(const QByteArray& data);
    void onEventsFailed(int errorCode);
    // The batch out has its answer: the next one, if any, goes.
    void batchEnded();
    bool allSent() const { return !running && pending.isEmpty(); }

    ReportSettings settings;
    HttpRequestHelper* eventsHelper = nullptr;
    HttpRequestHelper* deviceIdHelper = nullptr;
    QList<QJsonObject> pending;
    QList<QJsonObject> inFlight;
    bool running = false;
    QString udid;
    QString appVersion;
    QString network = QStringLiteral("others");
};

// Hands one of the program's events ("event_id", "event_content") to the process's reporter.
void reportEvent(const QString& id, const QString& content);

// The programs' way out: gives the events reported so far up to 3 s to reach the service, then
// tells the application's event loop to end.
void quitOnceReportsAreOut();
