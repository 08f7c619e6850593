/*
 * Puts the English sentence and any reason into what() at construction, while text() looks the
 * sentence up again for the language it is given.
 */
#include "printing/print_failure.h"

namespace varnoke {

PrintFailure::PrintFailure(TextId sentence, const QString& reason)
    : std::runtime_error(
          (S::english().text(sentence) + (reason.isEmpty() ? QString() : QStringLiteral(": ") + reason)).toStdString()),
      sentence_(sentence), reason_(reason) {}

QString PrintFailure::text(const S& s) const {
    return reason_.isEmpty() || s.isSinhala() ? s.text(sentence_) : s.text(sentence_) + QStringLiteral(": ") + reason_;
}

} // namespace varnoke
