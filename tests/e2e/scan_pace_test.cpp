// A barcode scanner on real X keys: its code is known by its pace whatever the scanner sends
// after it, and a code with capitals is one code.
#include "e2e/program_case.h"

namespace varnoke::e2e {
namespace {

// The owner Nimal (PIN 1234, number 1) and a cashier Kamal (PIN 4790, number 2): the shop's own
// codes start with the cashier's PIN.
constexpr auto kCode = "4790000000028";

class ScanPace : public ProgramCase {
protected:
    void SetUp() override {
        ProgramCase::SetUp();
        if (IsSkipped()) return;
        cashier_ = prepareShop(folder_->dataFolder());
        start();
    }
    void TearDown() override {
        if (program_) expectEndsWhole(*program_);
        ProgramCase::TearDown();
    }
    // The cashier's first log-in shows the tour, and Escape puts it away as seen: a log-in leaves
    // that mark in the shop file.
    QVariant tourSeen() const {
        return readValue(shop(), QStringLiteral("SELECT guide_seen FROM users WHERE id = %1").arg(cashier_));
    }

    qint64 cashier_ = 0;
};

TEST_F(ScanPace, ACodeEndedByTabOrByNothingLogsNobodyInAtTheCashiersPad) {
    x_->type(QStringLiteral("2"));
    sleepMs(800);
    x_->scan(QLatin1String(kCode), QStringLiteral("Tab"));
    sleepMs(800);
    x_->scan(QLatin1String(kCode), QString());
    sleepMs(800);
    x_->shot(QStringLiteral("pad-after-scans"));
    x_->keys({QStringLiteral("Escape")});
    sleepMs(1500);
    EXPECT_EQ(tourSeen().toLongLong(), 0) << "a scan logged the cashier in";
    // Four wrong tries of the person's own lock nothing: the scans counted none.
    for (int i = 0; i < 4; ++i) {
        x_->type(QStringLiteral("9999"));
        sleepMs(1200);
    }
    x_->type(QStringLiteral("4790"));
    sleepMs(2000);
    x_->keys({QStringLiteral("Escape")});
    EXPECT_TRUE(waitForValue(shop(), QStringLiteral("SELECT guide_seen FROM users WHERE id = %1").arg(cashier_), 1LL))
        << "the cashier's own PIN did not log in";
}

TEST_F(ScanPace, ACodeWithCapitalsIntoCustomItemsNameLeavesWhatThePersonTyped) {
    x_->type(QStringLiteral("2"));
    sleepMs(500);
    x_->type(QStringLiteral("4790"));
    sleepMs(2000);
    x_->keys({QStringLiteral("Escape")});
    ASSERT_TRUE(waitForValue(shop(), QStringLiteral("SELECT guide_seen FROM users WHERE id = %1").arg(cashier_), 1LL));
    x_->click(at::sellTab);
    sleepMs(1000);
    x_->click(at::customItemButton);
    sleepMs(1000);
    x_->type(QStringLiteral("Box"));
    x_->scan(QStringLiteral("ABC-123"));
    sleepMs(800);
    x_->shot(QStringLiteral("custom-item-after-scan"));
    x_->keys({QStringLiteral("Tab")});
    x_->type(QStringLiteral("100"));
    x_->keys({QStringLiteral("Return")});
    sleepMs(800);
    x_->click(at::completeSaleButton);
    ASSERT_TRUE(waitForValue(shop(), QStringLiteral("SELECT COUNT(*) FROM sales WHERE receipt_no IS NOT NULL"), 1LL));
    EXPECT_EQ(readValue(shop(), QStringLiteral("SELECT group_concat(name, '|') FROM sale_items")).toString(), QStringLiteral("Box"));
}

} // namespace
} // namespace varnoke::e2e
