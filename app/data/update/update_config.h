#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

namespace varnoke {

// Everything the update service needs to know: where the manifest is, what vouches for it, and
// how long to wait. The program's own comes from the build settings; tests make theirs.
struct UpdateConfig {
    // https://host[:port]/varnoke/update/latest.json; its signature is the same address plus ".sig".
    QUrl manifestUrl;
    // The Ed25519 public key, 32 bytes.
    QByteArray publicKey;
    // The signed prefix line with its line feed, 18 bytes.
    QByteArray signingPrefix;
    // The running program's full version ("1.3.0+20").
    QString appVersion;

    std::chrono::milliseconds checkConnectTimeout{15000};
    std::chrono::milliseconds checkHeaderTimeout{20000};
    std::chrono::milliseconds checkIdleTimeout{20000};
    std::chrono::milliseconds downloadConnectTimeout{20000};
    std::chrono::milliseconds downloadHeaderTimeout{30000};
    std::chrono::milliseconds downloadIdleTimeout{60000};
    // The most the manifest or its signature may hold.
    qint64 maxDocumentBytes = 262144;
    // Trusted besides the system's certificates; only tests give any.
    QList<QSslCertificate> extraTrustedCertificates;
};

// The path of the manifest on the update host.
inline constexpr const char* kUpdateManifestPath = "/varnoke/update/latest.json";

// A config from its three settings: "https://host[:port]", 64 hex digits, 17 printable ASCII
// characters. Throws std::invalid_argument for anything else.
UpdateConfig makeUpdateConfig(const QString& urlPrefix, const QString& publicKeyHex, const QString& signingPrefix);

// The config of this build; none when the build has no update settings (updates are off).
std::optional<UpdateConfig> builtUpdateConfig();

} // namespace varnoke
