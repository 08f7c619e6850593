#include "data/repos/search_index.h"

#include "data/repos/sale_search_sql.h"
#include "data/db/connection_attached.h"
#include "data/db/row_changes.h"

#include <QHash>

#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <cstring>
#include <string>
#include <unordered_set>

namespace varnoke {

namespace {

char32_t foldAscii(char32_t c) { return c >= U'A' && c <= U'Z' ? c + 32 : c; }

// SQLite's patternCompare for LIKE with no escape character, over code points.
bool likeMatch(const char32_t* p, const char32_t* pe, const char32_t* s, const char32_t* se) {
    while (p < pe) {
        const char32_t c = *p++;
        if (c == U'%') {
            // Runs of % and _ after a %: each _ takes one character.
            while (p < pe && (*p == U'%' || *p == U'_')) {
                if (*p == U'_') {
                    if (s == se) return false;
                    ++s;
                }
                ++p;
            }
            if (p == pe) return true;
            const char32_t next = foldAscii(*p);
            for (; s < se; ++s)
                if (foldAscii(*s) == next && likeMatch(p + 1, pe, s + 1, se)) return true;
            return false;
        }
        if (s == se) return false;
        if (c != U'_' && foldAscii(c) != foldAscii(*s)) return false;
        ++s;
    }
    return s == se;
}

std::u32string codePoints(QStringView text) {
    std::u32string out;
    out.reserve(size_t(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (ch.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out.push_back(QChar::surrogateToUcs4(ch, text[i + 1]));
            ++i;
        } else {
            out.push_back(ch.unicode());
        }
    }
    return out;
}

bool like(const std::u32string& value, const std::u32string& pattern) {
    return likeMatch(pattern.data(), pattern.data() + pattern.size(), value.data(), value.data() + value.size());
}

// A statement on the bare connection, for reading whole tables quickly.
class Reader {
public:
    Reader(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK)
            throw SqliteException(sqlite3_errcode(db), sqlite3_extended_errcode(db), QString::fromUtf8(sqlite3_errmsg(db)),
                                  QString::fromUtf8(sql));
        db_ = db;
    }
    ~Reader() { sqlite3_finalize(stmt_); }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    void bind(int i, qint64 v) {
        sqlite3_reset(stmt_);
        sqlite3_bind_int64(stmt_, i, v);
    }
    bool next() {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        throw SqliteException(sqlite3_errcode(db_), sqlite3_extended_errcode(db_), QString::fromUtf8(sqlite3_errmsg(db_)),
                              QString::fromUtf8(sqlite3_sql(stmt_)));
    }
    qint64 integer(int c) const { return sqlite3_column_int64(stmt_, c); }
    bool isNull(int c) const { return sqlite3_column_type(stmt_, c) == SQLITE_NULL; }
    QByteArray raw(int c) const {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, c));
        return p ? QByteArray::fromRawData(p, sqlite3_column_bytes(stmt_, c)) : QByteArray();
    }

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
};

constexpr size_t kRebuildAbove = 20000;  // changed rows after which reading everything again is quicker
constexpr qint64 kDenseLimit = 64 * 1024 * 1024;

} // namespace

bool sqlLike(QStringView value, QStringView pattern) { return like(codePoints(value), codePoints(pattern)); }

struct SaleSearchIndex::Data {
    sqlite3* db = nullptr;
    bool built = false;
    int fullBuilds = 0;
    qint64 dataVersion = -1;

    struct Sale {
        bool exists = false;
        qint64 createdAt = 0;
        qint64 customerId = 0;  // 0: none
        QByteArray receipt;     // the receipt number as text; empty when none
    };
    std::vector<Sale> sales;  // by id
    struct Customer {
        bool exists = false;
        std::u32string name;
        QByteArray mobile;  // without its plus signs
    };
    std::vector<Customer> customers;  // by id
    std::vector<qint64> itemSale;     // by line id; 0 when the line is gone
    std::vector<qint32> itemName;     // by line id; -1 when the line is gone
    std::vector<std::u32string> names;
    QHash<QByteArray, qint32> nameIds;  // by the name's UTF-8 bytes
    std::vector<QByteArray> nameBytes;  // owns the keys of nameIds

    // Bill ids newest first (creation time, then id); may hold ids of bills since deleted.
    std::vector<qint64> order;
    bool orderValid = false;

    std::unordered_set<qint64> dirtySales, dirtyItems, dirtyCustomers;
    bool tooMuch = false;

    template <class V> static void growTo(V& v, qint64 id) {
        if (id < 0 || id > kDenseLimit) throw std::runtime_error("row id out of the search index's range");
        if (size_t(id) >= v.size()) v.resize(size_t(id) + 1 + v.size() / 8);
    }
    qint32 nameIdOf(const QByteArray& utf8) {
        const auto it = nameIds.constFind(utf8);
        if (it != nameIds.cend()) return it.value();
        const qint32 id = qint32(names.size());
        QByteArray owned(utf8.constData(), utf8.size());
        nameBytes.push_back(owned);
        names.push_back(codePoints(QString::fromUtf8(owned)));
        nameIds.insert(owned, id);
        return id;
    }
    bool newer(qint64 a, qint64 b) const {
        const qint64 ta = sales[size_t(a)].createdAt, tb = sales[size_t(b)].createdAt;
        return ta != tb ? ta > tb : a > b;
    }
    void sortOrder() {
        order.clear();
        for (size_t i = 0; i < sales.size(); ++i)
            if (sales[i].exists) order.push_back(qint64(i));
        std::sort(order.begin(), order.end(), [this](qint64 a, qint64 b) { return newer(a, b); });
        orderValid = true;
    }
    // Keeps the order in step with one bill read again: a new bill takes its place, a moved one
    // has the order sorted afresh when next needed.
    void placeInOrder(qint64 id, bool existed, qint64 oldCreatedAt) {
        const Sale& now = sales[size_t(id)];
        if (!orderValid || !now.exists || (existed && now.createdAt == oldCreatedAt)) return;
        if (existed) {
            orderValid = false;
            return;
        }
        order.insert(std::lower_bound(order.begin(), order.end(), id, [this](qint64 a, qint64 b) { return newer(a, b); }), id);
    }
    void setSale(const Reader& r) {
        const qint64 id = r.integer(0);
        growTo(sales, id);
        Sale& s = sales[size_t(id)];
        s.exists = true;
        s.createdAt = r.integer(1);
        s.customerId = r.isNull(2) ? 0 : r.integer(2);
        s.receipt = r.isNull(3) ? QByteArray() : QByteArray(r.raw(3).constData(), r.raw(3).size());
    }
    void setItem(const Reader& r) {
        const qint64 id = r.integer(0);
        growTo(itemSale, id);
        growTo(itemName, id);
        if (itemName.size() < itemSale.size()) itemName.resize(itemSale.size(), -1);
        if (itemSale.size() < itemName.size()) itemSale.resize(itemName.size(), 0);
        itemSale[size_t(id)] = r.integer(1);
        itemName[size_t(id)] = nameIdOf(r.raw(2));
    }
    void setCustomer(const Reader& r) {
        const qint64 id = r.integer(0);
        growTo(customers, id);
        Customer& c = customers[size_t(id)];
        c.exists = true;
        c.name = codePoints(QString::fromUtf8(r.raw(1)));
        c.mobile = QByteArray(r.raw(2).constData(), r.raw(2).size()).replace('+', QByteArray());
    }
};

namespace {

// The tables in the order they are read, each in pieces by id.
const char* const kStageSql[] = {
    "SELECT id, created_at, customer_id, CAST(receipt_no AS TEXT) FROM sales WHERE id > ? ORDER BY id LIMIT ?",
    "SELECT id, name, mobile FROM customers WHERE id > ? ORDER BY id LIMIT ?",
    "SELECT id, sale_id, name FROM sale_items WHERE id > ? ORDER BY id LIMIT ?",
};
constexpr int kStages = 3;
constexpr qint64 kStepRows = 2000;  // a few ms of reading on one core: a scan waits no longer

// Deletions of the searched tables go row by row, so every row is heard; a table dropped is
// read again whole.
void onRowChange(SaleSearchIndex::Data* d, int kind, const char* table, long long rowid) {
    std::unordered_set<qint64>* set = nullptr;
    if (std::strcmp(table, "sale_items") == 0) set = &d->dirtyItems;
    else if (std::strcmp(table, "sales") == 0) set = &d->dirtySales;
    else if (std::strcmp(table, "customers") == 0) set = &d->dirtyCustomers;
    if (!set || d->tooMuch) return;
    if (kind == SQLITE_DROP_TABLE) {
        d->tooMuch = true;
        return;
    }
    set->insert(rowid);
    if (set->size() > kRebuildAbove) d->tooMuch = true;
}

} // namespace

SaleSearchIndex::SaleSearchIndex(sqlite3* db) : d_(std::make_unique<Data>()) { d_->db = db; }

SaleSearchIndex::~SaleSearchIndex() = default;

SaleSearchIndex& SaleSearchIndex::of(Executor& ex) {
    sqlite3* db = ex.handle();
    return attachedTo<SaleSearchIndex>(
        db, "varnoke_search_index", [db] { return new SaleSearchIndex(db); }, [db](SaleSearchIndex& index) {
            SaleSearchIndex::Data* d = index.d_.get();
            RowChanges::of(db).listen({"sale_items", "sales", "customers"}, [d](int kind, const char* table, long long rowid) {
                onRowChange(d, kind, table, rowid);
                return true;
            });
        });
}

int SaleSearchIndex::fullBuilds() const { return d_->fullBuilds; }

bool SaleSearchIndex::isBuilt() const { return d_->built; }

bool SaleSearchIndex::buildSome(Executor& ex, qint64 rows) {
    Data& d = *d_;
    sqlite3* db = ex.handle();
    const qint64 version = dataVersionOf(db);
    if (building_ && version != buildVersion_) building_.reset();  // another connection wrote: from the start
    if (!building_) {
        if (d.built && !d.tooMuch && version == d.dataVersion) return true;
        building_ = std::make_unique<Data>();
        building_->db = db;
        stage_ = 0;
        lastId_ = 0;
        buildVersion_ = version;
        // What this connection changes from now on is read again once the index is in place.
        d.dirtySales.clear();
        d.dirtyItems.clear();
        d.dirtyCustomers.clear();
        d.tooMuch = false;
    }
    Data& fresh = *building_;
    while (stage_ < kStages && rows > 0) {
        Reader r(db, kStageSql[stage_]);
        r.bind(1, lastId_);
        r.bind(2, rows);
        qint64 got = 0;
        while (r.next()) {
            if (stage_ == 0) fresh.setSale(r);
            else if (stage_ == 1) fresh.setCustomer(r);
            else fresh.setItem(r);
            lastId_ = r.integer(0);
            ++got;
        }
        if (got < rows) {
            ++stage_;
            lastId_ = 0;
        }
        rows -= got;
    }
    if (stage_ < kStages) return false;
    install(std::move(fresh), buildVersion_, !sqlite3_get_autocommit(db));
    building_.reset();
    return true;
}

void SaleSearchIndex::install(Data&& fresh, qint64 version, bool inTransaction) {
    Data& d = *d_;
    // The hook keeps its pointer to d: move the contents, not the object.
    d.sales = std::move(fresh.sales);
    d.customers = std::move(fresh.customers);
    d.itemSale = std::move(fresh.itemSale);
    d.itemName = std::move(fresh.itemName);
    d.names = std::move(fresh.names);
    d.nameIds = std::move(fresh.nameIds);
    d.nameBytes = std::move(fresh.nameBytes);
    d.built = true;
    d.fullBuilds += 1;
    d.dataVersion = version;
    d.sortOrder();
    // Inside an open transaction what was read may still be rolled back: read it again after.
    d.tooMuch = d.tooMuch || inTransaction;
}

QFuture<void> SaleSearchIndex::buildInSteps(Database& db) {
    // A closed or failing shop ends the steps: the first search builds it whole.
    return runInSteps(db, [](Executor& ex) { return SaleSearchIndex::of(ex).buildSome(ex, kStepRows); });
}

qint64 SaleSearchIndex::createdAtOf(qint64 saleId) const {
    if (saleId < 0 || size_t(saleId) >= d_->sales.size()) return 0;
    return d_->sales[size_t(saleId)].createdAt;
}

void SaleSearchIndex::bringUpToDate(Executor& ex) {
    Data& d = *d_;
    sqlite3* db = ex.handle();
    const qint64 version = dataVersionOf(db);
    // Inside an open transaction what is read may still be rolled back: read it, but keep it
    // marked, so it is read again once the transaction is over.
    const bool inTransaction = !sqlite3_get_autocommit(db);
    if (!d.built || d.tooMuch || version != d.dataVersion) {
        // Everything again, at once: first use, another connection's commit, or a great many changes.
        building_.reset();
        buildSome(ex, std::numeric_limits<qint64>::max());
        return;
    }
    // The rows this connection touched since: read each as it stands now (after a commit or a
    // rollback alike); a row no longer there is dropped.
    if (!d.dirtySales.empty()) {
        Reader r(db, "SELECT id, created_at, customer_id, CAST(receipt_no AS TEXT) FROM sales WHERE id = ?");
        for (qint64 id : d.dirtySales) {
            r.bind(1, id);
            const bool known = id >= 0 && size_t(id) < d.sales.size();
            const bool existed = known && d.sales[size_t(id)].exists;
            const qint64 oldCreatedAt = known ? d.sales[size_t(id)].createdAt : 0;
            if (r.next()) {
                d.setSale(r);
                d.placeInOrder(id, existed, oldCreatedAt);
            } else if (known) {
                d.sales[size_t(id)] = Data::Sale{};
            }
        }
        if (!inTransaction) d.dirtySales.clear();
    }
    if (!d.dirtyCustomers.empty()) {
        Reader r(db, "SELECT id, name, mobile FROM customers WHERE id = ?");
        for (qint64 id : d.dirtyCustomers) {
            r.bind(1, id);
            if (r.next()) d.setCustomer(r);
            else if (id >= 0 && size_t(id) < d.customers.size()) d.customers[size_t(id)] = Data::Customer{};
        }
        if (!inTransaction) d.dirtyCustomers.clear();
    }
    if (!d.dirtyItems.empty()) {
        Reader r(db, "SELECT id, sale_id, name FROM sale_items WHERE id = ?");
        for (qint64 id : d.dirtyItems) {
            r.bind(1, id);
            if (r.next()) {
                d.setItem(r);
            } else if (id >= 0 && size_t(id) < d.itemName.size()) {
                d.itemName[size_t(id)] = -1;
                d.itemSale[size_t(id)] = 0;
            }
        }
        if (!inTransaction) d.dirtyItems.clear();
    }
}

std::optional<std::vector<char>> SaleSearchIndex::hits(Executor& ex, const QString& text) {
    const QString t = text.trimmed().toLower();
    if (t.isEmpty()) return std::nullopt;
    bringUpToDate(ex);
    Data& d = *d_;
    const std::u32string pattern = codePoints(QString(u'%' + t + u'%'));
    const QByteArray digits = searchDigits(t).toLatin1();
    const QByteArray mobile = mobileSearchDigits(QString::fromLatin1(digits)).toLatin1();

    std::vector<char> nameHit(d.names.size());
    for (size_t i = 0; i < d.names.size(); ++i) nameHit[i] = like(d.names[i], pattern);
    std::vector<char> customerHit(d.customers.size());
    for (size_t i = 0; i < d.customers.size(); ++i) {
        const Data::Customer& c = d.customers[i];
        customerHit[i] = c.exists && (like(c.name, pattern) || (!mobile.isEmpty() && c.mobile.contains(mobile)));
    }
    std::vector<char> hit(d.sales.size());
    for (size_t i = 0; i < d.sales.size(); ++i) {
        const Data::Sale& s = d.sales[i];
        if (!s.exists) continue;
        const bool byCustomer = s.customerId > 0 && size_t(s.customerId) < customerHit.size() && customerHit[size_t(s.customerId)];
        hit[i] = byCustomer || (!digits.isEmpty() && !s.receipt.isEmpty() && s.receipt.contains(digits));
    }
    const size_t lines = std::min(d.itemName.size(), d.itemSale.size());
    for (size_t i = 0; i < lines; ++i) {
        const qint32 name = d.itemName[i];
        if (name >= 0 && nameHit[size_t(name)]) {
            const qint64 sale = d.itemSale[i];
            if (sale > 0 && size_t(sale) < hit.size()) hit[size_t(sale)] = 1;
        }
    }
    for (size_t i = 0; i < hit.size(); ++i)
        if (!d.sales[i].exists) hit[i] = 0;
    return hit;
}

std::optional<std::vector<qint64>> SaleSearchIndex::matching(Executor& ex, const QString& text) {
    const auto hit = hits(ex, text);
    if (!hit) return std::nullopt;
    std::vector<qint64> out;
    for (size_t i = 0; i < hit->size(); ++i)
        if ((*hit)[i]) out.push_back(qint64(i));
    return out;
}

std::optional<std::vector<qint64>> SaleSearchIndex::matchingNewestFirst(Executor& ex, const QString& text,
                                                                       const std::optional<QDateTime>& since) {
    const auto hit = hits(ex, text);
    if (!hit) return std::nullopt;
    Data& d = *d_;
    if (!d.orderValid) d.sortOrder();
    const qint64 from = since ? since->toSecsSinceEpoch() : std::numeric_limits<qint64>::min();
    // Walked in the list's order, the matches need no sorting.
    std::vector<qint64> out;
    for (qint64 id : d.order) {
        const Data::Sale& s = d.sales[size_t(id)];
        if (s.createdAt < from) break;
        if (size_t(id) < hit->size() && (*hit)[size_t(id)]) out.push_back(id);
    }
    return out;
}

} // namespace varnoke
