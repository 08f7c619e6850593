#pragma once

#include <QString>

#include <stdexcept>

namespace varnoke {

// A broken business rule. Its message is the English sentence meant for the user, character for
// character: the Sinhala text table looks it up by that exact text.
class RuleError : public std::runtime_error {
public:
    explicit RuleError(const QString& message) : std::runtime_error(message.toStdString()) {}
    explicit RuleError(const char* message) : std::runtime_error(message) {}
    QString message() const { return QString::fromUtf8(what()); }
};

} // namespace varnoke
