/*
 * Cuts text to a length limit; a limit of zero or less gives an empty string.
 */
#include "domain/text_cut.h"

namespace varnoke {

QString cutToUnits(const QString& text, qsizetype units) {
    if (units <= 0) return {};
    if (text.size() <= units) return text;
    QString cut = text.left(units);
    if (cut.back().isHighSurrogate()) cut.chop(1);
    return cut;
}

} // namespace varnoke
