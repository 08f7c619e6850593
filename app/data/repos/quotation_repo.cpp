/*
 * Stores price offers with their lines, reads them back singly or as a searchable list, and
 * changes their last day or cancels them. The static functions do the work on a given Executor and
 * take the time as a parameter; the overloads that return a future queue that same work through
 * the Database and read the clock once it runs. Whether an offer is open, billed, cancelled or
 * past its date is worked out on each read from the stored row and that time, so no write is
 * needed when a date passes. Last valid days are stored as local midnights and compared by date
 * only.
 */
#include "data/repos/quotation_repo.h"

#include "domain/text_cut.h"

#include "data/app_database.h"
#include "data/repos/local_day.h"
#include "data/repos/sale_search_sql.h"
#include "domain/rule_error.h"
#include "domain/rule_messages.h"

#include <algorithm>
#include <stdexcept>

namespace varnoke {

namespace {

constexpr int kMaxNameLength = 150;

QString fitName(const QString& name) { return cutToUnits(name, kMaxNameLength); }

} // namespace

// Copies each line's own name and offered unit price, not the product's current ones, and keeps
// the order of the lines.
std::vector<ReceiptLine> QuotationData::receiptLines() const {
    std::vector<ReceiptLine> out;
    out.reserve(lines.size());
    for (const QuotationLine& l : lines) out.push_back(ReceiptLine{l.name, l.qty, l.priceCents});
    return out;
}

// The last day is stored as the midnight it begins with, so comparing instants would end the offer
// a day early: with 14 May stored, 14 May 23:59 is still in time and 15 May 00:00 is not.
bool quotationDaysOver(const QDateTime& lastValidDay, const QDateTime& now) {
    return localDate(now) > localDate(lastValidDay);
}

// The order of the tests decides: cancelled wins over billed, and both win over the date, so a
// billed quotation doesn't turn into ranOut when its last day passes.
QuotationStatus quotationStatusOf(const Quotation& q, const QDateTime& now) {
    if (q.cancelledAt) return QuotationStatus::cancelled;
    if (q.saleId) return QuotationStatus::billed;
    if (quotationDaysOver(q.validUntil, now)) return QuotationStatus::ranOut;
    return QuotationStatus::open;
}

// On 10 May, a day of 14 May gives 4 and one of 8 May gives -2, whatever the times of day.
int daysLeftUntil(const QDateTime& day, const QDateTime& now) { return int(localDate(now).daysTo(localDate(day))); }

std::optional<QString> QuotationRepo::cleanNote(const std::optional<QString>& note) {
    if (!note) return std::nullopt;
    QString t = note->trimmed();
    if (t.isEmpty()) return std::nullopt;
    return t;
}

// The input is checked before the transaction opens, so a refused quotation takes no number and
// writes no row.
qint64 QuotationRepo::create(Executor& ex, const CreateArgs& a, const QDateTime& now) {
    if (a.items.empty()) throw std::invalid_argument(msg::kEmptyQuotation);
    // Only a line without a product must bring a name; a product line left blank gets its name
    // from the product's row below.
    for (const QuotedItem& it : a.items)
        if (!it.productId && it.name.value_or(QString()).trimmed().isEmpty()) throw RuleError(msg::kCustomItemName);
    // At least one day, so zero or a negative setting still makes tomorrow the last valid day.
    const int validDays = std::max(a.validDays, 1);
    return ex.transaction([&](Executor& tx) {
        qint64 gross = 0;
        for (const QuotedItem& it : a.items) gross += it.qty * it.priceCents;
        // A discount stays between nothing and the gross: 7000 off 5000 becomes 5000 and the total
        // 0. The inner max keeps the upper bound from falling below the lower one, which
        // std::clamp requires, should the gross be negative.
        const qint64 discount = std::clamp<qint64>(a.discountCents, 0, std::max<qint64>(gross, 0));
        const qint64 number = AppDatabase::nextQuotationNumber(tx);
        const QDate today = localDate(now);
        const QDate chosen = localDate(a.validUntil);
        // No day, or one already past, falls back to validDays from today: on 1 May with 14 days
        // that is 15 May. Today itself is accepted.
        const QDateTime validUntil =
            !a.validUntil.isValid() || chosen < today ? localMidnight(today.addDays(validDays)) : localMidnight(chosen);
        auto q = QuotationsCompanion::insert(a.userId, number, gross - discount, validUntil);
        q.customerId = a.customerId;
        q.discountCents = discount;
        // The percentage is kept only beside a discount of at least one cent.
        q.discountPercent = discount >= 1 ? a.discountPercent : std::nullopt;
        q.note = cleanNote(a.note);
        // The lines need this id, so the quotation's row goes in first.
        const qint64 id = tx.insert(q);
        for (const QuotedItem& it : a.items) {
            QString name = it.name.value_or(QString()).trimmed();
            if (name.isEmpty()) {
                std::optional<Product> product;
                if (it.productId) product = tx.selectOne<ProductsTable>(QStringLiteral("id = ?"), {*it.productId});
                // Reached with a blank name when the product's row is not found; the line still
                // gets a printable name.
                name = product ? product->name : QStringLiteral("Item");
            }
            // The name is stored in the line itself, so renaming the product later leaves the
            // quotation as it was offered.
            auto line = QuotationItemsCompanion::insert(id, fitName(name), it.qty, it.priceCents);
            line.productId = it.productId;
            tx.insert(line);
        }
        return id;
    });
}

std::optional<QuotationData> QuotationRepo::load(Executor& ex, qint64 id, const QDateTime& now) {
    const auto q = ex.selectOne<QuotationsTable>(QStringLiteral("id = ?"), {id});
    if (!q) return std::nullopt;
    QuotationData d;
    d.id = q->id;
    d.quotationNo = q->quotationNo;
    d.createdAt = q->createdAt;
    d.validUntil = q->validUntil;
    d.makerName = ex.selectSingle<UsersTable>(QStringLiteral("id = ?"), {q->userId}).name;
    if (q->customerId) {
        // Without a matching customer row the name and mobile stay unset, while customerId is
        // still passed on.
        if (auto c = ex.selectOne<CustomersTable>(QStringLiteral("id = ?"), {*q->customerId})) {
            d.customerName = c->name;
            d.customerMobile = c->mobile;
        }
    }
    d.customerId = q->customerId;
    d.totalCents = q->totalCents;
    d.discountCents = q->discountCents;
    d.discountPercent = q->discountPercent;
    if (q->saleId) {
        const auto rows = ex.select(QStringLiteral("SELECT receipt_no FROM sales WHERE id = ?"), {*q->saleId});
        if (!rows.empty()) d.billReceiptNo = rows.front().optIntOf(QStringLiteral("receipt_no"));
    }
    // The left join keeps lines that have no product or whose product row is gone. Ordering by id
    // gives the lines back in the order create inserted them.
    const auto lines = ex.select(QStringLiteral("SELECT qi.name AS line_name, qi.qty AS line_qty, qi.price_cents AS "
                                                "line_price, ") +
                                     ProductsTable::info().selectColumnsAs(QStringLiteral("p")) +
                                     QStringLiteral(" FROM quotation_items qi LEFT JOIN products p ON p.id = "
                                                    "qi.product_id WHERE qi.quotation_id = ? ORDER BY qi.id"),
                                 {id});
    for (const ResultRow& r : lines)
        d.lines.push_back(QuotationLine{ProductsTable::mapOptional(r, QStringLiteral("p")),
                                        r.textOf(QStringLiteral("line_name")), r.intOf(QStringLiteral("line_qty")),
                                        r.intOf(QStringLiteral("line_price"))});
    d.cancelledAt = q->cancelledAt;
    d.status = quotationStatusOf(*q, now);
    d.note = q->note;
    return d;
}

void QuotationRepo::cancel(Executor& ex, qint64 id, const QDateTime& now) {
    ex.transaction([&](Executor& tx) {
        const Quotation q = tx.selectSingle<QuotationsTable>(QStringLiteral("id = ?"), {id});
        // Cancelling again changes nothing, so the first cancellation time stays.
        if (q.cancelledAt) return;
        if (q.saleId) throw RuleError(msg::kQuotationBilledNoCancel);
        QuotationsCompanion c;
        c.cancelledAt = std::optional<QDateTime>(now);
        tx.updateById(c, id);
    });
}

void QuotationRepo::setValidUntil(Executor& ex, qint64 id, const QDateTime& day, const QDateTime& now) {
    ex.transaction([&](Executor& tx) {
        const Quotation q = tx.selectSingle<QuotationsTable>(QStringLiteral("id = ?"), {id});
        if (q.cancelledAt || q.saleId) throw RuleError(msg::kQuotationClosedNoDate);
        // Unlike create, which falls back to a default, a missing or past day is refused here. A
        // quotation that ran out may be given a new day and is then open again.
        if (!day.isValid() || localDate(day) < localDate(now)) throw RuleError(msg::kPickTodayOrLater);
        QuotationsCompanion c;
        c.validUntil = localMidnight(localDate(day));
        tx.updateById(c, id);
    });
}

std::vector<QuotationSummary> QuotationRepo::list(Executor& ex, bool onlyOpen, const QString& search,
                                                  const QDateTime& now) {
    // Quotations without a customer stay in the list through the left join.
    QString sql = QStringLiteral("SELECT ") + QuotationsTable::info().selectColumnsAs(QStringLiteral("q")) +
                  QStringLiteral(", c.name AS customer_name FROM quotations q LEFT JOIN customers c ON c.id = "
                                 "q.customer_id JOIN users u ON u.id = q.user_id");
    SqlParams params;
    const QString t = search.trimmed().toLower();
    if (!t.isEmpty()) {
        const QString like = u'%' + t + u'%';
        // EXISTS lists a quotation once however many of its lines match; a join would repeat it
        // for each.
        QStringList conditions{QStringLiteral("LOWER(c.name) LIKE ?"),
                               QStringLiteral("EXISTS (SELECT 1 FROM quotation_items qi WHERE qi.quotation_id = q.id "
                                              "AND LOWER(qi.name) LIKE ?)")};
        // The values are bound by position, so each condition added below must push its parameter
        // in the same order.
        params = {like, like};
        const QString digits = searchDigits(t);
        if (!digits.isEmpty()) {
            conditions << QStringLiteral("CAST(q.quotation_no AS TEXT) LIKE ?");
            params.push_back(u'%' + digits + u'%');
            const QString mobile = mobileSearchDigits(digits);
            if (!mobile.isEmpty()) {
                conditions << QStringLiteral("REPLACE(c.mobile, '+', '') LIKE ?");
                params.push_back(u'%' + mobile + u'%');
            }
        }
        sql += QStringLiteral(" WHERE (") + conditions.join(QStringLiteral(" OR ")) + u')';
    }
    // The id settles the order of quotations created at the same time.
    sql += QStringLiteral(" ORDER BY q.created_at DESC, q.id DESC");
    std::vector<QuotationSummary> out;
    for (const ResultRow& r : ex.select(sql, params)) {
        const Quotation q = QuotationsTable::map(r, QStringLiteral("q"));
        const QuotationStatus status = quotationStatusOf(q, now);
        // Filtered here and not in the SQL, because the status is no column and depends on now.
        if (onlyOpen && status != QuotationStatus::open) continue;
        std::optional<QString> customer;
        if (!r.value(QStringLiteral("customer_name")).isNull()) customer = r.textOf(QStringLiteral("customer_name"));
        out.push_back(QuotationSummary{q.id, q.quotationNo, q.createdAt, q.validUntil, q.totalCents, customer, status});
    }
    return out;
}

QFuture<qint64> QuotationRepo::create(CreateArgs args) {
    // The job owns its arguments and a copy of the clock, as it may run after this call has
    // returned.
    return db_->run([args = std::move(args), clock = clock_](Executor& ex) { return create(ex, args, clock()); });
}

QFuture<std::optional<QuotationData>> QuotationRepo::load(qint64 id) {
    return db_->run([id, clock = clock_](Executor& ex) { return load(ex, id, clock()); });
}

QFuture<void> QuotationRepo::cancel(qint64 id) {
    return db_->run([id, clock = clock_](Executor& ex) { cancel(ex, id, clock()); });
}

QFuture<void> QuotationRepo::setValidUntil(qint64 id, QDateTime day) {
    return db_->run([id, day, clock = clock_](Executor& ex) { setValidUntil(ex, id, day, clock()); });
}

Watched<std::vector<QuotationSummary>> QuotationRepo::watchAll(bool onlyOpen, const QString& search) {
    QSet<QString> tables{QStringLiteral("quotations"), QStringLiteral("customers"), QStringLiteral("users")};
    // Item lines are read only for a search, so without one their changes need not run the list
    // again. The trim matches the one in list, so both agree on what counts as blank.
    if (!search.trimmed().isEmpty()) tables.insert(QStringLiteral("quotation_items"));
    return db_->watch<std::vector<QuotationSummary>>(
        tables, [onlyOpen, search, clock = clock_](Executor& ex) { return list(ex, onlyOpen, search, clock()); });
}

} // namespace varnoke
