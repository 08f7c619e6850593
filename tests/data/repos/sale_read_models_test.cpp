/*
 * Checks what the screens and printed receipts read back: one bill's receipt, one payment's
 * receipt, and the watched list of bills with its search. The tests write through the repository,
 * or by direct SQL where a certain time or receipt number is needed, and compare the loaded
 * values. The list is a stream, so a test listens and waits for an emission before it looks at the
 * rows. The search is also held against a simple query written out in the test, which serves as
 * the reference.
 */
#include "data/repos/sale_test_support.h"

using namespace varnoke;
using namespace varnoke::test;

namespace {

class ReadModels : public SaleRepoTest {
protected:
    // The first emission of a watched bills list, then later ones through `latest`.
    QList<BillSummary> firstBills(std::optional<QDateTime> since, std::optional<QString> search) {
        auto watched = repo->watchBills(since, search);
        // Optional, so that an emitted empty list can be told from no emission yet. A timeout is
        // recorded as a failed expectation and an empty list is returned, because an ASSERT cannot
        // be used in a function that returns a value. Callers should check the size before they
        // index.
        std::optional<QList<BillSummary>> got;
        auto sub = watched.listen([&](const QList<BillSummary>& v) { got = v; });
        EXPECT_TRUE(waitUntil([&] { return got.has_value(); }));
        return got.value_or(QList<BillSummary>{});
    }
    QList<std::optional<qint64>> numbers(const QList<BillSummary>& bills) {
        QList<std::optional<qint64>> out;
        // Keeps the order of the list, so comparing the result checks the sorting as well as the
        // matches.
        for (const auto& b : bills) out << b.receiptNo;
        return out;
    }
};

TEST_F(ReadModels, ReceiptOfAChangedAndReturnedBill) {
    const qint64 buyer = customer(QStringLiteral("Nimal Silva"), QStringLiteral("+94771234567"));
    CheckoutArgs a;
    a.userId = owner;
    a.customerId = buyer;
    // The bill comes to 5000 + 2 x 250 - 500 = 5000, all paid at the till out of 6000 in cash.
    a.lines = {custom(QStringLiteral("Fan"), 1, 5000), custom(QStringLiteral("Bulb"), 2, 250)};
    a.discountCents = 500;
    a.discountPercent = 10;
    a.cashGivenCents = 6000;
    a.note = QStringLiteral("Warranty 1 year");
    a.isJob = true;
    a.jobDue = now.addDays(2);
    const qint64 id = await(repo->checkout(a));

    // Lowered by 1000: a give-back payment of -1000.
    UpdateSaleArgs u;
    u.saleId = id;
    u.userId = owner;
    u.customerId = buyer;
    u.lines = {custom(QStringLiteral("Fan"), 1, 4000), custom(QStringLiteral("Bulb"), 2, 250)};
    u.discountCents = 500;
    await(repo->updateSale(u));

    const ReceiptData r = await(repo->loadReceipt(id));
    EXPECT_EQ(r.receiptNo, 1001);
    EXPECT_EQ(r.cashierName, "Owner");
    EXPECT_EQ(r.totalCents, 4000);
    EXPECT_EQ(r.customerName, "Nimal Silva");
    EXPECT_EQ(r.customerMobile, "+94771234567");
    // The till figure stays at what was taken on the day. The later change is a separate payment,
    // so paid so far is 5000 - 1000 = 4000, which equals the new total and leaves nothing due.
    EXPECT_EQ(r.tillPaidCents, 5000);
    EXPECT_EQ(r.cashGivenCents, 6000);
    EXPECT_EQ(r.jobStatus, JobStatus::pending);
    EXPECT_EQ(r.note, std::nullopt);  // the change wrote no note
    ASSERT_EQ(r.lines.size(), 2);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(r.lines[1], (ReceiptLine{"Bulb", 2, 250}));
    EXPECT_EQ(r.lines[1].lineTotalCents(), 500);
    ASSERT_EQ(r.payments.size(), 1);
    EXPECT_EQ(r.payments[0].appliedCents, -1000);
    EXPECT_EQ(r.payments[0].receiptNo, 1002);
    EXPECT_EQ(r.paidSoFarCents(), 4000);
    EXPECT_EQ(r.balanceDueCents(), 0);
    // This is the change from the cash: 6000 given less the 5000 taken at the till. It does not
    // follow the lowered total, which would give 2000.
    EXPECT_EQ(r.balanceCents(), 1000);
    EXPECT_FALSE(r.hasAdvance());
    EXPECT_TRUE(r.editedAt.has_value());

    // Returns: oldest first, an item returned twice listed twice. (A bill with a later payment
    // takes no returns, so a fresh bill.)
    const qint64 other = paidBill({custom(QStringLiteral("Pen"), 3, 100), custom(QStringLiteral("Ink"), 1, 100)});
    const auto rows = items(other);
    // Ink is asked for first, yet the receipt lists Pen first within this return. The second
    // return of a Pen stays a line of its own and is not added to the first, so three lines of 100
    // leave 400 - 300 = 100.
    await(repo->refundItems({{rows[1].id, 1}, {rows[0].id, 1}}, other, owner));
    await(repo->refundItems({{rows[0].id, 1}}, other, owner));
    const ReceiptData back = await(repo->loadReceipt(other));
    ASSERT_EQ(back.returns.size(), 3);
    EXPECT_EQ(back.returns[0], (ReceiptReturn{"Pen", 1, 100}));
    EXPECT_EQ(back.returns[1], (ReceiptReturn{"Ink", 1, 100}));
    EXPECT_EQ(back.returns[2], (ReceiptReturn{"Pen", 1, 100}));
    EXPECT_EQ(back.refundedCents(), 300);
    EXPECT_EQ(back.netTotalCents(), 100);
    EXPECT_EQ(back.customerName, std::nullopt);
    EXPECT_EQ(back.customerMobile, std::nullopt);
    EXPECT_EQ(back.balanceCents(), std::nullopt);

    EXPECT_THROW(await(repo->loadReceipt(999)), MissingRowException);
}

TEST_F(ReadModels, DerivedValuesOfAReceipt) {
    struct Case {
        const char* what;
        PaymentStatus status;
        std::optional<qint64> tillPaid;
        QList<qint64> applied;
        qint64 paidAtTill, paidSoFar, balanceDue;
        bool hasAdvance;
    };
    // No database is needed here, since the values are worked out from the fields of the struct.
    // Without a till figure, a paid bill counts its whole total as paid at the till and a pending
    // one counts 0. Later payments are added on top: 400 + 100 = 500 paid leaves 500 due. In the
    // last case 1000 + 200 exceeds the total of 1000, and the balance stops at 0. A till payment
    // counts as an advance only on the pending bill, not on the paid one.
    const std::vector<Case> cases = {
        {"paid at the till, as the sample bill", PaymentStatus::paid, std::nullopt, {}, 1000, 1000, 0, false},
        {"pending, without till figure", PaymentStatus::pending, std::nullopt, {}, 0, 0, 1000, false},
        {"nothing at the till", PaymentStatus::pending, 0, {300}, 0, 300, 700, false},
        {"advance", PaymentStatus::pending, 400, {100}, 400, 500, 500, true},
        {"overpaid never owes below 0", PaymentStatus::paid, 1000, {200}, 1000, 1200, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReceiptData r;
        r.totalCents = 1000;
        r.paymentStatus = c.status;
        r.tillPaidCents = c.tillPaid;
        for (qint64 cents : c.applied) r.payments << ReceiptPayment{1, 1, {}, "cash", cents};
        EXPECT_EQ(r.paidAtTillCents(), c.paidAtTill);
        EXPECT_EQ(r.paidSoFarCents(), c.paidSoFar);
        EXPECT_EQ(r.balanceDueCents(), c.balanceDue);
        EXPECT_EQ(r.hasAdvance(), c.hasAdvance);
        EXPECT_FALSE(r.isCancelled());
    }
}

TEST_F(ReadModels, PaymentReceiptListsBillsAscendingAndWhatIsStillOwed) {
    const qint64 buyer = customer(QStringLiteral("Kamala"), QStringLiteral("+94712223334"));
    // Bills numbered out of id order.
    QList<qint64> ids;
    for (qint64 no : {1007, 1003, 1005})
        ids << on([&](Executor& ex) {
            auto s = SalesCompanion::insert(owner);
            s.customerId = std::optional<qint64>(buyer);
            // The number is set by hand, so the lowest id carries the highest number. Sorting the
            // receipt by id instead of by number would then be noticed.
            s.receiptNo = std::optional<qint64>(no);
            s.totalCents = 1000;
            s.paymentStatus = PaymentStatus::pending;
            return ex.insert(s);
        });
    const qint64 payment = await(repo->recordPayment(1500, buyer, QStringLiteral("bank"), ids, owner));
    PaymentReceiptData r = await(repo->loadPaymentReceipt(payment));
    // Oldest first: 1007 paid off, 1003 in part, 1005 nothing.
    EXPECT_EQ(r.billReceiptNos, QList<qint64>({1003, 1007}));
    // The first bill takes 1000 and the second 500, which leaves 500 owing on the bills this
    // payment reached. The third bill still owes 1000, but it is not linked to the payment and
    // does not count in stillOwedCents.
    EXPECT_EQ(r.amountCents, 1500);
    EXPECT_EQ(r.paymentMethod, "bank");
    EXPECT_EQ(r.cashierName, "Owner");
    EXPECT_EQ(r.customerName, "Kamala");
    EXPECT_EQ(r.customerMobile, "+94712223334");
    EXPECT_EQ(r.stillOwedCents, 500);

    // Pays the remaining 500 + 1000. Bill 1007 is among the ids again, but it is already paid, so
    // it gets no link and does not appear on this receipt.
    const qint64 all = await(repo->recordPayment(std::nullopt, buyer, QStringLiteral("cash"), ids, owner));
    r = await(repo->loadPaymentReceipt(all));
    EXPECT_EQ(r.billReceiptNos, QList<qint64>({1003, 1005}));
    EXPECT_EQ(r.stillOwedCents, 0);  // bills paid off add nothing
    EXPECT_THROW(await(repo->loadPaymentReceipt(999)), MissingRowException);
}

TEST_F(ReadModels, BillsListFiguresAndOrder) {
    const qint64 buyer = customer(QStringLiteral("Nimal"));
    const qint64 plain = paidBill({custom(QStringLiteral("Pen"), 2, 100)});
    const qint64 part = creditBill(buyer, 1000, 300);
    const qint64 none = creditBill(buyer, 1000);
    // Returns one of the two pens, which gives the 100 expected as refunded. The bill cancelled on
    // the next line has to stay in the list, marked by its voidedAt.
    await(repo->refundItems({{items(plain)[0].id, 1}}, plain, owner));
    await(repo->voidSale(none, owner));
    // A bill whose user row is missing is not listed.
    on([&](Executor& ex) {
        auto s = SalesCompanion::insert(77);
        s.receiptNo = std::optional<qint64>(5000);
        ex.insert(s);
    });

    const auto bills = firstBills(std::nullopt, std::nullopt);
    ASSERT_EQ(bills.size(), 3);
    EXPECT_EQ(bills[0].id, none);  // same second: newest id first
    EXPECT_TRUE(bills[0].voidedAt.has_value());
    EXPECT_FALSE(bills[0].partPaid);
    EXPECT_EQ(bills[1].id, part);
    EXPECT_TRUE(bills[1].partPaid);
    EXPECT_EQ(bills[1].customerName, "Nimal");
    EXPECT_EQ(bills[1].cashierName, "Owner");
    EXPECT_EQ(bills[2].id, plain);
    EXPECT_EQ(bills[2].refundedCents, 100);
    EXPECT_EQ(bills[2].customerName, std::nullopt);
    EXPECT_FALSE(bills[2].partPaid);

    // Since: only bills at or after the time.
    on([&](Executor& ex) {
        SalesCompanion c;
        // Moves the oldest bill three days back, so a limit of one day ago leaves the two credit
        // bills. The cancelled one still counts among them.
        c.createdAt = now.addDays(-3);
        ex.updateById(c, plain);
    });
    EXPECT_EQ(firstBills(now.addDays(-1), std::nullopt).size(), 2);
    EXPECT_EQ(firstBills(now.addDays(-1), QStringLiteral("  ")).size(), 2);  // a blank search is no search
}

TEST_F(ReadModels, SearchOverNumberNameLineAndMobile) {
    // The names and numbers are chosen to overlap: ABEY and Tabby both hold ab, and the digits
    // 1004 are a receipt number as well as part of the second mobile. A search has to join these
    // matches without listing a bill twice.
    const qint64 abey = customer(QStringLiteral("ABEY Perera"), QStringLiteral("+94771234567"));
    const qint64 dilu = customer(QStringLiteral("Dilu"), QStringLiteral("+94711004999"));
    for (int i = 0; i < 3; ++i) paidBill({custom(QStringLiteral("Pen"), 1, 100)});  // 1001 to 1003
    paidBill({custom(QStringLiteral("Pen"), 1, 100)}, 0, abey);                      // 1004
    paidBill({custom(QStringLiteral("Wire"), 1, 100)}, 0, dilu);                     // 1005
    paidBill({custom(QStringLiteral("Tabby cat food"), 1, 100)});                    // 1006
    using Numbers = QList<std::optional<qint64>>;
    struct Case {
        QString text;
        Numbers expected;
    };
    // Expected numbers run from newest to oldest. For a mobile, the separators and one leading
    // zero are dropped, so 0771234567 is looked up as 771234567 and found inside 94771234567.
    const std::vector<Case> cases = {
        {"1004", {1005, 1004}},          // the receipt number, and Dilu's mobile holds 1004
        {"0771234567", {1004}},          // a national number with its leading zero
        {"077-123 4567", {1004}},        // typed with separators
        {"ab", {1006, 1004}},            // customer name or line name, in any case
        {" AB ", {1006, 1004}},
        {"WIRE", {1005}},
        {"100", {1006, 1005, 1004, 1003, 1002, 1001}},
        {"nobody", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(numbers(firstBills(std::nullopt, c.text)), c.expected);
    }
    // User text stays a value: quotes and SQL do nothing.
    EXPECT_EQ(numbers(firstBills(std::nullopt, QStringLiteral("x' OR 'a'='a' --"))), Numbers{});
}

TEST_F(ReadModels, AVeryLongSearchFindsNothingWithoutFailing) {
    paidBill({custom(QStringLiteral("Pen"), 1, 100)}, 0, customer(QStringLiteral("Nimal")));
    // SQLite by default refuses a LIKE pattern above 50000 bytes. The second text is shorter in
    // characters, but each one takes three bytes in UTF-8, so it reaches 51000. The third consists
    // of digits and so takes the number and mobile search as well.
    for (const QString& text : {QString(60000, u'a'), QString(17000, QChar(0x0D9A)), QString(60000, u'1')}) {
        SCOPED_TRACE(text.size());
        std::optional<int> found;
        QString failure;
        auto watched = repo->watchBills(std::nullopt, text);
        // Listens directly instead of through firstBills, because this test needs the error
        // callback. An error would otherwise show only as a timeout, without its text.
        auto sub = watched.listen([&](const QList<BillSummary>& v) { found = int(v.size()); },
                                  [&](std::exception_ptr e) { failure = errorText(e); });
        // Waits for either outcome, so a failing query ends the wait at once and the next line
        // shows its message.
        ASSERT_TRUE(waitUntil([&] { return found || !failure.isEmpty(); }));
        EXPECT_EQ(failure, QString());
        EXPECT_EQ(found, 0);
    }
}

TEST_F(ReadModels, ReceiptPaymentsComeByTheirTimeThenId) {
    const qint64 buyer = customer(QStringLiteral("Kamala"));
    const qint64 bill = creditBill(buyer, 1000);
    const qint64 a = await(repo->recordPayment(100, buyer, QStringLiteral("cash"), {bill}, owner));
    const qint64 b = await(repo->recordPayment(200, buyer, QStringLiteral("card"), {bill}, owner));
    const qint64 c = await(repo->recordPayment(300, buyer, QStringLiteral("bank"), {bill}, owner));
    // The payment with the highest id was made first; the other two in one second.
    const qint64 t = now.toSecsSinceEpoch();
    on([=](Executor& ex) {
        ex.execute(QStringLiteral("UPDATE payments SET created_at = ? WHERE id IN (?, ?)"), {t, a, b});
        // An hour earlier than the other two, so the expected order is c, a, b. Sorting by id
        // alone would give a, b, c.
        ex.execute(QStringLiteral("UPDATE payments SET created_at = ? WHERE id = ?"), {t - 3600, c});
    });
    const ReceiptData r = await(repo->loadReceipt(bill));
    QList<qint64> order;
    for (const ReceiptPayment& p : r.payments) order << p.paymentId;
    EXPECT_EQ(order, (QList<qint64>{c, a, b}));
}

// The bill search, as written for speed, finds exactly what the plain search over a bill joined to
// its customer finds.
TEST_F(ReadModels, SearchMatchesThePlainSearchOverBillAndCustomer) {
    const qint64 abey = customer(QStringLiteral("ABEY Perera"), QStringLiteral("+94771234567"));
    // The underscore and percent sign are LIKE wildcards, placed here so that searches holding
    // them have something to match.
    const qint64 dilu = customer(QStringLiteral("Dilu_5%"), QStringLiteral("+94711004999"));
    // The literal is split because the letter c is a hex digit and would otherwise be read as part
    // of the escape before it.
    const qint64 ecole = customer(QString::fromUtf8("\xc3\x89" "cole"), QStringLiteral("+442079460000"));
    const QList<qint64> bills = {
        paidBill({custom(QStringLiteral("Pen"), 1, 100)}),
        paidBill({custom(QStringLiteral("Pen"), 1, 100)}, 0, abey),
        paidBill({custom(QStringLiteral("Wire"), 1, 100)}, 0, dilu),
        paidBill({custom(QStringLiteral("Tabby cat food"), 1, 100), custom(QStringLiteral("AB 12"), 1, 5)}),
        paidBill({custom(QString::fromUtf8("\xc3\xa9" "cran"), 1, 100)}, 0, ecole),
        creditBill(abey, 700),
    };
    // Receipt numbers without a 0, and one with 00.
    const QList<qint64> receiptNos = {1111, 2345, 4799, 7123, 9004, 5678};
    on([&](Executor& ex) {
        // Pairs the two lists by position, so they must stay equally long. The position also tells
        // which bill a number belongs to: 9004 is the fifth, bills[4].
        for (int i = 0; i < bills.size(); ++i)
            ex.execute(QStringLiteral("UPDATE sales SET receipt_no = ? WHERE id = ?"), {receiptNos[i], bills[i]});
    });
    // The reference answer: one OR over customer name, line name, receipt number and mobile. It
    // favours being easy to check over speed. Wildcards in the text keep their LIKE meaning, so
    // a_b finds Tabby through the letters abb, and the repository's search has to agree.
    const auto plain = [&](const QString& text) {
        const QString t = text.trimmed().toLower();
        QString digits;
        for (QChar ch : t)
            if (ch >= u'0' && ch <= u'9') digits += ch;
        QStringList where{QStringLiteral("LOWER(c.name) LIKE ?"),
                          QStringLiteral("EXISTS (SELECT 1 FROM sale_items si WHERE si.sale_id = s.id AND LOWER(si.name) LIKE ?)")};
        // The placeholders are filled by position, so each condition added to where needs its
        // value pushed at the same moment. The first two take the text itself, the later ones only
        // its digits.
        SqlParams values{u'%' + t + u'%', u'%' + t + u'%'};
        if (!digits.isEmpty()) {
            where << QStringLiteral("CAST(s.receipt_no AS TEXT) LIKE ?");
            values.push_back(u'%' + digits + u'%');
            // Mobiles are stored with a country code, so one leading zero is dropped for them,
            // while the receipt number is compared with all digits. A search for 00 thus looks for
            // 00 in numbers and 0 in mobiles.
            const QString mobile = digits.startsWith(u'0') ? digits.mid(1) : digits;
            // After a lone 0 nothing is left. The pattern would then be two percent signs and
            // match every stored mobile.
            if (!mobile.isEmpty()) {
                where << QStringLiteral("REPLACE(c.mobile, '+', '') LIKE ?");
                values.push_back(u'%' + mobile + u'%');
            }
        }
        return on([&](Executor& ex) {
            QList<qint64> ids;
            // The left join keeps bills without a customer, whose lines and number can still
            // match. The inner join on users drops bills whose user row is missing, as the watched
            // list does.
            for (const auto& r : ex.select(QStringLiteral("SELECT s.id FROM sales s LEFT JOIN customers c ON c.id = s.customer_id "
                                                          "JOIN users u ON u.id = s.user_id WHERE (") +
                                               where.join(QStringLiteral(" OR ")) +
                                               QStringLiteral(") ORDER BY s.created_at DESC, s.id DESC"),
                                           values))
                ids << r.intOf(QStringLiteral("id"));
            return ids;
        });
    };
    for (const char* text : {"0", "00", "1", "11", "004", "0771234567", "077 123", "4999", "94", "ab", " AB ", "pen",
                             "%", "_", "5%", "u_5", "a_b", "\xc3\xa9", "\xc3\x89", "cran", "Tabby cat", "x' OR 'a'='a"}) {
        const QString t = QString::fromUtf8(text);
        QList<qint64> found;
        for (const BillSummary& b : firstBills(std::nullopt, t)) found << b.id;
        // Compares lists of ids, so the order has to agree too. The text is printed on failure
        // because the loop covers many.
        EXPECT_EQ(found, plain(t)) << text;
    }
    // "0" finds no bill through a mobile: only receipt numbers hold that digit here.
    EXPECT_EQ(plain(QStringLiteral("0")), (QList<qint64>{bills[4]}));
}

TEST_F(ReadModels, BillsListEmitsAgainOnChanges) {
    const qint64 buyer = customer(QStringLiteral("Nimal"));
    const qint64 bill = paidBill({custom(QStringLiteral("Pen"), 2, 100)}, 0, buyer);
    const qint64 credit = creditBill(buyer, 1000);
    auto watched = repo->watchBills(std::nullopt, std::nullopt);
    int emissions = 0;
    QList<BillSummary> last;
    // The counter and the last list are captured by reference. They are declared before the
    // subscription, so they are destroyed after it.
    auto sub = watched.listen([&](const QList<BillSummary>& v) {
        ++emissions;
        last = v;
    });
    ASSERT_TRUE(waitUntil([&] { return emissions >= 1; }));
    // The fixture's own writes may still reach the list once more; let them settle first.
    pump(50);
    struct Step {
        const char* what;
        std::function<void()> write;
        std::function<bool()> shows;
    };
    // The steps build on one another and run in this order. The list is newest first, so
    // last.front() is the credit bill and last.back() the paid one. A return, a payment, a
    // customer and a sale line live in different tables, and a change in each has to reach the
    // list.
    const std::vector<Step> steps = {
        {"a return", [&] { await(repo->refundItems({{items(bill)[0].id, 1}}, bill, owner)); },
         [&] { return last.back().refundedCents == 100; }},
        {"a payment", [&] { await(repo->recordPayment(100, buyer, QStringLiteral("cash"), {credit}, owner)); },
         [&] { return last.front().partPaid; }},
        {"a customer's new name",
         [&] {
             on([&](Executor& ex) {
                 CustomersCompanion c;
                 c.name = QStringLiteral("Nimal S");
                 ex.updateById(c, buyer);
             });
         },
         [&] { return last.front().customerName == QStringLiteral("Nimal S"); }},
        {"a changed line",
         [&] {
             on([&](Executor& ex) {
                 SaleItemsCompanion c;
                 // A new line name can change what a search finds, so it must cause an emission
                 // too. This step asks for nothing beyond the emission itself.
                 c.name = QStringLiteral("Pencil");
                 ex.update(c, QStringLiteral("sale_id = ?"), {bill});
             });
         },
         [&] { return true; }},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        // Taken before the write, because the new list may arrive while the write is still being
        // awaited.
        const int before = emissions;
        s.write();
        // Waits for both conditions together, so an emission that does not yet show the change
        // does not end the wait too early.
        EXPECT_TRUE(waitUntil([&] { return emissions > before && s.shows(); }));
    }
}

} // namespace
