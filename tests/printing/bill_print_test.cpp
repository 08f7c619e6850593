// A bill printed from the page Complete sale opens, as the cashier goes on: what became of the
// print reaches them wherever they are. The print server is the stand-in of the tests.
#include "features/billing/till_fixture.h"

#include "support/keys_at_pace.h"

#ifdef VARNOKE_HAVE_CUPS
#include "support/ipp_stand_in.h"
#endif

#include <QApplication>
#include <QElapsedTimer>
#include <QWindow>

using namespace varnoke;
using namespace varnoke::test;

namespace {

#ifdef VARNOKE_HAVE_CUPS

class BillPrint : public TillTest {
protected:
    void SetUp() override {
        TillTest::SetUp();
        if (HasFatalFailure()) return;
        RecordPages::restore(realPages);
        app.root->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(app.root.get()));
    }
    QWindow* window() { return app.root->windowHandle(); }
};

// Print on the bill page, then the next customer's barcode 0.4 s later, before the print system
// answers: the new sale comes up and stays as it is, and once the print system has said nothing
// for its bound the main window tells what became of the bill, naming it, on the message bar
// the screens use (one bar in the window, never a second over it). The print system falls
// silent after Create-Job, or before it even listed the printers.
TEST_F(BillPrint, TheOutcomeReachesTheMainWindowOnceTheBillPageHasGone) {
    const qint64 tea = product(QStringLiteral("Tea"), 30000, QStringLiteral("4791001"));
    const qint64 salt = product(QStringLiteral("Salt"), 12000, QStringLiteral("4791002"));
    PrinterEntry roll;
    roll.name = QStringLiteral("VarnokeRoll");
    roll.isDefault = true;
    struct Case {
        const char* name;
        bool listed;
        const char* told;
    };
    const Case cases[] = {
        {"silent after Create-Job", true, "Bill #%1 may not have printed: the print system did not answer."},
        {"silent from the start", false,
         "Bill #%1: The printer is not answering. Check that it is switched on and connected, then press Print again."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IppStandIn server({roll}, IppStandIn::Document::silent);
        server.silent = !c.listed;
        const size_t sold = sales().size();
        scan(QStringLiteral("4791001"));
        ASSERT_TRUE(waitCart([&](const CartState&) { return qtyOf(tea) == 1; }));
        click(QStringLiteral("completeButton"));
        ASSERT_TRUE(waitUntil([&] { return sales().size() == sold + 1; }, 8000));
        const Sale bill = sales().back();
        QPushButton* print = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (print = w<QPushButton>(QStringLiteral("pdfPrint"))) && print->isEnabled(); }, 15000));
        QTest::mouseClick(print, Qt::LeftButton);
        if (c.listed) {
            ASSERT_TRUE(waitUntil([&] { return w<KolvDialog>(QStringLiteral("printerChooser")) != nullptr; }, 10000));
            // Enter in the printer list prints on the default.
            typeAtPace(window(), QString(), 120, true);
            ASSERT_TRUE(waitUntil([&] { return server.wasAsked(IPP_OP_SEND_DOCUMENT); }, 10000));
        }
        QTest::qWait(400);
        typeAtPace(window(), QStringLiteral("4791002"), 5);
        ASSERT_TRUE(waitUntil([&] { return app.find<BillingScreen>() != nullptr; })) << "still on the bill page";
        ASSERT_TRUE(waitCart([&](const CartState&) { return qtyOf(salt) == 1; }));

        const QString told = QString::fromLatin1(c.told).arg(bill.receiptNo.value_or(0));
        EXPECT_TRUE(waitUntil([&] { return snackBarText(screen()) == told; }, 40000)) << snackBarText(screen()).toStdString();
        EXPECT_TRUE(app.find<BillingScreen>());
        ASSERT_EQ(state().lines.size(), 1u);
        EXPECT_EQ(qtyOf(salt), 1);
        EXPECT_EQ(sales().size(), sold + 1);
        EXPECT_EQ(server.wasAsked(IPP_OP_CANCEL_JOB), c.listed);
        cart().clear();
        showSnackBar(screen(), {});
    }
}

// Two bills printed, each page closed by the next scan, their outcomes coming together: the first
// bill's document is refused once the second waits behind it. On the main window the refusal can
// be read for its full time, and the second's "Sent to" shows with it, each naming its bill.
TEST_F(BillPrint, TwoOutcomesThatComeTogetherAreBothRead) {
    const qint64 tea = product(QStringLiteral("Tea"), 30000, QStringLiteral("4791001"));
    const qint64 salt = product(QStringLiteral("Salt"), 12000, QStringLiteral("4791002"));
    const qint64 sugar = product(QStringLiteral("Sugar"), 25000, QStringLiteral("4791003"));
    PrinterEntry roll;
    roll.name = QStringLiteral("VarnokeRoll");
    roll.isDefault = true;
    IppStandIn server({roll});
    server.documents = {IppStandIn::Document::held, IppStandIn::Document::answered};
    // Completes the sale in the cart, prints its bill on the default and leaves the page with
    // the next barcode, which starts the next sale.
    auto sellAndPrint = [&](const QString& next, qint64 nextProduct) -> std::optional<Sale> {
        const size_t sold = sales().size();
        click(QStringLiteral("completeButton"));
        if (!waitUntil([&] { return sales().size() == sold + 1; }, 8000)) return std::nullopt;
        QPushButton* print = nullptr;
        if (!waitUntil([&] { return (print = w<QPushButton>(QStringLiteral("pdfPrint"))) && print->isEnabled(); }, 15000)) return std::nullopt;
        QTest::mouseClick(print, Qt::LeftButton);
        if (!waitUntil([&] { return w<KolvDialog>(QStringLiteral("printerChooser")) != nullptr; }, 10000)) return std::nullopt;
        typeAtPace(window(), QString(), 120, true);
        if (!waitUntil([&] { return w<KolvDialog>(QStringLiteral("printerChooser")) == nullptr; }, 10000)) return std::nullopt;
        typeAtPace(window(), next, 5);
        if (!waitUntil([&] { return app.find<BillingScreen>() != nullptr; })) return std::nullopt;
        if (!waitCart([&](const CartState&) { return qtyOf(nextProduct) == 1; })) return std::nullopt;
        return sales().back();
    };
    scan(QStringLiteral("4791001"));
    // Complete sale takes a press once the line is in the cart, as a person sees it.
    ASSERT_TRUE(waitCart([&](const CartState&) { return qtyOf(tea) == 1; }));
    const std::optional<Sale> first = sellAndPrint(QStringLiteral("4791002"), salt);
    ASSERT_TRUE(first);
    ASSERT_TRUE(waitUntil([&] { return server.holding(); }, 10000));
    const std::optional<Sale> second = sellAndPrint(QStringLiteral("4791003"), sugar);
    ASSERT_TRUE(second);
    server.release(IppStandIn::Document::refused);

    const QString refused = QStringLiteral("Bill #%1: Could not print: The printer did not take the document: Unable to read the document.")
                                .arg(first->receiptNo.value_or(0));
    const QString sent = QStringLiteral("Bill #%1: Sent to VarnokeRoll").arg(second->receiptNo.value_or(0));
    // The message read every 50 ms until a second after the refusal went (30 s at most): on a
    // loaded machine the outcomes come later, and the refusal's time is counted from its showing.
    QElapsedTimer clock;
    clock.start();
    qint64 refusedFrom = -1, refusedTo = -1;
    bool refusedGone = false, sentRead = false;
    while (clock.elapsed() < 30000 && !(refusedGone && clock.elapsed() > refusedTo + 1000)) {
        const QStringList lines = snackBarText(screen()).split(QLatin1Char('\n'));
        if (lines.contains(refused)) {
            if (refusedFrom < 0) refusedFrom = clock.elapsed();
            else if (refusedGone) ADD_FAILURE() << "the refusal came back at " << clock.elapsed() << " ms";
            refusedTo = clock.elapsed();
        } else if (refusedFrom >= 0) {
            refusedGone = true;
        }
        sentRead = sentRead || lines.contains(sent);
        pump(50);
    }
    ASSERT_GE(refusedFrom, 0) << snackBarText(screen()).toStdString();
    EXPECT_GE(refusedTo - refusedFrom, 7500);
    EXPECT_TRUE(sentRead);
    cart().clear();
    showSnackBar(screen(), {});
}

#endif

} // namespace
