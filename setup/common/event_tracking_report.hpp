#pragma once

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>
#include <cstddef>

#include "common/http_request.hpp"
#include "common/setup_error.hpp"

// The event-report service's endpoints and the names and fixed values of its records, which it
// reads and checks the signature over. REQUIRED: change one only together with the service.
namespace velmora::setup::report_names {

// A literal's text without its terminator, computed at compile time (QLatin1String's constructor
// from a pointer counts the characters at run time).
template <std::size_t N>
constexpr QLatin1String latin1(const char (&text)[N]) {
    return QLatin1String(text, static_cast<int>(N - 1));
}

inline constexpr QLatin1String kEventsPath = latin1("/events");
inline constexpr QLatin1String kDeviceIdPath = latin1("/deviceid");

// Members of an event (TrackingEvent) and of the device-id report, and the signature of both.
inline constexpr QLatin1String kAndroidId = latin1("android_id");
inline constexpr QLatin1String kAppVersion = latin1("app_version");
inline constexpr QLatin1String kChannel = latin1("channel");
inline constexpr QLatin1String kEventContent = latin1("event_content");
inline constexpr QLatin1String kEventId = latin1("event_id");
inline constexpr QLatin1String kEventTime = latin1("event_time");
inline constexpr QLatin1String kGameUuid = latin1("game_uuid");
inline constexpr QLatin1String kIdfa = latin1("idfa");
inline constexpr QLatin1String kIdfv = latin1("idfv");
inline constexpr QLatin1String kImei = latin1("imei");
inline constexpr QLatin1String kMerchant = latin1("merchant");
inline constexpr QLatin1String kNetwork = latin1("network");
inline constexpr QLatin1String kOpenId = latin1("open_id");
inline constexpr QLatin1String kOsVersion = latin1("os_version");
inline constexpr QLatin1String kPlatform = latin1("platform");
inline constexpr QLatin1String kPlayerCreateTime = latin1("player_create_time");
inline constexpr QLatin1String kPlayerId = latin1("player_id");
inline constexpr QLatin1String kPlayerLevel = latin1("player_level");
inline constexpr QLatin1String kServer = latin1("server");
inline constexpr QLatin1String kSign = latin1("sign");
inline constexpr QLatin1String kTrackingIoId = latin1("trackingio_id");
inline constexpr QLatin1String kUdid = latin1("udid");
inline constexpr QLatin1String kUserId = latin1("user_id");
inline constexpr QLatin1String kVersion = latin1("version");
inline constexpr QLatin1String kXipuId = latin1("xipu_id");

// Fixed values: the channel and platform of both records, the device-id report's "idfa" and
// "idfv", and the network kind of a program that sets none.
inline constexpr QLatin1String kChannelValue = latin1("3001");
inline constexpr QLatin1String kPlatformValue = latin1("3");
inline constexpr QLatin1String kIdfaValue = latin1("idfa");
inline constexpr QLatin1String kIdfvValue = latin1("idfv");
inline constexpr QLatin1String kDefaultNetwork = latin1("others");

}  // namespace velmora::setup::report_names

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
    // and answered, for at most timeoutMs; EventsUnsent, with their number, for those still
    // pending or awaiting their answer then.
    SetupResult<> flush(int timeoutMs);

    // The queue, for observers: events not yet handed out (oldest first), the last batch, and
    // whether that batch's answer is still awaited.
    const QList<QJsonObject>& pendingEvents() const { return pending; }
    const QList<QJsonObject>& batchInFlight() const { return inFlight; }
    bool isRunning() const { return running; }

private:
    HttpRequestHelper* makeSender(HttpRequestHelper::RequestType type, const QString& path);
    void onEventsSucceed(const QByteArray& data);
    void onEventsFailed(int errorCode);
    // Runs the event loop until every event is out and answered, for at most timeoutMs.
    void waitUntilSent(int timeoutMs);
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
    QString network = velmora::setup::report_names::kDefaultNetwork;
};

// Hands one of the program's events ("event_id", "event_content") to the process's reporter.
void reportEvent(const QString& id, const QString& content);

// The programs' way out: gives the events reported so far up to 3 s to reach the service, then
// tells the application's event loop to end.
void quitOnceReportsAreOut();
