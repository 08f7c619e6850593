#pragma once

#include <QString>

#include <vector>

namespace varnoke {

// One country the phone fields offer.
struct Country {
    QString code;  // ISO 3166 two letters, upper case
    QString name;  // English

    QString isoCode() const { return code; }
    // The calling code from the phone metadata, digits only.
    QString dialCode() const;
    // The pair of regional indicator symbols of the two letters.
    QString flag() const;
    // "<name> (+<dial code>)".
    QString toString() const;
    bool operator==(const Country& o) const { return code == o.code; }
};

// The 67 countries in the order the pickers show them, Sri Lanka first.
const std::vector<Country>& countries();
// The row with exactly that code, else Sri Lanka.
const Country& countryByIso(const QString& code);

} // namespace varnoke
