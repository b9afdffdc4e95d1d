#include "common/http_request.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "qt_printers.hpp"
#include "qt_wait.hpp"
#include "test_http_server.hpp"

namespace {

using velmora::testing::TestHttpServer;
using velmora::testing::waitUntil;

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
    HttpRequestHelper helper;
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

TEST(HttpManagerTest, MakesOneNetworkManagerOnFirstUse) {
    HttpRequestManager manager;
    QNetworkAccessManager* first = manager.networkManager();
    EXPECT_EQ(manager.networkManager(), first);
    EXPECT_EQ(first->parent(), &manager);
}

}  // namespace
