#pragma once

#include <QString>

namespace varnoke {

// What a stored text may hold, by what it is.
enum class TextRule {
    asGiven,  // codes, numbers, JSON, paths: kept as they are
    name,     // one line: a product, customer, staff member or shop
    lines,    // an address or a note: its line breaks stay
};

// A text as it may be stored under `rule`: control characters (U+0000-U+001F, U+007F-U+009F)
// and direction embeddings, overrides and isolates (U+202A-U+202E, U+2066-U+2069) taken out, so
// no name can turn the words around it or pass for other text. A line break (CR LF counting as
// one) or a tab becomes one space in a name; in lines a break is kept as LF and a tab is a space.
QString cleanedText(const QString& text, TextRule rule);

// U+2068 ... U+2069 around `text`: its own direction stays inside, whatever it is joined to.
QString isolated(const QString& text);

} // namespace varnoke
