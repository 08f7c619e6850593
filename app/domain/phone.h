#pragma once

#include <QString>

#include <optional>

namespace varnoke {

// Phone numbers are stored as "+<calling code><national significant number>", digits only, so
// one number always looks and compares the same however it was typed. A stored value without a
// leading plus is from before that rule and is shown and edited unchanged.
class Phones {
public:
    // Typed text read for a country (ISO code; an unknown code reads as Sri Lanka): the stored
    // form, or none when the text is blank, holds a letter or is not a valid number.
    static std::optional<QString> normalize(const QString& text, const QString& isoCode);
    static bool isValid(const QString& text, const QString& isoCode) { return normalize(text, isoCode).has_value(); }
    // "+94 77 123 4567" for a valid stored number; anything else unchanged.
    static QString display(const QString& stored);
    // The national form for an edit field, without calling code or trunk 0.
    static QString editableText(const std::optional<QString>& stored);
    // The region of a stored "+" number, or none.
    static std::optional<QString> countryOf(const QString& stored);
    // Whether a search text looks like a number rather than a name.
    static bool looksLikePhone(const QString& text);
    // The ASCII digits of a search text, one leading 0 dropped.
    static QString searchDigits(const QString& text);
};

} // namespace varnoke
