/*
 * Supplies the fixed country list for phone fields and derives each country's dial code and flag
 * from its two-letter code. The list is built once, and countryByIso() hands out references into
 * it.
 */
#include "domain/countries.h"

#include <phonenumbers/phonenumberutil.h>

namespace varnoke {

// Asked of libphonenumber on each call, so the table holds no numbers: "LK" gives "94". A region
// the library does not know gives "0".
QString Country::dialCode() const {
    return QString::number(i18n::phonenumbers::PhoneNumberUtil::GetInstance()->GetCountryCodeForRegion(code.toStdString()));
}

QString Country::flag() const {
    QString out;
    for (QChar c : code) {
        // Shifts 'A' to 'Z' onto the regional indicator symbols: 'L' is 76, and 76 + 127397 =
        // 127473, which is U+1F1F1. This holds for upper-case letters only. Each symbol lies
        // outside the 16-bit range, so it takes two QChars and a flag has a length of four.
        const char32_t symbol = char32_t(c.unicode()) + 127397;
        out += QString::fromUcs4(&symbol, 1);
    }
    return out;
}

QString Country::toString() const { return name + QStringLiteral(" (+") + dialCode() + u')'; }

const std::vector<Country>& countries() {
    // Built on the first call and never changed, so references to its rows stay valid. The first
    // row doubles as the fallback of countryByIso().
    static const std::vector<Country> list = [] {
        const char* const rows[][2] = {
            {"LK", "Sri Lanka"}, {"IN", "India"}, {"PK", "Pakistan"}, {"BD", "Bangladesh"}, {"NP", "Nepal"},
            {"MV", "Maldives"}, {"BT", "Bhutan"}, {"AF", "Afghanistan"}, {"AE", "United Arab Emirates"},
            {"SA", "Saudi Arabia"}, {"QA", "Qatar"}, {"KW", "Kuwait"}, {"BH", "Bahrain"}, {"OM", "Oman"},
            {"JO", "Jordan"}, {"LB", "Lebanon"}, {"IL", "Israel"}, {"TR", "Turkey"}, {"EG", "Egypt"},
            {"SG", "Singapore"}, {"MY", "Malaysia"}, {"TH", "Thailand"}, {"ID", "Indonesia"}, {"PH", "Philippines"},
            {"VN", "Vietnam"}, {"MM", "Myanmar"}, {"KH", "Cambodia"}, {"CN", "China"}, {"HK", "Hong Kong"},
            {"TW", "Taiwan"}, {"JP", "Japan"}, {"KR", "South Korea"}, {"AU", "Australia"}, {"NZ", "New Zealand"},
            {"GB", "United Kingdom"}, {"IE", "Ireland"}, {"FR", "France"}, {"DE", "Germany"}, {"IT", "Italy"},
            {"ES", "Spain"}, {"PT", "Portugal"}, {"NL", "Netherlands"}, {"BE", "Belgium"}, {"CH", "Switzerland"},
            {"AT", "Austria"}, {"SE", "Sweden"}, {"NO", "Norway"}, {"DK", "Denmark"}, {"FI", "Finland"},
            {"PL", "Poland"}, {"GR", "Greece"}, {"RU", "Russia"}, {"UA", "Ukraine"}, {"US", "United States"},
            {"CA", "Canada"}, {"MX", "Mexico"}, {"BR", "Brazil"}, {"AR", "Argentina"}, {"CO", "Colombia"},
            {"ZA", "South Africa"}, {"NG", "Nigeria"}, {"KE", "Kenya"}, {"GH", "Ghana"}, {"TZ", "Tanzania"},
            {"UG", "Uganda"}, {"ET", "Ethiopia"}, {"MU", "Mauritius"},
        };
        std::vector<Country> out;
        for (const auto& r : rows) out.push_back({QString::fromLatin1(r[0]), QString::fromLatin1(r[1])});
        return out;
    }();
    return list;
}

// The comparison is case-sensitive: "IN" finds India, while "in" or an empty code falls through to
// the first row.
const Country& countryByIso(const QString& code) {
    for (const Country& c : countries())
        if (c.code == code) return c;
    return countries().front();
}

} // namespace varnoke
