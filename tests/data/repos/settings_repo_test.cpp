/*
 * Checks how the shop's settings row is written and watched. The tests write through the repo,
 * wait for the future and then, apart from the watch test, look at the table directly, so a wrong
 * write cannot be hidden by the repo's own reading. They cover which columns a call may touch, how
 * odd input is normalised, how many values a write sends to a watcher, and what happens when the
 * row is gone.
 */
#include "data/repos/settings_repo.h"
#include "repo_fixture.h"

using namespace varnoke;
using varnoke::test::await;

namespace {
class SettingsRepoTest : public test::RepoTest {
protected:
    // This initialiser runs while the fixture is constructed, before SetUp, so the base class must
    // have db ready by the end of its own constructor.
    SettingsRepo repo{*db};
    Setting row() {
        return sql([](Executor& ex) { return AppDatabase::settingsRow(ex); });
    }
};
} // namespace

TEST_F(SettingsRepoTest, SaveTrimsNoteAndLeavesOtherColumns) {
    // jobsOn and the logo are not arguments of save. Setting them first lets the checks below show
    // that save leaves them alone.
    await(repo.setJobsOn(true));
    await(repo.setLogo(QByteArray("png")));
    await(repo.save(QStringLiteral("Kade"), QStringLiteral("Main St"), QStringLiteral("+94771234567"),
                    QStringLiteral("LK"), QStringLiteral("a4"), QStringLiteral("   ")));
    Setting s = row();
    EXPECT_EQ(s.shopName, QStringLiteral("Kade"));
    EXPECT_EQ(s.address, QStringLiteral("Main St"));
    EXPECT_EQ(s.phone, QStringLiteral("+94771234567"));
    EXPECT_EQ(s.receiptPaperSize, QStringLiteral("a4"));
    // A note of blanks only is trimmed to nothing and stored as null, not as an empty string.
    EXPECT_EQ(s.billNote, std::nullopt);
    EXPECT_FALSE(s.setupDone);
    EXPECT_TRUE(s.jobsOn);
    EXPECT_EQ(s.logoPng, QByteArray("png"));
    // A null argument clears its column: the address goes from "Main St" to null instead of
    // keeping the earlier value.
    await(repo.save(QStringLiteral("Kade"), std::nullopt, std::nullopt, QStringLiteral("IN"), QStringLiteral("80mm"),
                    QStringLiteral("  Thank you \n")));
    s = row();
    EXPECT_EQ(s.billNote, QStringLiteral("Thank you"));
    EXPECT_EQ(s.address, std::nullopt);
    EXPECT_EQ(s.country, QStringLiteral("IN"));
}

TEST_F(SettingsRepoTest, CompleteSetupSetsDoneOnly) {
    // Stores a paper size and a note first, because completeSetup takes neither and must leave
    // both as they are.
    await(repo.save(QStringLiteral("A"), std::nullopt, std::nullopt, QStringLiteral("LK"), QStringLiteral("a4"),
                    QStringLiteral("note")));
    await(repo.completeSetup(QStringLiteral("Shop"), QStringLiteral("Road"), std::nullopt, QStringLiteral("GB")));
    const Setting s = row();
    EXPECT_TRUE(s.setupDone);
    EXPECT_EQ(s.shopName, QStringLiteral("Shop"));
    EXPECT_EQ(s.country, QStringLiteral("GB"));
    EXPECT_EQ(s.receiptPaperSize, QStringLiteral("a4"));
    EXPECT_EQ(s.billNote, QStringLiteral("note"));
}

TEST_F(SettingsRepoTest, SettersStoreTheirValues) {
    struct Case {
        int days;
        qint64 stored;
    };
    // Values below 1 are raised to 1, so 0 and -5 both store 1, while 60 passes unchanged.
    for (const Case c : {Case{0, 1}, Case{-5, 1}, Case{60, 60}}) {
        await(repo.setQuotationDays(c.days));
        EXPECT_EQ(row().quotationDays, c.stored);
    }
    // The code is matched by exact case: "SI" falls back to "en", just as "ta" does.
    for (const auto& [code, stored] : std::vector<std::pair<QString, QString>>{
             {"si", "si"}, {"en", "en"}, {"SI", "en"}, {"ta", "en"}, {"", "en"}}) {
        await(repo.setAppLanguage(code));
        // The bill language gets the opposite of the expected app language. If this setter wrote
        // to the wrong column, the check on appLanguage would fail.
        await(repo.setBillLanguage(code == "si" ? "en" : "si"));
        EXPECT_EQ(row().appLanguage, stored);
    }
    // Unlike the quotation days, a negative value is kept as given here.
    await(repo.setAutoLockMinutes(-1));
    await(repo.setShowHelpTips(false));
    await(repo.setA4Stamp(false));
    await(repo.setRollLogoColour(true));
    await(repo.setAutoUpdateCheck(false));
    await(repo.setLogo(QByteArray("colour")));
    await(repo.setLogoBw(QByteArray("bw")));
    // Clearing the colour logo must not touch the black and white one, which has its own column.
    await(repo.setLogo(std::nullopt));
    const Setting s = row();
    EXPECT_EQ(s.autoLockMinutes, -1);
    EXPECT_FALSE(s.showHelpTips);
    EXPECT_FALSE(s.a4Stamp);
    EXPECT_TRUE(s.rollLogoColour);
    EXPECT_FALSE(s.autoUpdateCheck);
    EXPECT_EQ(s.logoPng, std::nullopt);
    EXPECT_EQ(s.logoBwPng, QByteArray("bw"));
}

TEST_F(SettingsRepoTest, WatchEmitsOncePerWrite) {
    test::Recorder<Setting> rec(repo.watch());
    ASSERT_TRUE(rec.waitFor(1));
    EXPECT_EQ(rec.values[0].appLanguage, QStringLiteral("en"));
    await(repo.setBothLanguages(QStringLiteral("si")));
    ASSERT_TRUE(rec.waitFor(2));
    // Two columns changed but only one value arrived, so both languages must be written as one
    // change.
    EXPECT_EQ(rec.values.size(), 2u);
    EXPECT_EQ(rec.values[1].appLanguage, QStringLiteral("si"));
    EXPECT_EQ(rec.values[1].billLanguage, QStringLiteral("si"));
    await(repo.setJobsOn(true));
    ASSERT_TRUE(rec.waitFor(3));
    EXPECT_EQ(rec.values.size(), 3u);
    EXPECT_TRUE(rec.values[2].jobsOn);
}

TEST_F(SettingsRepoTest, MissingRowChangesNothingAndReportsNoError) {
    // With no row to update, a setter must neither fail nor insert one; the count of 0 below
    // proves the second part.
    sql([](Executor& ex) { return ex.execute(QStringLiteral("DELETE FROM settings")); });
    EXPECT_NO_THROW(await(repo.setJobsOn(true)));
    EXPECT_EQ(sql([](Executor& ex) { return ex.selectValue(QStringLiteral("SELECT COUNT(*) FROM settings")).toInt(); }),
              0);
}
