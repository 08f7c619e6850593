#pragma once

#include "l10n/strings.h"

#include <QString>

#include <stdexcept>

namespace varnoke {

// A print that did not go out: the program's own sentence, a text of the tables, and the print
// system's own reason when it gave one, in the print system's language (English).
class PrintFailure : public std::runtime_error {
public:
    explicit PrintFailure(TextId sentence, const QString& reason = {});
    TextId sentence() const { return sentence_; }
    const QString& reason() const { return reason_; }
    // The sentence in the language of `s`, then ": " and the reason in English; in Sinhala the
    // sentence alone (what() keeps the reason for the log).
    QString text(const S& s) const;

private:
    TextId sentence_;
    QString reason_;
};

} // namespace varnoke
