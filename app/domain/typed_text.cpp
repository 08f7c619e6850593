/*
 * Filters text in a single pass and wraps text in isolates. A first scan looks for a character
 * that must change and gives the text back as it is if there is none; otherwise the clean start is
 * copied and only the rest is rewritten.
 */
#include "domain/typed_text.h"

namespace varnoke {

namespace {

bool isDirectionControl(char16_t c) { return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069); }
bool isControl(char16_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }
bool isBreak(char16_t c) { return c == u'\n' || c == u'\r' || c == 0x85 || c == 0x2028 || c == 0x2029; }

} // namespace

QString cleanedText(const QString& text, TextRule rule) {
    if (rule == TextRule::asGiven) return text;
    qsizetype first = 0;
    while (first < text.size() && !isControl(text[first].unicode()) && !isDirectionControl(text[first].unicode()) &&
           !isBreak(text[first].unicode()))
        ++first;
    if (first == text.size()) return text;  // the usual case: nothing to take out
    QString out = text.left(first);
    out.reserve(text.size());
    for (qsizetype i = first; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // Breaks and tabs are tested first, because isControl also matches LF, CR, U+0085 and tab
        // and would drop them.
        if (isBreak(c)) {
            // Skips the CR of a pair, so "a\r\nb" becomes "a b" as a name, with one space.
            if (c == u'\r' && i + 1 < text.size() && text[i + 1].unicode() == u'\n') ++i;
            out += rule == TextRule::name ? u' ' : u'\n';
        } else if (c == u'\t') {
            out += u' ';
        } else if (!isControl(c) && !isDirectionControl(c)) {
            out += QChar(c);
        }
    }
    return out;
}

QString isolated(const QString& text) { return QChar(0x2068) + text + QChar(0x2069); }

} // namespace varnoke
