/*
 * Hands the text and country to Phones::normalize and returns its answer unchanged.
 */
#include "data/db/phone_seam.h"

#include "domain/phone.h"

namespace varnoke {

std::optional<QString> normalizePhoneForUpgrade(const QString& text, const QString& country) {
    return Phones::normalize(text, country);
}

} // namespace varnoke
