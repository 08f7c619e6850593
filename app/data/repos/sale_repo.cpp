/*
 * Makes, changes, cancels and settles bills, and takes returns on them. An operation that writes
 * first checks its rules, then does its writes in one transaction, so that bill, lines, stock,
 * payments and receipt numbers move together. A bill's money is its total, the part paid at the
 * till, which stays as it was at checkout, and later payments, which are rows applied to bills;
 * after any change to these, refreshPaymentStatus must run to bring the stored status in line. The
 * QFuture forms queue the matching Executor form and, where a time is needed, read the clock when
 * the job runs.
 */
#include "data/repos/sale_repo.h"

#include "domain/text_cut.h"
#include "domain/typed_text.h"

#include "data/repos/local_day.h"
#include "data/repos/sale_money.h"
#include "data/repos/user_repo.h"
#include "domain/rule_error.h"
#include "domain/rule_messages.h"

#include <QSet>

#include <stdexcept>

namespace varnoke {

namespace {

// Limit handed to cutToUnits for a line's name, whether it was typed or taken from the product.
constexpr int kMaxLineName = 150;

// A product of two amounts of up to a few billion cents needs more than 64 bits.
__extension__ typedef __int128 Wide;

// A bill is due on a day: it is stored as the start of that day in local time, whatever time of
// day the caller's moment has (a default of now and 30 days, a day of a recalled held bill).
std::optional<QDateTime> dueDay(const std::optional<QDateTime>& due) {
    if (!due) return std::nullopt;
    return startOfLocalDay(*due);
}

// A note of nothing but spaces becomes unset, so a blank note is stored as no note.
std::optional<QString> trimmedNote(const std::optional<QString>& note) {
    if (!note) return std::nullopt;
    const QString t = note->trimmed();
    if (t.isEmpty()) return std::nullopt;
    return t;
}

// Gross less discount, never below 0 nor above the gross.
qint64 totalAfterDiscount(qint64 gross, qint64 discountCents) {
    // The upper bound catches a negative discount: 1000 less -50 gives 1050, cut to 1000. The
    // lower one catches a discount above the gross: 1000 less 1200 gives 0. Checkout relies on the
    // result not being negative when it clamps the advance.
    qint64 total = gross - discountCents;
    if (total > gross) total = gross;
    if (total < 0) total = 0;
    return total;
}

qint64 grossOf(const QList<CartLine>& lines) {
    qint64 gross = 0;
    for (const CartLine& l : lines) gross += l.qty * l.priceCents;
    return gross;
}

// Selecting a constant gives a null value exactly when no row matches. Money given back by
// updateSale is also a payment_sales row, so it counts as a later payment here.
bool hasLaterPayment(Executor& ex, qint64 saleId) {
    return !ex.selectValue(QStringLiteral("SELECT 1 FROM payment_sales WHERE sale_id = ? LIMIT 1"), {saleId}).isNull();
}

bool hasRefund(Executor& ex, qint64 saleId) {
    return !ex.selectValue(QStringLiteral("SELECT 1 FROM refunds WHERE sale_id = ? LIMIT 1"), {saleId}).isNull();
}

// Asked for by whoever is at the till when the operation runs: only an active owner-like user
// may, whatever a screen showed before.
void requireOwner(Executor& tx, qint64 userId, const char* refusal) {
    // Callers run this inside their transaction, so the role and active flag are those in force
    // when the writes happen. A missing, inactive or other user gets the same refusal.
    const auto user = tx.selectOne<UsersTable>(QStringLiteral("id = ?"), {userId});
    if (!user || !user->isActive || !UserRepo::isOwnerLike(user->role)) throw RuleError(refusal);
}

Sale saleById(Executor& ex, qint64 saleId) {
    return ex.selectSingle<SalesTable>(QStringLiteral("id = ?"), {saleId});
}

std::optional<Product> productById(Executor& ex, qint64 productId) {
    return ex.selectOne<ProductsTable>(QStringLiteral("id = ?"), {productId});
}

// Fills `marks` with one placeholder per id, so [7, 9] gives "?, ?" and two parameters in that
// order. Callers test for an empty list first and append any further parameters after these.
SqlParams idParams(const QList<qint64>& ids, QString& marks) {
    SqlParams params;
    QStringList m;
    for (qint64 id : ids) {
        m << QStringLiteral("?");
        params.emplace_back(id);
    }
    marks = m.join(QStringLiteral(", "));
    return params;
}

// One entry per sale item, the first one kept: the request is a map in the dialog's order.
RefundRequest positiveEntries(const RefundRequest& request) {
    RefundRequest kept;
    QSet<qint64> seen;
    for (const auto& [id, qty] : request) {
        if (seen.contains(id)) continue;
        // The id is marked before the quantity is tested, so the first entry for an id decides
        // even when it is dropped. [(4, 2), (4, 5), (6, 0)] becomes [(4, 2)].
        seen.insert(id);
        if (qty > 0) kept.emplace_back(id, qty);
    }
    return kept;
}

// Sale items without a return have no entry, so readers must default to 0.
QHash<qint64, qint64> returnedQtyBySaleItem(Executor& ex, qint64 saleId) {
    QHash<qint64, qint64> out;
    const ResultSet rows = ex.select(
        QStringLiteral("SELECT ri.sale_item_id AS sale_item_id, SUM(ri.qty) AS qty FROM refund_items ri "
                       "JOIN refunds r ON r.id = ri.refund_id WHERE r.sale_id = ? GROUP BY ri.sale_item_id"),
        {saleId});
    for (const ResultRow& row : rows) out.insert(row.intOf(QStringLiteral("sale_item_id")), row.intOf(QStringLiteral("qty")));
    return out;
}

qint64 refundedCents(Executor& ex, qint64 saleId) {
    return ex.selectValue(QStringLiteral("SELECT COALESCE(SUM(amount_cents), 0) AS total FROM refunds WHERE sale_id = ?"),
                          {saleId})
        .toInt();
}

// The money per accepted entry, in the entries' order.
QList<qint64> planAmounts(Executor& ex, const Sale& sale, const QList<RefundableLine>& lines,
                          const RefundRequest& accepted) {
    // The gross covers all units sold, including those returned earlier, because the bill's total
    // it is set against covers them too.
    qint64 gross = 0;
    for (const RefundableLine& l : lines) gross += l.qty * l.priceAtSaleCents;
    const qint64 stillRefundable = sale.totalCents - refundedCents(ex, sale.id);
    QHash<qint64, qint64> requested;
    for (const auto& [id, qty] : accepted) requested.insert(id, qty);
    // True when the request takes each line's remaining units. A line returned in full earlier has
    // 0 left and 0 requested, which matches, so the last of several returns still counts as taking
    // everything.
    bool takesEverything = true;
    for (const RefundableLine& l : lines)
        if (l.returnableQty() != requested.value(l.saleItemId, 0)) takesEverything = false;
    QHash<qint64, qint64> priceOf;
    for (const RefundableLine& l : lines) priceOf.insert(l.saleItemId, l.priceAtSaleCents);
    QList<qint64> returnedGross;
    for (const auto& [id, qty] : accepted) returnedGross << priceOf.value(id) * qty;
    return SaleRepo::splitRefund(sale.totalCents, takesEverything, gross, returnedGross, stillRefundable);
}

} // namespace

// --- Making a bill ---

void SaleRepo::checkLines(const QList<CartLine>& lines) {
    for (const CartLine& l : lines) {
        // A bad quantity raises std::invalid_argument, while a missing name raises RuleError, so a
        // caller that handles only one type misses the other. A line with a product may have a
        // blank name, since insertLines can take the product's.
        if (l.qty < 1) throw std::invalid_argument(msg::kLineQtyAboveZero);
        if (!l.productId && (!l.name || l.name->trimmed().isEmpty())) throw RuleError(msg::kCustomItemName);
    }
}

void SaleRepo::addStock(Executor& ex, qint64 productId, qint64 delta) {
    // A positive delta puts units back and a negative one takes them. The stock is read and then
    // written as a new value, so this has to run inside the caller's transaction. Products that
    // are gone or not tracked are passed over.
    if (delta == 0) return;
    const auto product = productById(ex, productId);
    if (!product || !product->trackStock) return;
    ProductsCompanion c;
    c.stockQty = product->stockQty + delta;
    ex.updateById(c, productId);
}

void SaleRepo::insertLines(Executor& ex, qint64 saleId, const QList<CartLine>& lines, bool takeStock) {
    for (const CartLine& l : lines) {
        // The product may be gone although the line still carries its id; the line is then stored
        // without touching stock.
        std::optional<Product> product;
        if (l.productId) product = productById(ex, *l.productId);
        QString name = l.name ? l.name->trimmed() : QString();
        // The name is copied onto the line, so renaming the product later leaves old bills as they
        // were. The last fallback serves a line with a blank name whose product is gone, since
        // checkLines refuses a blank name without a product.
        if (name.isEmpty()) name = product ? product->name : QStringLiteral("Item");
        name = cutToUnits(name, kMaxLineName);
        auto c = SaleItemsCompanion::insert(saleId, name, l.qty, l.priceCents);
        c.productId = l.productId;
        c.costAtSaleCents = l.costCents;
        ex.insert(c);
        // updateSale passes takeStock as false because it has already moved the difference between
        // old and new lines; taking stock here too would count the units twice.
        if (takeStock && product && product->trackStock) addStock(ex, product->id, -l.qty);
    }
}

qint64 SaleRepo::checkout(Executor& ex, const CheckoutArgs& a, const QDateTime& now) {
    if (a.lines.isEmpty()) throw std::invalid_argument(msg::kEmptyCart);
    checkLines(a.lines);
    return ex.transaction([&](Executor& tx) {
        // The quotation is read inside the transaction, so its state holds until the link is
        // written below and one quotation cannot give two bills.
        if (a.quotationId) {
            const auto q = tx.selectOne<QuotationsTable>(QStringLiteral("id = ?"), {*a.quotationId});
            if (!q || q->cancelledAt) throw RuleError(msg::kQuotationCancelled);
            if (q->saleId) throw RuleError(msg::kQuotationAlreadyBilled);
        }
        const qint64 gross = grossOf(a.lines);
        const qint64 total = totalAfterDiscount(gross, a.discountCents);
        // Without payLater the bill is paid in full. With it, the advance is held between 0 and
        // the total: on 5000, an advance of 2000 leaves 3000 owed, and one of 9000 counts as 5000
        // and makes the bill fully paid.
        const qint64 paid = a.payLater ? std::clamp(a.advanceCents, qint64(0), total) : total;
        const bool fullyPaid = total - paid < 1;
        // A debt needs someone who owes it. A pay-later bill whose advance covers the total owes
        // nothing and passes without a customer.
        if (!fullyPaid && !a.customerId) throw RuleError(msg::kOwedNeedsCustomer);
        if (a.isJob && !a.customerId) throw RuleError(msg::kJobNeedsCustomer);

        // Drawn after the checks, so a refused sale does not use up a number. Payments draw from
        // the same sequence, so bill numbers can have gaps where payments took one.
        const qint64 receiptNo = AppDatabase::nextReceiptNumber(tx);
        auto c = SalesCompanion::insert(a.userId);
        c.customerId = a.customerId;
        c.receiptNo = std::optional<qint64>(receiptNo);
        c.totalCents = total;
        c.discountCents = a.discountCents;
        // The percentage only explains a discount, so it is dropped when less than 1 cent was
        // taken off.
        c.discountPercent = a.discountCents >= 1 ? a.discountPercent : std::nullopt;
        c.paymentMethod = a.paymentMethod;
        c.tillPaidCents = paid;
        // The cash handed over is kept only if it covers what was paid, because the receipt shows
        // the difference as change. With 2000 paid, 5000 in cash gives 3000 change; 1500 is not
        // stored, as the change would be negative.
        const bool keepCash = a.paymentMethod == QLatin1String("cash") && paid >= 1 && a.cashGivenCents &&
                              *a.cashGivenCents >= paid;
        c.cashGivenCents = keepCash ? a.cashGivenCents : std::nullopt;
        if (fullyPaid) {
            c.paymentStatus = PaymentStatus::paid;
            c.paidAt = std::optional<QDateTime>(now);
            c.dueDate = std::nullopt;
        } else {
            c.paymentStatus = PaymentStatus::pending;
            c.paidAt = std::nullopt;
            c.dueDate = dueDay(a.dueDate);
        }
        c.note = trimmedNote(a.note);
        if (a.isJob) {
            c.jobStatus = std::optional<JobStatus>(JobStatus::pending);
            c.jobDue = a.jobDue;
            c.jobStatusAt = std::optional<QDateTime>(now);
        }
        const qint64 saleId = tx.insert(c);

        // The link needs the new bill's id, so it follows the insert. It is what makes a second
        // checkout of this quotation fail, until voidSale clears it.
        if (a.quotationId) {
            QuotationsCompanion q;
            q.saleId = std::optional<qint64>(saleId);
            tx.updateById(q, *a.quotationId);
        }
        insertLines(tx, saleId, a.lines, true);
        return saleId;
    });
}

QFuture<qint64> SaleRepo::checkout(CheckoutArgs args) {
    // clock() is called when the job runs, so the bill carries the time it was written and not the
    // time it was queued.
    return db_.run([clock = clock_, args = std::move(args)](Executor& ex) { return checkout(ex, args, clock()); });
}

// --- Payments on account ---

void SaleRepo::addPayment(Executor& ex, qint64 saleId, std::optional<qint64> customerId, qint64 userId,
                          qint64 amountCents, const QString& method) {
    // Records one payment applied in full to one bill. A negative amount is money given back. It
    // needs the caller's transaction to keep the payment and its link together, and it does not
    // update the bill's status: the caller must run refreshPaymentStatus afterwards.
    const qint64 receiptNo = AppDatabase::nextReceiptNumber(ex);
    auto p = PaymentsCompanion::insert(userId, amountCents);
    p.customerId = customerId;
    p.receiptNo = std::optional<qint64>(receiptNo);
    p.paymentMethod = method;
    const qint64 paymentId = ex.insert(p);
    ex.insert(PaymentSalesCompanion::insert(paymentId, saleId, amountCents));
}

qint64 SaleRepo::recordPayment(Executor& ex, std::optional<qint64> amountCents, qint64 customerId,
                               const QString& paymentMethod, const QList<qint64>& saleIds, qint64 userId,
                               const QDateTime& now) {
    return ex.transaction([&](Executor& tx) {
        std::vector<Sale> bills;
        // Bills of another customer, already paid or cancelled are dropped without an error; it
        // fails only when none remain. An id given twice comes back once. The oldest-first order
        // decides which bills are settled first.
        if (!saleIds.isEmpty()) {
            QString marks;
            SqlParams params = idParams(saleIds, marks);
            params.emplace_back(customerId);
            bills = tx.selectRows<SalesTable>(QStringLiteral("id IN (") + marks +
                                                  QStringLiteral(") AND customer_id = ? AND payment_status = 'pending' "
                                                                 "AND voided_at IS NULL"),
                                              params, QStringLiteral("created_at ASC, id ASC"));
        }
        if (bills.empty()) throw RuleError(msg::kNoBillsToPay);

        QList<qint64> ids;
        for (const Sale& s : bills) ids << s.id;
        const QHash<qint64, qint64> owed = saleBalances(tx, ids);
        qint64 totalOwed = 0;
        for (qint64 id : std::as_const(ids)) totalOwed += owed.value(id, 0);
        // No amount means everything the chosen bills owe. A larger amount is refused below, so
        // the whole payment can be applied.
        const qint64 amount = amountCents ? *amountCents : totalOwed;
        if (amount < 1) throw RuleError(msg::kTypePaymentAmount);
        if (totalOwed < amount) throw RuleError(msg::kMoreThanOwed);

        const qint64 receiptNo = AppDatabase::nextReceiptNumber(tx);
        auto p = PaymentsCompanion::insert(userId, amount);
        p.customerId = std::optional<qint64>(customerId);
        p.receiptNo = std::optional<qint64>(receiptNo);
        p.paymentMethod = paymentMethod;
        const qint64 paymentId = tx.insert(p);

        // Fills the bills in order until the money runs out. With bills owing 3000 and 2000, a
        // payment of 4000 applies 3000 to the first and 1000 to the second, which stays pending.
        // The balances read beforehand stay valid because each bill is visited once.
        qint64 left = amount;
        for (qint64 id : std::as_const(ids)) {
            if (left < 1) break;
            const qint64 billOwes = owed.value(id, 0);
            if (billOwes < 1) continue;
            const qint64 applied = std::min(left, billOwes);
            tx.insert(PaymentSalesCompanion::insert(paymentId, id, applied));
            // Must follow the insert, since the status is worked out from the applied parts.
            refreshPaymentStatus(tx, id, now);
            left -= applied;
        }
        return paymentId;
    });
}

QFuture<qint64> SaleRepo::recordPayment(std::optional<qint64> amountCents, qint64 customerId, QString paymentMethod,
                                        QList<qint64> saleIds, qint64 userId) {
    return db_.run([=, clock = clock_](Executor& ex) {
        return recordPayment(ex, amountCents, customerId, paymentMethod, saleIds, userId, clock());
    });
}

// --- Changing and cancelling ---

void SaleRepo::checkCanChange(Executor& ex, const Sale& sale) {
    // loadForEdit uses this to refuse early, and updateSale repeats it in its transaction because
    // the bill may have been cancelled or returned from while it was being edited.
    if (sale.voidedAt) throw RuleError(msg::kBillCancelledNoChange);
    if (hasRefund(ex, sale.id)) throw RuleError(msg::kBillReturnedNoChange);
}

BillForEdit SaleRepo::loadForEdit(Executor& ex, qint64 saleId) {
    BillForEdit out{saleById(ex, saleId)};
    checkCanChange(ex, out.sale);
    for (const SaleItem& item :
         ex.selectRows<SaleItemsTable>(QStringLiteral("sale_id = ?"), {saleId}, QStringLiteral("id ASC")))
        out.items << item;
    QList<qint64> productIds;
    for (const SaleItem& item : std::as_const(out.items))
        if (item.productId && !productIds.contains(*item.productId)) productIds << *item.productId;
    // Without this test, a bill made up of custom items would produce an empty IN list.
    if (!productIds.isEmpty()) {
        QString marks;
        const SqlParams params = idParams(productIds, marks);
        QHash<qint64, Product> byId;
        for (const Product& p : ex.selectRows<ProductsTable>(QStringLiteral("id IN (") + marks + u')', params))
            byId.insert(p.id, p);
        // Keyed by line and not by product, so two lines of the same product each find it. Lines
        // whose product is gone have no entry.
        for (const SaleItem& item : std::as_const(out.items))
            if (item.productId && byId.contains(*item.productId)) out.products.insert(item.id, byId.value(*item.productId));
    }
    if (out.sale.customerId)
        out.customer = ex.selectOne<CustomersTable>(QStringLiteral("id = ?"), {*out.sale.customerId});
    out.hasPayments = hasLaterPayment(ex, saleId);
    out.paidCents = salePaid(ex, saleId);
    return out;
}

QFuture<BillForEdit> SaleRepo::loadForEdit(qint64 saleId) {
    return db_.run([saleId](Executor& ex) { return loadForEdit(ex, saleId); });
}

void SaleRepo::updateSale(Executor& ex, const UpdateSaleArgs& a, const QDateTime& now) {
    if (a.lines.isEmpty()) throw RuleError(msg::kBillNeedsItem);
    checkLines(a.lines);
    ex.transaction([&](Executor& tx) {
        requireOwner(tx, a.userId, msg::kOwnerChangesBills);
        const Sale sale = saleById(tx, a.saleId);
        checkCanChange(tx, sale);
        // Later payments are recorded under a customer, so the bill cannot move to another one,
        // nor to none, once it has such a payment.
        if (hasLaterPayment(tx, sale.id) && sale.customerId && a.customerId != sale.customerId)
            throw RuleError(msg::kCustomerAlreadyPaid);

        // Old units go back and new ones come off, one step per product.
        const auto oldItems = tx.selectRows<SaleItemsTable>(QStringLiteral("sale_id = ?"), {sale.id});
        // Per product, units sold before minus units sold now: going from 5 to 2 gives 3 back,
        // going from 2 to 5 takes 3. An unchanged quantity gives 0, and addStock then does
        // nothing.
        QMap<qint64, qint64> delta;
        for (const SaleItem& item : oldItems)
            if (item.productId) delta[*item.productId] += item.qty;
        for (const CartLine& l : a.lines)
            if (l.productId) delta[*l.productId] -= l.qty;
        for (auto it = delta.cbegin(); it != delta.cend(); ++it) addStock(tx, it.key(), it.value());

        // The lines are replaced, so they get new rows. Return rows point at sale items, which is
        // one reason why checkCanChange has to refuse a bill with returns before this step.
        tx.deleteWhere<SaleItemsTable>(QStringLiteral("sale_id = ?"), {sale.id});
        insertLines(tx, sale.id, a.lines, false);

        const qint64 total = totalAfterDiscount(grossOf(a.lines), a.discountCents);
        // Counts the till money and the payments made so far, before this change adds its own.
        const qint64 paid = salePaid(tx, sale.id);
        if (total < paid) {
            // With 5000 paid and a new total of 3000, a payment of -2000 is recorded, so what is
            // paid equals the total again while the till amount stays as it was.
            addPayment(tx, sale.id, a.customerId, a.userId, total - paid, a.giveBackMethod);
        } else {
            // The upper bound is not negative here because the total is at least what was paid.
            // With a total of 8000 and 5000 paid, paying 4000 now is recorded as 3000.
            const qint64 payNow = std::clamp(a.payNowCents, qint64(0), total - paid);
            if (payNow > 0) addPayment(tx, sale.id, a.customerId, a.userId, payNow, a.payNowMethod);
            if (total - paid - payNow > 0 && !a.customerId) throw RuleError(msg::kOwedNeedsCustomer);
        }

        SalesCompanion c;
        c.totalCents = total;
        c.discountCents = a.discountCents;
        c.discountPercent = a.discountCents >= 1 ? a.discountPercent : std::nullopt;
        c.customerId = a.customerId;
        c.dueDate = dueDay(a.dueDate);
        c.note = trimmedNote(a.note);
        c.editedAt = std::optional<QDateTime>(now);
        c.editedBy = std::optional<qint64>(a.userId);
        tx.updateById(c, sale.id);
        // Has to come after both the payment and the new total are stored, as it compares the two.
        refreshPaymentStatus(tx, sale.id, now);

        // The row is read again because refreshPaymentStatus has just set the status. The due date
        // was stored before that was known, so it is removed here if the bill turned out paid.
        const Sale after = saleById(tx, sale.id);
        if (after.paymentStatus == PaymentStatus::paid && after.dueDate) {
            SalesCompanion clear;
            clear.dueDate = std::nullopt;
            tx.updateById(clear, sale.id);
        }
    });
}

QFuture<void> SaleRepo::updateSale(UpdateSaleArgs args) {
    return db_.run([clock = clock_, args = std::move(args)](Executor& ex) { updateSale(ex, args, clock()); });
}

void SaleRepo::voidSale(Executor& ex, qint64 saleId, qint64 userId, const QDateTime& now) {
    ex.transaction([&](Executor& tx) {
        requireOwner(tx, userId, msg::kOwnerCancelsBills);
        const Sale sale = saleById(tx, saleId);
        // Cancelling twice does nothing the second time; otherwise the stock would be put back
        // again.
        if (sale.voidedAt) return;
        // A bill with a later payment is refused, and the message names the first such payment by
        // its receipt number, or by its id when it has none.
        const ResultSet paidBy = tx.select(
            QStringLiteral("SELECT p.id AS id, p.receipt_no AS receipt_no FROM payment_sales ps "
                           "JOIN payments p ON p.id = ps.payment_id WHERE ps.sale_id = ? ORDER BY p.id LIMIT 1"),
            {saleId});
        if (!paidBy.empty()) {
            const ResultRow& row = paidBy.front();
            const qint64 number = row.optIntOf(QStringLiteral("receipt_no")).value_or(row.intOf(QStringLiteral("id")));
            throw RuleError(QLatin1String(msg::kBillPaidOffByPayment) + QString::number(number) + u'.');
        }
        if (hasRefund(tx, saleId)) throw RuleError(msg::kBillReturnedNoCancel);
        // Only the stock is reversed. The lines, total and till amount stay on the cancelled bill,
        // and voidedAt is what marks it.
        for (const SaleItem& item :
             tx.selectRows<SaleItemsTable>(QStringLiteral("sale_id = ?"), {saleId}, QStringLiteral("id ASC")))
            if (item.productId) addStock(tx, *item.productId, item.qty);
        SalesCompanion c;
        c.voidedAt = std::optional<QDateTime>(now);
        c.voidedBy = std::optional<qint64>(userId);
        tx.updateById(c, saleId);
        // The quotation can be made into a bill again.
        QuotationsCompanion q;
        q.saleId = std::nullopt;
        tx.update(q, QStringLiteral("sale_id = ?"), {saleId});
    });
}

QFuture<void> SaleRepo::voidSale(qint64 saleId, qint64 userId) {
    return db_.run([=, clock = clock_](Executor& ex) { voidSale(ex, saleId, userId, clock()); });
}

void SaleRepo::updateBillDetails(Executor& ex, qint64 saleId, qint64 userId, const std::optional<QDateTime>& dueDate,
                                 const std::optional<QString>& note, const QDateTime& now) {
    ex.transaction([&](Executor& tx) {
        requireOwner(tx, userId, msg::kOwnerChangesBills);
        const Sale sale = saleById(tx, saleId);
        SalesCompanion c;
        c.note = trimmedNote(note);
        // A due date makes sense only while money is owed: on a paid bill the given date is
        // ignored and the field is cleared.
        c.dueDate = sale.paymentStatus == PaymentStatus::pending ? dueDay(dueDate) : std::nullopt;
        c.editedAt = std::optional<QDateTime>(now);
        c.editedBy = std::optional<qint64>(userId);
        tx.updateById(c, saleId);
    });
}

QFuture<void> SaleRepo::updateBillDetails(qint64 saleId, qint64 userId, std::optional<QDateTime> dueDate,
                                          std::optional<QString> note) {
    return db_.run(
        [=, clock = clock_](Executor& ex) { updateBillDetails(ex, saleId, userId, dueDate, note, clock()); });
}

void SaleRepo::changeTillMethod(Executor& ex, qint64 saleId, qint64 userId, const QString& method,
                                const QDateTime& now) {
    ex.transaction([&](Executor& tx) {
        requireOwner(tx, userId, msg::kOwnerChangesBills);
        const Sale sale = saleById(tx, saleId);
        if (sale.voidedAt) throw RuleError(msg::kBillCancelledNoChange);
        // The method describes the money taken at the till, so a bill with none has nothing to
        // change; later payments have their own method.
        if (sale.tillPaidCents <= 0) throw RuleError(msg::kNothingPaidAtTill);
        SalesCompanion c;
        c.paymentMethod = method;
        c.editedAt = std::optional<QDateTime>(now);
        c.editedBy = std::optional<qint64>(userId);
        // Cash handed over has no meaning for another method, and the receipt would go on showing
        // change for it.
        if (method != QLatin1String("cash")) c.cashGivenCents = std::nullopt;
        tx.updateById(c, saleId);
        // Money given back for returns goes back the way it came.
        RefundsCompanion r;
        r.paymentMethod = method;
        tx.update(r, QStringLiteral("sale_id = ?"), {saleId});
    });
}

QFuture<void> SaleRepo::changeTillMethod(qint64 saleId, qint64 userId, QString method) {
    return db_.run([=, clock = clock_](Executor& ex) { changeTillMethod(ex, saleId, userId, method, clock()); });
}

void SaleRepo::changePaymentMethod(Executor& ex, qint64 paymentId, qint64 userId, const QString& method,
                                   const QDateTime& now) {
    ex.transaction([&](Executor& tx) {
        requireOwner(tx, userId, msg::kOwnerChangesPayments);
        PaymentsCompanion p;
        p.paymentMethod = method;
        p.editedAt = std::optional<QDateTime>(now);
        p.editedBy = std::optional<qint64>(userId);
        tx.updateById(p, paymentId);
        // The payment's method appears on the receipts of the bills it was applied to, so those
        // bills are marked as edited too.
        SalesCompanion s;
        s.editedAt = std::optional<QDateTime>(now);
        s.editedBy = std::optional<qint64>(userId);
        tx.update(s, QStringLiteral("id IN (SELECT sale_id FROM payment_sales WHERE payment_id = ?)"), {paymentId});
    });
}

QFuture<void> SaleRepo::changePaymentMethod(qint64 paymentId, qint64 userId, QString method) {
    return db_.run([=, clock = clock_](Executor& ex) { changePaymentMethod(ex, paymentId, userId, method, clock()); });
}

// --- Returns ---

QList<qint64> SaleRepo::splitRefund(qint64 total, bool takesEverything, qint64 gross, const QList<qint64>& returnedGross,
                                    qint64 stillRefundable) {
    QList<qint64> shares(returnedGross.size(), 0);
    // Also keeps the division below from dividing by zero. The zeros keep one share per entry,
    // which refundItems relies on when it pairs amounts with items by index.
    if (gross < 1 || stillRefundable < 1) return shares;
    qint64 sum = 0;
    for (qsizetype i = 0; i < returnedGross.size(); ++i) {
        // Each share is total * returned / gross, rounded half up in whole numbers by adding half
        // the divisor. With total 900 and gross 1000, returning 333 gives (599400 + 1000) / 2000 =
        // 300.
        const Wide num = Wide(2) * total * returnedGross[i] + gross;
        shares[i] = qint64(num / (Wide(2) * gross));
        sum += shares[i];
    }
    // Taking everything pays out exactly what is left, so rounding neither keeps nor adds a cent.
    // Shares of 300, 300 and 301 against 900 left give a difference of -1. A partial return is
    // only ever capped, not raised.
    const qint64 cap = takesEverything ? stillRefundable : std::min(stillRefundable, sum);
    qint64 difference = cap - sum;
    // The difference lands on the last share, and what that share cannot absorb moves to the one
    // before. Shares of 300 and 1 with a difference of -3 become 298 and 0.
    for (qsizetype i = shares.size() - 1; i >= 0 && difference != 0; --i) {
        const qint64 value = shares[i] + difference;
        if (value < 0) {
            shares[i] = 0;
            difference = value;
        } else {
            shares[i] = value;
            difference = 0;
        }
    }
    return shares;
}

QList<RefundableLine> SaleRepo::loadRefundable(Executor& ex, qint64 saleId) {
    // Lines returned in full stay in the result with 0 returnable units; planAmounts needs them
    // for the bill's gross.
    const QHash<qint64, qint64> returned = returnedQtyBySaleItem(ex, saleId);
    QList<RefundableLine> out;
    for (const SaleItem& item :
         ex.selectRows<SaleItemsTable>(QStringLiteral("sale_id = ?"), {saleId}, QStringLiteral("id ASC")))
        out << RefundableLine{item.id, item.name, item.qty, returned.value(item.id, 0), item.priceAtSaleCents};
    return out;
}

QFuture<QList<RefundableLine>> SaleRepo::loadRefundable(qint64 saleId) {
    return db_.run([saleId](Executor& ex) { return loadRefundable(ex, saleId); });
}

qint64 SaleRepo::previewRefund(Executor& ex, const RefundRequest& qtyBySaleItem, qint64 saleId) {
    const Sale sale = saleById(ex, saleId);
    const QList<RefundableLine> lines = loadRefundable(ex, saleId);
    RefundRequest accepted;
    for (const auto& [id, qty] : positiveEntries(qtyBySaleItem)) {
        const auto line = std::find_if(lines.cbegin(), lines.cend(), [id = id](const RefundableLine& l) { return l.saleItemId == id; });
        if (line == lines.cend()) continue;
        // The preview trims where refundItems refuses: asking for 5 with 3 left is priced as 3,
        // and unknown items are skipped. For a request that needs no trimming, both get their
        // amounts from planAmounts and agree.
        const qint64 units = std::min(qty, line->returnableQty());
        if (units >= 1) accepted.emplace_back(id, units);
    }
    if (accepted.empty()) return 0;
    qint64 sum = 0;
    for (qint64 cents : planAmounts(ex, sale, lines, accepted)) sum += cents;
    return sum;
}

QFuture<qint64> SaleRepo::previewRefund(RefundRequest qtyBySaleItem, qint64 saleId) {
    return db_.run([q = std::move(qtyBySaleItem), saleId](Executor& ex) { return previewRefund(ex, q, saleId); });
}

qint64 SaleRepo::refundAmount(Executor& ex, qint64 refundId) {
    return ex.selectSingle<RefundsTable>(QStringLiteral("id = ?"), {refundId}).amountCents;
}

QFuture<qint64> SaleRepo::refundAmount(qint64 refundId) {
    return db_.run([refundId](Executor& ex) { return refundAmount(ex, refundId); });
}

qint64 SaleRepo::refundItems(Executor& ex, const RefundRequest& qtyBySaleItem, qint64 saleId, qint64 userId) {
    const RefundRequest kept = positiveEntries(qtyBySaleItem);
    if (kept.empty()) throw std::invalid_argument(msg::kNothingToReturn);
    return ex.transaction([&](Executor& tx) {
        requireOwner(tx, userId, msg::kOwnerTakesReturns);
        const Sale sale = saleById(tx, saleId);
        // Returns are taken only on a bill that is not cancelled, owes nothing and was settled at
        // the till alone, because the money goes back by the bill's own payment method.
        if (sale.voidedAt) throw RuleError(msg::kBillCancelledNoReturn);
        if (sale.paymentStatus == PaymentStatus::pending) throw RuleError(msg::kBillStillOwed);
        if (hasLaterPayment(tx, saleId)) throw RuleError(msg::kBillPaidLater);

        // Read inside the transaction, so units returned since the dialog was opened are already
        // counted. Each entry is checked before the first write.
        const QList<RefundableLine> lines = loadRefundable(tx, saleId);
        for (const auto& [id, qty] : kept) {
            const auto line = std::find_if(lines.cbegin(), lines.cend(), [id = id](const RefundableLine& l) { return l.saleItemId == id; });
            if (line == lines.cend()) throw RuleError(msg::kItemNotOnBill);
            const qint64 left = line->returnableQty();
            if (qty > left) {
                // The name is isolated: its own direction marks stay inside it, the count and the
                // words keep their places.
                if (left < 1) throw RuleError(isolated(line->name) + QLatin1String(msg::kAlreadyReturnedTail));
                throw RuleError(QLatin1String(msg::kReturnUpToHead) + QString::number(left) +
                                QLatin1String(msg::kReturnUpToOf) + isolated(line->name) + u'.');
            }
        }
        const QList<qint64> amounts = planAmounts(tx, sale, lines, kept);
        qint64 sum = 0;
        for (qint64 cents : amounts) sum += cents;
        // The refund row comes first because its items need its id. It is written even when the
        // sum is 0, as on a bill fully discounted, so the units are still recorded as returned.
        const qint64 refundId = tx.insert(RefundsCompanion::insert(saleId, userId, sum, sale.paymentMethod));
        for (size_t i = 0; i < kept.size(); ++i) {
            const auto& [id, qty] = kept[i];
            const SaleItem item = tx.selectSingle<SaleItemsTable>(QStringLiteral("id = ?"), {id});
            auto ri = RefundItemsCompanion::insert(refundId, id, qty, amounts[qsizetype(i)]);
            // The cost is the unit cost noted at the time of sale times the units returned. An
            // unknown cost stays unset, as 0 would claim that the goods cost nothing.
            ri.costCents = item.costAtSaleCents ? std::optional<qint64>(*item.costAtSaleCents * qty) : std::nullopt;
            tx.insert(ri);
            if (item.productId) addStock(tx, *item.productId, qty);
        }
        return refundId;
    });
}

QFuture<qint64> SaleRepo::refundItems(RefundRequest qtyBySaleItem, qint64 saleId, qint64 userId) {
    return db_.run([q = std::move(qtyBySaleItem), saleId, userId](Executor& ex) { return refundItems(ex, q, saleId, userId); });
}

} // namespace varnoke
