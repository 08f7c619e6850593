/*
 * Makes a new shop ready for a test, awaiting each step before the next; the owner comes first, as
 * the steps on that user need the id.
 */
#include "support/shop_setup.h"

#include "data/repos/settings_repo.h"
#include "data/repos/user_repo.h"
#include "support/core_util.h"

namespace varnoke::test {

qint64 setUpShop(AppDatabase& db, const OwnerSetUp& owner) {
    const qint64 id = await(db.ensureDefaultOwner());
    UserRepo users(db);
    // Without a name the default owner's stays.
    if (owner.name) await(users.rename(id, *owner.name));
    await(users.changePin(id, owner.pin));
    if (owner.tourSeen) await(users.markGuideSeen(id));
    await(SettingsRepo(db).completeSetup(QStringLiteral("Lanka Stores"), std::nullopt, std::nullopt, QStringLiteral("LK")));
    return id;
}

} // namespace varnoke::test
