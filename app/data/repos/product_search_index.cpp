#include "data/repos/product_search_index.h"

#include "data/db/connection_attached.h"
#include "data/db/row_changes.h"

#include <sqlite3.h>

#include <algorithm>
#include <iterator>
#include <limits>
#include <unordered_set>

namespace varnoke {

namespace {

constexpr qint64 kStepRows = 500;      // about a millisecond of reading on one core
constexpr size_t kRebuildAbove = 2000;  // changed products after which reading all again is quicker

} // namespace

QString idArray(const std::unordered_set<qint64>& ids) {
    QStringList out;
    out.reserve(qsizetype(ids.size()));
    for (qint64 id : ids) out << QString::number(id);
    return u'[' + out.join(u',') + u']';
}

QByteArray nocaseKey(const QString& name) {
    QByteArray b = name.toUtf8();
    for (char& c : b)
        if (c >= 'A' && c <= 'Z') c = char(c + ('a' - 'A'));
    return b;
}

struct ProductSearchIndex::Data {
    struct Entry {
        QByteArray key;  // also what the name is matched on: LIKE folds ASCII case on both sides
        QByteArray sku, barcode;
        bool hasSku = false, hasBarcode = false;
        Product product;
    };
    bool built = false;
    int fullBuilds = 0;
    qint64 dataVersion = -1;
    std::vector<Entry> order;
    // Heard since the last search: the products this connection wrote.
    std::unordered_set<qint64> dirty;
    bool tooMuch = false;

    static bool before(const Entry& a, const Entry& b) {
        if (a.key != b.key) return a.key < b.key;
        return a.product.id < b.product.id;
    }
    static Entry entryOf(Product p) {
        Entry e;
        e.key = nocaseKey(p.name);
        e.hasSku = p.sku.has_value();
        if (e.hasSku) e.sku = p.sku->toUtf8();
        e.hasBarcode = p.barcode.has_value();
        if (e.hasBarcode) e.barcode = p.barcode->toUtf8();
        e.product = std::move(p);
        return e;
    }
};

ProductSearchIndex::ProductSearchIndex() : d_(std::make_unique<Data>()) {}

ProductSearchIndex::~ProductSearchIndex() = default;

ProductSearchIndex& ProductSearchIndex::of(Executor& ex) {
    sqlite3* db = ex.handle();
    return attachedTo<ProductSearchIndex>(
        db, "varnoke_product_search_index", [] { return new ProductSearchIndex; }, [db](ProductSearchIndex& index) {
            Data* d = index.d_.get();
            RowChanges::of(db).listen({"products"}, [d](int kind, const char*, long long rowid) {
                if (d->tooMuch) return true;
                if (kind == SQLITE_DROP_TABLE) {
                    d->tooMuch = true;
                } else {
                    d->dirty.insert(rowid);
                    if (d->dirty.size() > kRebuildAbove) d->tooMuch = true;
                }
                return true;
            });
        });
}

int ProductSearchIndex::fullBuilds() const { return d_->fullBuilds; }

bool ProductSearchIndex::buildSome(Executor& ex, qint64 rows) {
    Data& d = *d_;
    const qint64 version = dataVersionOf(ex.handle());
    if (building_ && version != buildVersion_) building_.reset();  // another connection wrote: from the start
    if (!building_) {
        if (d.built && !d.tooMuch && version == d.dataVersion) return true;
        building_ = std::make_unique<Data>();
        lastId_ = 0;
        buildVersion_ = version;
        // What this connection changes from now on is read again once the index is in place.
        d.dirty.clear();
        d.tooMuch = false;
    }
    Data& fresh = *building_;
    std::vector<Product> read;
    try {
        read = ProductsTable::mapAll(
            ex.select(QStringLiteral("SELECT * FROM products WHERE id > ? ORDER BY id LIMIT ?"), {lastId_, rows}));
    } catch (...) {
        // The steps end with a failure: the next search reads it all again rather than wait for them.
        building_.reset();
        throw;
    }
    for (const Product& p : read) fresh.order.push_back(Data::entryOf(p));
    if (!read.empty()) lastId_ = read.back().id;
    if (qint64(read.size()) == rows) return false;
    std::sort(fresh.order.begin(), fresh.order.end(), Data::before);
    // The hook keeps its pointer to d: move the contents, not the object.
    d.order = std::move(fresh.order);
    d.built = true;
    d.fullBuilds += 1;
    d.dataVersion = buildVersion_;
    // Inside an open transaction what was read may still be rolled back: read it all again after.
    d.tooMuch = d.tooMuch || !sqlite3_get_autocommit(ex.handle());
    building_.reset();
    return true;
}

QFuture<void> ProductSearchIndex::buildInSteps(Database& db) {
    // A closed or failing shop ends the steps: the search's SQL answers.
    return runInSteps(db, [](Executor& ex) { return ProductSearchIndex::of(ex).buildSome(ex, kStepRows); });
}

bool ProductSearchIndex::bringUpToDate(Executor& ex) {
    // Inside an open transaction what is read may still be rolled back.
    if (!sqlite3_get_autocommit(ex.handle())) return false;
    Data& d = *d_;
    if (building_) return false;
    const qint64 version = dataVersionOf(ex.handle());
    if (!d.built || d.tooMuch || version != d.dataVersion) {
        // Everything again, at once: first use, another connection's commit, or a great many changes.
        buildSome(ex, std::numeric_limits<qint64>::max());
        return true;
    }
    if (d.dirty.empty()) return true;
    // The products this connection wrote since: each read as it stands now (after a commit or a
    // rollback alike) and put back at its place; one no longer there is dropped.
    std::vector<Data::Entry> kept;
    kept.reserve(d.order.size());
    for (Data::Entry& e : d.order)
        if (!d.dirty.count(e.product.id)) kept.push_back(std::move(e));
    std::vector<Data::Entry> back;
    for (Product& p : ex.selectRows<ProductsTable>(QStringLiteral("id") + QLatin1String(kInIdArray), {idArray(d.dirty)}))
        back.push_back(Data::entryOf(std::move(p)));
    std::sort(back.begin(), back.end(), Data::before);
    d.order.clear();
    d.order.reserve(kept.size() + back.size());
    std::merge(std::make_move_iterator(kept.begin()), std::make_move_iterator(kept.end()),
               std::make_move_iterator(back.begin()), std::make_move_iterator(back.end()), std::back_inserter(d.order),
               Data::before);
    d.dirty.clear();
    return true;
}

std::optional<std::vector<Product>> ProductSearchIndex::search(Executor& ex, const QString& text, int limit,
                                                               const std::function<bool()>& wanted) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::vector<Product>();
    if (!bringUpToDate(ex)) return std::nullopt;
    const QByteArray pattern = (u'%' + t + u'%').toUtf8();
    std::vector<Product> out;
    int looked = 0;
    for (const Data::Entry& e : d_->order) {
        if (int(out.size()) >= limit) break;
        if (wanted && ++looked % kWantedEvery == 0 && !wanted()) break;
        // The same matching as SQL's LIKE without an escape character.
        if (sqlite3_strlike(pattern.constData(), e.key.constData(), 0) == 0 ||
            (e.hasSku && sqlite3_strlike(pattern.constData(), e.sku.constData(), 0) == 0) ||
            (e.hasBarcode && sqlite3_strlike(pattern.constData(), e.barcode.constData(), 0) == 0))
            out.push_back(e.product);
    }
    return out;
}

} // namespace varnoke
