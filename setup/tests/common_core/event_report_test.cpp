/*
 * Tests the event reporter against a development report service started for each test. Events are
 * queued and sent in batches, and the service records and checks each batch. The tests read those
 * records back through the service's "/__control" paths. A Qt message handler gathers all debug
 * output, so tests can check log lines and make sure the sign key never shows up in them. Each
 * fixture test calls start() first, which launches the service and then builds a reporter aimed at
 * its URL. batches() and waitForBatches() poll the service until the reporter is idle.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QTimer>
#include <algorithm>
#include <memory>

#include "common/event_tracking_report.hpp"
#include "qt_printers.hpp"
#include "qt_wait.hpp"
#include "testing/devservice.hpp"

namespace {

using nlohmann::json;
using velmora::testing::DevService;
using velmora::testing::waitUntil;

// Shared by the service and the reporter. The MD5 check appends it to the logged sign text, and
// the last test makes sure no debug line contains it.
const QString kSignKey = QStringLiteral("0123456789abcdef0123456789abcdef");

// Everything the program writes to Qt's debug output while a test runs.
QStringList debugOutput;

// Keeps only the message text and drops its type and context, so every check matches on the text
// alone.
void recordMessage(QtMsgType, const QMessageLogContext&, const QString& text) {
    debugOutput.append(text);
}

// True when any recorded line starts with prefix. Used to tell whether a request's outcome
// (requestSucceed or requestFailed) was logged at least once.
bool logged(const QString& prefix) {
    return std::any_of(debugOutput.begin(), debugOutput.end(),
                       [&](const QString& line) { return line.startsWith(prefix); });
}

class EventReportTest : public ::testing::Test {
protected:
    // The comma operator runs both steps in order: lines left by an earlier test are cleared
    // before the handler starts collecting for this one.
    EventReportTest() { debugOutput.clear(), qInstallMessageHandler(recordMessage); }
    // Passing nullptr restores Qt's default handler, so output after the test no longer lands in
    // the global list.
    ~EventReportTest() override { qInstallMessageHandler(nullptr); }

    // A reporter against its own report service, both with the given sign key.
    void start(const QString& signKey = kSignKey, int timeoutMs = 10000) {
        // The service script gets the sign key on its command line and reports in each batch's
        // "valid" whether every record's sign matched it. An empty URL means the service did not
        // come up, and the assertion then stops start() before a reporter is made.
        service = std::make_unique<DevService>(
            "report-service.js", std::vector<std::string>{"--sign-key", signKey.toStdString()});
        ASSERT_FALSE(service->url().empty());
        // timeoutMs is the sender's own time-out. It is what ends a batch that a silent service
        // never answers, as the 1000 ms cases below rely on.
        reporter = std::make_unique<EventTrackingReport>(
            ReportSettings{QString::fromStdString(service->url()), signKey,
                           "fedcba9876543210fedcba9876543210", timeoutMs});
    }

    // Event n gets the id "16-" plus n padded to three digits, with content "content_n". For
    // example, 7 gives "16-007" and "content_7". The padding makes the text order of the ids match
    // their numeric order, which the flush test relies on when it sorts.
    static QMap<QString, QString> event(int number) {
        return {{"event_id", QStringLiteral("16-%1").arg(number, 3, 10, QLatin1Char('0'))},
                {"event_content", QStringLiteral("content_%1").arg(number)}};
    }

    // Every batch the service has recorded so far, as a JSON array in arrival order. The tests
    // read "events", "valid", "fault", "headers" and "text" from each entry.
    json batches() const { return service->control("/__control/batches"); }

    // The event ids of one recorded batch, in the order sent.
    std::vector<std::string> idsOf(const json& batch) const {
        std::vector<std::string> ids;
        for (const auto& record : batch["events"]) {
            ids.push_back(record["event_id"]);
        }
        return ids;
    }

    // The expected ids for the inclusive range from..to, built through event() so the format stays
    // the same. For example, ids(6, 25) holds 20 ids and ids(0, 0) holds one.
    static std::vector<std::string> ids(int from, int to) {
        std::vector<std::string> out;
        for (int i = from; i <= to; ++i) {
            out.push_back(event(i)["event_id"].toStdString());
        }
        return out;
    }

    // Also waits for the reporter to go idle. A batch can be recorded while its answer is still on
    // the way, and checking pending state at that moment would see the batch still running.
    bool waitForBatches(std::size_t count) {
        return waitUntil([&] { return batches().size() >= count && !reporter->isRunning(); });
    }

    std::unique_ptr<DevService> service;
    std::unique_ptr<EventTrackingReport> reporter;
};

// Trace: event 0 goes alone, and 1..25 queue behind it. When its answer comes, the newest 20
// (6..25) go. When that answer comes, the remaining 25 − 20 = 5 oldest (1..5) go, giving three
// batches in all.
TEST_F(EventReportTest, TwentyFivePendingGoNewestTwentyFirstThenTheOldestFiveAfterEachAnswer) {
    start();
    reporter->uploadEvent(event(0));  // goes out at once; the next ones wait for its answer
    for (int i = 1; i <= 25; ++i) {
        reporter->uploadEvent(event(i));
    }
    // None of the 25 joins the batch already in flight; they all wait.
    EXPECT_EQ(reporter->pendingEvents().size(), 25);
    ASSERT_TRUE(waitForBatches(3));
    const json all = batches();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(idsOf(all[0]), ids(0, 0));
    EXPECT_EQ(idsOf(all[1]), ids(6, 25));
    EXPECT_EQ(idsOf(all[2]), ids(1, 5));
    EXPECT_TRUE(reporter->pendingEvents().isEmpty());
    // "valid" holds one flag per record of the batch, and every one must be true.
    for (const auto& batch : all) {
        for (const bool valid : batch["valid"]) {
            EXPECT_TRUE(valid);
        }
    }
}

// Twenty pending is exactly one batch's worth, so the second batch takes all of them and nothing
// stays behind.
TEST_F(EventReportTest, ExactlyTwentyPendingGoInOneBatch) {
    start();
    reporter->uploadEvent(event(0));
    for (int i = 1; i <= 20; ++i) {
        reporter->uploadEvent(event(i));
    }
    ASSERT_TRUE(waitForBatches(2));
    EXPECT_EQ(idsOf(batches()[1]), ids(1, 20));
    EXPECT_TRUE(reporter->pendingEvents().isEmpty());
    // After the batch has ended, batchInFlight still holds the last batch's 20 events.
    EXPECT_EQ(reporter->batchInFlight().size(), 20);
    // With nothing pending a report only says so.
    debugOutput.clear();
    // With nothing pending, report() only logs the line checked below. The reporter stays idle and
    // the service still has only 2 batches.
    reporter->report();
    EXPECT_THAT(debugOutput, ::testing::Contains(QStringLiteral("Report is running: ")));
    EXPECT_FALSE(reporter->isRunning());
    EXPECT_EQ(batches().size(), 2u);
}

// Whatever ends a batch (an answer, a failure or the time-out), the events that came meanwhile
// go next without another event to push them.
TEST_F(EventReportTest, EventsPendingWhenABatchEndsGoNext) {
    // Three ways a batch ends: a normal answer, an HTTP 500, and a silent service. The silent case
    // uses a 1000 ms sender time-out, so the batch ends inside the wait.
    const struct {
        const char* fault;
        int timeoutMs;
    } endings[] = {{nullptr, 10000}, {"http500", 10000}, {"silent", 1000}};
    for (const auto& ending : endings) {
        const std::string name = ending.fault ? ending.fault : "answered";
        // Each pass makes a fresh service and reporter; the unique_ptrs drop the previous pair.
        start(kSignKey, ending.timeoutMs);
        if (ending.fault) {
            // The fault is limited to one request on "/events", so only the first batch meets it.
            service->control("/__control/faults",
                             json{{"kind", ending.fault}, {"count", 1}, {"path", "/events"}});
        }
        // Event 1 goes at once. Events 2 and 3 must then go as soon as batch 1 ends, with no
        // further uploadEvent call to start them.
        reporter->uploadEvent(event(1));
        reporter->uploadEvent(event(2));
        reporter->uploadEvent(event(3));
        ASSERT_TRUE(waitForBatches(2)) << name;
        const json all = batches();
        // The service records which fault it applied, or null when it applied none.
        EXPECT_EQ(all[0]["fault"], ending.fault ? json(ending.fault) : json()) << name;
        EXPECT_EQ(idsOf(all[1]), ids(2, 3)) << name;
        EXPECT_TRUE(all[1]["fault"].is_null()) << name;
        EXPECT_TRUE(reporter->pendingEvents().isEmpty()) << name;
    }
}

TEST_F(EventReportTest, FlushReturnsOnceEverythingIsOutIncludingEventsReportedMeanwhile) {
    start();
    // flush(0) on an idle reporter succeeds at once.
    EXPECT_TRUE(reporter->flush(0).ok());  // nothing reported: nothing to wait for
    for (int i = 1; i <= 25; ++i) {
        reporter->uploadEvent(event(i));
    }
    // An event handed over from the event loop while the flush runs, as a closing prompt does.
    QTimer::singleShot(0, reporter.get(), [this] { reporter->uploadEvent(event(26)); });
    EXPECT_TRUE(reporter->flush(60000).ok());
    EXPECT_FALSE(reporter->isRunning());
    EXPECT_TRUE(reporter->pendingEvents().isEmpty());
    std::vector<std::string> received;
    for (const auto& batch : batches()) {
        const auto batchIds = idsOf(batch);
        received.insert(received.end(), batchIds.begin(), batchIds.end());
    }
    // Batches go newest first, so the ids are sorted before comparing. The zero padding makes the
    // text sort numeric.
    std::sort(received.begin(), received.end());
    EXPECT_EQ(received, ids(1, 26));
}

TEST_F(EventReportTest, FlushGivesUpAfterItsTimeoutWhenTheServiceNeverAnswers) {
    start();  // the sender's own time-out (10 s) lies far beyond the flush's
    service->control("/__control/faults",
                     json{{"kind", "silent"}, {"count", 1}, {"path", "/events"}});
    reporter->uploadEvent(event(1));
    reporter->uploadEvent(event(2));
    // The flush waits only 300 ms while the first batch (event 1) hangs on the silent service.
    const auto flushed = reporter->flush(300);
    ASSERT_FALSE(flushed.ok());
    // The one out and the one behind it.
    EXPECT_EQ(flushed.error().kind(), SetupErrorKind::EventsUnsent);
    EXPECT_EQ(flushed.error().detail(), "2");
    // Giving up on the flush does not cancel anything: the batch stays out and event 2 stays
    // pending.
    EXPECT_TRUE(reporter->isRunning());
    EXPECT_EQ(reporter->pendingEvents().size(), 1);
    // Only event 1 ever reached the service.
    ASSERT_TRUE(waitUntil([&] { return batches().size() == 1; }));
    EXPECT_EQ(idsOf(batches()[0]), ids(1, 1));
}

TEST_F(EventReportTest, RecordsAreCompleteSignedInKeyOrderAndPostedAsIndentedJson) {
    start();
    reporter->setUdid("udid-1");
    reporter->setAppVersion("1.0.19");
    reporter->setNetwork("Ethernet");
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    reporter->uploadEvent({{"event_id", "16-002"}});  // no "event_content"
    ASSERT_TRUE(waitForBatches(1));
    const json batch = batches()[0];
    // The single record passed the service's sign check.
    EXPECT_EQ(batch["valid"], json::array({true}));
    EXPECT_EQ(batch["headers"]["contentType"], "application/json");
    // Event posts send no Cache-Control header, unlike the device-id query, which sends
    // "no-cache".
    EXPECT_TRUE(batch["headers"]["cacheControl"].is_null());
    const json record = batch["events"][0];
    std::vector<std::string> keys;
    for (const auto& [key, value] : record.items()) {
        keys.push_back(key);
    }
    // nlohmann::json keeps object keys sorted, so this check only proves which keys are present.
    // The order on the wire is checked through the raw text below.
    EXPECT_EQ(keys,
              (std::vector<std::string>{
                  "android_id", "app_version",  "channel",    "event_content", "event_id",
                  "event_time", "game_uuid",    "idfa",       "imei",          "merchant",
                  "network",    "open_id",      "os_version", "platform",      "player_create_time",
                  "player_id",  "player_level", "server",     "sign",          "udid",
                  "user_id",    "version"}));
    EXPECT_EQ(record["udid"], "udid-1");
    EXPECT_EQ(record["network"], "Ethernet");
    // Channel and platform are fixed values sent as text.
    EXPECT_EQ(record["channel"], "3001");
    EXPECT_EQ(record["platform"], "3");
    // A missing "event_content" goes out as an empty string.
    EXPECT_EQ(record["event_content"], "");
    // event_time is a text of whole seconds since the epoch, no earlier than the moment the test
    // took before uploading.
    EXPECT_GE(std::stoll(record["event_time"].get<std::string>()), before);
    EXPECT_THAT(record["os_version"].get<std::string>(),
                ::testing::MatchesRegex("[0-9]+\\.[0-9]+\\.[0-9]+"));
    // The body exactly as the service received it: JSON indented four spaces, ending in a newline.
    const std::string text = batch["text"];
    EXPECT_TRUE(text.starts_with("[\n    {\n        \"android_id\": \"\",\n")) << text;
    EXPECT_TRUE(text.ends_with("    }\n]\n")) << text;

    // The sign text as logged (without the key): it begins and ends as the service expects.
    const auto signLine =
        std::find_if(debugOutput.begin(), debugOutput.end(),
                     [](const QString& line) { return line.startsWith("toSignString:"); });
    ASSERT_NE(signLine, debugOutput.end());
    // Strips the leading "toSignString: \"" and the closing quote that the debug output puts
    // around the string.
    const QString signText = signLine->mid(QStringLiteral("toSignString: \"").size()).chopped(1);
    EXPECT_TRUE(signText.startsWith(
        "android_id=&app_version=1.0.19&channel=3001&event_content=&event_id=16-002&"))
        << signText.toStdString();
    // Every pair ends in "&", including the last one, and the sign field itself is left out.
    EXPECT_TRUE(signText.endsWith("&version=&")) << signText.toStdString();
    EXPECT_FALSE(signText.contains("sign="));
    // The sign is the MD5 hex of the sign text followed by the key, recomputed here.
    const QByteArray md5 =
        QCryptographicHash::hash((signText + kSignKey).toUtf8(), QCryptographicHash::Md5).toHex();
    EXPECT_EQ(record["sign"], md5.toStdString());
}

TEST_F(EventReportTest, WithoutASignKeyTheLastAmpersandIsDropped) {
    start(QString());
    // Keys come out in QMap order and the trailing "&" is dropped when the key is empty. So
    // "a=&b=2&" becomes "a=&b=2", and its MD5 hex is what toSignString returns.
    const QMap<QString, QVariant> record{{"b", "2"}, {"a", ""}};
    EXPECT_EQ(reporter->toSignString(record),
              QCryptographicHash::hash("a=&b=2", QCryptographicHash::Md5).toHex());
    // An empty record gives an empty string, not the hash of an empty text.
    EXPECT_EQ(reporter->toSignString({}), QString());
    reporter->uploadEvent(event(1));
    // Both kinds of report must also pass a service that checks signs with an empty key.
    reporter->uploadDeviceId();
    ASSERT_TRUE(waitForBatches(1));
    ASSERT_TRUE(waitUntil([&] { return service->control("/__control/deviceids").size() == 1; }));
    EXPECT_EQ(batches()[0]["valid"], json::array({true}));
    EXPECT_EQ(service->control("/__control/deviceids")[0]["valid"], true);
}

TEST_F(EventReportTest, TheUninstallersEventsCarryTheDefaults) {
    start();
    reporter->uploadEvent(event(1));
    ASSERT_TRUE(waitForBatches(1));
    const json record = batches()[0]["events"][0];
    // With no setUdid, setAppVersion or setNetwork call, udid and app_version are empty and
    // network is "others".
    EXPECT_EQ(record["udid"], "");
    EXPECT_EQ(record["app_version"], "");
    EXPECT_EQ(record["network"], "others");
}

TEST_F(EventReportTest, TheDeviceIdReportIsASignedQueryInKeyOrder) {
    start();
    reporter->setUdid("abc");
    reporter->uploadDeviceId();
    ASSERT_TRUE(waitUntil([&] { return service->control("/__control/deviceids").size() == 1; }));
    const json report = service->control("/__control/deviceids")[0];
    EXPECT_EQ(report["valid"], true);
    // The device-id query sends Cache-Control: no-cache.
    EXPECT_EQ(report["cacheControl"], "no-cache");
    std::vector<std::string> keys;
    // "items" is an array of [name, value] pairs in query order, so here the key order really is
    // checked.
    for (const auto& item : report["items"]) {
        keys.push_back(item[0]);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"android_id", "channel", "event_time", "game_uuid",
                                              "idfa", "idfv", "platform", "sign", "trackingio_id",
                                              "udid", "xipu_id"}));
    // Trace: index 4 is idfa, whose value is the text "idfa", and index 9 is udid, which holds the
    // "abc" set above.
    EXPECT_EQ(report["items"][4][1], "idfa");
    EXPECT_EQ(report["items"][9][1], "abc");
}

// As the installer starts: the first event goes out while the device-id report still waits for
// its (slow) answer, which must still come.
TEST_F(EventReportTest, AnEventSentBeforeTheDeviceIdAnswerLeavesTheReportItsAnswer) {
    start();
    // The device-id request is held for 1000 ms before it is answered.
    service->control("/__control/faults",
                     json{{"kind", "silent"}, {"count", 1}, {"path", "/deviceid"}, {"ms", 1000}});
    reporter->uploadDeviceId();
    // Waiting until the service holds the device-id request makes sure the event goes out while
    // that request is still unanswered.
    ASSERT_TRUE(waitUntil([&] { return service->control("/__control/deviceids").size() == 1; }));
    reporter->uploadEvent(event(1));
    ASSERT_TRUE(waitForBatches(1));
    // There must be exactly one log line for the device-id request, and it must be a success: the
    // event batch did not end it.
    ASSERT_TRUE(
        waitUntil([&] { return debugOutput.filter("GetReportDeviceIdRequest:").size() == 1; }));
    EXPECT_TRUE(logged("GetReportDeviceIdRequest: requestSucceed:"));
}

TEST_F(EventReportTest, FailedBatchesAreDroppedAndLaterEventsStillGo) {
    start();
    // Qt sends a request once more on a fresh connection when the first one closes unanswered,
    // so a dropped connection is queued twice.
    const struct {
        const char* kind;
        int count;
    } faults[] = {{"http500", 1}, {"drop", 2}};
    int number = 0;
    for (const auto& fault : faults) {
        service->control("/__control/faults", json{{"kind", fault.kind}, {"count", fault.count}});
        reporter->uploadEvent(event(++number));
        // Once the batch has ended, every recorded batch that holds only this event must have met
        // this fault. A dropped connection is recorded twice, and the loop checks both entries.
        ASSERT_TRUE(waitUntil([&] { return !reporter->isRunning(); })) << fault.kind;
        for (const auto& batch : batches()) {
            if (idsOf(batch) == ids(number, number)) {
                EXPECT_EQ(batch["fault"], fault.kind);
            }
        }
    }
    // After both failures, a plain event still goes out. The failed events are not sent again, so
    // the last batch holds only this one.
    reporter->uploadEvent(event(++number));
    ASSERT_TRUE(waitUntil([&] { return !reporter->isRunning(); }));
    const json last = batches().back();
    EXPECT_EQ(idsOf(last), ids(number, number));
    EXPECT_TRUE(last["fault"].is_null());
    EXPECT_TRUE(reporter->pendingEvents().isEmpty());
    EXPECT_TRUE(logged("GetReportRequest: requestFailed:"));
    EXPECT_TRUE(logged("GetReportRequest: requestSucceed:"));
}

// The same fixture under its own suite name, for the tests that use a short sender time-out.
class EventReportTimeoutTest : public EventReportTest {};

TEST_F(EventReportTimeoutTest, ASilentServiceEndsTheBatchAtTheTimeOutAndTheNextEventStillGoes) {
    start(kSignKey, 1000);
    service->control("/__control/faults",
                     json{{"kind", "silent"}, {"count", 1}, {"path", "/events"}});
    reporter->uploadEvent(event(1));
    // uploadEvent starts the send at once.
    ASSERT_TRUE(reporter->isRunning());
    // With the 1000 ms time-out, the batch ends without any answer.
    ASSERT_TRUE(waitUntil([&] { return !reporter->isRunning(); }));
    reporter->uploadEvent(event(2));
    ASSERT_TRUE(waitForBatches(2));
    const json all = batches();
    EXPECT_EQ(all[0]["fault"], "silent");
    EXPECT_EQ(idsOf(all[1]), ids(2, 2));
    EXPECT_TRUE(all[1]["fault"].is_null());
    // The time-out is logged as a failure of the events request.
    EXPECT_TRUE(logged("GetReportRequest: requestFailed:"));
}

TEST_F(EventReportTimeoutTest, DeviceIdAnswersLeaveTheBatchRunning) {
    start(kSignKey, 1000);
    service->control("/__control/faults",
                     json{{"kind", "silent"}, {"count", 1}, {"path", "/events"}});
    reporter->uploadEvent(event(1));
    // The device-id report goes out while the event batch is still unanswered.
    reporter->uploadDeviceId();
    ASSERT_TRUE(waitUntil([&] {
        return debugOutput.filter("GetReportDeviceIdRequest: requestSucceed:").size() == 1;
    }));
    // The device-id answer does not end the event batch, so the next event only queues.
    EXPECT_TRUE(reporter->isRunning());
    reporter->uploadEvent(event(2));
    EXPECT_EQ(reporter->pendingEvents().size(), 1);
}

TEST_F(EventReportTest, TheSignKeyNeverReachesTheDebugOutput) {
    start();
    reporter->setUdid("udid");
    reporter->uploadDeviceId();
    for (int i = 0; i < 3; ++i) {
        reporter->uploadEvent(event(i));
    }
    ASSERT_TRUE(waitForBatches(2));
    ASSERT_TRUE(
        waitUntil([&] { return debugOutput.filter("GetReportDeviceIdRequest:").size() == 1; }));
    // Guards against a handler that caught nothing, which would let the loop below pass without
    // checking anything.
    ASSERT_FALSE(debugOutput.isEmpty());
    for (const auto& line : debugOutput) {
        EXPECT_FALSE(line.contains(kSignKey)) << line.toStdString();
    }
}

// A plain test outside the fixture: it checks the process-wide reporter built from the build
// settings.
TEST(EventReportInstanceTest, TheProcessReporterIsOneObjectWithTheBuildSettings) {
    EventTrackingReport* reporter = EventTrackingReport::instance();
    EXPECT_EQ(EventTrackingReport::instance(), reporter);
    EXPECT_EQ(reporter->parent(), nullptr);
    // eventsRequest() hands back the same object on every call, and that object has the reporter
    // as its parent. The device-id request is a separate object.
    EXPECT_EQ(reporter->eventsRequest(), reporter->eventsRequest());
    EXPECT_EQ(reporter->eventsRequest()->parent(), reporter);
    EXPECT_NE(reporter->deviceIdRequest(), reporter->eventsRequest());
    // The build's base URL has no trailing slash.
    EXPECT_FALSE(ReportSettings::fromBuild().baseUrl.endsWith('/'));
}

}  // namespace
