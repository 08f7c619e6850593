/*
 * Checks the till's plain functions on carts built by hand, with no database and no logged-in
 * shop. Typed text is split into a quantity and a search, a CartState is turned into the arguments
 * for a sale, a changed bill or a held sale, and a held sale is turned back into a cart. Amounts
 * go in and come out as whole cents, and an empty optional means that nothing is sent for that
 * field. The last two tests cover the grid's column count and the quantity box, which is the one
 * widget shown and driven by mouse and keys.
 */
#include "features/billing/product_grid.h"
#include "features/billing/qty_box.h"
#include "features/billing/till_logic.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace varnoke;

namespace {

// A quantity is one to four digits, so 9999 is taken while 12345* stays whole as search text. The
// letter x is less certain than * or ×: it counts only before a space, a digit or the end, which
// keeps "2xl shirt" a search for a size. With 0* the prefix is still removed, but no quantity
// comes back.
TEST(SplitQty, PrefixesAndWhatIsSearched) {
    struct Case { const char* text; std::optional<int> qty; const char* rest; };
    const Case cases[] = {
        {"60*", 60, ""},
        {"60*4790001", 60, "4790001"},
        {" 3 * cola ", 3, "cola"},
        {"2 × cola", 2, "cola"},
        {"2x shirt", 2, "shirt"},
        {"3x5", 3, "5"},
        {"2X", 2, ""},
        {"2xl shirt", std::nullopt, "2xl shirt"},
        {"2xshirt", std::nullopt, "2xshirt"},
        {"0*", std::nullopt, ""},
        {"12345*", std::nullopt, "12345*"},
        {"9999*tea", 9999, "tea"},
        {"  tea  ", std::nullopt, "tea"},
        {"", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        // The × sign takes more than one byte, so the texts must be read as UTF-8 for the split to
        // see it as one character.
        const auto [qty, rest] = splitQty(QString::fromUtf8(c.text));
        EXPECT_EQ(qty, c.qty) << c.text;
        EXPECT_EQ(rest, QString::fromUtf8(c.rest)) << c.text;
    }
}

TEST(TillBoxTexts, NumbersAndMoney) {
    EXPECT_EQ(plainNumber(10), "10");
    EXPECT_EQ(plainNumber(12.5), "12.5");
    EXPECT_EQ(plainNumber(0), "0");
    // Zero money gives an empty text here, whereas the discount text below shows "0" for a zero
    // discount in either mode.
    EXPECT_EQ(moneyText(Money(0)), "");
    EXPECT_EQ(moneyText(Money(150000)), "1500");
    EXPECT_EQ(moneyText(Money(12345)), "123.45");
    EXPECT_EQ(moneyText(Money(1205)), "12.05");
    CartState c;
    EXPECT_EQ(discountTextFor(c), "0");
    c.discountPercent = 7.5;
    EXPECT_EQ(discountTextFor(c), "7.5");
    c.discountMode = DiscountMode::amount;
    c.discountAmount = Money(15000);
    EXPECT_EQ(discountTextFor(c), "150");
    c.discountAmount = Money(0);
    EXPECT_EQ(discountTextFor(c), "0");
}

Product product(qint64 id, qint64 price, std::optional<qint64> cost = std::nullopt) {
    Product p{};
    p.id = id;
    p.name = QStringLiteral("P%1").arg(id);
    p.priceCents = price;
    p.costPriceCents = cost;
    return p;
}

TEST(TillRecordsOfTheCart, BillAndQuotationLines) {
    CartState c;
    c.lines.emplace_back(product(1, 500, 300), 2);
    // A line already on a bill keeps the name, price and cost it was sold with: 800 and 600 cents
    // here, not the product's present 900 and 100.
    CartEntry edited(product(2, 900, 100), 1);
    edited.saleItemId = 7;
    edited.nameAtSale = QStringLiteral("Old name");
    edited.priceAtSaleCents = 800;
    edited.costAtSaleCents = 600;
    c.lines.push_back(edited);
    c.lines.push_back(CartEntry::custom(1, QStringLiteral("Fitting"), Money(250), 1));

    const QList<CartLine> lines = saleLines(c);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0].productId, 1);
    // A plain product line carries no name of its own, only the product id.
    EXPECT_FALSE(lines[0].name);
    EXPECT_EQ(lines[0].costCents, 300);
    EXPECT_EQ(lines[1].name, "Old name");
    EXPECT_EQ(lines[1].priceCents, 800);
    EXPECT_EQ(lines[1].costCents, 600);
    EXPECT_FALSE(lines[2].productId);
    EXPECT_EQ(lines[2].name, "Fitting");
    EXPECT_FALSE(lines[2].costCents);

    const auto quoted = quotedItems(c);
    EXPECT_FALSE(quoted[0].name);
    EXPECT_EQ(quoted[2].name, "Fitting");
    EXPECT_EQ(quoted[2].priceCents, 250);
}

TEST(TillRecordsOfTheCart, CheckoutArgumentsFollowThePayment) {
    CartState c;
    c.lines.emplace_back(product(1, 75000), 1);
    CheckoutArgs cash = checkoutArgsFor(c, 3, QStringLiteral("1,000"), true);
    // The typed text is in whole currency units and may hold a thousands comma: "1,000" becomes
    // 100000 cents.
    EXPECT_EQ(cash.cashGivenCents, 100000);
    EXPECT_EQ(cash.paymentMethod, "cash");
    EXPECT_FALSE(cash.payLater);
    EXPECT_FALSE(checkoutArgsFor(c, 3, QString(), true).cashGivenCents);
    c.paymentMethod = PaymentMethod::card;
    EXPECT_FALSE(checkoutArgsFor(c, 3, QStringLiteral("1000"), true).cashGivenCents);
    c.paymentMethod = PaymentMethod::payLater;
    c.advance = Money(20000);
    c.advanceMethod = PaymentMethod::bank;
    c.dueDate = QDateTime::currentDateTime();
    c.isJob = true;
    const CheckoutArgs later = checkoutArgsFor(c, 3, QStringLiteral("1000"), false);
    EXPECT_TRUE(later.payLater);
    EXPECT_EQ(later.advanceCents, 20000);
    // Under pay later the method sent is the one the advance was paid by.
    EXPECT_EQ(later.paymentMethod, "bank");
    EXPECT_TRUE(later.dueDate);
    EXPECT_FALSE(later.isJob);  // jobs switched off since the tick
    EXPECT_FALSE(later.cashGivenCents);
    EXPECT_TRUE(checkoutArgsFor(c, 3, QString(), true).isJob);

    // A changed bill paid in full sends no due date; its give-back goes by the till's method.
    CartState e;
    e.lines.emplace_back(product(1, 80000), 1);
    e.editingSaleId = 9;
    e.alreadyPaid = Money(100000);
    e.paymentMethod = PaymentMethod::payLater;
    e.dueDate = QDateTime::currentDateTime();
    // The bill comes to 80000 cents and 100000 is already paid, so nothing is left to pay now and
    // 20000 is over.
    const UpdateSaleArgs u = updateArgsFor(e, 4);
    EXPECT_EQ(u.saleId, 9);
    EXPECT_EQ(u.payNowCents, 0);
    EXPECT_FALSE(u.dueDate);
    EXPECT_EQ(u.giveBackMethod, "cash");
}

TEST(HeldValues, WhatAHeldSaleKeeps) {
    const QDate today(2026, 3, 1);
    CartState c;
    c.lines.emplace_back(product(1, 500), 2);
    CartEntry quotedCustom = CartEntry::custom(1, QStringLiteral("Fitting"), Money(300), 1);
    quotedCustom.quotedPriceCents = 250;
    c.lines.push_back(quotedCustom);
    c.advance = Money(900);  // typed under pay later, then cash chosen
    c.isJob = true;
    // Days are counted from today and held between 0 and 3650: a date three days past gives 0, and
    // 7300 days ahead gives 3650.
    for (auto [days, kept] : {std::pair{10, 10}, {-3, 0}, {7300, 3650}}) {
        c.dueDate = QDateTime(today.addDays(days), QTime(9, 0));
        EXPECT_EQ(heldDueDays(c, today), kept) << days;
    }
    const auto args = holdArgsFor(c, 5, today);
    ASSERT_EQ(args.items.size(), 2u);
    EXPECT_EQ(args.items[0].productId, 1);
    // A product line is held without a price, while the custom line keeps its quoted 250 rather
    // than its own 300.
    EXPECT_FALSE(args.items[0].priceCents);
    EXPECT_EQ(args.items[1].name, "Fitting");
    EXPECT_EQ(args.items[1].priceCents, 250);
    EXPECT_EQ(args.advanceCents, 0);
    EXPECT_EQ(args.paymentMethod, "cash");
    EXPECT_EQ(args.userId, 5);

    HeldSale h{};
    h.row.paymentMethod = QStringLiteral("payLater");
    h.row.dueDays = 10;
    h.row.note = QStringLiteral("  ");
    h.advanceCents = 20000;
    h.advanceMethod = QStringLiteral("payLater");
    h.lines = {HeldLine{product(1, 600), std::nullopt, std::nullopt, 2},
               HeldLine{std::nullopt, QStringLiteral("A"), 100, 1}, HeldLine{std::nullopt, std::nullopt, std::nullopt, 1}};
    const QDateTime now(today, QTime(15, 30));
    const CartState back = cartFromHeld(h, std::nullopt, now);
    EXPECT_EQ(back.paymentMethod, PaymentMethod::payLater);
    // Pay later can't be the way an advance was paid, so a held row that says so comes back as
    // cash.
    EXPECT_EQ(back.advanceMethod, PaymentMethod::cash);
    EXPECT_EQ(back.dueDate, now.addDays(10));
    EXPECT_FALSE(back.note);
    ASSERT_EQ(back.lines.size(), 3u);
    // Custom lines are numbered from 1 among themselves; the product line before them doesn't
    // count.
    EXPECT_EQ(back.lines[1].customNo, 1);
    EXPECT_EQ(back.lines[2].customNo, 2);
    EXPECT_EQ(back.lines[2].unitPrice().cents(), 0);
    // 2 × 600 at the product's price, plus 100, plus 0 for the line held without a price.
    EXPECT_EQ(back.subtotal().cents(), 1300);
}

// 170 is the widest a tile may be, not the narrowest. The count is the width divided by 178 (tile
// plus gap), rounded up and at least 1: 178 gives 1, 179 already gives 2 narrower tiles, and 1000
// / 178 = 5.6 gives 6.
TEST(ProductGridColumns, TilesOf170WithGapsOf8) {
    for (auto [width, columns] : {std::pair{0, 1}, {170, 1}, {178, 1}, {179, 2}, {356, 2}, {1000, 6}})
        EXPECT_EQ(ProductGrid::columnsFor(width), columns) << width;
}

TEST(QtyBoxEditing, EnterSavesEscapeRestoresAndBadTextIsIgnored) {
    std::vector<qint64> calls;
    QtyBox box(3, [&](qint64 q) { calls.push_back(q); });
    box.show();
    auto type = [&](const QString& text, int key) {
        // The click on the shown number opens the field; selecting all then makes the typed text
        // replace the old number instead of joining it.
        QTest::mouseClick(box.display(), Qt::LeftButton);
        ASSERT_TRUE(box.editing());
        box.field()->selectAll();
        QTest::keyClicks(box.field(), text);
        QTest::keyClick(box.field(), Qt::Key(key));
    };
    type(QStringLiteral("3"), Qt::Key_Return);  // the same number
    type(QStringLiteral("12"), Qt::Key_Escape);
    EXPECT_FALSE(box.editing());
    EXPECT_EQ(box.field()->text(), "3");
    type(QStringLiteral("123456"), Qt::Key_Return);  // five characters at most
    type(QStringLiteral("0"), Qt::Key_Return);
    // Neither the unchanged 3 nor the escaped 12 reaches the callback. The sixth digit of 123456
    // is dropped, and 0 is passed on like any other number.
    EXPECT_EQ(calls, (std::vector<qint64>{12345, 0}));
    box.setQty(7);
    EXPECT_EQ(box.display()->text(), "7");
}

} // namespace
