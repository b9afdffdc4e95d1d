#include "http_request.hpp"

#include <QDebug>
#include <QJsonDocument>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>
#include <utility>

namespace {

// Whether a reply of the manager still waits for its answer; the manager is every reply's parent.
bool requestInFlight(const QNetworkAccessManager& manager) {
    const auto replies =
        manager.findChildren<QNetworkReply*>(QString(), Qt::FindDirectChildrenOnly);
    return std::any_of(replies.begin(), replies.end(),
                       [](const QNetworkReply* reply) { return reply->isRunning(); });
}

}  // namespace

HttpRequestManager::HttpRequestManager(QObject* parent) : QObject(parent) {}

HttpRequestManager::~HttpRequestManager() {
    if (manager != nullptr) {
        manager->deleteLater();
    }
}

QNetworkAccessManager* HttpRequestManager::networkManager() {
    if (manager == nullptr) {
        manager = new QNetworkAccessManager(this);
    }
    // Qt 5 can wrongly take the network for gone (a changed interface, or only the loopback
    // up); ask again every time. Clearing the cache ends the connections of every request in
    // flight, so it waits until none is.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    if (manager->networkAccessible() == QNetworkAccessManager::NotAccessible) {
        if (!requestInFlight(*manager)) {
            manager->clearAccessCache();
        }
        manager->setNetworkAccessible(QNetworkAccessManager::Accessible);
    }
    QT_WARNING_POP
    return manager;
}

QNetworkReply* HttpRequestManager::get(const QNetworkRequest& request) {
    return networkManager()->get(request);
}

QNetworkReply* HttpRequestManager::post(const QNetworkRequest& request, const QByteArray& body) {
    return networkManager()->post(request, body);
}

HttpRequestHelper::HttpRequestHelper(QObject* parent, int timeoutMs) : QObject(parent) {
    timer.setInterval(timeoutMs);
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, this, &HttpRequestHelper::OnTimeout);
}

HttpRequestHelper::~HttpRequestHelper() {
    if (reply != nullptr) {
        reply->deleteLater();
    }
    timer.stop();
}

void HttpRequestHelper::setRequestType(RequestType value) {
    type = value;
}

void HttpRequestHelper::setUrl(const QString& value) {
    url = value;
}

void HttpRequestHelper::setManager(HttpRequestManager* value) {
    manager = value;
}

void HttpRequestHelper::setHeaders(const QMap<QString, QString>& value) {
    headers = value;
}

void HttpRequestHelper::setRequestParams(const QMap<QString, QVariant>& value) {
    params = value;
    qDebug() << "SetRequestParams:" << params;
}

void HttpRequestHelper::setPayload(const QString& value) {
    payload = value;
    qDebug() << "SetPayload:" << payload;
}

void HttpRequestHelper::send() {
    if (reply != nullptr || url.isEmpty()) {
        return;
    }
    if (type == Get) {
        reply = sendGet();
    } else if (type == PostJson) {
        reply = sendPost();
    } else {
        return;
    }
    if (reply == nullptr) {
        return;
    }
    connect(reply, &QObject::destroyed, this, [this](QObject* gone) {
        if (reply == gone) {
            reply = nullptr;
        }
    });
    connect(reply, &QNetworkReply::finished, this, &HttpRequestHelper::OnRequestCallback);
    limitBody(reply);
    timer.start();
}

// The body is taken in piece by piece as it arrives, through a small read buffer, so that
// neither the reply nor the network thread holds much of it; a body past the cap aborts the
// reply, whose `finished` then reports OperationCanceledError.
void HttpRequestHelper::limitBody(QNetworkReply* sent) {
    sent->setReadBufferSize(kReadPieceBytes);
    connect(sent, &QNetworkReply::readyRead, this, [this, sent] {
        body += sent->readAll();
        if (body.size() > kMaxBodyBytes) {
            sent->abort();
        }
    });
}

namespace {

void setRawHeaders(QNetworkRequest& request, const QMap<QString, QString>& headers) {
    for (auto it = headers.constBegin(); it != headers.constEnd(); ++it) {
        request.setRawHeader(it.key().toLatin1(), it.value().toLatin1());
    }
}

// Redirects are followed, though never from https to http.
void followRedirects(QNetworkRequest& request) {
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
}

}  // namespace

QNetworkReply* HttpRequestHelper::sendGet() {
    QUrl target(url, QUrl::TolerantMode);
    if (!params.isEmpty()) {
        QUrlQuery query;
        for (auto it = params.constBegin(); it != params.constEnd(); ++it) {
            query.addQueryItem(it.key(), it.value().toString());
        }
        target.setQuery(query);
    }
    QNetworkRequest request(target);
    setRawHeaders(request, headers);
    followRedirects(request);
    return manager == nullptr ? nullptr : manager->get(request);
}

QNetworkReply* HttpRequestHelper::sendPost() {
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    followRedirects(request);
    setRawHeaders(request, headers);
    if (payload.isEmpty()) {
        payload = QString::fromUtf8(QJsonDocument::fromVariant(params).toJson());
    }
    return manager == nullptr ? nullptr : manager->post(request, payload.toLatin1());
}

void HttpRequestHelper::OnRequestCallback() {
    if (reply == nullptr) {
        return;
    }
    QNetworkReply* answered = reply;
    reply = nullptr;
    timer.stop();
    answered->deleteLater();
    const int errorCode = answered->error();
    const int statusCode = answered->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray answer = std::exchange(body, QByteArray()) + answered->readAll();
    if (errorCode != QNetworkReply::NoError || statusCode != 200) {
        emit requestFailed(errorCode, statusCode, QString());
    } else {
        emit requestSucceed(answer);
    }
}

void HttpRequestHelper::OnTimeout() {
    if (reply != nullptr) {
        // Whatever the dropped reply does later must not pass for the next request's answer.
        reply->disconnect(this);
        reply->deleteLater();
        reply = nullptr;
        body.clear();
    }
    timer.stop();
    emit requestTimedOut();
}
