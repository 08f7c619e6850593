/*
 * Runs the till in Sinhala and checks its words, their order and that the change row is in full
 * view. Products go into the store first, then the language is switched through the settings and
 * the screen is driven by scanning, clicking and typing. The widgets follow on the event loop, so
 * steps wait for a visible effect before going on.
 */
#include "features/billing/till_fixture.h"

#include "l10n/strings.h"
#include "support/keys_at_pace.h"

#include <QApplication>
#include <QScrollArea>

using namespace varnoke;
using namespace varnoke::test;

namespace {

class TillInSinhala : public TillTest {
protected:
    // Writes the language to the settings store, not to the screen, so the wait also proves that
    // the screen follows the store.
    void toSinhala() {
        await(SettingsRepo(*db()).setAppLanguage(QStringLiteral("si")));
        ASSERT_TRUE(waitUntil([&] { return S::of(screen()).isSinhala(); }));
        pump(50);
    }
};

TEST_F(TillInSinhala, TheTillSpeaksSinhalaWithItsOwnWordOrder) {
    customer(QStringLiteral("Kamal"));
    const QString tea = QStringLiteral("p:%1").arg(product(QStringLiteral("Tea"), 25000, QStringLiteral("t1")));
    toSinhala();
    const S& si = S::sinhala();
    EXPECT_EQ(w<QPushButton>(QStringLiteral("completeButton"))->text(), si.completeSale());
    EXPECT_EQ(w<QPushButton>(QStringLiteral("paymentMethod-3"))->text(), si.methodPayLater());
    scan(QStringLiteral("t1"));
    ASSERT_TRUE(waitCart([](const CartState& c) { return c.itemCount() == 1; }));
    choosePayment(3);
    ASSERT_TRUE(waitUntil([&] { return !lineText(tea).isEmpty(); }));
    // The second line of the row is the price of one: 25000 cents as Rs 250.00 in the template.
    // With no second line value(1) is empty, which fails the check without a crash.
    EXPECT_EQ(lineText(tea).split(u'\n').value(1), si.eachTemplate().replace("{price}", "Rs 250.00"));
    typeInto(QStringLiteral("scanBox"), QStringLiteral("zz"));
    ASSERT_TRUE(waitUntil([&] { return w(QStringLiteral("noProductFound")) != nullptr; }));
    EXPECT_TRUE(w<QLabel>(QStringLiteral("noProductFound"))->text().startsWith(QStringLiteral("\"zz\" ")));
    pump(50);
    screen()->grab().save(test::picturePath(QStringLiteral("till-si.png")));
    setText(QStringLiteral("scanBox"), QString());
    click(QStringLiteral("customItemButton"));
    ASSERT_TRUE(waitUntil([&] { return w(QStringLiteral("customAdd")) != nullptr; }));
    pump(50);
    app.root->grab().save(test::picturePath(QStringLiteral("till-si-custom.png")));
}

// The change to give is the figure the cashier types the cash for: in full view, in Sinhala in
// the window a 1280x800 screen leaves under its title bar (the backup strip of a new shop above
// the screen), once the cash is typed.
TEST_F(TillInSinhala, TheChangeDueShowsWholeOnceTheCashIsTyped) {
    product(QStringLiteral("Tea"), 25000, QStringLiteral("t1"));
    toSinhala();
    app.root->resize(1280, 776);
    ASSERT_TRUE(QTest::qWaitForWindowActive(app.root.get()));
    ASSERT_TRUE(waitUntil([&] { return w(QStringLiteral("backupBanner")) != nullptr; }));
    pump(100);
    scan(QStringLiteral("t1"));
    ASSERT_TRUE(waitCart([](const CartState& c) { return c.itemCount() == 1; }));
    auto* cash = w<QLineEdit>(QStringLiteral("cashGivenBox"));
    ASSERT_TRUE(cash);
    QTest::mouseClick(cash, Qt::LeftButton, {}, cash->rect().center());
    ASSERT_TRUE(waitUntil([&] { return cash->hasFocus(); }));
    // These keys go to the window, so the box must have the focus by now. 1000 is read as rupees:
    // 100000 less 25000 cents leaves Rs 750.00.
    typeAtPace(app.root->windowHandle(), QStringLiteral("1000"), 120, false);
    ASSERT_TRUE(waitUntil([&] { return value(QStringLiteral("changeRow")) == QLatin1String("Rs 750.00"); }));
    pump(50);
    auto* scroll = w<QScrollArea>(QStringLiteral("totalsScroll"));
    auto* row = w(QStringLiteral("changeRow"));
    ASSERT_TRUE(scroll && row);
    // Measured in the viewport's coordinates, so a row that is scrolled out or cut at an edge
    // fails.
    const QRect at(row->mapTo(scroll->viewport(), QPoint(0, 0)), row->size());
    EXPECT_TRUE(scroll->viewport()->rect().contains(at)) << at.y() << ".." << at.bottom() << " of " << scroll->viewport()->height();
    screen()->grab().save(test::picturePath(QStringLiteral("till-si-change.png")));
}

} // namespace
