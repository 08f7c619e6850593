#pragma once

#include <QString>

#include <optional>

namespace varnoke {

// The stored form of a typed phone number for a country, or none when it cannot be read. The
// last upgrade step calls it on every customer's mobile and the shop's phone.
std::optional<QString> normalizePhoneForUpgrade(const QString& text, const QString& country);

} // namespace varnoke
