#include "common/http_request.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QPointer>
#include <QSignalSpy>
#include <vector>

#include "qt_printers.hpp"
#include "qt_wait.hpp"
#include "test_http_server.hpp"

namespace {

using velmora::testing::TestHttpServer;
using velmora::testing::waitUntil;

// A helper that also keeps each reply it sends and the body bytes each one took in.
class RecordingHelper : public HttpRequestHelper {
public:
    using HttpRequestHelper::HttpRequestHelper;

    QNetworkReply* sendGet() override {
        QNetworkReply* reply = HttpRequestHelper::sendGet();
        if (reply == nullptr) {
            return nullptr;
        }
        const std::size_t index = replies.size();
        replies.emplace_back(reply);
        bytesReceived.push_back(0);
        connect(reply, &QNetworkReply::downloadProgress, this,
                [this, index](qint64 received) { bytesReceived[index] = received; });
        return reply;
    }

    std::vector<QPointer<QNetworkReply>> replies;
    std::vector<qint64> bytesReceived;
};

// One helper on one manager, with its two signals recorded.
class HttpHelperTest : public ::testing::Test {
protected:
    explicit HttpHelperTest(int timeoutMs = HttpRequestHelper::kDefaultTimeoutMs)
        : helper(nullptr, timeoutMs),
          succeeded(&helper, &HttpRequestHelper::requestSucceed),
          failed(&helper, &HttpRequestHelper::requestFailed) {
        helper.setManager(&manager);
        helper.setUrl(server.url("/path?old=1"));
    }

    bool waitForAnswers(int count) {
        return waitUntil([&] { return succeeded.size() + failed.size() >= count; });
    }

    TestHttpServer server;
    HttpRequestManager manager;
    RecordingHelper helper;
    QSignalSpy succeeded;
    QSignalSpy failed;
};

TEST_F(HttpHelperTest, GetSendsTheParametersInKeyOrderInPlaceOfTheUrlQuery) {
    helper.setRequestParams({{"b", 2}, {"a", "x y&z"}, {"c", ""}});
    helper.setHeaders({{"Cache-Control", "no-cache"}});
    server.answer(200, "body text");
    helper.send();
    ASSERT_TRUE(waitForAnswers(1));
    ASSERT_EQ(succeeded.size(), 1);
    EXPECT_EQ(succeeded[0][0].toByteArray(), "body text");
    ASSERT_EQ(server.requests.size(), 1u);
    EXPECT_EQ(server.requests[0].method, "GET");
    EXPECT_EQ(server.requests[0].target, "/path?a=x%20y%26z&b=2&c=");
    EXPECT_EQ(server.requests[0].headers.value("cache-control"), "no-cache");
}

TEST_F(HttpHelperTest, PostSendsThePayloadOrElseTheParametersAsIndentedJson) {
    helper.setRequestType(HttpRequestHelper::PostJson);
    helper.setRequestParams({{"name", "value"}});
    helper.send();
    ASSERT_TRUE(waitForAnswers(1));
    ASSERT_EQ(server.requests.size(), 1u);
    EXPECT_EQ(server.requests[0].method, "POST");
    EXPECT_EQ(server.requests[0].body, "{\n    \"name\": \"value\"\n}\n");
    EXPECT_EQ(server.requests[0].headers.value("content-type"), "application/json");

    // The payload built from the parameters stays for the next send; a set one goes as it is.
    helper.setRequestParams({{"other", 1}});
    helper.send();
    ASSERT_TRUE(waitForAnswers(2));
    EXPECT_EQ(server.requests[1].body, server.requests[0].body);
    helper.setPayload("[1,2]");
    helper.setHeaders({{"Content-Type", "text/plain"}});
    helper.send();
    ASSERT_TRUE(waitForAnswers(3));
    EXPECT_EQ(server.requests[2].body, "[1,2]");
    EXPECT_EQ(server.requests[2].headers.value("content-type"), "text/plain");
}

TEST_F(HttpHelperTest, EveryStatusBut200FailsWithTheReplysErrorAndStatus) {
    const struct {
        int status;
        QNetworkReply::NetworkError error;
    } cases[] = {
        {204, QNetworkReply::NoError},
        {201, QNetworkReply::NoError},
        {404, QNetworkReply::ContentNotFoundError},
        {500, QNetworkReply::InternalServerError},
    };
    for (const auto& c : cases) {
        failed.clear();
        server.answer(c.status, "discarded");
        helper.send();
        ASSERT_TRUE(waitForAnswers(1)) << c.status;
        ASSERT_EQ(failed.size(), 1) << c.status;
        EXPECT_EQ(failed[0][0].toInt(), c.error) << c.status;
        EXPECT_EQ(failed[0][1].toInt(), c.status);
        EXPECT_EQ(failed[0][2].toString(), QString());
    }
    EXPECT_EQ(succeeded.size(), 0);
}

TEST_F(HttpHelperTest, AConnectionErrorFailsWithStatusZero) {
    TestHttpServer* gone = new TestHttpServer;
    helper.setUrl(gone->url("/x"));
    delete gone;  // nothing listens on its port any more
    helper.send();
    ASSERT_TRUE(waitForAnswers(1));
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed[0][0].toInt(), QNetworkReply::ConnectionRefusedError);
    EXPECT_EQ(failed[0][1].toInt(), 0);
}

TEST_F(HttpHelperTest, ASecondSendWhileBusyIsIgnored) {
    server.beSilent();
    helper.send();
    ASSERT_TRUE(waitUntil([&] { return server.requests.size() == 1; }));
    helper.send();
    server.answer(200, "late");
    // The first request stays unanswered; a fresh helper's request shows the server still works
    // and gives the ignored send time to show up if it had gone out.
    HttpRequestHelper probe;
    probe.setManager(&manager);
    probe.setUrl(server.url("/probe"));
    QSignalSpy probed(&probe, &HttpRequestHelper::requestSucceed);
    probe.send();
    ASSERT_TRUE(waitUntil([&] { return probed.size() == 1; }));
    EXPECT_EQ(server.requests.size(), 2u);
    EXPECT_EQ(server.requests[1].target, "/probe");
    EXPECT_EQ(succeeded.size() + failed.size(), 0);
}

TEST_F(HttpHelperTest, NothingIsSentWithoutAUrlAManagerOrAKnownType) {
    const auto attempt = [&](auto setUp) {
        HttpRequestHelper other;
        other.setManager(&manager);
        other.setUrl(server.url("/x"));
        setUp(other);
        other.send();
    };
    attempt([](HttpRequestHelper& h) { h.setUrl(QString()); });
    attempt([](HttpRequestHelper& h) { h.setManager(nullptr); });
    attempt([](HttpRequestHelper& h) { h.setRequestType(HttpRequestHelper::RequestType(2)); });
    helper.send();  // a request that does go, after the others had their chance
    ASSERT_TRUE(waitForAnswers(1));
    ASSERT_EQ(server.requests.size(), 1u);
    EXPECT_EQ(server.requests[0].target, "/path?old=1");
}

class HttpHelperTimeoutTest : public HttpHelperTest {
protected:
    HttpHelperTimeoutTest() : HttpHelperTest(300) {}
};

TEST_F(HttpHelperTimeoutTest, ATimedOutRequestIsDroppedSilentlyAndTheHelperIsFreeAgain) {
    QSignalSpy timedOut(&helper, &HttpRequestHelper::requestTimedOut);
    server.beSilent();
    helper.send();
    ASSERT_TRUE(waitUntil([&] { return timedOut.size() == 1; }));
    EXPECT_EQ(succeeded.size() + failed.size(), 0);
    server.answer(200, "second");
    helper.send();
    ASSERT_TRUE(waitForAnswers(1));
    ASSERT_EQ(succeeded.size(), 1);
    EXPECT_EQ(succeeded[0][0].toByteArray(), "second");
    EXPECT_EQ(server.requests.size(), 2u);
}

// Long enough for a second request to go and come back inside the first one's time-out handling
// on a busy machine.
class HttpHelperLateAnswerTest : public HttpHelperTest {
protected:
    HttpHelperLateAnswerTest() : HttpHelperTest(2000) {}
};

// The dropped reply may still get its answer while it waits for deletion (here: inside the
// caller's handling of the time-out); that answer must not end the request sent next.
TEST_F(HttpHelperLateAnswerTest, ALateAnswerToADroppedRequestIsNotTakenForTheNextOnes) {
    server.beSilent();
    bool lateAnswerArrived = false;
    QObject::connect(&helper, &HttpRequestHelper::requestTimedOut, [&] {
        helper.send();
        ASSERT_TRUE(waitUntil([&] { return server.requests.size() == 2; }));
        ASSERT_TRUE(helper.replies[0]);
        QObject::connect(helper.replies[0], &QNetworkReply::finished,
                         [&] { lateAnswerArrived = true; });
        server.answerHeld(0, 200, "late");
        ASSERT_TRUE(waitUntil([&] { return lateAnswerArrived; }));
        server.answerHeld(1, 200, "second");
    });
    helper.send();
    ASSERT_TRUE(waitForAnswers(1));
    EXPECT_TRUE(lateAnswerArrived);
    ASSERT_EQ(failed.size(), 0);
    ASSERT_EQ(succeeded.size(), 1);
    EXPECT_EQ(succeeded[0][0].toByteArray(), "second");
}

// A body that never ends is cut off once it passes 1 MiB: the failure reaches the caller as any
// other, the reply took in no more than the cap and the connection is closed.
TEST_F(HttpHelperTest, AnEndlessBodyIsAbortedPastOneMebibyte) {
    constexpr qint64 kCap = 1024 * 1024;
    server.beEndless();
    helper.send();
    ASSERT_TRUE(waitForAnswers(1));
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed[0][0].toInt(), QNetworkReply::OperationCanceledError);
    EXPECT_EQ(failed[0][1].toInt(), 200);
    ASSERT_EQ(helper.bytesReceived.size(), 1u);
    EXPECT_GT(helper.bytesReceived[0], kCap);
    // It reads in pieces of 64 KiB; a few of them in flight may come past the cap before it stops.
    EXPECT_LE(helper.bytesReceived[0], kCap + 4 * HttpRequestHelper::kReadPieceBytes);
    ASSERT_TRUE(waitUntil([&] { return server.endlessConnectionsClosed == 1; }));
    // The system's socket buffers hold some megabytes; a client that read on would take far more.
    EXPECT_LT(server.endlessBytesWritten, 64 * kCap);

    // A body of exactly the cap still goes through.
    server.answer(200, QByteArray(kCap, 'y'));
    helper.send();
    ASSERT_TRUE(waitForAnswers(2));
    ASSERT_EQ(succeeded.size(), 1);
    EXPECT_EQ(succeeded[0][0].toByteArray().size(), kCap);
}

// Where Qt takes the machine for offline (only the loopback up, as in the suite's network
// namespace), every request makes the manager think again about the network: that must not end
// the request that another helper has in flight on the same manager.
TEST_F(HttpHelperTest, ARequestOnTheSameManagerLeavesTheOneInFlightAlone) {
    server.beSilent();
    helper.send();
    ASSERT_TRUE(waitUntil([&] { return server.requests.size() == 1; }));

    HttpRequestHelper other(nullptr);
    other.setManager(&manager);
    other.setUrl(server.url("/other"));
    QSignalSpy otherSucceeded(&other, &HttpRequestHelper::requestSucceed);
    server.answer(200, "other");
    other.send();
    ASSERT_TRUE(waitUntil([&] { return otherSucceeded.size() == 1; }));

    server.answerHeld(0, 200, "first");
    ASSERT_TRUE(waitForAnswers(1));
    ASSERT_EQ(failed.size(), 0);
    ASSERT_EQ(succeeded.size(), 1);
    EXPECT_EQ(succeeded[0][0].toByteArray(), "first");
}

TEST(HttpManagerTest, MakesOneNetworkManagerOnFirstUse) {
    HttpRequestManager manager;
    QNetworkAccessManager* first = manager.networkManager();
    EXPECT_EQ(manager.networkManager(), first);
    EXPECT_EQ(first->parent(), &manager);
}

}  // namespace
