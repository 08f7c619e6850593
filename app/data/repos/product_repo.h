#pragma once

#include "data/db/database.h"
#include "domain/clock.h"
#include "domain/rule_error.h"

#include <QFuture>

#include <memory>
#include <optional>
#include <vector>

namespace varnoke {

// A product write that would give a second product the same barcode.
class DuplicateBarcodeException : public RuleError {
public:
    explicit DuplicateBarcodeException(const QString& barcode);
    const QString& barcode() const { return barcode_; }

private:
    QString barcode_;
};

// One change of the Sell grid's order, as it is applied to a list that held the order before it:
// a tile taken from `from` and put back at `to` (those between shift by one), a new tile put in
// at `to` (`from` -1), or a tile taken out (`to` -1).
struct SellGridMove {
    int from = -1;
    int to = -1;
    Product product;
    bool operator==(const SellGridMove&) const = default;
};
using SellGridChange = std::vector<SellGridMove>;

// The Sell grid as the watch hands it over: only what changed since the list before, and the whole
// list only when it was read whole. A holder that follows it from its whole list applies each
// change in turn; one that missed changes (a grid made later) asks for the list as it stands.
struct SellGridList {
    qint64 generation = 0;  // a new one at each whole read
    qint64 seq = 0;         // the changes of this generation so far
    std::shared_ptr<const std::vector<Product>> whole;  // on the whole read's own list (seq 0)
    // The last changes, the last one being number `seq`.
    std::vector<std::shared_ptr<const SellGridChange>> recent;
    bool operator==(const SellGridList&) const = default;
    // The changes after number `held`, when this list still has them all.
    std::optional<std::vector<std::shared_ptr<const SellGridChange>>> after(qint64 held) const;
};

// Applies one move to `list`; the rows [first, last] it touched (for an in-place update), or the
// row put in or taken out with first == last and `counted` set.
struct SellGridTouched {
    int first = 0;
    int last = -1;
    bool counted = false;
};
SellGridTouched applySellGridMove(std::vector<Product>& list, const SellGridMove& move);

// The shop's catalogue and its stock. Stock changes through bills belong to the sale code.
class ProductRepo {
public:
    static constexpr int kSearchLimit = 50;
    static constexpr qint64 kSellGridDays = 30;

    explicit ProductRepo(Database& db, Clock clock = systemClock()) : db_(&db), clock_(std::move(clock)) {}

    // The product whose barcode is the trimmed text; a blank text asks nothing.
    QFuture<std::optional<Product>> findByBarcode(const QString& text);
    // What an Enter in the scan box finds: the product whose barcode is the text, else what a
    // search for it finds, read in one go so it waits behind no live search.
    struct LookUp {
        std::optional<Product> byBarcode;
        std::vector<Product> found;
    };
    QFuture<LookUp> lookUp(const QString& text);
    // Up to 50 products whose name, SKU or barcode holds the trimmed text, by name.
    QFuture<std::vector<Product>> search(const QString& text);
    // The products screen's list, by name.
    Watched<std::vector<Product>> watchProducts(bool lowStockOnly, const QString& search);
    // The same list in windows: at most `limit` after `after` (a product of the list before), by
    // name without case, then id.
    struct ProductWindow {
        std::vector<Product> rows;
        bool more = false;
    };
    QFuture<ProductWindow> productWindow(bool lowStockOnly, const QString& search, std::optional<Product> after, int limit);
    // Every product, the best sellers of the 30 days before this call first, then by name.
    Watched<SellGridList> watchForSellGrid();
    // The grid's whole list as it stands now, for a holder that missed changes.
    struct SellGridWhole {
        qint64 generation = 0;
        qint64 seq = 0;
        std::vector<Product> products;
    };
    QFuture<SellGridWhole> sellGridWhole();
    // Whether the Sell grid is behind the file: this connection's writes are heard, another's
    // (another copy of the program, a tool) only the data version tells. When it is, the grid is
    // read again, and shown again. `tapped` comes back as the grid now holds it (none when it is
    // gone), so a tap never sells at a price the file no longer holds.
    struct SellGridNow {
        bool behind = false;
        std::optional<Product> tapped;
    };
    QFuture<SellGridNow> sellGridNow(std::optional<qint64> tapped);
    // In no set order; duplicates once; an empty list asks nothing.
    QFuture<std::vector<Product>> byIds(const std::vector<qint64>& ids);
    // DuplicateBarcodeException when the barcode is taken.
    QFuture<qint64> create(const ProductsCompanion& companion);
    QFuture<void> update(qint64 productId, const ProductsCompanion& companion);
    // Adds delta to the stored stock in place, tracked or not; MissingRowException for no product.
    QFuture<void> adjustStock(qint64 productId, qint64 delta);

    static std::optional<Product> findByBarcode(Executor& ex, const QString& text);
    static LookUp lookUp(Executor& ex, const QString& text);
    // `wanted` as the index's search takes it: a search no longer wanted stops early.
    static std::vector<Product> search(Executor& ex, const QString& text, const std::function<bool()>& wanted = {});
    static std::vector<Product> listProducts(Executor& ex, bool lowStockOnly, const QString& search);
    static ProductWindow productWindow(Executor& ex, bool lowStockOnly, const QString& search,
                                       const std::optional<Product>& after, int limit);
    // The sell grid as last read, kept on the worker: the next read brings it up to date from the
    // rows this connection changed since (a bill adds its lines, a changed product moves alone),
    // and reads it whole only when that cannot tell (another program wrote, too much changed).
    struct SellGrid;
    static std::vector<Product> sellGrid(Executor& ex, SellGrid& kept);
    // The same read, handing over only what changed.
    static SellGridList sellGridList(Executor& ex, SellGrid& kept);
    static std::shared_ptr<SellGrid> newSellGrid(const QDateTime& cutoff);
    // Brings the kept grid up to date, reading it whole when it must.
    static void readSellGrid(Executor& ex, SellGrid& kept);
    // Whole reads of a kept grid so far (for tests).
    static int wholeReads(const SellGrid& kept);
    static std::vector<Product> byIds(Executor& ex, const std::vector<qint64>& ids);
    static qint64 create(Executor& ex, const ProductsCompanion& companion);
    static void update(Executor& ex, qint64 productId, const ProductsCompanion& companion);
    static void adjustStock(Executor& ex, qint64 productId, qint64 delta);

private:
    Database* db_;
    Clock clock_;
    // The grid of the last watchForSellGrid, while it is watched.
    std::weak_ptr<SellGrid> sellGridKept_;
    Watched<SellGridList> sellGridWatch_;
};

} // namespace varnoke
