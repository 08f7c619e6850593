#pragma once

#include <QString>

namespace varnoke {

// The program's full version: the version, '+', the build number.
inline constexpr const char* appVersion = "1.3.0+20";
inline constexpr const char* displayVersion = "V1.3.0";
// "V1.3.0 (build 20)": shown behind the product word, "Varnoke V1.3.0 (build 20)".
const QString& versionLabel();

} // namespace varnoke
