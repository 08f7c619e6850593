#pragma once

#include "domain/rule_error.h"

#include <QString>

#include <optional>

namespace varnoke {

// A PIN that is not exactly four ASCII digits.
class InvalidPinException : public RuleError {
public:
    InvalidPinException();
};

// Exactly four characters, each 0 to 9.
bool isValidPin(const QString& pin);

// The stored form "<salt>:<sha-256 hex of '<salt>:<pin>'>". A new salt each call unless one is given.
// InvalidPinException before anything else when the PIN is not valid.
QString hashPin(const QString& pin, const std::optional<QString>& salt = std::nullopt);

// 16 lowercase hex digits from 8 bytes of the system's secure random source.
QString newPinSalt();

// Whether the typed PIN, hashed with the stored salt, gives exactly the stored value. A value
// without a salt (no colon, or a colon first: the first owner before setup) never matches.
bool pinMatches(const QString& stored, const QString& pin);

} // namespace varnoke
