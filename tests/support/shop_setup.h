#pragma once

#include "data/app_database.h"

#include <QString>

#include <optional>

namespace varnoke::test {

// The shop's owner as the first-run setup leaves them.
struct OwnerSetUp {
    std::optional<QString> name = QStringLiteral("Nimal");  // none: the default owner's name stays
    QString pin = QStringLiteral("1234");
    bool tourSeen = true;  // the first tour does not come up on arrival
};

// First-run setup done through the repositories: the owner named and given a PIN, the shop
// "Lanka Stores" in Sri Lanka marked set up. Yields the owner's id.
qint64 setUpShop(AppDatabase& db, const OwnerSetUp& owner = {});

} // namespace varnoke::test
