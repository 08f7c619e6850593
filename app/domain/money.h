#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace varnoke {

// An amount in whole cents. Amounts leave this form only when a person types one (tryParse) or
// reads one (format).
class Money {
public:
    static constexpr qint64 kMaxParsedMajor = 1000000000;

    constexpr Money() = default;
    constexpr explicit Money(qint64 cents) : cents_(cents) {}

    constexpr qint64 cents() const { return cents_; }

    // Major units to cents, halves away from zero. A real value is multiplied in double precision,
    // so 1.005 gives 100 cents (its product is just below 100.5).
    static Money fromMajor(double major);
    static Money fromMajor(qint64 major) { return Money(major * 100); }
    static Money fromMajor(int major) { return Money(qint64(major) * 100); }

    // A typed amount: commas dropped anywhere, blanks trimmed, then a plain number (sign, decimal or
    // 0x hexadecimal whole number, or decimal real with fraction and exponent) from 0 to
    // 1,000,000,000. None for anything else.
    static std::optional<Money> tryParse(const QString& text);

    // "<symbol> 1,234.50" with English digits and separators whatever the locale.
    QString format(const QString& symbol) const;
    QString toString() const { return format(QStringLiteral("Rs")); }

    constexpr Money operator+(Money o) const { return Money(cents_ + o.cents_); }
    constexpr Money operator-(Money o) const { return Money(cents_ - o.cents_); }
    constexpr Money operator*(qint64 n) const { return Money(cents_ * n); }
    constexpr bool operator==(const Money&) const = default;

private:
    qint64 cents_ = 0;
};

Money sumMoney(const std::vector<Money>& amounts);

} // namespace varnoke
