// A shop on a disk with no free byte: each write a person asks for fails with one sentence in the
// shop's language, no name holds anything half-written, and the same write works once there is
// room again.

#include "backup/shop_files.h"
#include "data/atomic_file.h"
#include "data/backup/auto_backup.h"
#include "data/backup/backup_copy_lock.h"
#include "data/backup/backup_lock.h"
#include "data/backup/full_restore.h"
#include "data/db_errors.h"
#include "data/export/full_export.h"
#include "data/repos/customer_repo.h"
#include "data/repos/held_cart_repo.h"
#include "data/repos/settings_repo.h"
#include "l10n/strings.h"
#include "support/full_disk.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace varnoke;
using namespace varnoke::test;

namespace {

struct WritePath {
    const char* name;
    std::function<void()> write;  // throws what the write failed with
};

class FullDiskTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString data = dir.filePath(QStringLiteral("data"));
    QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
    QString incoming = makeShop(dir.filePath(QStringLiteral("incoming")), {.name = QStringLiteral("Incoming")});
    QString live = makeShop(data);
    FullDisk disk{dir.path()};
    std::unique_ptr<AppDatabase> db = std::make_unique<AppDatabase>(data);
    qint64 customer = await(CustomerRepo(*db).create(CustomersCompanion::insert(QStringLiteral("Sunil"), QStringLiteral("0771234567"))));
    qint64 owedBill = [this] {
        CheckoutArgs a;
        a.userId = 1;
        a.lines = {CartLine{1, std::nullopt, 1, 500, std::nullopt}};
        a.payLater = true;
        a.customerId = customer;
        return await(SaleRepo(*db).checkout(a));
    }();

    void TearDown() override {
        FileSeam::set(std::nullopt);
        disk.makeRoom();
        await(db->close());
    }
    // The disk full for SQLite and for the program's own files.
    void fill() {
        disk.fill();
        FileSeam::set(FileSeam::Fault{dir.path(), 0});
    }
    void makeRoom() {
        disk.makeRoom();
        FileSeam::set(std::nullopt);
    }
    std::vector<WritePath> paths() {
        AppDatabase& shop = *db;
        const QString folder = data;
        const qint64 buyer = customer;
        const qint64 owed = owedBill;
        const QString exportTo = elsewhere;
        const QString other = incoming;
        auto sale = [](qint64 qty) {
            CheckoutArgs a;
            a.userId = 1;
            a.lines = {CartLine{1, std::nullopt, qty, 100, std::nullopt}};
            return a;
        };
        return {
            {"a sale", [=, &shop] { await(SaleRepo(shop).checkout(sale(2))); }},
            {"a changed sale", [=, &shop] {
                 UpdateSaleArgs a;
                 a.saleId = owed;
                 a.userId = 1;
                 a.customerId = buyer;
                 a.lines = {CartLine{1, std::nullopt, 2, 500, std::nullopt}};
                 await(SaleRepo(shop).updateSale(a));
             }},
            {"a payment", [=, &shop] { await(SaleRepo(shop).recordPayment(200, buyer, QStringLiteral("cash"), {owed}, 1)); }},
            {"a product", [&shop] { await(ProductRepo(shop).create(ProductsCompanion::insert(QStringLiteral("Tea")))); }},
            {"the settings", [&shop] {
                 await(SettingsRepo(shop).save(QStringLiteral("Kamal Stores 2"), std::nullopt, std::nullopt, QStringLiteral("LK"),
                                               QStringLiteral("80mm"), std::nullopt));
             }},
            {"a held sale", [&shop] {
                 HeldCartRepo::HoldArgs a;
                 a.userId = 1;
                 a.items = {HeldItem{1, std::nullopt, std::nullopt, 1}};
                 await(HeldCartRepo(shop).hold(a));
             }},
            // Before the export, which locks its backup with the owner's key.
            {"the owner's key", [folder] { await(BackupLock::rememberOwnerPin(folder, 1, QStringLiteral("1234"))); }},
            {"the full export", [=, &shop] {
                 QDir().mkpath(exportTo);
                 FullExporter exporter(shop, [&shop, folder](const QString& p, const QString& l) { return lockBackupCopy(shop, folder, p, l); }, folder);
                 await(exporter.exportToFolder(exportTo), 30000);
             }},
            {"a restore", [=] { FullRestore::stageRestore(other, folder); }},
        };
    }
};

TEST_F(FullDiskTest, EachWriteSaysTheDiskIsFullInTheShopsLanguageAndWorksOnceThereIsRoom) {
    const QString english = QString::fromUtf8(kDiskFullMessage);
    const QString sinhala = S::sinhala().known(english);
    ASSERT_NE(sinhala, english);
    for (const WritePath& p : paths()) {
        SCOPED_TRACE(p.name);
        // Each write from a shop that holds every earlier one.
        const QString shopBefore = shopDigest(live);
        const auto filesBefore = folderBytes(dir.path());
        fill();
        std::exception_ptr failure;
        try {
            p.write();
        } catch (...) {
            failure = std::current_exception();
        }
        makeRoom();
        ASSERT_TRUE(failure) << "the write went through on a full disk";
        EXPECT_EQ(failureText(S::english(), failure), english);
        EXPECT_EQ(failureText(S::sinhala(), failure), sinhala);
        EXPECT_TRUE(isDiskFull(failure));
        EXPECT_EQ(shopDigest(live), shopBefore);
        // Nothing half-written under any name, and no work file left either.
        EXPECT_EQ(folderBytes(dir.path()).keys(), filesBefore.keys());
        EXPECT_NO_THROW(p.write());
    }
}

// The backup of the day on a full disk: the run fails for want of room (which "Back up now"
// tells), no backup takes a name and no partial copy stays; with room, the same run makes it.
TEST_F(FullDiskTest, ABackupOnAFullDiskLeavesNoPartCopyAndIsMadeOnceThereIsRoom) {
    AppDatabase& shop = *db;
    AutoBackup backup(
        data, [&shop](const QString& target) { return shop.copyInSteps(target); },
        [] { return QtFuture::makeReadyFuture(qint64(0)); }, [] { return QtFuture::makeReadyFuture(true); }, systemClock(),
        FolderAccess{}, 30, [&shop, this](const QString& plain, const QString& locked) { return lockBackupCopy(shop, data, plain, locked); });
    const QString backups = backup.localFolder();
    fill();
    const BackupStatus failed = await(backup.run(true), 30000);
    makeRoom();
    EXPECT_TRUE(failed.failed);
    EXPECT_TRUE(failed.diskFull);
    EXPECT_FALSE(failed.madeBackup);
    EXPECT_EQ(QDir(backups).entryList(QDir::Files | QDir::Hidden), QStringList());
    EXPECT_FALSE(BackupSettings::load(data).lastBackupAt);
    EXPECT_TRUE(await(backup.run(true), 30000).madeBackup);
    EXPECT_EQ(QDir(backups).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

} // namespace
