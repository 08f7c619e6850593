/*
 * Builds the update service's configuration from three text settings, refusing malformed ones
 * before any value is derived. builtUpdateConfig feeds the build's own settings through the same
 * checks, so a badly configured build throws and does not pass for one with updates off. Timeouts
 * and the size limit keep the defaults of the struct.
 */
#include "data/update/update_config.h"

#include "app_version.h"
#include "update_build_settings.h"

#include <QRegularExpression>

#include <stdexcept>

namespace varnoke {

UpdateConfig makeUpdateConfig(const QString& urlPrefix, const QString& publicKeyHex, const QString& signingPrefix) {
    static const QRegularExpression prefixForm(QString::fromLatin1(update_build::urlForm));
    static const QRegularExpression keyForm(QStringLiteral("^[0-9A-Fa-f]{64}$"));
    static const QRegularExpression zeros(QStringLiteral("^0+$"));
    static const QRegularExpression printable(QStringLiteral("^[\\x20-\\x7E]{17}$"));
    // Whole: '$' would also let a final line feed through.
    const auto prefix = prefixForm.match(urlPrefix);
    if (!prefix.hasMatch() || prefix.capturedLength() != urlPrefix.size()) throw std::invalid_argument("the update address must read https://host[:port]");
    if (!keyForm.match(publicKeyHex).hasMatch() || zeros.match(publicKeyHex).hasMatch())
        throw std::invalid_argument("the update key must be 64 hexadecimal digits, not all zeros");
    if (!printable.match(signingPrefix).hasMatch())
        throw std::invalid_argument("the signing prefix must be 17 printable ASCII characters");
    UpdateConfig c;
    // Plain joining works because the prefix ends at the host or port and the path begins with a
    // slash.
    c.manifestUrl = QUrl(urlPrefix + QLatin1String(kUpdateManifestPath));
    // Two digits make one byte, so 64 digits give the 32 bytes of the key.
    c.publicKey = QByteArray::fromHex(publicKeyHex.toLatin1());
    // The setting is given without its line feed, which is added here: 17 characters and one more
    // make the 18 bytes.
    c.signingPrefix = signingPrefix.toLatin1() + '\n';
    c.appVersion = QString::fromLatin1(appVersion);
    return c;
}

std::optional<UpdateConfig> builtUpdateConfig() {
    // This is no template, so the other branch is still compiled when updates are off: the three
    // settings must exist in every build.
    if constexpr (!update_build::updatesOn) {
        return std::nullopt;
    } else {
        return makeUpdateConfig(QString::fromLatin1(update_build::urlPrefix), QString::fromLatin1(update_build::publicKeyHex),
                                QString::fromLatin1(update_build::signingPrefix));
    }
}

} // namespace varnoke
