#pragma once

#include <QByteArray>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariant>

// Owns one network access manager, made on first use, and issues requests through it.
class HttpRequestManager : public QObject {
    Q_OBJECT

public:
    explicit HttpRequestManager(QObject* parent = nullptr);
    ~HttpRequestManager() override;

    // The manager, made on the first call; declared accessible again whenever the platform
    // reports the network as not accessible, with its access cache cleared then unless a
    // request is in flight: a new request never ends another one.
    QNetworkAccessManager* networkManager();
    QNetworkReply* get(const QNetworkRequest& request);
    QNetworkReply* post(const QNetworkRequest& request, const QByteArray& body);

private:
    QNetworkAccessManager* manager = nullptr;
};

// One reusable request: kind, URL, headers, parameters and payload, sent through a manager,
// guarded by a time-out and answered by one of two signals (only HTTP 200 succeeds). A reply
// body past kMaxBodyBytes is aborted and fails like any other.
class HttpRequestHelper : public QObject {
    Q_OBJECT

public:
    enum RequestType : quint32 { Get = 0, PostJson = 1 };

    static constexpr int kDefaultTimeoutMs = 10000;
    static constexpr qint64 kMaxBodyBytes = 1024 * 1024;
    static constexpr qint64 kReadPieceBytes = 64 * 1024;

    explicit HttpRequestHelper(QObject* parent = nullptr, int timeoutMs = kDefaultTimeoutMs);
    ~HttpRequestHelper() override;

    void setRequestType(RequestType type);
    void setUrl(const QString& url);
    void setManager(HttpRequestManager* manager);
    void setHeaders(const QMap<QString, QString>& headers);
    void setRequestParams(const QMap<QString, QVariant>& params);
    void setPayload(const QString& payload);

    // Starts the request; does nothing while one is in flight, without a URL, a known type or
    // a manager. A request that outlives the time-out is dropped with `requestTimedOut` only.
    void send();
    virtual QNetworkReply* sendGet();
    virtual QNetworkReply* sendPost();

signals:
    void requestSucceed(QByteArray data);
    void requestFailed(int errorCode, int statusCode, QString msg);
    // The request outlived the time-out and was dropped; neither signal above follows.
    void requestTimedOut();

protected slots:
    void OnRequestCallback();
    void OnTimeout();

private:
    void limitBody(QNetworkReply* reply);

    RequestType type = Get;
    QString url;
    QTimer timer;
    QNetworkReply* reply = nullptr;
    HttpRequestManager* manager = nullptr;
    QMap<QString, QString> headers;
    QMap<QString, QVariant> params;
    QString payload;
    QByteArray body;  // of the reply in flight, as far as it has come
};
