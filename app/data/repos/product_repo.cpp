/*
 * Looks up, lists and writes products through static methods that take an Executor, which the
 * overloads returning a QFuture run as database tasks on copies of their arguments. It also keeps
 * the Sell grid: row changes are noted as they are heard, and the next readSellGrid turns them
 * into numbered moves, or reads everything anew when the notes do not suffice. The watch,
 * sellGridWhole and sellGridNow share that one kept grid, so what one read brings in is seen by
 * the others. Holders replay the moves with applySellGridMove, which must give the same order as
 * catchUp.
 */
#include "data/repos/product_repo.h"

#include "data/db/row_changes.h"
#include "data/repos/product_search_index.h"
#include "domain/rule_messages.h"

#include <QSet>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <unordered_set>

namespace varnoke {

namespace {

// Three placeholders: whoever uses this binds the same pattern three times.
const QString kLikeAny = QStringLiteral("(name LIKE ? OR sku LIKE ? OR barcode LIKE ?)");

// Goes by the message text, which must name both the failed constraint and the barcode column, so
// another unique column's violation is not taken for this one.
bool isUniqueBarcodeViolation(const SqliteException& e) {
    const QString m = e.sqliteMessage();
    return m.contains(QLatin1String("UNIQUE constraint failed")) && m.contains(QLatin1String("barcode"));
}

// An absent barcode and one set to null both come out as an empty string.
QString barcodeOf(const ProductsCompanion& c) {
    return c.barcode.present() ? c.barcode.get().value_or(QString()) : QString();
}

// Runs the write and hands back its result. Only the barcode violation becomes a
// DuplicateBarcodeException; other database errors go on unchanged.
template <class F> auto withBarcodeCheck(const ProductsCompanion& c, F&& write) {
    try {
        return write();
    } catch (const SqliteException& e) {
        if (isUniqueBarcodeViolation(e)) throw DuplicateBarcodeException(barcodeOf(c));
        throw;
    }
}

} // namespace

// With seq 40 and 32 kept changes, the first kept is number 9. A holder at 8 gets all 32, one at
// 40 gets an empty list, and one at 7 gets nullopt because change 8 is gone. Numbers start again
// with each generation and this does not look at it, so the caller must compare generations first.
std::optional<std::vector<std::shared_ptr<const SellGridChange>>> SellGridList::after(qint64 held) const {
    if (held > seq) return std::nullopt;
    const qint64 firstKept = seq - qint64(recent.size()) + 1;
    if (held + 1 < firstKept) return std::nullopt;
    return std::vector<std::shared_ptr<const SellGridChange>>(recent.begin() + (held + 1 - firstKept), recent.end());
}

// Positions are checked before the list is touched, so a move that does not fit throws and leaves
// the list as it was. A move with both positions negative throws too.
SellGridTouched applySellGridMove(std::vector<Product>& list, const SellGridMove& m) {
    const int n = int(list.size());
    if (m.to < 0) {
        if (m.from < 0 || m.from >= n) throw std::out_of_range("sell grid move");
        list.erase(list.begin() + m.from);
        return {m.from, m.from, true};
    }
    if (m.from < 0) {
        // `to` may equal the size here: that puts the tile in at the end.
        if (m.to > n) throw std::out_of_range("sell grid move");
        list.insert(list.begin() + m.to, m.product);
        return {m.to, m.to, true};
    }
    // `to` is the place after the tile was taken out. In A B C D, from 3 to 1 shifts B and C down
    // and gives A D B C, touching rows 1 to 3. With from equal to to nothing shifts and only the
    // product is replaced.
    if (m.from >= n || m.to >= n) throw std::out_of_range("sell grid move");
    // The tiles between shift by one, each moved once (a rotation swaps them, three moves each):
    // a product's first sale can take it past most of the grid. The moved tile is written anew.
    if (m.to < m.from) std::move_backward(list.begin() + m.to, list.begin() + m.from, list.begin() + m.from + 1);
    else std::move(list.begin() + m.from + 1, list.begin() + m.to + 1, list.begin() + m.from);
    list[size_t(m.to)] = m.product;
    return {std::min(m.from, m.to), std::max(m.from, m.to), false};
}

DuplicateBarcodeException::DuplicateBarcodeException(const QString& barcode)
    : RuleError(QString::fromUtf8(msg::kDuplicateBarcode).arg(barcode)), barcode_(barcode) {}

std::optional<Product> ProductRepo::findByBarcode(Executor& ex, const QString& text) {
    const QString code = text.trimmed();
    if (code.isEmpty()) return std::nullopt;
    return ex.selectOne<ProductsTable>(QStringLiteral("barcode = ?"), {code});
}

// The search runs only when no barcode matches, so `found` stays empty beside a barcode hit.
ProductRepo::LookUp ProductRepo::lookUp(Executor& ex, const QString& text) {
    LookUp l;
    l.byBarcode = findByBarcode(ex, text);
    if (!l.byBarcode) l.found = search(ex, text);
    return l;
}

std::vector<Product> ProductRepo::search(Executor& ex, const QString& text, const std::function<bool()>& wanted) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return {};
    // The index gives no answer inside an open transaction or while it is being built in steps.
    // The SQL below then answers with the same matching, order and limit. Only the index asks
    // `wanted`, and a search it stops returns what was found so far.
    if (auto kept = ProductSearchIndex::of(ex).search(ex, t, kSearchLimit, wanted)) return std::move(*kept);
    const QString pattern = u'%' + t + u'%';
    return ProductsTable::mapAll(ex.select(QStringLiteral("SELECT * FROM products WHERE ") + kLikeAny +
                                               QStringLiteral(" ORDER BY name COLLATE NOCASE ASC, id ASC LIMIT %1")
                                                   .arg(kSearchLimit),
                                           {pattern, pattern, pattern}));
}

namespace {

// The products screen's search and low-stock filter, as conditions and their values.
void productFilter(bool lowStockOnly, const QString& search, QStringList& where, SqlParams& params) {
    const QString t = search.trimmed();
    if (!t.isEmpty()) {
        where << kLikeAny;
        const QString pattern = u'%' + t + u'%';
        // This replaces what params held, so the filter must run before the caller adds values of
        // its own. The low-stock condition has no placeholder and leaves the order of values
        // alone.
        params = {pattern, pattern, pattern};
    }
    if (lowStockOnly) where << QStringLiteral("(track_stock = 1 AND stock_qty <= low_stock_threshold)");
}

} // namespace

std::vector<Product> ProductRepo::listProducts(Executor& ex, bool lowStockOnly, const QString& search) {
    QStringList where;
    SqlParams params;
    productFilter(lowStockOnly, search, where, params);
    return ex.selectRows<ProductsTable>(where.join(QStringLiteral(" AND ")), params,
                                        QStringLiteral("name COLLATE NOCASE ASC"));
}

// Each window starts from the values of the last product shown, not from a row count, so rows
// added or removed before that product do not shift the next window.
ProductRepo::ProductWindow ProductRepo::productWindow(Executor& ex, bool lowStockOnly, const QString& search,
                                                     const std::optional<Product>& after, int limit) {
    QStringList where;
    SqlParams params;
    productFilter(lowStockOnly, search, where, params);
    // Same collation and tie-break by id as the ORDER BY below; if they differed, products with
    // equal names could be skipped or repeated between windows.
    if (after) {
        where << QStringLiteral("(name > ? COLLATE NOCASE OR (name = ? COLLATE NOCASE AND id > ?))");
        params.insert(params.end(), {after->name, after->name, after->id});
    }
    // One row more than asked tells whether others follow: for a limit of 50, 51 rows back means
    // `more` and the last is cut off, while 50 or fewer means the end. LIMIT comes last in the
    // statement, so its value must be last too.
    params.emplace_back(qint64(limit) + 1);
    ProductWindow out;
    out.rows = ex.selectRows<ProductsTable>(where.join(QStringLiteral(" AND ")), params,
                                            QStringLiteral("name COLLATE NOCASE ASC, id ASC LIMIT ?"));
    if (qsizetype(out.rows.size()) > limit) {
        out.rows.resize(size_t(limit));
        out.more = true;
    }
    return out;
}

QFuture<ProductRepo::ProductWindow> ProductRepo::productWindow(bool lowStockOnly, const QString& search,
                                                              std::optional<Product> after, int limit) {
    // The Executor argument picks the static overload, so this does not call itself.
    return db_->run([=](Executor& ex) { return productWindow(ex, lowStockOnly, search, after, limit); });
}

namespace {

// Units sold per product on bills that are not voided, dated by the bill and not the line. `%1`
// takes a further condition, whose placeholders come after the cutoff's.
const QString kSoldSql = QStringLiteral(
    "SELECT si.product_id, SUM(si.qty) FROM sale_items si JOIN sales s ON s.id = si.sale_id "
    "WHERE s.voided_at IS NULL AND s.created_at >= ? AND si.product_id IS NOT NULL%1 GROUP BY si.product_id");

} // namespace

// The kept grid: tiles in order, the changes that led there, and notes of rows written since. It
// must be owned by a shared_ptr, as newSellGrid makes it, because hear() takes a weak pointer to
// itself.
struct ProductRepo::SellGrid : std::enable_shared_from_this<SellGrid> {
    // Small, so moving tiles along the order (a product's first sale takes it past thousands) is
    // cheap; the product itself is shared, never copied along.
    struct Tile {
        qint64 id = 0;
        // Units sold since the cutoff, as of the last read; catchUp adds new bills on top of it.
        qint64 sold = 0;
        // The name with its ASCII letters lowered, kept so that sorting need not fold names at
        // each comparison.
        QByteArray key;
        std::shared_ptr<const Product> product;
    };
    // Set once when the grid is made. Moving it would make the counts held in the tiles wrong,
    // since bills are added to them but never aged out.
    QDateTime cutoff;
    sqlite3* heardOn = nullptr;  // the connection whose changes are heard
    // False until the first whole read; until then nothing is noted, as that read takes in
    // everything anyway.
    bool read = false;
    // Version of the file at the last read; a different one means another connection wrote.
    qint64 dataVersion = -1;
    int wholeReads = 0;
    std::vector<Tile> order;
    // What the last reads changed, for the watch to hand over.
    qint64 generation = 0;
    // Number of the newest entry in `recent`; both start again at a whole read.
    qint64 seq = 0;
    // Matches the order only at seq 0, so the first change after a whole read drops it.
    std::shared_ptr<const std::vector<Product>> whole;
    std::vector<std::shared_ptr<const SellGridChange>> recent;
    static constexpr size_t kRecent = 32;
    // Heard since the last read: products written, bills and lines added, and whether an older
    // bill or line changed.
    std::unordered_set<qint64> products, newSales, newItems;
    // An older bill or line changed: the sold counts must be summed again over all bills since the
    // cutoff.
    bool olderChanged = false;
    // The notes are no longer complete, and the next read must be a whole one.
    bool tooMuch = false;

    // The id settles ties, so no two tiles are equal and each has exactly one place. The sort and
    // the binary search in catchUp both depend on this order.
    static bool before(const Tile& a, const Tile& b) {
        if (a.sold != b.sold) return a.sold > b.sold;
        if (a.key != b.key) return a.key < b.key;
        return a.id < b.id;
    }
    void forgetHeard() {
        products.clear();
        newSales.clear();
        newItems.clear();
        olderChanged = false;
        tooMuch = false;
    }
    // Listens once per connection. The listener holds the grid weakly, so it does not keep an
    // unwatched grid alive, and it returns false once the grid is gone.
    void hear(Executor& ex) {
        if (heardOn == ex.handle()) return;
        heardOn = ex.handle();
        std::weak_ptr<SellGrid> weak = weak_from_this();
        RowChanges::of(heardOn).listen({"products", "sales", "sale_items"}, [weak](int kind, const char* table, long long rowid) {
            auto g = weak.lock();
            if (!g) return false;
            g->heard(kind, table, rowid);
            return true;
        });
    }
    // Only row ids are noted here; the rows are read in catchUp as they stand by then, so a row
    // written several times, or rolled back, needs no special care.
    void heard(int kind, const char* table, qint64 rowid) {
        if (tooMuch || !read) return;
        if (kind == SQLITE_DROP_TABLE) {
            tooMuch = true;
            return;
        }
        if (std::strcmp(table, "products") == 0) {
            products.insert(rowid);
        } else if (std::strcmp(table, "sales") == 0) {
            // Changing a bill that is itself new, such as voiding it at once, needs no flag: its
            // lines are summed for the first time at the next read.
            if (kind == SQLITE_INSERT) newSales.insert(rowid);
            else if (!newSales.count(rowid)) olderChanged = true;
        } else if (kind == SQLITE_INSERT) {
            newItems.insert(rowid);
        } else if (!newItems.count(rowid)) {
            olderChanged = true;
        }
        // Limits the notes to about 2000 ids; beyond that the rest is ignored and the next read is
        // a whole one.
        if (products.size() + newSales.size() + newItems.size() > 2000) tooMuch = true;
    }

    // The extra condition's values follow the cutoff's.
    QHash<qint64, qint64> soldBy(Executor& ex, const QString& extra, SqlParams extraValues = {}) {
        QHash<qint64, qint64> out;
        SqlParams values{cutoff};
        values.insert(values.end(), extraValues.begin(), extraValues.end());
        for (const ResultRow& r : ex.select(kSoldSql.arg(extra), values)) out.insert(r.at(0).toInt(), r.at(1).toInt());
        return out;
    }
    void readWhole(Executor& ex) {
        ++wholeReads;
        forgetHeard();
        const QHash<qint64, qint64> sold = soldBy(ex, {});
        order.clear();
        for (Product& p : ex.selectRows<ProductsTable>()) {
            // The id and the key are taken before the product is moved into its tile.
            const qint64 id = p.id;
            QByteArray key = nocaseKey(p.name);
            order.push_back({id, sold.value(id, 0), std::move(key), std::make_shared<const Product>(std::move(p))});
        }
        std::sort(order.begin(), order.end(), before);
        read = true;
        // A new generation tells holders that their change numbers no longer count and that they
        // must start from `whole`.
        ++generation;
        seq = 0;
        recent.clear();
        auto list = std::make_shared<std::vector<Product>>();
        list->reserve(order.size());
        for (const Tile& t : order) list->push_back(*t.product);
        whole = std::move(list);
    }
    void noteChange(SellGridChange change) {
        // An empty change gets no number, so a read that altered nothing hands over a list equal
        // to the one before.
        if (change.empty()) return;
        ++seq;
        whole.reset();
        recent.push_back(std::make_shared<const SellGridChange>(std::move(change)));
        // Dropping only the oldest keeps the numbers in `recent` unbroken up to seq, which
        // SellGridList::after counts on.
        if (recent.size() > kRecent) recent.erase(recent.begin());
    }
    // Brings the kept order up to date; false when it cannot tell and must be read whole.
    bool catchUp(Executor& ex) {
        // Returning false leaves the notes in place; readWhole clears them.
        if (tooMuch) return false;
        QHash<qint64, qint64> soldNow;  // product id -> its new count, for the products whose count moved
        if (olderChanged) {
            // The full sums include new bills as well, so the branch for new bills is not needed
            // on top.
            const QHash<qint64, qint64> all = soldBy(ex, {});
            for (const Tile& t : order)
                if (all.value(t.id, 0) != t.sold) soldNow.insert(t.id, all.value(t.id, 0));
        } else if (!newSales.empty() || !newItems.empty()) {
            // Lines added to a bill read before are a change of an older bill.
            if (!newItems.empty()) {
                for (const ResultRow& r : ex.select(QStringLiteral("SELECT DISTINCT sale_id FROM sale_items WHERE id") + QLatin1String(kInIdArray), {idArray(newItems)}))
                    if (!newSales.count(r.at(0).toInt())) {
                        olderChanged = true;
                        // Goes round once only: with olderChanged set, the second call takes the
                        // first branch.
                        return catchUp(ex);
                    }
            }
            if (!newSales.empty()) {
                // The tiles do not yet count these bills, so their sums are added: a tile at 12
                // with 3 more sold on new bills becomes 15.
                const QHash<qint64, qint64> added = soldBy(ex, QStringLiteral(" AND s.id") + QLatin1String(kInIdArray), {idArray(newSales)});
                QHash<qint64, qint64> was;
                for (const Tile& t : order)
                    if (added.contains(t.id)) was.insert(t.id, t.sold);
                for (auto it = added.cbegin(); it != added.cend(); ++it) soldNow.insert(it.key(), was.value(it.key(), 0) + it.value());
            }
        }
        std::unordered_set<qint64> moved(products.begin(), products.end());
        for (auto it = soldNow.cbegin(); it != soldNow.cend(); ++it) moved.insert(it.key());
        // For instance a new bill that was voided before this read: rows were written but no tile
        // changes.
        if (moved.empty()) {
            forgetHeard();
            return true;
        }
        if (moved.size() > 500) return false;
        // Each moved tile in turn is taken out and put back at its place by its new values: the
        // order stays sorted by what its tiles hold at every step, so each place is a binary search,
        // and the steps are the change the grid's holders apply.
        QHash<qint64, Product> fresh;
        for (Product& p : ex.selectRows<ProductsTable>(QStringLiteral("id") + QLatin1String(kInIdArray), {idArray(moved)}))
            fresh.insert(p.id, std::move(p));
        // The set has no order of its own; sorting makes the steps come in a fixed one.
        std::vector<qint64> ids(moved.begin(), moved.end());
        std::sort(ids.begin(), ids.end());
        SellGridChange change;
        for (const qint64 id : ids) {
            // Looked up anew for each id, since the steps before may have shifted the tile.
            int from = -1;
            for (size_t i = 0; i < order.size(); ++i)
                if (order[i].id == id) {
                    from = int(i);
                    break;
                }
            const auto f = fresh.find(id);
            // The product is no longer in the table. If the grid never held it, there is nothing
            // to undo.
            if (f == fresh.end()) {
                if (from < 0) continue;
                order.erase(order.begin() + from);
                change.push_back({from, -1, Product{}});
                continue;
            }
            // The count is the new one if it moved, else the one the tile had, or 0 for a product
            // new to the grid.
            Tile tile{id, soldNow.contains(id) ? soldNow.value(id) : (from >= 0 ? order[size_t(from)].sold : 0),
                      nocaseKey(f.value().name), std::make_shared<const Product>(f.value())};
            // The old tile is still in the order during this search, which matters for the place
            // found after it.
            const int at = int(std::lower_bound(order.begin(), order.end(), tile, before) - order.begin());
            if (from < 0) {
                order.insert(order.begin() + at, tile);
                change.push_back({-1, at, *tile.product});
                continue;
            }
            int to = at;
            if (at <= from) {
                std::rotate(order.begin() + at, order.begin() + from, order.begin() + from + 1);
            } else {
                // The search counted the old tile, so the place is one less once it is taken out:
                // from 1 with at 4 ends at 3, and tiles 2 and 3 shift to 1 and 2.
                to = at - 1;
                std::rotate(order.begin() + from, order.begin() + from + 1, order.begin() + at);
            }
            // The rotation brought the old tile to `to`, so it must be compared before it is
            // overwritten. A write that left product, count and place alone adds no move.
            const bool same = order[size_t(to)].sold == tile.sold && *order[size_t(to)].product == *tile.product;
            order[size_t(to)] = std::move(tile);
            if (!same || from != to) change.push_back({from, to, *order[size_t(to)].product});
        }
        // All the moves of one read form a single numbered change, to be applied in this order.
        noteChange(std::move(change));
        forgetHeard();
        return true;
    }
};

std::shared_ptr<ProductRepo::SellGrid> ProductRepo::newSellGrid(const QDateTime& cutoff) {
    auto g = std::make_shared<SellGrid>();
    g->cutoff = cutoff;
    return g;
}

int ProductRepo::wholeReads(const SellGrid& kept) { return kept.wholeReads; }

void ProductRepo::readSellGrid(Executor& ex, SellGrid& g) {
    // Writes of another connection are not heard: they make the next read a whole one.
    const qint64 version = dataVersionOf(ex.handle());
    // Must be asked before hear(), which sets heardOn to this connection.
    const bool sameConnection = g.heardOn == ex.handle();
    g.hear(ex);
    // catchUp runs only when the notes can be complete: a grid read before, on the same
    // connection, with no foreign write since.
    if (!g.read || !sameConnection || version != g.dataVersion || !g.catchUp(ex)) g.readWhole(ex);
    g.dataVersion = version;
}

SellGridList ProductRepo::sellGridList(Executor& ex, SellGrid& g) {
    readSellGrid(ex, g);
    // `whole` is null once changes followed the whole read. The lists and changes are shared by
    // pointer, so handing them over copies no products.
    return {g.generation, g.seq, g.whole, g.recent};
}

std::vector<Product> ProductRepo::sellGrid(Executor& ex, SellGrid& g) {
    readSellGrid(ex, g);
    std::vector<Product> out;
    out.reserve(g.order.size());
    for (const SellGrid::Tile& t : g.order) out.push_back(*t.product);
    return out;
}

// One placeholder per distinct id: 7, 7, 9 asks for two. Ids without a row are simply missing from
// the result.
std::vector<Product> ProductRepo::byIds(Executor& ex, const std::vector<qint64>& ids) {
    if (ids.empty()) return {};
    QSet<qint64> seen;
    SqlParams params;
    QStringList marks;
    for (qint64 id : ids) {
        if (seen.contains(id)) continue;
        seen.insert(id);
        params.emplace_back(id);
        marks << QStringLiteral("?");
    }
    return ex.selectRows<ProductsTable>(QStringLiteral("id IN (") + marks.join(u',') + u')', params);
}

qint64 ProductRepo::create(Executor& ex, const ProductsCompanion& companion) {
    return withBarcodeCheck(companion, [&] { return ex.insert(companion); });
}

void ProductRepo::update(Executor& ex, qint64 productId, const ProductsCompanion& companion) {
    withBarcodeCheck(companion, [&] { return ex.updateById(companion, productId); });
}

void ProductRepo::adjustStock(Executor& ex, qint64 productId, qint64 delta) {
    // One transaction and an in-place addition, so a sale or another adjustment in between is
    // never overwritten.
    ex.transaction([&](Executor& tx) {
        // The row read is not used; the call is there to throw for a missing product before the
        // update.
        tx.selectSingle<ProductsTable>(QStringLiteral("id = ?"), {productId});
        tx.update(ProductsCompanion(), {{QStringLiteral("stock_qty"), QStringLiteral("stock_qty + ?"), {delta}}},
                  QStringLiteral("id = ?"), {productId});
    });
}

QFuture<std::optional<Product>> ProductRepo::findByBarcode(const QString& text) {
    // Blank text is answered at once, without queueing a database task.
    if (text.trimmed().isEmpty()) return QtFuture::makeReadyFuture(std::optional<Product>());
    return db_->run([=](Executor& ex) { return findByBarcode(ex, text); });
}

QFuture<ProductRepo::LookUp> ProductRepo::lookUp(const QString& text) {
    if (text.trimmed().isEmpty()) return QtFuture::makeReadyFuture(LookUp());
    return db_->run([=](Executor& ex) { return lookUp(ex, text); });
}

QFuture<std::vector<Product>> ProductRepo::search(const QString& text) {
    if (text.trimmed().isEmpty()) return QtFuture::makeReadyFuture(std::vector<Product>());
    return db_->run([=](Executor& ex) { return search(ex, text); });
}

Watched<std::vector<Product>> ProductRepo::watchProducts(bool lowStockOnly, const QString& search) {
    return db_->watch<std::vector<Product>>({QStringLiteral("products")}, [=](Executor& ex) {
        return listProducts(ex, lowStockOnly, search);
    });
}

Watched<SellGridList> ProductRepo::watchForSellGrid() {
    // 30 days are taken as 2,592,000 seconds back from the clock's time.
    auto kept = newSellGrid(clock_().addSecs(-kSellGridDays * 24 * 3600));
    // Held weakly here; the watch's own function owns the grid. A later call replaces both
    // members, so sellGridNow and sellGridWhole follow the newest watch.
    sellGridKept_ = kept;
    sellGridWatch_ = db_->watch<SellGridList>(
        {QStringLiteral("products"), QStringLiteral("sales"), QStringLiteral("sale_items")},
        [kept](Executor& ex) { return sellGridList(ex, *kept); });
    return sellGridWatch_;
}

QFuture<ProductRepo::SellGridWhole> ProductRepo::sellGridWhole() {
    // The lock is taken when the task is made, so the grid stays alive until the task is done.
    return db_->run([kept = sellGridKept_.lock()](Executor&) {
        SellGridWhole out;
        // Generation 0 marks that there is no list yet, since the first whole read already makes
        // it 1.
        if (!kept || !kept->read) return out;
        // As the watch's last list: what was heard since is the watch's next change.
        out.generation = kept->generation;
        out.seq = kept->seq;
        out.products.reserve(kept->order.size());
        for (const SellGrid::Tile& t : kept->order) out.products.push_back(*t.product);
        return out;
    });
}

QFuture<ProductRepo::SellGridNow> ProductRepo::sellGridNow(std::optional<qint64> tapped) {
    auto future = db_->run([kept = sellGridKept_.lock(), tapped](Executor& ex) {
        SellGridNow now;
        // With no grid read yet, the tapped product comes straight from the table and `behind`
        // stays false.
        if (!kept || !kept->read) {
            if (tapped) {
                const std::vector<Product> found = byIds(ex, {*tapped});
                if (!found.empty()) now.tapped = found.front();
            }
            return now;
        }
        // Must be worked out before readSellGrid, which sets both values to the current ones.
        now.behind = kept->heardOn != ex.handle() || dataVersionOf(ex.handle()) != kept->dataVersion;
        const bool heard = !kept->products.empty() || !kept->newSales.empty() || !kept->newItems.empty() ||
                           kept->olderChanged || kept->tooMuch;
        // This connection's own writes bring the grid up to date too, but do not count as behind.
        // The moves made here stay in `recent`, where the watch's next list carries them.
        if (now.behind || heard) readSellGrid(ex, *kept);
        if (tapped)
            for (const SellGrid::Tile& t : kept->order)
                if (t.id == *tapped) {
                    now.tapped = *t.product;
                    break;
                }
        return now;
    });
    whenDone(
        future, db_,
        [watch = sellGridWatch_](const SellGridNow& now) {
            // The grid is already up to date by now; the refresh makes the watch hand the new list
            // to its holders.
            if (now.behind) watch.refresh();
        },
        [](std::exception_ptr) {});
    return future;
}

QFuture<std::vector<Product>> ProductRepo::byIds(const std::vector<qint64>& ids) {
    if (ids.empty()) return QtFuture::makeReadyFuture(std::vector<Product>());
    return db_->run([=](Executor& ex) { return byIds(ex, ids); });
}

QFuture<qint64> ProductRepo::create(const ProductsCompanion& companion) {
    return db_->run([=](Executor& ex) { return create(ex, companion); });
}

QFuture<void> ProductRepo::update(qint64 productId, const ProductsCompanion& companion) {
    return db_->run([=](Executor& ex) { update(ex, productId, companion); });
}

QFuture<void> ProductRepo::adjustStock(qint64 productId, qint64 delta) {
    return db_->run([=](Executor& ex) { adjustStock(ex, productId, delta); });
}

} // namespace varnoke
