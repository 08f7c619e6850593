#include "domain/money.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace varnoke {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Whether a plain decimal number (already checked by readNumber) lies below 1: the place of its
// first significant digit plus its exponent is negative. Only asked when the value is out of
// double's range, where the sign of that place tells underflow from overflow.
bool isTiny(const std::string& s, size_t i) {
    qint64 place = 0;
    bool significant = false, afterPoint = false;
    for (; i < s.size() && s[i] != 'e' && s[i] != 'E'; ++i) {
        if (s[i] == '.') {
            afterPoint = true;
        } else if (significant || s[i] != '0') {
            significant = true;
            if (!afterPoint) ++place;
        } else if (afterPoint) {
            --place;
        }
    }
    qint64 exponent = 0;
    bool negative = false;
    if (i < s.size()) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
        for (; i < s.size(); ++i) exponent = std::min<qint64>(exponent * 10 + (s[i] - '0'), qint64(1) << 40);
    }
    return place + (negative ? -exponent : exponent) < 0;
}

// The number a person typed, read by this grammar only (strtod would also take "inf", "nan",
// hexadecimal reals and the locale's decimal mark):
//   [+-] ( 0x hexdigits | digits | digits? [. digits?] [(e|E) [+-] digits] )
// with at least one digit before the exponent. Gives none for anything else.
std::optional<double> readNumber(const std::string& s) {
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    const size_t start = i;
    if (s.size() - i > 2 && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        i += 2;
        double value = 0;
        for (; i < s.size(); ++i) {
            if (!isHexDigit(s[i])) return std::nullopt;
            const char c = s[i];
            value = value * 16 + (isDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10);
        }
        return negative ? -value : value;
    }
    size_t mantissaDigits = 0;
    while (i < s.size() && isDigit(s[i])) ++i, ++mantissaDigits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && isDigit(s[i])) ++i, ++mantissaDigits;
    }
    if (mantissaDigits == 0) return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        size_t exponentDigits = 0;
        while (i < s.size() && isDigit(s[i])) ++i, ++exponentDigits;
        if (exponentDigits == 0) return std::nullopt;
    }
    if (i != s.size()) return std::nullopt;
    // The text is now known to be a plain decimal number; from_chars reads it without a locale.
    double value = 0;
    const auto [end, ec] = std::from_chars(s.data() + start, s.data() + s.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // Too large reads as infinite (none); too small reads as 0, which is an amount.
        if (!isTiny(s, start)) return std::nullopt;
        value = 0;
    } else if (ec != std::errc() || end != s.data() + s.size()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

bool isWholeDecimal(const std::string& s) {
    size_t i = (!s.empty() && (s[0] == '+' || s[0] == '-')) ? 1 : 0;
    if (i == s.size()) return false;
    for (; i < s.size(); ++i)
        if (!isDigit(s[i])) return false;
    return true;
}

} // namespace

Money Money::fromMajor(double major) { return Money(qint64(std::round(major * 100.0))); }

std::optional<Money> Money::tryParse(const QString& text) {
    QString cleaned = text;
    cleaned.remove(u',');
    cleaned = cleaned.trimmed();
    if (cleaned.isEmpty()) return std::nullopt;
    for (QChar c : cleaned)
        if (c.unicode() > 0x7f) return std::nullopt;
    const std::string s = cleaned.toStdString();
    // A minus sign is never an amount a person may type, "-0" included.
    if (s[0] == '-') return std::nullopt;
    const auto value = readNumber(s);
    if (!value || !std::isfinite(*value)) return std::nullopt;
    if (*value < 0 || *value > double(kMaxParsedMajor)) return std::nullopt;
    // Whole numbers are multiplied exactly (the bound keeps them far inside double's exact range).
    if (isWholeDecimal(s) || s.find_first_of("xX") != std::string::npos) return fromMajor(qint64(*value));
    return fromMajor(*value);
}

QString Money::format(const QString& symbol) const {
    const bool negative = cents_ < 0;
    // Unsigned, so the most negative amount has a magnitude too.
    const quint64 magnitude = negative ? quint64(0) - quint64(cents_) : quint64(cents_);
    const QString whole = QString::number(magnitude / 100);
    QString grouped;
    const qsizetype n = whole.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0) grouped += u',';
        grouped += whole[i];
    }
    const quint64 fraction = magnitude % 100;
    return symbol + u' ' + (negative ? QStringLiteral("-") : QString()) + grouped + u'.' +
           (fraction < 10 ? QStringLiteral("0") : QString()) + QString::number(fraction);
}

Money sumMoney(const std::vector<Money>& amounts) {
    qint64 total = 0;
    for (Money m : amounts) total += m.cents();
    return Money(total);
}

} // namespace varnoke
