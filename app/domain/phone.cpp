/*
 * Turns typed phone text into one E.164 string and back into readable forms through
 * libphonenumber. Input passes asciiDigits, digitsAndPlus and a digit limit in parse; parseValid
 * adds the library's validity check. normalize writes the stored form, which display, editableText
 * and countryOf read back with the region ZZ, so the text must carry its own calling code. Stored
 * text without a plus does not reach the parser there.
 */
#include "domain/phone.h"

#include "domain/countries.h"

#include <QRegularExpression>

#include <phonenumbers/phonenumberutil.h>

namespace varnoke {

namespace {

using i18n::phonenumbers::PhoneNumber;
using i18n::phonenumbers::PhoneNumberUtil;

constexpr int kMaxDigits = 20;
const char* const kNoRegion = "ZZ";

PhoneNumberUtil& util() { return *PhoneNumberUtil::GetInstance(); }

// Digits of every script become ASCII digits; everything else stays.
QString asciiDigits(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A digit outside the basic plane, such as U+1D7CE, takes two UTF-16 units, so both are
        // joined before the digit test and the second is skipped afterwards.
        const char32_t c = text.at(i).isHighSurrogate() && i + 1 < text.size()
                               ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1))
                               : char32_t(text.at(i).unicode());
        const bool pair = c > 0xffff;
        if (QChar::isDigit(c) && QChar::digitValue(c) >= 0) out += QChar(u'0' + QChar::digitValue(c));
        else out += pair ? text.mid(i, 2) : QString(text.at(i));
        if (pair) ++i;
    }
    return out;
}

int digitCount(const QString& text) {
    int n = 0;
    for (QChar c : text)
        if (c >= u'0' && c <= u'9') ++n;
    return n;
}

// Only digits and plus signs are read; every other character is ignored. The parser would take
// some of them (";", "#", "~", a full-width x) as the start of an extension and drop what follows.
QString digitsAndPlus(const QString& text) {
    QString out;
    for (QChar c : text)
        if ((c >= u'0' && c <= u'9') || c == u'+') out += c;
    return out;
}

// A parsed number, or none on any parser failure (over-long input included).
std::optional<PhoneNumber> parse(const QString& text, const char* region) {
    // Conversion has to come first: digitsAndPlus keeps ASCII digits only and would drop those of
    // other scripts.
    const QString kept = digitsAndPlus(asciiDigits(text));
    if (digitCount(kept) > kMaxDigits) return std::nullopt;
    PhoneNumber number;
    if (util().Parse(kept.toStdString(), region, &number) != PhoneNumberUtil::NO_PARSING_ERROR) return std::nullopt;
    return number;
}

std::optional<PhoneNumber> parseValid(const QString& text, const char* region) {
    auto number = parse(text, region);
    if (!number || !util().IsValidNumber(*number)) return std::nullopt;
    return number;
}

QString storedForm(const PhoneNumber& number) {
    std::string out;
    util().Format(number, PhoneNumberUtil::E164, &out);
    return QString::fromStdString(out);
}

QString onlyDigits(const QString& text) {
    QString out;
    for (QChar c : text)
        if (c >= u'0' && c <= u'9') out += c;
    return out;
}

} // namespace

std::optional<QString> Phones::normalize(const QString& text, const QString& isoCode) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    // Letters are refused here because parse would silently skip them, reading "077x1234567" as
    // 0771234567.
    for (QChar c : trimmed)
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) return std::nullopt;
    const Country& country = countryByIso(isoCode);
    const std::string region = country.code.toStdString();
    if (auto number = parseValid(trimmed, region.c_str())) return storedForm(*number);
    // A leading plus already names the calling code, so the retry below, which puts the country's
    // own code in front, is only for text without one.
    if (trimmed.startsWith(u'+')) return std::nullopt;
    QString digits = onlyDigits(asciiDigits(trimmed));
    if (digits.startsWith(u'0')) digits.remove(0, 1);
    if (digits.isEmpty()) return std::nullopt;
    // With dial code 94, "077 123 4567" has become 771234567 and is retried as +94771234567.
    if (auto number = parseValid(u'+' + country.dialCode() + digits, kNoRegion)) return storedForm(*number);
    return std::nullopt;
}

QString Phones::display(const QString& stored) {
    if (!stored.startsWith(u'+')) return stored;
    const auto number = parseValid(stored, kNoRegion);
    if (!number) return stored;
    std::string out;
    util().Format(*number, PhoneNumberUtil::INTERNATIONAL, &out);
    return QString::fromStdString(out);
}

QString Phones::editableText(const std::optional<QString>& stored) {
    if (!stored || stored->isEmpty()) return {};
    if (!stored->startsWith(u'+')) return *stored;
    const auto number = parseValid(*stored, kNoRegion);
    if (!number) return *stored;
    std::string nsn, region, national, prefix;
    util().GetNationalSignificantNumber(*number, &nsn);
    util().GetRegionCodeForNumber(*number, &region);
    util().Format(*number, PhoneNumberUtil::NATIONAL, &national);
    // The true argument strips non-digits such as "~" from the prefix, so it can be compared with
    // plain digits.
    util().GetNddPrefixForRegion(region, true, &prefix);
    const QString text = QString::fromStdString(national);
    const QString digits = onlyDigits(text);
    const QString significant = QString::fromStdString(nsn);
    if (digits == significant) return text;
    // The national format writes the trunk prefix in front ("077 123 4567", "(02) 1234 5678");
    // an edit field holds the number without it.
    const QString trunk = QString::fromStdString(prefix);
    // Some national formats hold digits other than prefix plus number, so nothing can be cut off
    // the front reliably. The international form is used instead, from its first space on: "+94 77
    // 123 4567" gives "77 123 4567".
    if (trunk.isEmpty() || digits != trunk + significant) {
        std::string international;
        util().Format(*number, PhoneNumberUtil::INTERNATIONAL, &international);
        const QString intl = QString::fromStdString(international);
        const qsizetype space = intl.indexOf(u' ');
        return space < 0 ? significant : intl.mid(space + 1);
    }
    QString out = text;
    qsizetype at = 0;
    // Removes as many digits as the prefix has, stepping over punctuation. The at-- cancels the
    // loop's ++at, so the character that slid into the gap is looked at next. The comparison above
    // proves enough digits exist to keep at in range. "(02) 1234 5678" becomes "(2) 1234 5678",
    // then "2 1234 5678" below.
    for (int removed = 0; removed < trunk.size(); ++at) {
        if (out.at(at) >= u'0' && out.at(at) <= u'9') {
            out.remove(at--, 1);
            ++removed;
        }
    }
    // A bracket opened only for the trunk prefix ("(0xx)") goes with it.
    if (out.startsWith(u'(')) {
        // The closing bracket goes first, since removing the opening one would shift its index.
        const qsizetype close = out.indexOf(u')');
        if (close > 0) {
            out.remove(close, 1);
            out.remove(0, 1);
        }
    }
    static const QRegularExpression leading(QStringLiteral("^[\\s\\-.]+"));
    out.remove(leading);
    return out.trimmed();
}

std::optional<QString> Phones::countryOf(const QString& stored) {
    if (!stored.startsWith(u'+')) return std::nullopt;
    // Uses parse, not parseValid, so a number failing the validity check may still yield a region.
    const auto number = parse(stored, kNoRegion);
    if (!number) return std::nullopt;
    std::string region;
    util().GetRegionCodeForNumber(*number, &region);
    if (region.empty() || region == kNoRegion) return std::nullopt;
    return QString::fromStdString(region);
}

bool Phones::looksLikePhone(const QString& text) {
    // White space of every kind counts (a pasted number may hold no-break spaces); digits are 0 to 9.
    static const QRegularExpression pattern(QStringLiteral("^[+0-9][0-9\\s\\x{FEFF}\\-().]*$"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    const QString t = text.trimmed();
    if (t.isEmpty() || !pattern.match(t).hasMatch()) return false;
    // The pattern also accepts a lone "+", so a digit is required as well.
    return digitCount(t) > 0;
}

// The stored form has no trunk 0, so "0771" must become "771" to be found within +94771234567.
QString Phones::searchDigits(const QString& text) {
    QString digits = onlyDigits(text);
    if (digits.startsWith(u'0')) digits.remove(0, 1);
    return digits;
}

} // namespace varnoke
