#include "data/repos/search_index.h"

#include "data/repos/sale_search_sql.h"
#include "data/db/connection_attached.h"
#include "data/db/row_changes.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <string_view>
#include <unordered_map>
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
    int type(int c) const { return sqlite3_column_type(stmt_, c); }
    bool isNull(int c) const { return type(c) == SQLITE_NULL; }
    QByteArray raw(int c) const {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, c));
        return p ? QByteArray::fromRawData(p, sqlite3_column_bytes(stmt_, c)) : QByteArray();
    }

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
};

// The name of each line by the line's id, -1 for none: two bytes a line while the shop has fewer
// than 65,535 distinct line names (a shop's products and the few names typed by hand), four after.
class LineNames {
public:
    using value_type = qint32;
    size_t size() const { return wide_.empty() ? narrow_.size() : wide_.size(); }
    size_t capacity() const { return wide_.empty() ? narrow_.capacity() : wide_.capacity(); }
    void reserve(size_t n) { wide_.empty() ? narrow_.reserve(n) : wide_.reserve(n); }
    void resize(size_t n, qint32) { wide_.empty() ? narrow_.resize(n, kNone) : wide_.resize(n, -1); }
    qint32 operator[](size_t i) const {
        if (!wide_.empty()) return wide_[i];
        return narrow_[i] == kNone ? -1 : qint32(narrow_[i]);
    }
    void set(size_t i, qint32 name) {
        if (wide_.empty() && name >= qint32(kNone)) {
            wide_.reserve(narrow_.capacity());
            for (quint16 n : narrow_) wide_.push_back(n == kNone ? -1 : qint32(n));
            std::vector<quint16>().swap(narrow_);
        }
        if (!wide_.empty()) wide_[i] = name;
        else narrow_[i] = name < 0 ? kNone : quint16(name);
    }

private:
    static constexpr quint16 kNone = 0xFFFF;
    std::vector<quint16> narrow_;
    std::vector<qint32> wide_;  // once a name id needs it
};

constexpr size_t kRebuildAbove = 20000;  // changed rows after which reading everything again is quicker
// Ids are kept in 26 bits, beside a bill's other figures.
constexpr qint64 kDenseLimit = (qint64(1) << 26) - 1;

} // namespace

bool sqlLike(QStringView value, QStringView pattern) { return like(codePoints(value), codePoints(pattern)); }

struct SaleSearchIndex::Data {
    sqlite3* db = nullptr;
    bool built = false;
    int fullBuilds = 0;
    qint64 dataVersion = -1;

    // Numbers are kept as numbers: a bill costs 16 bytes (and 4 in `order`) and a line 4,
    // whatever their text (2 while there are fewer than 65,535 names); ten years of bills are
    // some 30 bytes a bill.
    static constexpr qint32 kNoReceipt = std::numeric_limits<qint32>::min();
    static constexpr qint32 kOtherReceipt = kNoReceipt + 1;  // its text is in receiptTexts
    // Creation times are kept as seconds from the start of 2000 (1932 to 2068); one outside that
    // is in farTimes.
    static constexpr qint64 kTimeBase = 946684800;
    static constexpr qint32 kFarTime = std::numeric_limits<qint32>::min();
    struct Sale {
        qint32 time = 0;  // created_at - kTimeBase, or kFarTime
        qint32 receipt = kNoReceipt;
        // The line ids from firstLine on that hold the bill's lines, and no other bill's, unless
        // the bill's lines lie apart or among another's, when they are listed in scatteredLines.
        quint32 firstLine : 26 = 0;
        quint32 span : 6 = 0;  // how many ids from firstLine on; 0: no lines
        quint32 customerId : 26 = 0;  // 0: none
        quint32 exists : 1 = 0;
        quint32 scattered : 1 = 0;
        quint32 ordered : 1 = 0;  // its id is in `order`
    };
    static_assert(sizeof(Sale) == 16);
    std::vector<Sale> sales;  // by id
    std::unordered_map<qint64, qint64> farTimes;
    std::unordered_map<qint64, QByteArray> receiptTexts;
    std::unordered_map<qint32, std::vector<qint32>> scatteredLines;
    struct Customer {
        bool exists = false;
        std::u32string name;
        QByteArray mobile;  // without its plus signs
    };
    std::vector<Customer> customers;  // by id
    // By line id; -1 when the line is gone or unknown. Which bill a line is on is kept by the
    // bills alone (their spans and lists never share an id), since line ids are never used
    // again (AUTOINCREMENT) and a line never moves to another bill.
    LineNames lineName;
    std::vector<std::u32string> names;
    // Each name's id found by its UTF-8 bytes: an open table of ids by hash, probed in turn, with
    // every name's bytes side by side in one block (a million lines ask it once each while it is
    // read, so its memory is kept close together). A slot holds the id in its low half and the
    // hash's high half above it, compared first, so a probe reads no other name's bytes or hash.
    std::vector<quint64> nameSlots;  // a power of two long
    static constexpr quint64 kEmptySlot = ~quint64(0);
    QByteArray nameText;            // the names' bytes, one after another
    std::vector<qint64> nameStart;  // where each name's bytes begin; one more at the end
    std::vector<quint64> nameHashes;

    // Bill ids newest first (creation time, then id); may hold ids of bills since deleted.
    std::vector<qint32> order;
    bool orderValid = false;

    std::unordered_set<qint64> dirtySales, dirtyItems, dirtyCustomers;
    std::unordered_map<qint64, qint32> newInTransaction;  // lines first read inside an open transaction, and their bills
    bool tooMuch = false;
    qint64 customerChanges = 0;  // counts every reading of customers, whole or one by one

    // A bill's lines farther apart than this are listed one by one.
    static constexpr qint32 kMostSpan = 63;

    template <class V> static void growTo(V& v, qint64 id, typename V::value_type fill = {}) {
        if (id < 0 || id > kDenseLimit) throw std::runtime_error("row id out of the search index's range");
        if (size_t(id) < v.size()) return;
        // Room for an eighth more is set aside, not filled: a resize past the capacity would
        // double it and write every new entry, so the first bill after the start made the index
        // of a large shop several megabytes larger at once. Within the room, no reallocation.
        if (size_t(id) >= v.capacity()) v.reserve(size_t(id) + 1 + v.size() / 8);
        v.resize(size_t(id) + 1, fill);
    }
    // Room for every row of a table read whole, so reading it moves nothing.
    void setAside(sqlite3* handle) {
        auto most = [handle](const char* sql) {
            Reader r(handle, sql);
            return r.next() ? std::clamp<qint64>(r.integer(0), 0, kDenseLimit) : 0;
        };
        sales.reserve(size_t(most("SELECT MAX(id) FROM sales") + 1));
        customers.reserve(size_t(most("SELECT MAX(id) FROM customers") + 1));
        lineName.reserve(size_t(most("SELECT MAX(id) FROM sale_items") + 1));
    }
    static quint64 hashOf(QByteArrayView bytes) {
        // Eight bytes at a time, each mixed in by a multiply.
        quint64 h = 0x9E3779B97F4A7C15ull ^ quint64(bytes.size());
        const char* p = bytes.data();
        qsizetype n = bytes.size();
        auto mix = [&h](quint64 w) {
            h = (h ^ w) * 0xBF58476D1CE4E5B9ull;
            h ^= h >> 31;
        };
        for (; n >= 8; p += 8, n -= 8) {
            quint64 w;
            std::memcpy(&w, p, 8);
            mix(w);
        }
        if (n > 0) {
            quint64 w = 0;
            std::memcpy(&w, p, size_t(n));
            mix(w);
        }
        return h;
    }
    QByteArrayView nameOf(qint32 id) const {
        return QByteArrayView(nameText.constData() + nameStart[size_t(id)], nameStart[size_t(id) + 1] - nameStart[size_t(id)]);
    }
    static quint64 slotOf(quint64 hash, qint32 id) { return (hash & ~quint64(0xFFFFFFFF)) | quint32(id); }
    void placeName(qint32 id) {
        const size_t mask = nameSlots.size() - 1;
        const quint64 h = nameHashes[size_t(id)];
        size_t i = size_t(h) & mask;
        while (nameSlots[i] != kEmptySlot) i = (i + 1) & mask;
        nameSlots[i] = slotOf(h, id);
    }
    qint32 nameIdOf(QByteArrayView utf8) {
        if ((names.size() + 1) * 2 > nameSlots.size()) {
            nameSlots.assign(std::max<size_t>(1024, nameSlots.size() * 2), kEmptySlot);
            for (qint32 id = 0; id < qint32(names.size()); ++id) placeName(id);
        }
        const quint64 h = hashOf(utf8);
        const quint64 tag = h >> 32;
        const size_t mask = nameSlots.size() - 1;
        size_t i = size_t(h) & mask;
        for (quint64 slot; (slot = nameSlots[i]) != kEmptySlot; i = (i + 1) & mask)
            if ((slot >> 32) == tag && nameOf(qint32(quint32(slot))) == utf8) return qint32(quint32(slot));
        const qint32 id = qint32(names.size());
        if (nameStart.empty()) nameStart.push_back(0);
        nameText.append(utf8.data(), utf8.size());
        nameStart.push_back(nameText.size());
        nameHashes.push_back(h);
        names.push_back(codePoints(QString::fromUtf8(utf8.data(), utf8.size())));
        nameSlots[i] = slotOf(h, id);
        return id;
    }
    qint64 createdAt(qint64 id) const {
        const qint32 t = sales[size_t(id)].time;
        if (t != kFarTime) return kTimeBase + t;
        const auto it = farTimes.find(id);
        return it == farTimes.end() ? 0 : it->second;
    }
    void setCreatedAt(qint64 id, qint64 at) {
        const qint64 t = at - kTimeBase;
        if (t > kFarTime && t <= std::numeric_limits<qint32>::max()) {
            sales[size_t(id)].time = qint32(t);
            if (!farTimes.empty()) farTimes.erase(id);
        } else {
            sales[size_t(id)].time = kFarTime;
            farTimes[id] = at;
        }
    }
    bool newer(qint64 a, qint64 b) const {
        const qint64 ta = createdAt(a), tb = createdAt(b);
        return ta != tb ? ta > tb : a > b;
    }
    void sortOrder() {
        // Room for exactly the bills there are: shrinking it afterwards would hold two copies at once.
        const size_t count = size_t(std::count_if(sales.begin(), sales.end(), [](const Sale& s) { return s.exists; }));
        std::vector<qint32>().swap(order);
        order.reserve(count);
        for (size_t i = 0; i < sales.size(); ++i) {
            sales[i].ordered = sales[i].exists;
            if (sales[i].exists) order.push_back(qint32(i));
        }
        // Bills are mostly written in time order: ids backwards are nearly sorted already, and
        // putting the few out of place in place is quicker than sorting them all.
        std::reverse(order.begin(), order.end());
        const size_t mostMoves = 8 * order.size();
        size_t moves = 0;
        for (size_t i = 1; i < order.size() && moves <= mostMoves; ++i) {
            const qint32 id = order[i];
            size_t j = i;
            for (; j > 0 && newer(id, order[j - 1]) && ++moves <= mostMoves; --j) order[j] = order[j - 1];
            order[j] = id;
        }
        if (moves > mostMoves) std::sort(order.begin(), order.end(), [this](qint64 a, qint64 b) { return newer(a, b); });
        orderValid = true;
    }
    // Keeps the order in step with one bill read again: a new bill takes its place, a moved one
    // has the order sorted afresh when next needed.
    void placeInOrder(qint64 id, bool existed, qint64 oldCreatedAt) {
        Sale& now = sales[size_t(id)];
        if (!orderValid || !now.exists || (existed && createdAt(id) == oldCreatedAt)) return;
        if (existed || now.ordered) {
            // Moved, or back under an id the order still holds.
            orderValid = false;
            return;
        }
        now.ordered = true;
        // An eighth more room rather than twice as much (as for the tables above).
        if (order.size() == order.capacity()) order.reserve(order.size() + 1 + order.size() / 8);
        order.insert(std::lower_bound(order.begin(), order.end(), id, [this](qint64 a, qint64 b) { return newer(a, b); }),
                     qint32(id));
    }
    // A bill's row: id, created_at, customer_id and receipt_no as stored. `textOf` gives
    // CAST(receipt_no AS TEXT) of the row, asked only for a receipt that is no number kept as one.
    template <class F> void setSale(const Reader& r, F&& textOf) {
        const qint64 id = r.integer(0);
        growTo(sales, id);
        Sale& s = sales[size_t(id)];
        s.exists = true;
        setCreatedAt(id, r.integer(1));
        // A customer the index cannot hold is none it knows, as the join finds none.
        const qint64 customer = r.isNull(2) ? 0 : r.integer(2);
        s.customerId = customer > 0 && customer <= kDenseLimit ? quint32(customer) : 0;
        if (!receiptTexts.empty()) receiptTexts.erase(id);
        const int type = r.type(3);
        if (type == SQLITE_NULL) {
            s.receipt = kNoReceipt;
        } else if (type == SQLITE_INTEGER && r.integer(3) > kOtherReceipt && r.integer(3) <= std::numeric_limits<qint32>::max()) {
            s.receipt = qint32(r.integer(3));
        } else {
            s.receipt = kOtherReceipt;
            receiptTexts[id] = textOf(id);
        }
    }
    void dropSale(qint64 id) {
        // Its lines stay tied to the id, as the lines' own rows do.
        if (id < 0 || size_t(id) >= sales.size()) return;
        sales[size_t(id)].exists = false;
        receiptTexts.erase(id);
        farTimes.erase(id);
    }
    // The receipt number as CAST(receipt_no AS TEXT) gives it; false when there is none.
    bool receiptText(qint64 id, const Sale& s, char (&buf)[24], QByteArrayView& out) const {
        if (s.receipt == kNoReceipt) return false;
        if (s.receipt == kOtherReceipt) {
            const auto it = receiptTexts.find(id);
            if (it == receiptTexts.end()) return false;
            out = it->second;
            return true;
        }
        const auto end = std::to_chars(buf, buf + sizeof buf, s.receipt).ptr;
        out = QByteArrayView(buf, end - buf);
        return true;
    }
    // Whether the bill holds the line in its span or its list.
    bool holds(qint32 sale, qint32 line) const {
        if (sale <= 0 || size_t(sale) >= sales.size()) return false;
        const Sale& s = sales[size_t(sale)];
        if (s.scattered) {
            const auto it = scatteredLines.find(sale);
            return it != scatteredLines.end() && std::find(it->second.begin(), it->second.end(), line) != it->second.end();
        }
        return s.span > 0 && line >= qint32(s.firstLine) && line < qint32(s.firstLine + s.span);
    }
    // A line new to the index, of a bill: lines come in the order of their ids (the reading goes
    // by id, and rows read again are taken in that order), so the bill's span grows over ids no
    // other bill holds, or the bill's lines are listed.
    void attachLine(qint32 line, qint32 sale) {
        growTo(sales, sale);
        Sale& s = sales[size_t(sale)];
        if (s.scattered) {
            scatteredLines[sale].push_back(line);
            return;
        }
        if (s.span == 0) {
            s.firstLine = quint32(line);
            s.span = 1;
            return;
        }
        const qint32 first = qint32(s.firstLine), end = first + qint32(s.span);
        bool alone = line >= end && line - first < kMostSpan;
        for (qint32 i = end; alone && i < line; ++i) alone = size_t(i) >= lineName.size() || lineName[size_t(i)] < 0;
        if (alone) {
            s.span = quint32(line - first + 1);
            return;
        }
        std::vector<qint32> lines;
        for (qint32 i = first; i < end; ++i)
            if (size_t(i) < lineName.size() && lineName[size_t(i)] >= 0) lines.push_back(i);
        lines.push_back(line);
        scatteredLines[sale] = std::move(lines);
        s.scattered = true;
    }
    // True when the line is new to the index.
    bool setItem(const Reader& r) {
        const qint64 id = r.integer(0);
        const qint64 sale = r.integer(1);
        growTo(lineName, id, -1);
        const qint32 line = qint32(id);
        // A line of no bill the index could know (a negative or huge id) belongs to none.
        const qint32 owner = sale > 0 && sale <= kDenseLimit ? qint32(sale) : 0;
        const bool known = lineName[size_t(id)] >= 0;
        if (known && !holds(owner, line)) {
            // A line moved to another bill, which the program never does: everything is read again.
            tooMuch = true;
            return false;
        }
        lineName.set(size_t(id), nameIdOf(r.raw(2)));
        if (!known && owner) attachLine(line, owner);
        return !known;
    }
    // The bill no longer holds an id (gone, and to come again): its lines are listed.
    void letGo(qint32 sale, qint32 line) {
        if (sale <= 0 || size_t(sale) >= sales.size()) return;
        Sale& s = sales[size_t(sale)];
        if (s.scattered) {
            auto& v = scatteredLines[sale];
            v.erase(std::remove(v.begin(), v.end(), line), v.end());
            return;
        }
        if (!holds(sale, line)) return;
        std::vector<qint32> lines;
        for (qint32 i = qint32(s.firstLine), end = i + qint32(s.span); i < end; ++i)
            if (i != line && size_t(i) < lineName.size() && lineName[size_t(i)] >= 0) lines.push_back(i);
        scatteredLines[sale] = std::move(lines);
        s.scattered = true;
    }
    void dropItem(qint64 id) {
        // Its bill's span or list keeps the id, which no line takes again.
        if (id >= 0 && size_t(id) < lineName.size()) lineName.set(size_t(id), -1);
    }
    void setCustomer(const Reader& r) {
        const qint64 id = r.integer(0);
        growTo(customers, id);
        Customer& c = customers[size_t(id)];
        c.exists = true;
        c.name = codePoints(QString::fromUtf8(r.raw(1)));
        c.mobile = QByteArray(r.raw(2).constData(), r.raw(2).size()).replace('+', QByteArray());
    }
    // Whether one of the bill's lines carries a name that `nameHit` marks.
    template <class F> bool anyLine(qint32 sale, const Sale& s, F&& nameHits) const {
        auto test = [&](qint32 i) {
            if (size_t(i) >= lineName.size()) return false;
            const qint32 name = lineName[size_t(i)];
            return name >= 0 && nameHits(name);
        };
        if (s.scattered) {
            const auto it = scatteredLines.find(sale);
            if (it != scatteredLines.end())
                for (qint32 i : it->second)
                    if (test(i)) return true;
            return false;
        }
        for (qint32 i = qint32(s.firstLine), end = i + qint32(s.span); i < end; ++i)
            if (test(i)) return true;
        return false;
    }
};

namespace {

// The tables in the order they are read, each in pieces by id.
const char* const kStageSql[] = {
    // The receipt number as stored: its text is asked for apart, only where it is no number the
    // index keeps as one.
    "SELECT id, created_at, customer_id, receipt_no FROM sales WHERE id > ? ORDER BY id LIMIT ?",
    "SELECT id, name, mobile FROM customers WHERE id > ? ORDER BY id LIMIT ?",
    "SELECT id, sale_id, name FROM sale_items WHERE id > ? ORDER BY id LIMIT ?",
};
constexpr int kStages = 3;
constexpr qint64 kStepRows = 4000;  // a few ms of reading on one core: a scan waits no longer

// Deletions of the searched tables go row by row, so every row is heard; a table dropped is
// read again whole.
void onRowChange(SaleSearchIndex::Data* d, int kind, const char* table, long long rowid) {
    std::unordered_set<qint64>* set = nullptr;
    if (std::strcmp(table, "sale_items") == 0) set = &d->dirtyItems;
    else if (std::strcmp(table, "sales") == 0) set = &d->dirtySales;
    else if (std::strcmp(table, "customers") == 0) set = &d->dirtyCustomers;
    if (!set || d->tooMuch) return;
    if (kind != SQLITE_DROP_TABLE) set->insert(rowid);
    if (kind == SQLITE_DROP_TABLE || set->size() > kRebuildAbove) {
        // Everything is read again: the rows heard so far are of no more use.
        d->tooMuch = true;
        d->dirtySales = {};
        d->dirtyItems = {};
        d->dirtyCustomers = {};
    }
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
            RowChanges::of(db).whenSettled([&index](Executor& ex) { index.settle(ex); });
        });
}

size_t SaleSearchIndex::rowsToReadAgain() const { return d_->dirtySales.size() + d_->dirtyItems.size() + d_->dirtyCustomers.size(); }

void SaleSearchIndex::settle(Executor& ex) {
    Data& d = *d_;
    if (!d.built || d.tooMuch || rowsToReadAgain() <= kCatchUpAbove) return;
    if (dataVersionOf(ex.handle()) != d.dataVersion) {
        // Another connection wrote: the next search reads everything again, the rows heard meanwhile included.
        d.tooMuch = true;
        d.dirtySales = {};
        d.dirtyItems = {};
        d.dirtyCustomers = {};
        return;
    }
    bringUpToDate(ex);
}

int SaleSearchIndex::fullBuilds() const { return d_->fullBuilds; }

bool SaleSearchIndex::isBuilt() const { return d_->built; }

bool SaleSearchIndex::answersNow(Executor& ex) {
    const Data& d = *d_;
    if (d.built && !d.tooMuch && dataVersionOf(ex.handle()) == d.dataVersion) return true;
    if (steppedOn_ && !stepping_) {
        stepping_ = true;
        buildInSteps(*steppedOn_);
    }
    return false;
}

bool SaleSearchIndex::buildSome(Executor& ex, qint64 rows) {
    Data& d = *d_;
    sqlite3* db = ex.handle();
    const qint64 version = dataVersionOf(db);
    if (building_ && version != buildVersion_) building_.reset();  // another connection wrote: from the start
    if (!building_) {
        if (d.built && !d.tooMuch && version == d.dataVersion) return true;
        building_ = std::make_unique<Data>();
        building_->db = db;
        building_->setAside(db);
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
    std::optional<Reader> receiptText;
    auto textOf = [&](qint64 id) {
        if (!receiptText) receiptText.emplace(db, "SELECT CAST(receipt_no AS TEXT) FROM sales WHERE id = ?");
        receiptText->bind(1, id);
        return receiptText->next() ? QByteArray(receiptText->raw(0).constData(), receiptText->raw(0).size()) : QByteArray();
    };
    while (stage_ < kStages && rows > 0) {
        Reader r(db, kStageSql[stage_]);
        r.bind(1, lastId_);
        r.bind(2, rows);
        qint64 got = 0;
        while (r.next()) {
            if (stage_ == 0) fresh.setSale(r, textOf);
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
    d.farTimes = std::move(fresh.farTimes);
    d.receiptTexts = std::move(fresh.receiptTexts);
    d.scatteredLines = std::move(fresh.scatteredLines);
    d.customers = std::move(fresh.customers);
    d.lineName = std::move(fresh.lineName);
    d.names = std::move(fresh.names);
    d.nameSlots = std::move(fresh.nameSlots);
    d.nameText = std::move(fresh.nameText);
    d.nameStart = std::move(fresh.nameStart);
    d.nameHashes = std::move(fresh.nameHashes);
    d.newInTransaction.clear();
    d.built = true;
    d.fullBuilds += 1;
    d.customerChanges += 1;
    d.dataVersion = version;
    d.sortOrder();
    // Inside an open transaction what was read may still be rolled back: read it again after.
    d.tooMuch = d.tooMuch || inTransaction;
}

QFuture<void> SaleSearchIndex::buildInSteps(Database& db) {
    // A closed or failing shop ends the steps: the first search builds it whole.
    return runInSteps(db, [&db](Executor& ex) {
        SaleSearchIndex& index = SaleSearchIndex::of(ex);
        index.steppedOn_ = &db;
        // A step that fails leaves the steps ended: a later search starts them again.
        index.stepping_ = false;
        index.stepping_ = !index.buildSome(ex, kStepRows);
        return !index.stepping_;
    });
}

qint64 SaleSearchIndex::createdAtOf(qint64 saleId) const {
    if (saleId < 0 || size_t(saleId) >= d_->sales.size()) return 0;
    return d_->createdAt(saleId);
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
        Reader r(db, "SELECT id, created_at, customer_id, receipt_no, CAST(receipt_no AS TEXT) FROM sales WHERE id = ?");
        for (qint64 id : d.dirtySales) {
            r.bind(1, id);
            const bool known = id >= 0 && size_t(id) < d.sales.size();
            const bool existed = known && d.sales[size_t(id)].exists;
            const qint64 oldCreatedAt = known ? d.createdAt(id) : 0;
            if (r.next()) {
                d.setSale(r, [&r](qint64) { return QByteArray(r.raw(4).constData(), r.raw(4).size()); });
                d.placeInOrder(id, existed, oldCreatedAt);
            } else {
                d.dropSale(id);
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
        d.customerChanges += 1;
        if (!inTransaction) d.dirtyCustomers.clear();
    }
    if (!d.dirtyItems.empty()) {
        // In the order of their ids, as the lines were written.
        std::vector<qint64> ids(d.dirtyItems.begin(), d.dirtyItems.end());
        std::sort(ids.begin(), ids.end());
        Reader r(db, "SELECT id, sale_id, name FROM sale_items WHERE id = ?");
        for (qint64 id : ids) {
            r.bind(1, id);
            if (r.next()) {
                if (d.setItem(r) && inTransaction) d.newInTransaction.emplace(id, qint32(std::clamp<qint64>(r.integer(1), 0, kDenseLimit)));
            } else {
                d.dropItem(id);
                // A line new in a transaction since rolled back: its id comes again, maybe on
                // another bill, so the one it was on lets go of it.
                const auto it = d.newInTransaction.find(id);
                if (!inTransaction && it != d.newInTransaction.end()) d.letGo(it->second, qint32(id));
            }
        }
        if (!inTransaction) {
            d.dirtyItems.clear();
            d.newInTransaction.clear();
        }
    }
    if (d.tooMuch) {
        building_.reset();
        buildSome(ex, std::numeric_limits<qint64>::max());
    }
}

struct SaleSearchIndex::Query {
    QString text;
    std::u32string pattern;
    std::string digits;
    QByteArray mobile;
    std::vector<char> nameHit;      // by name id, as far as the names read so far
    std::vector<char> customerHit;  // by customer id
    qint64 customersSeen = -1;
    int namesOfBuild = -1;  // the whole reading the name ids come from
    size_t customersHit = 0, namesHit = 0;
    // No name, no customer and no receipt number can match: no bill does.
    bool none() const { return customersHit == 0 && namesHit == 0 && digits.empty(); }
};

const SaleSearchIndex::Query* SaleSearchIndex::prepare(Executor& ex, const QString& text) {
    const QString t = text.trimmed().toLower();
    if (t.isEmpty()) return nullptr;
    bringUpToDate(ex);
    Data& d = *d_;
    // The next window of the same search reuses what the last one worked out.
    if (!query_ || query_->text != t) {
        query_ = std::make_unique<Query>();
        query_->text = t;
        query_->pattern = codePoints(QString(u'%' + t + u'%'));
        const QByteArray digits = searchDigits(t).toLatin1();
        query_->digits = digits.toStdString();
        query_->mobile = mobileSearchDigits(QString::fromLatin1(digits)).toLatin1();
    }
    Query& q = *query_;
    if (q.customersSeen != d.customerChanges) {
        q.customerHit.assign(d.customers.size(), 0);
        q.customersHit = 0;
        for (size_t i = 0; i < d.customers.size(); ++i) {
            const Data::Customer& c = d.customers[i];
            q.customerHit[i] = c.exists && (like(c.name, q.pattern) || (!q.mobile.isEmpty() && c.mobile.contains(q.mobile)));
            q.customersHit += size_t(q.customerHit[i]);
        }
        q.customersSeen = d.customerChanges;
    }
    if (q.namesOfBuild != d.fullBuilds) {
        q.nameHit.clear();
        q.namesHit = 0;
        q.namesOfBuild = d.fullBuilds;
    }
    // Names are only ever added, each keeping its id, until the index is read again.
    for (size_t i = q.nameHit.size(); i < d.names.size(); ++i) {
        q.nameHit.push_back(like(d.names[i], q.pattern));
        q.namesHit += size_t(q.nameHit.back());
    }
    return &q;
}

bool SaleSearchIndex::matches(const Query& q, qint64 id) const {
    const Data& d = *d_;
    const Data::Sale& s = d.sales[size_t(id)];
    if (!s.exists) return false;
    if (s.customerId > 0 && size_t(s.customerId) < q.customerHit.size() && q.customerHit[size_t(s.customerId)]) return true;
    if (!q.digits.empty()) {
        char buf[24];
        QByteArrayView receipt;
        if (d.receiptText(id, s, buf, receipt) &&
            std::string_view(receipt.data(), size_t(receipt.size())).find(q.digits) != std::string_view::npos)
            return true;
    }
    return d.anyLine(qint32(id), s, [&q](qint32 name) { return size_t(name) < q.nameHit.size() && q.nameHit[size_t(name)]; });
}

std::optional<std::vector<qint64>> SaleSearchIndex::matching(Executor& ex, const QString& text) {
    const Query* q = prepare(ex, text);
    if (!q) return std::nullopt;
    std::vector<qint64> out;
    if (q->none()) return out;
    for (size_t i = 0; i < d_->sales.size(); ++i)
        if (matches(*q, qint64(i))) out.push_back(qint64(i));
    return out;
}

std::optional<std::vector<qint64>> SaleSearchIndex::matchingNewestFirst(Executor& ex, const QString& text,
                                                                       const std::optional<QDateTime>& since) {
    return matchingNewestFirst(ex, text, since, std::nullopt, std::numeric_limits<size_t>::max());
}

std::optional<std::vector<qint64>> SaleSearchIndex::matchingNewestFirst(Executor& ex, const QString& text,
                                                                       const std::optional<QDateTime>& since,
                                                                       const std::optional<Place>& after, size_t most) {
    const Query* q = prepare(ex, text);
    if (!q) return std::nullopt;
    Data& d = *d_;
    if (!d.orderValid) d.sortOrder();
    const qint64 from = since ? since->toSecsSinceEpoch() : std::numeric_limits<qint64>::min();
    auto it = d.order.cbegin();
    if (after) {
        it = std::partition_point(d.order.cbegin(), d.order.cend(), [&](qint32 id) {
            const qint64 t = d.createdAt(id);
            return t != after->createdAt ? t > after->createdAt : id >= after->id;
        });
    }
    // Walked in the list's order from the window's start, the walk ends with the window.
    std::vector<qint64> out;
    if (q->none()) return out;
    for (; it != d.order.cend() && out.size() < most; ++it) {
        const qint32 id = *it;
        if (d.createdAt(id) < from) break;
        if (matches(*q, id)) out.push_back(id);
    }
    return out;
}

} // namespace varnoke
