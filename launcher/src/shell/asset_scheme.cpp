/*
 * Serves the front end from the embedded Qt resources under the velmora scheme.
 * register_asset_scheme declares the scheme to the web engine, and AssetSchemeHandler answers each
 * request with a file from ":/web" and a MIME type from mime_type.
 */
#include "shell/asset_scheme.hpp"

#include <QFile>
#include <QHash>
#include <QMimeDatabase>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace velmora::shell {

namespace {

QByteArray mime_type(const QString& path) {
    static const QHash<QString, QByteArray> known = {
        {"html", "text/html"},   {"js", "text/javascript"},    {"mjs", "text/javascript"},
        {"css", "text/css"},     {"json", "application/json"}, {"png", "image/png"},
        {"jpg", "image/jpeg"},   {"svg", "image/svg+xml"},     {"webp", "image/webp"},
        {"ico", "image/x-icon"}, {"woff2", "font/woff2"},      {"woff", "font/woff"},
    };
    // The text after the last dot, lowercased, picks a fixed type, e.g. "/assets/App.JS" gives
    // text/javascript; other suffixes fall back to Qt's MIME database by extension.
    const QString suffix = path.section('.', -1).toLower();
    if (const auto it = known.find(suffix); it != known.end()) {
        return *it;
    }
    return QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension).name().toUtf8();
}

}  // namespace

void register_asset_scheme() {
    QWebEngineUrlScheme scheme(kScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalScheme |
                    QWebEngineUrlScheme::LocalAccessAllowed | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

void AssetSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    const QUrl url = job->requestUrl();
    QString path = url.path();
    if (path.isEmpty() || path == "/") {
        path = "/index.html";
    }
    // A request for another host, or with ".." anywhere in its path, fails before any resource is
    // opened.
    if (url.host() != "app" || path.contains("..")) {
        job->fail(QWebEngineUrlRequestJob::UrlInvalid);
        return;
    }
    // Parented to the job, so the file lives as long as the reply reads it; after a failed open it
    // is deleted at once.
    auto* file = new QFile(":/web" + path, job);
    if (!file->open(QIODevice::ReadOnly)) {
        delete file;
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    job->reply(mime_type(path), file);
}

}  // namespace velmora::shell
