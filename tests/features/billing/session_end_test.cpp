/*
 * Leaves unfinished work at the till as the owner, ends the session by the lock button or the
 * automatic lock, logs a cashier in, and checks that the till is empty and the stored records are
 * unchanged. Each parameter pairs a kind of unfinished work with a way to end the session, and a
 * snapshot taken just before the end is compared after the login. Plain unsold lines must come
 * back as a held sale under the owner. A separate test asks for owner-only actions as a cashier
 * and expects them refused.
 */
#include "features/billing/till_fixture.h"
#include "features/auto_lock_minute.h"

#include "data/repos/quotation_repo.h"
#include "data/repos/sale_repo.h"
#include "domain/rule_error.h"
#include "domain/rule_messages.h"
#include "features/login/pin_screen.h"
#include "features/pin_prompt.h"
#include "support/keys_at_pace.h"

#include <QApplication>

using namespace varnoke;
using namespace varnoke::test;

namespace {

enum class Started { changedBill, billedQuotation, cartWithLines };
enum class Ends { lockButton, autoLock };
struct SessionCase {
    Started started;
    Ends ends;
};

// Joins the two halves of a case into a test name: billedQuotation is 1, which picks
// BilledQuotation, and lockButton adds Lock, giving BilledQuotationLock. The array is indexed by
// the enum's number, so a value added or moved in Started must be added or moved here too.
std::string caseName(const ::testing::TestParamInfo<SessionCase>& info) {
    const char* started[] = {"ChangedBill", "BilledQuotation", "CartWithLines"};
    return std::string(started[int(info.param.started)]) + (info.param.ends == Ends::lockButton ? "Lock" : "AutoLock");
}

// What a session could have written: every record a bill, a quotation or the stock is kept in.
struct ShopRecords {
    std::vector<Sale> sales;
    std::vector<SaleItem> items;
    std::vector<Payment> payments;
    std::vector<Quotation> quotations;
    std::vector<Product> products;
    // Compares member by member, and vectors by length, order and content, so one added, lost or
    // altered row makes two snapshots unequal. Held sales are not among the members, which is why
    // holding a cart may store one and still pass.
    bool operator==(const ShopRecords&) const = default;
};

class SessionEnd : public TillTest, public ::testing::WithParamInterface<SessionCase> {
protected:
    ShopRecords records() {
        return on([](Executor& ex) {
            return ShopRecords{ex.selectRows<SalesTable>(), ex.selectRows<SaleItemsTable>(), ex.selectRows<PaymentsTable>(),
                               ex.selectRows<QuotationsTable>(), ex.selectRows<ProductsTable>()};
        });
    }
    // The cashier picks their name on the PIN screen and types the PIN where the focus is.
    void cashierLogsIn(qint64 cashier) {
        ASSERT_TRUE(app.shows(StartupGate::Shows::pin));
        ASSERT_TRUE(waitUntil([&] { return w(QStringLiteral("userButton%1").arg(cashier)) != nullptr; }));
        click(QStringLiteral("userButton%1").arg(cashier));
        // Both conditions are waited for because the next line follows the focus widget to its
        // window and would dereference null if nothing had the focus yet.
        ASSERT_TRUE(waitUntil([&] { return w(QStringLiteral("pinHello")) != nullptr && QApplication::focusWidget(); }));
        typeAtPace(QApplication::focusWidget()->window()->windowHandle(), QStringLiteral("5678"), 120, false);
        ASSERT_TRUE(app.shows(StartupGate::Shows::shell));
        app.scope().set(shellTabProvider, 1);
        ASSERT_TRUE(waitUntil([&] { return app.find<BillingScreen>() != nullptr; }));
        pump(50);
    }
};

TEST_P(SessionEnd, TheNextUserFindsAnEmptyTillAndNothingWrittenInTheirName) {
    const qint64 cashier = app.addUser(QStringLiteral("Ruwan"), QStringLiteral("5678"));
    await(UserRepo(*db()).markGuideSeen(cashier));
    const qint64 chair = product(QStringLiteral("Chair"), 500000, QStringLiteral("ch1"));
    CheckoutArgs bill;
    bill.userId = owner;
    bill.lines = {CartLine{chair, std::nullopt, 2, 500000, std::nullopt}};
    const qint64 saleId = await(SaleRepo(*db()).checkout(bill));
    QuotationRepo::CreateArgs quote;
    quote.userId = owner;
    quote.items = {QuotedItem{chair, std::nullopt, 1, 450000}};
    quote.validUntil = QDateTime::currentDateTime().addDays(5);
    const qint64 quotationId = await(QuotationRepo(*db()).create(quote));

    switch (GetParam().started) {
    case Started::changedBill:
        cart().startEditing(await(SaleRepo(*db()).loadForEdit(saleId)));
        ASSERT_TRUE(waitUntil([&] { return w(QStringLiteral("editBanner")) != nullptr; }));
        // One chair fewer, not yet saved.
        ASSERT_TRUE(pressLine(QStringLiteral("e:%1").arg(items(saleId)[0].id), CartLinePart::minus));
        // The bill was saved with two chairs, so one press of minus leaves 2 - 1 = 1 in the cart
        // while the stored bill still has two.
        ASSERT_TRUE(waitCart([](const CartState& c) { return c.itemCount() == 1; }));
        break;
    case Started::billedQuotation: {
        CartState s;
        CartEntry line(productRow(chair), 1);
        line.quotedPriceCents = 450000;
        s.lines = {line};
        s.quotationId = quotationId;
        s.quotationNo = 1001;
        s.quotedUntil = quote.validUntil;
        cart().setState(s);
        ASSERT_TRUE(waitUntil([&] { return w(QStringLiteral("quoteBanner")) != nullptr; }));
        break;
    }
    case Started::cartWithLines:
        scan(QStringLiteral("ch1"));
        scan(QStringLiteral("ch1"));
        ASSERT_TRUE(waitCart([](const CartState& c) { return c.itemCount() == 2; }));
        break;
    }
    // Taken after the setup has written its sale and quotation but before the session ends, so a
    // difference found later comes from the lock or the login.
    const ShopRecords before = records();

    std::optional<AutoLockMinute> minute;
    if (GetParam().ends == Ends::lockButton) {
        click(QStringLiteral("headerLock"));
    } else {
        // Kept in an optional so that it can be ended in the middle of the test: it starts before
        // the setting is stored and must be gone before the cashier logs in.
        minute.emplace(300);
        await(app.scope().read(settingsRepoProvider)->setAutoLockMinutes(1));
        // Once the lock has come, the next session keeps a whole minute, however slow the build.
        ASSERT_TRUE(app.shows(StartupGate::Shows::pin));
        minute.reset();
    }
    cashierLogsIn(cashier);

    EXPECT_TRUE(state().isEmpty());
    EXPECT_FALSE(state().isEditing());
    EXPECT_FALSE(state().billsQuotation());
    EXPECT_FALSE(w(QStringLiteral("editBanner")));
    EXPECT_FALSE(w(QStringLiteral("quoteBanner")));
    auto* complete = w<QPushButton>(QStringLiteral("completeButton"));
    ASSERT_NE(complete, nullptr);
    EXPECT_EQ(complete->text(), "Complete sale");
    EXPECT_EQ(records(), before);

    const bool heldBack = GetParam().started == Started::cartWithLines;
    ASSERT_TRUE(waitUntil([&] { return held().size() == (heldBack ? 1u : 0u); }));
    if (!heldBack) return;
    EXPECT_EQ(held()[0].userId, owner);
    click(QStringLiteral("heldButton"));
    ASSERT_TRUE(clickWhenShown(QStringLiteral("heldRow-%1").arg(held()[0].id)));
    ASSERT_TRUE(waitCart([](const CartState& c) { return !c.isEmpty(); }));
    ASSERT_EQ(state().lines.size(), 1u);
    EXPECT_EQ(state().lines[0].product->id, chair);
    EXPECT_EQ(state().lines[0].qty, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SessionEnd,
    ::testing::Values(SessionCase{Started::changedBill, Ends::lockButton}, SessionCase{Started::changedBill, Ends::autoLock},
                      SessionCase{Started::billedQuotation, Ends::lockButton},
                      SessionCase{Started::billedQuotation, Ends::autoLock},
                      SessionCase{Started::cartWithLines, Ends::lockButton}, SessionCase{Started::cartWithLines, Ends::autoLock}),
    caseName);

// The owner's rights are checked when an owner's action runs, not only when it was offered.
TEST_F(TillTest, AnOwnersActionAskedForACashierDoesNothing) {
    const qint64 cashier = app.addUser(QStringLiteral("Ruwan"), QStringLiteral("5678"));
    await(UserRepo(*db()).markGuideSeen(cashier));
    const qint64 chair = product(QStringLiteral("Chair"), 500000);
    CheckoutArgs bill;
    bill.userId = owner;
    bill.lines = {CartLine{chair, std::nullopt, 2, 500000, std::nullopt}};
    const qint64 saleId = await(SaleRepo(*db()).checkout(bill));
    const std::vector<Sale> sales = this->sales();
    const std::vector<SaleItem> lines = items(saleId);

    UpdateSaleArgs change;
    change.saleId = saleId;
    change.userId = cashier;
    change.lines = {CartLine{chair, std::nullopt, 1, 500000, std::nullopt}};
    // The inner catch checks the message and throws again, because EXPECT_THROW looks at the type
    // alone and would fail if the exception ended there.
    EXPECT_THROW(
        {
            try {
                await(SaleRepo(*db()).updateSale(change));
            } catch (const RuleError& e) {
                EXPECT_STREQ(e.what(), msg::kOwnerChangesBills);
                throw;
            }
        },
        RuleError);
    EXPECT_EQ(this->sales(), sales);
    EXPECT_EQ(items(saleId), lines);
    // The bill took 2 chairs and left 8; a change to one chair would have put one back and shown
    // 9.
    EXPECT_EQ(productRow(chair).stockQty, 8);

    // The owner's PIN prompt asked while a cashier is at the till gives no PIN, whatever is typed.
    app.scope().set(currentUserIdProvider, std::optional<qint64>());
    logIn(cashier);
    ASSERT_TRUE(waitUntil([&] { return app.scope().read(currentUserProvider).hasValue(); }));
    // The outer optional tells whether the prompt has answered, the inner one whether it gave a
    // PIN. A refusal is therefore an outer value holding an empty inner one; an exception leaves
    // the outer empty and fails the wait below.
    std::optional<std::optional<QString>> answer;
    whenDone(askOwnerPin(screen(), app.scope()), screen(),
             [&answer](const std::optional<QString>& pin) { answer = pin; }, [](std::exception_ptr) {});
    // The prompt may show its box or answer at once, so the result of this short wait is not
    // asserted; the PIN is typed only if the box is there.
    if (waitUntil([&] { return w(QStringLiteral("pinBox")) != nullptr && answer == std::nullopt; }, 500)) {
        typeAtPace(app.root->windowHandle(), QStringLiteral("5678"), 120);
    }
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, std::nullopt);
}

} // namespace
