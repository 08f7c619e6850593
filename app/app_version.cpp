/*
 * Builds the label once, on first use, taking the build number after the last '+': "1.3.0+20"
 * gives "20".
 */
#include "app_version.h"

namespace varnoke {

const QString& versionLabel() {
    static const QString label = [] {
        const QString full = QString::fromLatin1(appVersion);
        const QString build = full.mid(full.lastIndexOf(u'+') + 1);
        return QString::fromLatin1(displayVersion) + QStringLiteral(" (build ") + build + u')';
    }();
    return label;
}

} // namespace varnoke
