#include "data/db/phone_seam.h"

namespace varnoke {

// Phone numbers are read by the shop-rules layer; until it is linked in, nothing is rewritten.
std::optional<QString> normalizePhoneForUpgrade(const QString&, const QString&) { return std::nullopt; }

} // namespace varnoke
