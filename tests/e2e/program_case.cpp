/*
 * Gets a shop file ready without the program's windows, then drives the program over X and judges
 * it by its exit status and by what the file holds. The session and the folder come first, since
 * starting the program needs both. The sale helper expects the seeded shop and a program waiting
 * at "Who is selling?".
 */
#include "e2e/program_case.h"

#include "data/app_database.h"
#include "data/repos/user_repo.h"
#include "support/core_util.h"
#include "support/shop_setup.h"

namespace varnoke::e2e {

qint64 prepareShop(const QString& dataFolder) {
    AppDatabase db(dataFolder);
    test::setUpShop(db);
    const qint64 cashier =
        test::await(UserRepo(db).addUser(QStringLiteral("Kamal"), QStringLiteral("4790"), UserRole::cashier));
    test::await(db.run([](Executor& ex) {
        ex.execute(QStringLiteral("INSERT INTO products (name, price_cents, stock_qty, track_stock, barcode) "
                                  "VALUES ('Sugar 1kg', 25000, 50, 1, '%1')")
                       .arg(QLatin1String(kSugarCode)));
    }));
    // The database is closed before the program starts, so this process holds no connection to the
    // file the program opens.
    test::await(db.close());
    return cashier;
}

void logIn(const XSession& x, const QString& number, const QString& pin) {
    x.type(number);
    sleepMs(500);
    x.type(pin);
    sleepMs(1500);
}

void ProgramCase::SetUp() {
    QString whyNot;
    x_ = XSession::start(&whyNot);
    // The skip leaves folder_ null, and TearDown still runs after it, hence the null check there.
    if (!x_) GTEST_SKIP() << "No X server for the end-to-end suite: " << whyNot.toStdString();
    folder_ = std::make_unique<ShopFolder>(
        QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()));
}

void ProgramCase::TearDown() {
    if (HasFailure() && folder_) folder_->keep();
}

RunningProgram& ProgramCase::start(const QStringList& env) {
    // The new program is built before the old one is destroyed, so end the first run before
    // calling this again; references from earlier calls dangle afterwards.
    program_ = std::make_unique<RunningProgram>(*folder_, *x_, env);
    EXPECT_TRUE(program_->waitForWindow()) << program_->output().toStdString();
    return *program_;
}

void ProgramCase::expectEndsWhole(RunningProgram& p, int timeoutMs) {
    const RunEnd end = p.closeAsAPerson(timeoutMs);
    EXPECT_TRUE(end.ended && !end.crashed && end.code == 0) << end.describe().toStdString() << "\n"
                                                             << p.output().toStdString();
}

bool ProgramCase::sellOneBill() {
    logIn(*x_, QStringLiteral("1"), QStringLiteral("1234"));
    x_->click(at::sellTab);
    sleepMs(1000);
    x_->scan(QLatin1String(kSugarCode));
    sleepMs(800);
    x_->click(at::completeSaleButton);
    // The count must be exactly 1, so this works only for the first numbered bill in the file.
    return waitForValue(shop(), QStringLiteral("SELECT COUNT(*) FROM sales WHERE receipt_no IS NOT NULL"), 1LL);
}

} // namespace varnoke::e2e
