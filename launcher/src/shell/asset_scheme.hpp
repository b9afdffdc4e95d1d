#pragma once

#include <QWebEngineUrlSchemeHandler>

namespace velmora::shell {

// The front end is served from the embedded resources under this scheme: velmora://app/...
inline constexpr char kScheme[] = "velmora";
inline constexpr char kAppOrigin[] = "velmora://app";

// Registers the scheme with the web engine; must run before the application object exists.
void register_asset_scheme();

// Maps velmora://app/<path> to the resource ":/web/<path>".
class AssetSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob* job) override;
};

}  // namespace velmora::shell
