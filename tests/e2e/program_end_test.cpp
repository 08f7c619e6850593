/*
 * Closes the program's window at awkward moments and checks that it exits with status 0 and leaves
 * its files whole. The cases share one pattern: prepare the data folder, start the program, bring
 * it to some state with keys and clicks, close it, then read the shop file. Fixed sleeps let the
 * screen catch up between steps, while polling is used where a file or the print server can show
 * that a step is done.
 */
#include "e2e/program_case.h"

#include "data/backup/backup_lock.h"
#include "shop_generator.h"
#include "support/core_util.h"

#include <QDate>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>

namespace varnoke::e2e {
namespace {

using ProgramEnd = ProgramCase;

// No shop is prepared here, so the program starts in a fresh folder and shows its first screen.
TEST_F(ProgramEnd, FirstStartSetUpByKeyboardInSinhala) {
    RunningProgram& p = start();
    x_->click(at::sinhalaChoice);
    x_->click(at::continueButton);
    sleepMs(800);
    x_->shot(QStringLiteral("setup"));
    x_->type(QStringLiteral("Silva Stores"));
    // Three Tabs pass over two focus stops between the shop name and the owner's name; a field
    // added or removed there changes this count.
    x_->keys({QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Tab")});
    x_->type(QStringLiteral("Nimal"));
    x_->keys({QStringLiteral("Tab")});
    x_->type(QStringLiteral("1234"));
    x_->keys({QStringLiteral("Tab")});
    x_->type(QStringLiteral("1234"));
    x_->keys({QStringLiteral("Return")});
    // Waiting for the mark in the file keeps the close from overtaking the set-up's own write.
    ASSERT_TRUE(waitForValue(shop(), QStringLiteral("SELECT setup_done FROM settings"), 1LL));
    x_->shot(QStringLiteral("after-setup"));
    expectEndsWhole(p);
    EXPECT_EQ(readValue(shop(), QStringLiteral("SELECT shop_name FROM settings")).toString(), QStringLiteral("Silva Stores"));
    EXPECT_EQ(readValue(shop(), QStringLiteral("SELECT app_language FROM settings")).toString(), QStringLiteral("si"));
    EXPECT_EQ(readValue(shop(), QStringLiteral("SELECT name FROM users WHERE role = 'owner'")).toString(), QStringLiteral("Nimal"));
}

TEST_F(ProgramEnd, ASaleIsInTheCloseTimeBackupAndAfterTheNextStart) {
    prepareShop(folder_->dataFolder());
    RunningProgram& p = start();
    ASSERT_TRUE(sellOneBill());
    sleepMs(800);
    x_->click(at::backToBilling);
    sleepMs(800);
    x_->click(at::todayTab);
    sleepMs(800);
    x_->shot(QStringLiteral("sale-today"));
    expectEndsWhole(p);

    QDir backups(folder_->dataFolder() + QStringLiteral("/Backups"));
    // QDir::Time sorts the newest first, so copies.first() below is the latest backup.
    const QStringList copies = backups.entryList({QStringLiteral("*.varnoke")}, QDir::Files, QDir::Time);
    ASSERT_FALSE(copies.isEmpty()) << "no backup was written";
    const QString plain = folder_->root() + QStringLiteral("/opened.sqlite");
    // The owner's PIN from prepareShop opens the backup. The opened copy goes to the folder's
    // root, so the data folder gains no extra file.
    test::await(BackupLock::unlockTo(backups.filePath(copies.first()), QStringLiteral("1234"), plain), 60000);
    EXPECT_EQ(readValue(plain, QStringLiteral("SELECT COUNT(*) FROM sales")).toLongLong(), 1);

    // This replaces the program that p refers to, so p must not be used from here on.
    RunningProgram& again = start();
    expectEndsWhole(again);
    EXPECT_EQ(readValue(shop(), QStringLiteral("SELECT COUNT(*) FROM sales")).toLongLong(), 1);
}

// The bill's document went, its answer has not come yet: the end waits for the print (its
// questions are bounded), and no job is left on the server without its document.
TEST_F(ProgramEnd, ClosedDuringAPrintWhoseAnswerIsHeld) {
    const QString server = qEnvironmentVariable("CUPS_SERVER");
    // A negative count means the server could not be asked, and the case is then skipped rather
    // than failed.
    if (server.isEmpty() || qEnvironmentVariableIsEmpty("VARNOKE_PRINT_OUT") || unfinishedJobs(server) < 0)
        GTEST_SKIP() << "No print server answers (CUPS_SERVER, VARNOKE_PRINT_OUT): scripts/test.sh starts one";
    HoldingRelay relay(server);
    prepareShop(folder_->dataFolder());
    RunningProgram& p = start({QStringLiteral("CUPS_SERVER=") + relay.address()});
    ASSERT_TRUE(sellOneBill());
    sleepMs(1000);
    x_->click(at::printButton);
    sleepMs(1500);
    x_->keys({QStringLiteral("Return")});
    // Polls up to 100 times, 50 ms apart, so about 5 seconds, and stops as soon as the relay holds
    // a reply.
    for (int i = 0; i < 100 && !relay.heldSomething(); ++i) sleepMs(50);
    ASSERT_TRUE(relay.heldSomething()) << "the document's answer was never held";
    sleepMs(500);
    x_->shot(QStringLiteral("print-held"));
    // The relay is never released in this case, so the program has to end with the answer still
    // held; the wait is 60 seconds instead of the usual 40.
    expectEndsWhole(p, 60000);
    int left = -1;
    // Asks up to 60 times, 250 ms apart, about 15 seconds. A -1 also keeps the loop going, so only
    // a real answer of no unfinished jobs ends it early.
    for (int i = 0; i < 60 && (left = unfinishedJobs(server)) != 0; ++i) sleepMs(250);
    EXPECT_EQ(left, 0) << "a job stays on the print server";
}

// A large shop brought in at the first screen, the window closed while it is looked at and
// staged: the program ends with 0, the shop that was there is the one the next start opens, and
// no work file stays in the data folder.
TEST_F(ProgramEnd, ClosedWhileALargeShopIsBroughtIn) {
    const QString source = folder_->root() + QStringLiteral("/big");
    QDir().mkpath(source);
    bench::ShopSize size;
    // 480000 lines over 120000 bills is 4 a bill on average; the size is there to keep the program
    // busy when the window closes. A much smaller shop could be finished before the Alt+F4 and the
    // case would no longer test an interruption.
    size.bills = 120000;
    size.lines = 480000;
    size.products = 2000;
    size.customers = 1000;
    bench::fillShop(source, size);
    // In the documents folder, where the picker opens, so a person types only its name.
    QDir().mkpath(folder_->root() + QStringLiteral("/home/Documents"));
    const QString backup = folder_->root() + QStringLiteral("/home/Documents/big-shop.sqlite");
    // The rename needs its target folder to exist already, which is why the folder is made first.
    ASSERT_TRUE(QFile::rename(source + QStringLiteral("/varnoke.sqlite"), backup));

    RunningProgram& p = start();
    x_->click(at::bringYourData);
    sleepMs(1500);
    x_->type(QStringLiteral("big-shop.sqlite"));
    x_->keys({QStringLiteral("Return")});
    sleepMs(1500);
    x_->type(QStringLiteral("1234"));
    x_->keys({QStringLiteral("Return")});
    // Kept short on purpose: a longer wait would give the work time to finish before the close.
    sleepMs(300);
    x_->shot(QStringLiteral("bringing-in"));
    expectEndsWhole(p, 90000);
    QStringList left = QDir(folder_->dataFolder()).entryList(QDir::Files);
    // The settings file may or may not be there, and removeAll accepts both. Only files are
    // listed, so subfolders do not count against the check below.
    left.removeAll(QStringLiteral("backup_settings.json"));
    EXPECT_EQ(left, QStringList{QStringLiteral("varnoke.sqlite")}) << left.join(u' ').toStdString();
    // No bills and setup_done at 0 describe the empty shop of the first start, not the 120000
    // bills of the file being brought in.
    EXPECT_EQ(readValue(shop(), QStringLiteral("SELECT COUNT(*) FROM sales")).toLongLong(), 0);
    EXPECT_EQ(readValue(shop(), QStringLiteral("SELECT setup_done FROM settings")).toLongLong(), 0);
}

// What is open when the window is closed: each ends with 0, and what it held is as it should be.
struct OpenAtTheClose {
    const char* name;
    // Runs once the main window has shown, and must leave its state open, since the close follows
    // directly.
    std::function<void(const XSession&)> open;
    int extraCloses;  // windows over the main one that an Alt+F4 closes first
};

// GoogleTest finds this through the argument's namespace and prints the case's name instead of the
// struct's raw bytes.
void PrintTo(const OpenAtTheClose& c, std::ostream* os) { *os << c.name; }

class WhatIsOpen : public ProgramEnd, public ::testing::WithParamInterface<OpenAtTheClose> {};

TEST_P(WhatIsOpen, ClosingTheWindowEndsTheProgramWhole) {
    prepareShop(folder_->dataFolder());
    RunningProgram& p = start();
    GetParam().open(*x_);
    x_->shot(QStringLiteral("open-") + QString::fromLatin1(GetParam().name));
    // With extraCloses at 1, the first Alt+F4 goes to the window on top and the program must still
    // run a second later; expectEndsWhole then sends the one for the main window. With 0 the loop
    // is skipped and a single Alt+F4 has to end everything.
    for (int i = 0; i < GetParam().extraCloses; ++i) {
        p.pressAltF4();
        sleepMs(1000);
        ASSERT_TRUE(p.running()) << "the Alt+F4 for the window over the main one ended the program";
    }
    expectEndsWhole(p);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WhatIsOpen,
    ::testing::Values(
        OpenAtTheClose{"CashierAtSellWithALine",
                       [](const XSession& x) {
                           logIn(x, QStringLiteral("1"), QStringLiteral("1234"));
                           // Locking brings back the choice of user, which logIn needs because it
                           // types the number first.
                           x.click(at::lockButton);
                           sleepMs(800);
                           logIn(x, QStringLiteral("2"), QStringLiteral("4790"));
                           x.click(at::sellTab);
                           sleepMs(800);
                           // The scanned line stays in an unfinished sale, as nothing completes
                           // it.
                           x.scan(QLatin1String(kSugarCode));
                           sleepMs(800);
                       },
                       0},
        OpenAtTheClose{"KitDialogWithTextTyped",
                       [](const XSession& x) {
                           logIn(x, QStringLiteral("1"), QStringLiteral("1234"));
                           x.click(at::sellTab);
                           sleepMs(800);
                           x.click(at::customItemButton);
                           sleepMs(800);
                           // No Return follows, so the dialog is still open with its text when the
                           // close comes.
                           x.type(QStringLiteral("Box"));
                       },
                       0},
        OpenAtTheClose{"BackupFolderPicker",
                       [](const XSession& x) {
                           logIn(x, QStringLiteral("1"), QStringLiteral("1234"));
                           x.click(at::backupStrip);
                           sleepMs(800);
                           x.type(QStringLiteral("1234"));
                           x.keys({QStringLiteral("Return")});
                           // Alt+F4 goes to whichever window has the focus, so the picker needs
                           // time to open and take it.
                           sleepMs(2000);
                       },
                       1}),
    [](const ::testing::TestParamInfo<OpenAtTheClose>& info) { return std::string(info.param.name); });

} // namespace
} // namespace varnoke::e2e
