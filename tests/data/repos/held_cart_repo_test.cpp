/*
 * Tests how parked carts are stored and read back. A cart's lines and its advance payment share
 * one JSON array: encodeItems writes it, decodeItems and advanceOf each read their own part, and
 * damaged text must yield empty results, not an error. hold puts the cart in a row under the
 * user's next slot number, and watchAll turns rows into HeldSale values by looking up today's
 * products, whose totals and summaries are then worked out from the lines. The JSON and total
 * tests need no database; those on HeldCartRepoTest do.
 */
#include "data/repos/held_cart_repo.h"
#include "repo_fixture.h"
#include "shop_rows.h"

using namespace varnoke;
using varnoke::test::await;

namespace {

// A product line carries no name or price, because both are looked up when the cart is listed.
HeldItem product(qint64 id, qint64 qty) { return HeldItem{id, std::nullopt, std::nullopt, qty}; }
// A custom line has no product to look up, so it stores its own name and price.
HeldItem custom(const QString& name, qint64 price, qint64 qty) { return HeldItem{std::nullopt, name, price, qty}; }

class HeldCartRepoTest : public test::RepoTest {
protected:
    HeldCartRepo repo{*db};
    // Runs while the fixture is being built, so the base class must have opened db in its
    // constructor, before any SetUp.
    qint64 owner = await(db->ensureDefaultOwner());

    // Raw rows in id order, which is the order they were held in; listNow gives the resolved
    // carts, newest first.
    std::vector<HeldCart> rows() {
        return sql([](Executor& ex) { return ex.selectRows<HeldCartsTable>({}, {}, QStringLiteral("id")); });
    }
    std::vector<HeldSale> listNow() {
        test::Recorder<std::vector<HeldSale>> rec(repo.watchAll());
        EXPECT_TRUE(rec.waitFor(1));
        return rec.values.back();
    }
};

} // namespace

TEST(HeldCartJson, WritesTheStoredFormatByteForByte) {
    // Quotes, backslash, newline and the control character 1 are escaped, while the Sinhala
    // letters stay as they are. The advance becomes a last element of its own after the lines.
    const QString text = HeldCartRepo::encodeItems(
        {product(12, 2), custom(QStringLiteral("Screen \"fix\" ටී\\\n\x01"), 15000, 1)}, 50000, QStringLiteral("cash"));
    EXPECT_EQ(text, QStringLiteral(R"([{"productId":12,"qty":2},{"name":"Screen \"fix\" ටී\\\n\u0001","priceCents":15000,"qty":1},{"advanceCents":50000,"advanceMethod":"cash"}])"));
    // No advance element for an advance of 0 or less.
    EXPECT_EQ(HeldCartRepo::encodeItems({product(1, 1)}, 0, QStringLiteral("card")), QStringLiteral(R"([{"productId":1,"qty":1}])"));
    EXPECT_EQ(HeldCartRepo::encodeItems({product(1, 1)}, -5, QStringLiteral("card")), QStringLiteral(R"([{"productId":1,"qty":1}])"));
}

TEST(HeldCartJson, RoundTripsEveryKindOfLine) {
    // Odd but allowed values: an empty name, a price of 0, a negative price and quantity, and a
    // quantity of 0. None of them may be dropped or changed on the way.
    const std::vector<HeldItem> items{product(7, 3), custom(QString(), 0, 1), custom(QStringLiteral("Tab\t/ \"q\" 😀 ශ්‍රී"), -250, -2),
                                      product(9, 0)};
    const QString text = HeldCartRepo::encodeItems(items, 1999, QStringLiteral("bank"));
    EXPECT_EQ(HeldCartRepo::decodeItems(text), items);
    const auto adv = HeldCartRepo::advanceOf(text);
    EXPECT_EQ(adv.cents, 1999);
    EXPECT_EQ(adv.method, QStringLiteral("bank"));
}

TEST(HeldCartJson, DamagedTextGivesNoLinesRatherThanAFailure) {
    struct Case {
        const char* json;
        std::vector<HeldItem> lines;
        qint64 advance;
        std::optional<QString> method;
    };
    // Two kinds of damage differ. An unusable product id or price costs just that element, so the
    // product 1 line survives next to the id "7". A bad or missing quantity costs the whole cart:
    // product 1 is lost because the line named x has no quantity. The last text opens arrays and
    // closes none.
    const std::vector<Case> cases{
        {"[]", {}, 0, std::nullopt},
        {"not json", {}, 0, std::nullopt},
        {"", {}, 0, std::nullopt},
        {R"({"productId":1,"qty":1})", {}, 0, std::nullopt},
        {R"([{"productId":1,"qty":1},])", {}, 0, std::nullopt},
        // An element that is not an object empties the lines, but an advance after it still counts.
        {R"([5,{"productId":1,"qty":1},{"advanceCents":100,"advanceMethod":"card"}])", {}, 100, QStringLiteral("card")},
        // A product id held as text, without a name, is skipped; the other lines stay.
        {R"([{"productId":"7","qty":1},{"productId":1,"qty":2}])", {product(1, 2)}, 0, std::nullopt},
        // 2.0 is not a whole-number quantity, nor is a missing one: the cart has no lines.
        {R"([{"productId":1,"qty":2.0}])", {}, 0, std::nullopt},
        {R"([{"productId":1,"qty":1},{"name":"x","priceCents":5}])", {}, 0, std::nullopt},
        {R"([{"productId":1,"qty":"1"}])", {}, 0, std::nullopt},
        // A price that is not a whole number makes the element no line at all.
        {R"([{"name":"x","priceCents":100.5,"qty":1},{"name":"y","priceCents":1e2,"qty":1}])", {}, 0, std::nullopt},
        {R"( [ {"qty" : 4, "productId" : 3} ] )", {product(3, 4)}, 0, std::nullopt},
        {R"([{"advanceCents":100}])", {}, 100, std::nullopt},
        {R"([{"advanceCents":100,"advanceMethod":null}])", {}, 100, std::nullopt},
        {R"([{"advanceCents":100,"advanceMethod":5}])", {}, 0, std::nullopt},
        // The first advance whose amount is a whole number counts.
        {R"([{"advanceCents":1.5e2,"advanceMethod":"cash"},{"advanceCents":50,"advanceMethod":"bank"}])", {}, 50,
         QStringLiteral("bank")},
        {R"([{"name":"Bag","priceCents":300,"qty":1,"productId":null}])", {custom(QStringLiteral("Bag"), 300, 1)}, 0,
         std::nullopt},
        {"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
         "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[",
         {}, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const QString text = QString::fromUtf8(c.json);
        // Lines and advance are read separately, so one can be lost and the other kept.
        EXPECT_EQ(HeldCartRepo::decodeItems(text), c.lines);
        const auto adv = HeldCartRepo::advanceOf(text);
        EXPECT_EQ(adv.cents, c.advance);
        EXPECT_EQ(adv.method, c.method);
    }
}

TEST(HeldSaleTotal, FollowsPricesAndClampsTheDiscount) {
    Product tea{};
    tea.id = 1;
    tea.name = QStringLiteral("Tea");
    tea.priceCents = 335;
    struct Case {
        qint64 discountCents;
        // A percent, when present, wins over the cents: 999 with 10% takes 201 off 2005, not 999.
        // The discount is held between 0 and the gross, so 150% gives 0 and -20% gives 2005.
        std::optional<double> percent;
        qint64 total;
    };
    // Gross: 3 × 335 + 1 × 1000 = 2005.
    const std::vector<Case> cases{
        {0, std::nullopt, 2005}, {5, std::nullopt, 2000},  {3000, std::nullopt, 0},
        {999, 10.0, 1804},  // 200.5 rounds away from zero to 201; the cents are ignored
        {0, 150.0, 0},      {0, -20.0, 2005},          {0, 100.0, 0},
    };
    for (const Case& c : cases) {
        HeldSale s{};
        s.row.discountCents = c.discountCents;
        s.row.discountPercent = c.percent;
        s.lines = {HeldLine{tea, std::nullopt, std::nullopt, 3},
                   HeldLine{std::nullopt, QStringLiteral("Repair"), 1000, 1}};
        EXPECT_EQ(s.totalCents(), c.total) << c.discountCents << " " << c.percent.value_or(-1);
        EXPECT_EQ(s.summary(), QStringLiteral("3 × Tea, 1 × Repair"));
    }
    HeldSale empty{};
    EXPECT_EQ(empty.totalCents(), 0);
    EXPECT_EQ(empty.summary(), QString());
    HeldSale noName{};
    // With no product, name or price the line counts as 0 and its name is blank, but the quantity
    // still shows.
    noName.lines = {HeldLine{std::nullopt, std::nullopt, std::nullopt, 2}};
    EXPECT_EQ(noName.totalCents(), 0);
    EXPECT_EQ(noName.summary(), QStringLiteral("2 × "));
}

TEST_F(HeldCartRepoTest, HoldStoresTheCartInTheUsersNextSlot) {
    // A second user, to show that slots are numbered per user.
    const qint64 other = sql([](Executor& ex) {
        return ex.insert(UsersCompanion::insert(QStringLiteral("Kamal"), UserRole::cashier, QStringLiteral("x")));
    });
    // The test makes no product 12 or customer 42; the row simply keeps the ids given. The note is
    // trimmed, and one of just spaces is stored as null.
    const qint64 id = await(repo.hold({.userId = owner,
                                       .items = {product(12, 2), custom(QStringLiteral("Fix"), 15000, 1)},
                                       .discountCents = 250,
                                       .discountPercent = 5.5,
                                       .customerId = 42,
                                       .paymentMethod = QStringLiteral("payLater"),
                                       .dueDays = 7,
                                       .note = QStringLiteral("  call first \n"),
                                       .advanceCents = 50000,
                                       .advanceMethod = QStringLiteral("card")}));
    await(repo.hold({.userId = other, .items = {product(1, 1)}, .note = QStringLiteral("   ")}));
    await(repo.hold({.userId = owner, .items = {product(1, 1)}}));
    const auto r = rows();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].id, id);
    EXPECT_EQ(r[0].cartSlot, 1);
    EXPECT_EQ(r[0].itemsJson,
              QStringLiteral(R"([{"productId":12,"qty":2},{"name":"Fix","priceCents":15000,"qty":1},{"advanceCents":50000,"advanceMethod":"card"}])"));
    EXPECT_EQ(r[0].discountCents, 250);
    EXPECT_EQ(r[0].discountPercent, 5.5);
    EXPECT_EQ(r[0].customerId, 42);
    EXPECT_EQ(r[0].paymentMethod, QStringLiteral("payLater"));
    EXPECT_EQ(r[0].dueDays, 7);
    EXPECT_EQ(r[0].note, QStringLiteral("call first"));
    EXPECT_EQ(r[1].cartSlot, 1);  // another user starts at 1 too
    EXPECT_EQ(r[1].note, std::nullopt);
    EXPECT_EQ(r[2].cartSlot, 2);
}

TEST_F(HeldCartRepoTest, SlotsCountOnFromTheLargestInUse) {
    std::vector<qint64> ids;
    for (int i = 0; i < 3; ++i) ids.push_back(await(repo.hold({.userId = owner, .items = {product(1, 1)}})));
    // Both returns must have the same type for the lambda's return type to be deduced, hence
    // qint64(-1). Rows are read afresh on each call.
    auto slotOf = [&](qint64 id) {
        for (const HeldCart& c : rows())
            if (c.id == id) return c.cartSlot;
        return qint64(-1);
    };
    // Slots 1 and 2 remain, so the next is 3 again.
    await(repo.remove(ids[2]));
    EXPECT_EQ(slotOf(await(repo.hold({.userId = owner, .items = {product(1, 1)}}))), 3);
    // Slots 2 and 3 remain. The gap at 1 is not filled: the next is 3 + 1 = 4.
    await(repo.remove(ids[0]));
    EXPECT_EQ(slotOf(await(repo.hold({.userId = owner, .items = {product(1, 1)}}))), 4);
    // rows() returns a copy, so the loop does not depend on the rows it deletes. With no carts
    // left, numbering starts at 1.
    for (const HeldCart& c : rows()) await(repo.remove(c.id));
    await(repo.remove(9999));  // not there: no error
    EXPECT_EQ(slotOf(await(repo.hold({.userId = owner, .items = {product(1, 1)}}))), 1);
}

TEST_F(HeldCartRepoTest, AnEmptyCartIsNotHeld) {
    EXPECT_EQ(test::messageOf<std::invalid_argument>([&] { await(repo.hold({.userId = owner})); }),
              QStringLiteral("Nothing to hold"));
    // The refusal must also leave no row behind.
    EXPECT_TRUE(rows().empty());
}

TEST_F(HeldCartRepoTest, ListResolvesLinesAgainstTodaysProducts) {
    const auto [tea, gone] = sql([](Executor& ex) {
        return std::pair{test::addProduct(ex, QStringLiteral("Tea"), 100), test::addProduct(ex, QStringLiteral("Old"), 50)};
    });
    const QDateTime t0 = QDateTime::currentDateTime().addSecs(-100);
    const qint64 first = await(repo.hold({.userId = owner,
                                          .items = {product(tea, 2), product(gone, 1), custom(QStringLiteral("Repair"), 700, 1)},
                                          .advanceCents = 300,
                                          .advanceMethod = QStringLiteral("cash")}));
    const qint64 onlyGone = await(repo.hold({.userId = owner, .items = {product(gone, 4)}}));
    const qint64 sameSecond = await(repo.hold({.userId = owner, .items = {product(tea, 1)}}));
    // hold stamps carts with the current time, so the times are set by hand to fix the order. The
    // products change after holding, so the carts were parked while Old existed and Tea cost 100.
    sql([&](Executor& ex) {
        // The first cart was parked earliest; the other two in the same second.
        HeldCartsCompanion c;
        c.updatedAt = t0;
        ex.updateById(c, first);
        c.updatedAt = t0.addSecs(50);
        ex.updateById(c, onlyGone);
        ex.updateById(c, sameSecond);
        ex.execute(QStringLiteral("DELETE FROM products WHERE id = ?"), {gone});
        ProductsCompanion p;
        p.priceCents = qint64(120);
        ex.updateById(p, tea);
    });
    const auto list = listNow();
    ASSERT_EQ(list.size(), 3u);
    // Newest first; on equal times the higher id leads, so sameSecond comes before onlyGone.
    EXPECT_EQ(list[0].row.id, sameSecond);
    EXPECT_EQ(list[1].row.id, onlyGone);
    EXPECT_EQ(list[2].row.id, first);
    // A cart whose products are all deleted is still listed, without lines.
    EXPECT_TRUE(list[1].lines.empty());
    EXPECT_EQ(list[1].totalCents(), 0);
    const HeldSale& s = list[2];
    // Three lines were held; the deleted product's is dropped and the others close up.
    ASSERT_EQ(s.lines.size(), 2u);
    EXPECT_EQ(s.lines[0].product->name, QStringLiteral("Tea"));
    EXPECT_EQ(s.lines[0].unitPriceCents(), 120);  // today's price
    EXPECT_EQ(s.lines[1].unitPriceCents(), 700);
    EXPECT_EQ(s.totalCents(), 2 * 120 + 700);
    EXPECT_EQ(s.summary(), QStringLiteral("2 × Tea, 1 × Repair"));
    EXPECT_EQ(s.advanceCents, 300);
    EXPECT_EQ(s.advanceMethod, QStringLiteral("cash"));
    EXPECT_EQ(list[0].advanceCents, 0);
    EXPECT_EQ(list[0].advanceMethod, std::nullopt);
}

TEST_F(HeldCartRepoTest, ListFollowsHeldCartsButNotProducts) {
    const qint64 tea = sql([](Executor& ex) { return test::addProduct(ex, QStringLiteral("Tea"), 100); });
    test::Recorder<std::vector<HeldSale>> rec(repo.watchAll());
    ASSERT_TRUE(rec.waitFor(1));
    EXPECT_TRUE(rec.values.back().empty());
    const qint64 id = await(repo.hold({.userId = owner, .items = {product(tea, 1)}}));
    ASSERT_TRUE(rec.waitFor(2));
    ASSERT_EQ(rec.values.back().size(), 1u);
    sql([&](Executor& ex) {
        ProductsCompanion p;
        p.priceCents = qint64(999);
        ex.updateById(p, tea);
    });
    // An unwanted value would arrive a little later, so events run for a while before the count is
    // checked. A list already delivered keeps the old price until held carts change.
    test::pump(150);
    EXPECT_EQ(rec.values.size(), 2u);
    await(repo.remove(id));
    ASSERT_TRUE(rec.waitFor(3));
    EXPECT_TRUE(rec.values.back().empty());
}

TEST_F(HeldCartRepoTest, DamagedRowsListWithoutLines) {
    sql([&](Executor& ex) {
        ex.insert(HeldCartsCompanion::insert(owner, 1, QStringLiteral("{oops")));
        ex.insert(HeldCartsCompanion::insert(owner, 2, QStringLiteral(R"([7,{"advanceCents":40,"advanceMethod":"cash"}])")));
    });
    const auto list = listNow();
    ASSERT_EQ(list.size(), 2u);
    for (const HeldSale& s : list) {
        EXPECT_TRUE(s.lines.empty());
        EXPECT_EQ(s.totalCents(), 0);
        EXPECT_EQ(s.summary(), QString());
    }
    // Newest first again: the second row, whose 7 empties the lines but leaves the advance of 40
    // readable.
    EXPECT_EQ(list[0].advanceCents, 40);
    EXPECT_EQ(list[1].advanceCents, 0);
}
