/*
 * Reads customers, works out what they owe with SQL over their bills, and takes payments for the
 * bills that are ticked. The static methods build and run the SQL on an Executor they are given,
 * and their counterparts returning a QFuture or a Watched hand the same work to the database, so a
 * query is changed in one place. Text fragments for what an open bill is, where a window resumes
 * and which bills are ticked are shared between the methods. Values bind by position, so each
 * method has to push them in the order its placeholders appear.
 */
#include "data/repos/customer_repo.h"

#include "data/repos/sale_money.h"
#include "data/repos/sale_repo.h"
#include "domain/phone.h"

namespace varnoke {

namespace {
// The customer list, the open-bill window, the summary and the ids to pay filter by this same
// text, so they agree on what is open. A query using it has to name the sales table `s`.
const QString kOpenBill = QStringLiteral("s.payment_status = 'pending' AND s.voided_at IS NULL");

// Writes the ids as a JSON array such as [3,7], so json_each unpacks however many there are from
// one bound value and the SQL text stays fixed. An empty set gives [], against which NOT IN is
// true and IN is false, so it needs no special case.
QString idArray(const QSet<qint64>& ids) {
    QStringList out;
    out.reserve(ids.size());
    for (qint64 id : ids) out << QString::number(id);
    return u'[' + out.join(u',') + u']';
}

// The ticked open bills, as SQL over `s`, and its three values.
const QString kTicked = QStringLiteral("((s.id <= ? AND s.id NOT IN (SELECT value FROM json_each(?))) "
                                       "OR s.id IN (SELECT value FROM json_each(?)))");
// The order follows the placeholders of kTicked: the boundary, the exceptions up to it, the
// additions after it.
SqlParams tickParams(const BillTicks& t) { return {t.upTo, idArray(t.unticked), idArray(t.tickedLater)}; }

// Keyset windows: the rows after `after` in the list's order, one more than asked to tell
// whether more follow.
QString afterClause(bool newestFirst) {
    // The id breaks ties between bills of the same time. Newest first, after time 100 and id 5
    // come id 4 at time 100 and any bill at time 99, but not id 5 again.
    return newestFirst ? QStringLiteral(" AND (s.created_at < ? OR (s.created_at = ? AND s.id < ?))")
                       : QStringLiteral(" AND (s.created_at > ? OR (s.created_at = ? AND s.id > ?))");
}
// Binds the time twice and the id once, as afterClause asks. Without a cursor it binds nothing,
// and the callers leave the clause out too; the two must go together or later values land on the
// wrong placeholders.
void addAfter(SqlParams& params, const std::optional<CustomerBillCursor>& after) {
    if (!after) return;
    params.emplace_back(after->createdAt);
    params.emplace_back(after->createdAt);
    params.emplace_back(after->id);
}
} // namespace

// Each set holds only exceptions to its side's default. With upTo 10, toggling 7 puts it in
// `unticked` and toggling it again takes it out, while 12 goes in and out of `tickedLater`.
void BillTicks::toggle(qint64 saleId) {
    QSet<qint64>& set = saleId <= upTo ? unticked : tickedLater;
    if (!set.remove(saleId)) set.insert(saleId);
}

// Matches the whole trimmed text, not a part of it as the list search does. Blank text returns
// before the query, so it cannot match customers stored with an empty mobile.
std::vector<Customer> CustomerRepo::findAllByMobile(Executor& ex, const QString& text) {
    const QString mobile = text.trimmed();
    if (mobile.isEmpty()) return {};
    return ex.selectRows<CustomersTable>(QStringLiteral("mobile = ?"), {mobile}, QStringLiteral("id"));
}

CustomerRepo::SearchPatterns CustomerRepo::searchPatterns(const QString& search) {
    const QString t = search.trimmed();
    const QString namePattern = u'%' + t + u'%';
    QString digits;
    if (Phones::looksLikePhone(t)) {
        // A number typed with its country code matches as typed; one typed the national way loses
        // its trunk 0 so it finds the stored international form.
        if (t.startsWith(u'+')) {
            for (QChar c : t)
                if (c >= u'0' && c <= u'9') digits += c;
        } else {
            digits = Phones::searchDigits(t);
        }
    }
    // Without digits the name pattern stands in, because %% would match every stored mobile and
    // let any name search through. A blank search does give %% twice, and so lists everyone.
    return {namePattern, digits.isEmpty() ? namePattern : u'%' + digits + u'%'};
}

// The left join keeps customers with no open bill, whose missing sum becomes 0 and who sort into
// the second group.
std::vector<CustomerWithOwed> CustomerRepo::listCustomers(Executor& ex, const QString& search) {
    const auto [namePattern, digitsPattern] = searchPatterns(search);
    // Every open bill's debt is summed once, grouped by customer, from the owed bills' index; a
    // sum per customer row would be worked out twice (once for the column, once for the order).
    const ResultSet rows = ex.select(
        QStringLiteral("SELECT c.*, COALESCE(o.owed, 0) AS owed_cents FROM customers c LEFT JOIN "
                       "(SELECT s.customer_id AS cid, SUM(") +
            QLatin1String(owedSql) + QStringLiteral(") AS owed FROM sales s WHERE ") + kOpenBill +
            QStringLiteral(" GROUP BY s.customer_id) o ON o.cid = c.id "
                           "WHERE c.name LIKE ? OR c.mobile LIKE ? OR c.mobile LIKE ? "
                           "ORDER BY CASE WHEN owed_cents > 0 THEN 0 ELSE 1 END, c.name COLLATE NOCASE ASC, c.id ASC"),
        {namePattern, namePattern, digitsPattern});
    std::vector<CustomerWithOwed> out;
    out.reserve(rows.size());
    for (const ResultRow& r : rows) out.push_back({CustomersTable::map(r), r.intOf(QStringLiteral("owed_cents"))});
    return out;
}

// A negative limit reads every open bill and leaves `more` false. Otherwise one extra row is asked
// for as a probe.
UnpaidWindow CustomerRepo::unpaidWindow(Executor& ex, qint64 customerId, std::optional<CustomerBillCursor> after, int limit) {
    SqlParams params{customerId};
    addAfter(params, after);
    QString sql = QStringLiteral("SELECT s.*, ") + QLatin1String(owedSql) + QStringLiteral(" AS owed, ") +
                  QLatin1String(paidSql) + QStringLiteral(" AS paid FROM sales s WHERE s.customer_id = ? AND ") + kOpenBill +
                  (after ? afterClause(false) : QString()) + QStringLiteral(" ORDER BY s.created_at ASC, s.id ASC");
    if (limit >= 0) {
        sql += QStringLiteral(" LIMIT ?");
        // Widened before adding one, so that the largest int does not overflow.
        params.emplace_back(qint64(limit) + 1);
    }
    const ResultSet rows = ex.select(sql, params);
    UnpaidWindow out;
    out.rows.reserve(rows.size());
    for (const ResultRow& r : rows) {
        // With a limit of 20, the 21st row only proves that more follow; it is not added, so the
        // next cursor is taken from the 20th.
        if (limit >= 0 && qsizetype(out.rows.size()) == limit) {
            out.more = true;
            break;
        }
        const qint64 paid = r.intOf(QStringLiteral("paid"));
        out.rows.push_back({SalesTable::map(r), r.intOf(QStringLiteral("owed")), paid, paid > 0});
    }
    return out;
}

PastBillsWindow CustomerRepo::pastWindow(Executor& ex, qint64 customerId, std::optional<CustomerBillCursor> after, int limit) {
    SqlParams params{customerId};
    addAfter(params, after);
    // The query built by selectRows has no alias `s`, so the prefix is stripped from the shared
    // clause. There is no open-bill filter here, which is why paid and cancelled bills appear too.
    QString where = QStringLiteral("customer_id = ?") + (after ? afterClause(true).replace(QStringLiteral("s."), QString()) : QString());
    QString order = QStringLiteral("created_at DESC, id DESC");
    if (limit >= 0) {
        // The limit rides on the end of the order text, so its value must be the last one pushed.
        order += QStringLiteral(" LIMIT ?");
        params.emplace_back(qint64(limit) + 1);
    }
    PastBillsWindow out;
    out.rows = ex.selectRows<SalesTable>(where, params, order);
    if (limit >= 0 && qsizetype(out.rows.size()) > limit) {
        out.rows.resize(size_t(limit));
        out.more = true;
    }
    return out;
}

std::vector<Sale> CustomerRepo::allBills(Executor& ex, qint64 customerId) { return pastWindow(ex, customerId, std::nullopt, -1).rows; }

std::vector<UnpaidBill> CustomerRepo::unpaidBills(Executor& ex, qint64 customerId) {
    return unpaidWindow(ex, customerId, std::nullopt, -1).rows;
}

UnpaidSummary CustomerRepo::unpaidSummary(Executor& ex, qint64 customerId, const BillTicks& ticks) {
    // Summed over every open bill, read into the page or not.
    SqlParams params = tickParams(ticks);
    // The customer id comes after the tick values because kTicked stands in the inner select list,
    // ahead of the WHERE. In tickedIds the order is the other way round.
    params.emplace_back(customerId);
    // SQLite gives the tick test as 1 or 0, so SUM(t) counts ticks and SUM(t * owed) adds only
    // ticked debts. Bills owing 500, 300 and 200 with the second unticked give n 3, ticked 2 and
    // owed 700.
    const ResultSet rows = ex.select(
        QStringLiteral("SELECT COUNT(*) AS n, COALESCE(MAX(id), 0) AS last, COALESCE(SUM(t), 0) AS ticked, "
                       "COALESCE(SUM(t * owed), 0) AS owed FROM (SELECT s.id AS id, ") +
            kTicked + QStringLiteral(" AS t, ") + QLatin1String(owedSql) +
            QStringLiteral(" AS owed FROM sales s WHERE s.customer_id = ? AND ") + kOpenBill + u')',
        params);
    // An aggregate without GROUP BY returns one row even when no bill matches, so front() has a
    // row to read, then all zeros.
    const ResultRow& r = rows.front();
    return {int(r.intOf(QStringLiteral("n"))), r.intOf(QStringLiteral("last")), int(r.intOf(QStringLiteral("ticked"))),
            r.intOf(QStringLiteral("owed"))};
}

QList<qint64> CustomerRepo::tickedIds(Executor& ex, qint64 customerId, const BillTicks& ticks) {
    SqlParams params{customerId};
    const SqlParams t = tickParams(ticks);
    params.insert(params.end(), t.begin(), t.end());
    QList<qint64> ids;
    ex.forEachRow(QStringLiteral("SELECT s.id FROM sales s WHERE s.customer_id = ? AND ") + kOpenBill + QStringLiteral(" AND ") +
                      kTicked + QStringLiteral(" ORDER BY s.created_at ASC, s.id ASC"),
                  params, [&](const Executor::RowView& r) { ids << r.integer(0); });
    return ids;
}

QFuture<UnpaidWindow> CustomerRepo::unpaidWindow(qint64 customerId, std::optional<CustomerBillCursor> after, int limit) {
    return db_->run([=](Executor& ex) { return unpaidWindow(ex, customerId, after, limit); });
}

QFuture<PastBillsWindow> CustomerRepo::pastWindow(qint64 customerId, std::optional<CustomerBillCursor> after, int limit) {
    return db_->run([=](Executor& ex) { return pastWindow(ex, customerId, after, limit); });
}

QFuture<UnpaidSummary> CustomerRepo::unpaidSummary(qint64 customerId, const BillTicks& ticks) {
    return db_->run([=](Executor& ex) { return unpaidSummary(ex, customerId, ticks); });
}

QFuture<qint64> CustomerRepo::payTicked(std::optional<qint64> amountCents, qint64 customerId, QString paymentMethod,
                                        BillTicks ticks, qint64 userId, QDateTime now) {
    return db_->run([=](Executor& ex) {
        // The ticks are turned into ids inside the payment's own transaction, so a bill settled or
        // cancelled since the page was read is no longer among them.
        return ex.transaction([&](Executor& tx) {
            return SaleRepo::recordPayment(tx, amountCents, customerId, paymentMethod, tickedIds(tx, customerId, ticks),
                                           userId, now);
        });
    });
}

QFuture<std::optional<Customer>> CustomerRepo::byId(qint64 customerId) {
    return db_->run([=](Executor& ex) { return ex.selectOne<CustomersTable>(QStringLiteral("id = ?"), {customerId}); });
}

Watched<std::optional<Customer>> CustomerRepo::watchCustomer(qint64 customerId) {
    return db_->watch<std::optional<Customer>>({QStringLiteral("customers")}, [=](Executor& ex) {
        return ex.selectOne<CustomersTable>(QStringLiteral("id = ?"), {customerId});
    });
}

QFuture<qint64> CustomerRepo::create(const CustomersCompanion& companion) {
    return db_->run([=](Executor& ex) { return ex.insert(companion); });
}

QFuture<void> CustomerRepo::update(qint64 customerId, const CustomersCompanion& companion) {
    return db_->run([=](Executor& ex) { ex.updateById(companion, customerId); });
}

// Blank text is answered at once, without a job for the database.
QFuture<std::vector<Customer>> CustomerRepo::findAllByMobile(const QString& text) {
    if (text.trimmed().isEmpty()) return QtFuture::makeReadyFuture(std::vector<Customer>());
    return db_->run([=](Executor& ex) { return findAllByMobile(ex, text); });
}

// What is owed depends on payments as well as bills, so payment_sales is named too; watchAllBills
// returns bare sale rows and names only sales.
Watched<std::vector<CustomerWithOwed>> CustomerRepo::watchCustomers(const QString& search) {
    return db_->watch<std::vector<CustomerWithOwed>>(
        {QStringLiteral("customers"), QStringLiteral("sales"), QStringLiteral("payment_sales")},
        [=](Executor& ex) { return listCustomers(ex, search); });
}

Watched<std::vector<Sale>> CustomerRepo::watchAllBills(qint64 customerId) {
    return db_->watch<std::vector<Sale>>({QStringLiteral("sales")},
                                         [=](Executor& ex) { return allBills(ex, customerId); });
}

Watched<std::vector<UnpaidBill>> CustomerRepo::watchUnpaidBills(qint64 customerId) {
    return db_->watch<std::vector<UnpaidBill>>({QStringLiteral("sales"), QStringLiteral("payment_sales")},
                                               [=](Executor& ex) { return unpaidBills(ex, customerId); });
}

} // namespace varnoke
