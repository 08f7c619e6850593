// The computer's disk full to the last byte, met at the till and at "Back up now": the person reads
// one sentence in the shop's language, what was rung up stays, and the same press works once
// there is room.

#include "billing/till_fixture.h"
#include "data/atomic_file.h"
#include "data/db_errors.h"
#include "features/backup/backup_section.h"
#include "features/owner_shell_fixture.h"
#include "l10n/strings.h"
#include "support/full_disk.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace varnoke;
using namespace varnoke::test;

namespace {

// Before the shop opens: SQLite takes the file system its files are opened with.
struct DiskFirst {
    FullDisk disk{QString()};
};

QString fullDiskIn(const S& s) { return s.known(QString::fromUtf8(kDiskFullMessage)); }

class FullDiskTill : public DiskFirst, public TillTest {
protected:
    void TearDown() override {
        disk.makeRoom();
        TillTest::TearDown();
    }
    void completeOnAFullDisk(bool sinhala) {
        if (sinhala) {
            await(SettingsRepo(*db()).setAppLanguage(QStringLiteral("si")));
            ASSERT_TRUE(waitUntil([&] { return S::of(screen()).isSinhala(); }));
        }
        const qint64 tea = product(QStringLiteral("Tea"), 25000, QStringLiteral("t1"));
        scanBox()->setFocus();
        typeAtFocus(QStringLiteral("t1"));
        ASSERT_TRUE(waitCart([&](const CartState&) { return qtyOf(tea) == 1; }));
        disk.fill();
        click(QStringLiteral("completeButton"));
        const QString said = fullDiskIn(S::of(screen()));
        EXPECT_TRUE(snackSays(said, 8000)) << snackBarText(screen()).toStdString();
        EXPECT_FALSE(snackBarText(screen()).contains(QStringLiteral("sqlite"), Qt::CaseInsensitive));
        EXPECT_TRUE(waitUntil([&] { return !screen()->busy(); }, 8000));
        EXPECT_TRUE(sales().empty());
        EXPECT_EQ(qtyOf(tea), 1);
        disk.makeRoom();
        const Sale bill = complete();
        EXPECT_EQ(bill.totalCents, 25000);
        EXPECT_EQ(items(bill.id).size(), 1u);
    }
};

TEST_F(FullDiskTill, CompleteSaleSaysTheDiskIsFullKeepsTheCartAndWorksOnceThereIsRoom) { completeOnAFullDisk(false); }
TEST_F(FullDiskTill, CompleteSaleSaysTheDiskIsFullInSinhala) { completeOnAFullDisk(true); }

struct FullDiskBackup : DiskFirst, ::testing::TestWithParam<const char*>, OwnerShell {
    void TearDown() override {
        disk.makeRoom();
        FileSeam::set(std::nullopt);
    }
    QString backUpNow() {
        auto* section = shownIn<QWidget>(app.root.get(), QStringLiteral("backupSection"));
        showSnackBar(section, QString());
        QAbstractButton* b = nullptr;
        EXPECT_TRUE(waitUntil([&] { return (b = shown<QAbstractButton>(QStringLiteral("backUpNow"))) && b->isEnabled(); }, 10000));
        if (!b) return {};
        QTest::mouseClick(b, Qt::LeftButton);
        waitUntil([&] { return !snackBarText(section).isEmpty(); }, 20000);
        return snackBarText(section);
    }
};

TEST_P(FullDiskBackup, BackUpNowSaysTheDiskIsFullAndBacksUpOnceThereIsRoom) {
    openShell();
    if (QLatin1String(GetParam()) == QLatin1String("si")) {
        await(SettingsRepo(app.db()).setBothLanguages(QStringLiteral("si")));
        ASSERT_TRUE(waitUntil([&] { return S::of(app.root.get()).isSinhala(); }));
    }
    const S& s = S::of(app.root.get());
    openSettings();
    const QDir backups(QDir(app.dir.path()).filePath(QStringLiteral("Backups")));
    const QStringList before = backups.entryList(QDir::Files | QDir::Hidden);
    disk.fill();
    FileSeam::set(FileSeam::Fault{app.dir.path(), 0});
    EXPECT_EQ(backUpNow(), fullDiskIn(s));
    app.shoot(app.root.get(), QStringLiteral("backup-disk-full-") + QLatin1String(GetParam()));
    EXPECT_EQ(backups.entryList(QDir::Files | QDir::Hidden), before);
    disk.makeRoom();
    FileSeam::set(std::nullopt);
    EXPECT_EQ(backUpNow(), s.backedUp());
}

INSTANTIATE_TEST_SUITE_P(Languages, FullDiskBackup, ::testing::Values("en", "si"));

} // namespace
