/*
 * Tests adding, checking, changing and deactivating users, together with the hook that receives an
 * owner's PIN. The fixture's hook records its calls in a vector, which shows whose PIN was passed
 * on and with which flag. Adding an owner calls the hook too, so tests that look at a later step
 * clear the vector first. Where a call is refused, the tests also look for what must stay
 * unchanged, such as the stored rows or the hash. The last test follows the PIN's bytes in memory
 * until they are overwritten.
 */
#include "data/repos/user_repo.h"
#include "repo_fixture.h"

#include "data/db/errors.h"

#include <QRegularExpression>

using namespace varnoke;
using varnoke::test::await;

namespace {

// Keeps the PIN as text rather than as a HeldPin, so a recorded call does not become one more
// holder that delays the overwriting.
struct HookCall {
    qint64 userId;
    QString pin;
    bool onlyIfMissing;
};

class UserRepoTest : public test::RepoTest {
protected:
    // Must stay above repo: the hook writes into this vector, so it has to be built before the
    // repo and destroyed after it.
    std::vector<HookCall> calls;
    UserRepo repo{*db, [this](qint64 id, const crypto::HeldPin& pin, bool only) { calls.push_back({id, pin.text(), only}); }};
};

} // namespace

TEST_F(UserRepoTest, AddUserStoresTrimmedNameAndHashAndCallsHookForOwnersOnly) {
    const qint64 owner = await(repo.addUser(QStringLiteral("  Nimal  "), QStringLiteral("1234"), UserRole::owner));
    const qint64 cashier = await(repo.addUser(QStringLiteral("Kamal"), QStringLiteral("5678"), UserRole::cashier));
    const User u = await(repo.byId(owner));
    EXPECT_EQ(u.name, QStringLiteral("Nimal"));
    EXPECT_TRUE(u.isActive);
    EXPECT_FALSE(u.guideSeen);
    EXPECT_EQ(u.pinHash.size(), 81);
    EXPECT_TRUE(UserRepo::pinMatches(u.pinHash, QStringLiteral("1234")));
    // Two users were added but only the owner's PIN reached the hook. Adding passes onlyIfMissing
    // as false, whereas a successful check passes true.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].userId, owner);
    EXPECT_EQ(calls[0].pin, QStringLiteral("1234"));
    EXPECT_FALSE(calls[0].onlyIfMissing);
    EXPECT_NE(cashier, owner);
}

TEST_F(UserRepoTest, InvalidPinOrNameWritesNothing) {
    EXPECT_EQ(test::messageOf<InvalidPinException>(
                  [&] { await(repo.addUser(QStringLiteral("Nimal"), QStringLiteral("12a4"), UserRole::owner)); }),
              QStringLiteral("A PIN is 4 numbers."));
    // The PIN is checked first, also when the name is bad too.
    EXPECT_EQ(test::messageOf<InvalidPinException>(
                  [&] { await(repo.addUser(QStringLiteral("   "), QStringLiteral("123"), UserRole::owner)); }),
              QStringLiteral("A PIN is 4 numbers."));
    // The PIN is valid here, so the name alone causes the refusal: one is blank after trimming,
    // the other is 151 characters long.
    for (const QString& name : {QStringLiteral("   "), QString(151, u'x')}) {
        const QString message = test::messageOf<InvalidDataException>(
            [&] { await(repo.addUser(name, QStringLiteral("1234"), UserRole::owner)); });
        EXPECT_TRUE(message.contains(QStringLiteral("name"))) << message.toStdString();
        // The error may name the bad field but must not carry a run of 64 hex digits, which is
        // what a leaked hash would look like.
        EXPECT_FALSE(QRegularExpression(QStringLiteral("[0-9a-f]{64}")).match(message).hasMatch()) << message.toStdString();
    }
    // None of the four refused calls may leave a user behind or reach the hook.
    EXPECT_TRUE(await(repo.listActive()).empty());
    EXPECT_TRUE(calls.empty());
}

TEST_F(UserRepoTest, RefusedWriteNeverShowsThePinHash) {
    // A write the table refuses after hashing (here: an empty name slipping past into an update of
    // both columns) still shows the hash hidden.
    UsersCompanion c;
    // Goes to the table directly with a null name, so the refusal comes from the table layer and
    // not from the repo's own checks.
    c.name = QString();
    c.pinHash = UserRepo::hashPin(QStringLiteral("1234"));
    const QString message = test::messageOf<InvalidDataException>([&] {
        sql([c](Executor& ex) { return ex.updateById(c, 1); });
    });
    EXPECT_TRUE(message.contains(QStringLiteral("Value(hidden)"))) << message.toStdString();
    // Of the 81 stored characters, mid(17) skips the first 17 and leaves 64, so the message is
    // searched for that tail of the hash.
    EXPECT_FALSE(message.contains(c.pinHash.get().mid(17)));
}

TEST_F(UserRepoTest, VerifyPinMatchesActiveUsersAndHooksOwnersOnce) {
    // The role is admin on purpose: the hook must treat an admin like an owner.
    const qint64 owner = await(repo.addUser(QStringLiteral("Owner"), QStringLiteral("1111"), UserRole::admin));
    const qint64 cashier = await(repo.addUser(QStringLiteral("Cash"), QStringLiteral("2222"), UserRole::cashier));
    calls.clear();
    EXPECT_FALSE(await(repo.verifyPin(owner, QStringLiteral("2222"))).has_value());
    // A PIN of the wrong length is simply no match here, whereas addUser and changePin throw
    // InvalidPinException for it.
    EXPECT_FALSE(await(repo.verifyPin(owner, QStringLiteral("111"))).has_value());
    EXPECT_TRUE(calls.empty());
    const auto u = await(repo.verifyPin(owner, QStringLiteral("1111")));
    ASSERT_TRUE(u.has_value());
    EXPECT_EQ(u->id, owner);
    // Three checks have run, but only the successful one reached the hook.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(calls[0].onlyIfMissing);
    EXPECT_TRUE(await(repo.verifyPin(cashier, QStringLiteral("2222"))).has_value());
    EXPECT_EQ(calls.size(), 1u);  // a cashier's PIN never reaches the hook
    await(repo.deactivate(cashier));
    EXPECT_FALSE(await(repo.verifyPin(cashier, QStringLiteral("2222"))).has_value());
    // An unknown id also gives an empty result, whereas byId throws MissingRowException.
    EXPECT_FALSE(await(repo.verifyPin(999, QStringLiteral("2222"))).has_value());
}

TEST_F(UserRepoTest, ChangePinStoresNewSaltAndHooks) {
    const qint64 owner = await(repo.addUser(QStringLiteral("Owner"), QStringLiteral("1111"), UserRole::owner));
    const QString before = await(repo.byId(owner)).pinHash;
    calls.clear();
    // Sets the same PIN again on purpose. The stored text can then differ only through a new salt,
    // while the old PIN must still match it.
    await(repo.changePin(owner, QStringLiteral("1111")));
    const QString after = await(repo.byId(owner)).pinHash;
    EXPECT_NE(before, after);
    EXPECT_TRUE(UserRepo::pinMatches(after, QStringLiteral("1111")));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_FALSE(calls[0].onlyIfMissing);
    EXPECT_THROW(await(repo.changePin(owner, QStringLiteral("99"))), InvalidPinException);
    EXPECT_EQ(await(repo.byId(owner)).pinHash, after);
    // The PIN is valid, so the missing row is what causes this failure.
    EXPECT_THROW(await(repo.changePin(4242, QStringLiteral("1234"))), MissingRowException);
    EXPECT_THROW(await(repo.byId(4242)), MissingRowException);
}

TEST_F(UserRepoTest, RepoWithoutHookStartsNothing) {
    // Uses its own repo built without a hook. Adding and checking an owner are both steps that
    // would call one, so they must also work when none is set.
    UserRepo plain(*db);
    const qint64 id = await(plain.addUser(QStringLiteral("Owner"), QStringLiteral("1111"), UserRole::owner));
    EXPECT_TRUE(await(plain.verifyPin(id, QStringLiteral("1111"))).has_value());
    EXPECT_TRUE(calls.empty());
}

TEST_F(UserRepoTest, LastOwnerCannotBeDeactivated) {
    const qint64 a = await(repo.addUser(QStringLiteral("A"), QStringLiteral("1111"), UserRole::owner));
    const qint64 b = await(repo.addUser(QStringLiteral("B"), QStringLiteral("2222"), UserRole::admin));
    const qint64 c = await(repo.addUser(QStringLiteral("C"), QStringLiteral("3333"), UserRole::cashier));
    // Allowed because B, an admin, still counts as an owner. That makes B the last one, so the
    // next call is refused, while the cashier can go afterwards.
    await(repo.deactivate(a));
    EXPECT_EQ(test::messageOf<LastOwnerException>([&] { await(repo.deactivate(b)); }),
              QStringLiteral("There must always be at least one owner."));
    EXPECT_TRUE(await(repo.byId(b)).isActive);
    await(repo.deactivate(c));
    EXPECT_FALSE(await(repo.byId(c)).isActive);
    EXPECT_THROW(await(repo.deactivate(4242)), MissingRowException);
}

TEST_F(UserRepoTest, ConcurrentDeactivationsLeaveOneOwner) {
    const qint64 a = await(repo.addUser(QStringLiteral("A"), QStringLiteral("1111"), UserRole::owner));
    const qint64 b = await(repo.addUser(QStringLiteral("B"), QStringLiteral("2222"), UserRole::owner));
    // Both requests start before either is awaited. Counting the owners and writing the change
    // must therefore be one step: if both calls saw two owners before either wrote, both would
    // succeed and the shop would have none.
    auto fa = repo.deactivate(a);
    auto fb = repo.deactivate(b);
    int failures = 0;
    for (auto* f : {&fa, &fb}) {
        try {
            await(*f);
        } catch (const LastOwnerException&) {
            ++failures;
        }
    }
    // Either call may be the one refused, so the test counts failures instead of naming the user
    // who stays.
    EXPECT_EQ(failures, 1);
    const auto active = await(repo.listActive());
    ASSERT_EQ(active.size(), 1u);
}

TEST_F(UserRepoTest, RenameAndGuideSeenAndListOrder) {
    const qint64 a = await(repo.addUser(QStringLiteral("A"), QStringLiteral("1111"), UserRole::owner));
    const qint64 b = await(repo.addUser(QStringLiteral("B"), QStringLiteral("2222"), UserRole::stock));
    await(repo.rename(b, QStringLiteral("  Bee ")));
    await(repo.markGuideSeen(a));
    await(repo.rename(4242, QStringLiteral("nobody")));  // changes nothing, no error
    const auto users = await(repo.listActive());
    ASSERT_EQ(users.size(), 2u);
    EXPECT_EQ(users[0].id, a);
    EXPECT_TRUE(users[0].guideSeen);
    EXPECT_EQ(users[1].name, QStringLiteral("Bee"));
}

TEST_F(UserRepoTest, WatchActiveEmitsAfterEachWriteOnly) {
    test::Recorder<std::vector<User>> rec(repo.watchActive());
    // The first value comes from subscribing alone, before any write, and is an empty list.
    ASSERT_TRUE(rec.waitFor(1));
    EXPECT_TRUE(rec.values.back().empty());
    const qint64 a = await(repo.addUser(QStringLiteral("A"), QStringLiteral("1111"), UserRole::owner));
    ASSERT_TRUE(rec.waitFor(2));
    EXPECT_EQ(rec.values.size(), 2u);
    EXPECT_EQ(rec.values.back().size(), 1u);
    await(repo.rename(4242, QStringLiteral("x")));  // no row changed: no new value
    await(repo.verifyPin(a, QStringLiteral("1111")));
    // waitFor can show that a value came but not that none did. Events are therefore run for a
    // while, so an unwanted value from the rename or the PIN check would have arrived before the
    // size is compared.
    test::pump(150);
    EXPECT_EQ(rec.values.size(), 2u);
    await(repo.rename(a, QStringLiteral("Ay")));
    ASSERT_TRUE(rec.waitFor(3));
    EXPECT_EQ(rec.values.size(), 3u);
    EXPECT_EQ(rec.values.back()[0].name, QStringLiteral("Ay"));
}

// The PIN check's jobs and the hook's later work share one holder: the typed PIN's bytes are
// overwritten once the last of them is done, and not before.
TEST_F(UserRepoTest, APinCheckedAndKeptByTheHookIsOverwrittenWhenTheLastHolderGoes) {
    // Shared with the callback by value, so the list stays alive for as long as the callback is
    // installed.
    auto seen = std::make_shared<std::vector<QByteArray>>();
    crypto::HeldPin::setWipeSeen([seen](const QByteArray& b) { seen->push_back(b); });
    const qint64 owner = await(UserRepo(*db).addUser(QStringLiteral("Nimal"), QStringLiteral("4821"), UserRole::owner));
    // Drops what adding the user recorded, so the count below is about the PIN check only.
    seen->clear();
    std::optional<crypto::HeldPin> kept;  // the hook's work on the backup key, still running
    // Assigning pin copies the holder, not the characters, which makes kept stand for work that
    // goes on after verifyPin has returned.
    UserRepo hooked{*db, [&kept](qint64, const crypto::HeldPin& pin, bool) { kept = pin; }};
    QString typed = QStringLiteral("4821");  // the screen's own copy, which it wipes itself
    EXPECT_TRUE(await(hooked.verifyPin(owner, typed)).has_value());
    crypto::wipe(typed);
    ASSERT_TRUE(kept);
    // The screen's copy is gone and the check has answered, yet nothing may be overwritten while
    // kept still needs the PIN.
    EXPECT_TRUE(seen->empty());
    EXPECT_EQ(kept->text(), "4821");
    kept.reset();
    ASSERT_TRUE(test::waitUntil([&] { return !seen->empty(); }));  // the check's own jobs may end a moment later
    // Several holders shared the PIN, but there was one buffer, so exactly one overwriting is
    // seen.
    ASSERT_EQ(seen->size(), 1u);
    // The callback sees the bytes after they were overwritten: 4 characters of 2 bytes each give 8
    // zero bytes.
    EXPECT_EQ(seen->front(), QByteArray(4 * int(sizeof(QChar)), '\0'));
    // The callback is set on the class, not on one object, so it is removed here to keep it from
    // later tests.
    crypto::HeldPin::setWipeSeen({});
}
