#include "data/repos/product_repo.h"

#include "domain/rule_messages.h"

#include <QSet>

namespace varnoke {

namespace {

const QString kLikeAny = QStringLiteral("(name LIKE ? OR sku LIKE ? OR barcode LIKE ?)");

bool isUniqueBarcodeViolation(const SqliteException& e) {
    const QString m = e.sqliteMessage();
    return m.contains(QLatin1String("UNIQUE constraint failed")) && m.contains(QLatin1String("barcode"));
}

QString barcodeOf(const ProductsCompanion& c) {
    return c.barcode.present() ? c.barcode.get().value_or(QString()) : QString();
}

template <class F> auto withBarcodeCheck(const ProductsCompanion& c, F&& write) {
    try {
        return write();
    } catch (const SqliteException& e) {
        if (isUniqueBarcodeViolation(e)) throw DuplicateBarcodeException(barcodeOf(c));
        throw;
    }
}

} // namespace

DuplicateBarcodeException::DuplicateBarcodeException(const QString& barcode)
    : RuleError(QString::fromUtf8(msg::kDuplicateBarcode).arg(barcode)), barcode_(barcode) {}

std::optional<Product> ProductRepo::findByBarcode(Executor& ex, const QString& text) {
    const QString code = text.trimmed();
    if (code.isEmpty()) return std::nullopt;
    return ex.selectOne<ProductsTable>(QStringLiteral("barcode = ?"), {code});
}

ProductRepo::LookUp ProductRepo::lookUp(Executor& ex, const QString& text) {
    LookUp l;
    l.byBarcode = findByBarcode(ex, text);
    if (!l.byBarcode) l.found = search(ex, text);
    return l;
}

std::vector<Product> ProductRepo::search(Executor& ex, const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return {};
    const QString pattern = u'%' + t + u'%';
    return ProductsTable::mapAll(ex.select(QStringLiteral("SELECT * FROM products WHERE ") + kLikeAny +
                                               QStringLiteral(" ORDER BY name COLLATE NOCASE ASC, id ASC LIMIT %1")
                                                   .arg(kSearchLimit),
                                           {pattern, pattern, pattern}));
}

std::vector<Product> ProductRepo::listProducts(Executor& ex, bool lowStockOnly, const QString& search) {
    QStringList where;
    SqlParams params;
    const QString t = search.trimmed();
    if (!t.isEmpty()) {
        where << kLikeAny;
        const QString pattern = u'%' + t + u'%';
        params = {pattern, pattern, pattern};
    }
    if (lowStockOnly) where << QStringLiteral("(track_stock = 1 AND stock_qty <= low_stock_threshold)");
    return ex.selectRows<ProductsTable>(where.join(QStringLiteral(" AND ")), params,
                                        QStringLiteral("name COLLATE NOCASE ASC"));
}

std::vector<Product> ProductRepo::sellGrid(Executor& ex, const QDateTime& cutoff) {
    return ProductsTable::mapAll(ex.select(
        QStringLiteral("SELECT p.* FROM products p LEFT JOIN ("
                       "SELECT si.product_id AS pid, SUM(si.qty) AS sold FROM sale_items si "
                       "JOIN sales s ON s.id = si.sale_id "
                       "WHERE s.voided_at IS NULL AND s.created_at >= ? AND si.product_id IS NOT NULL "
                       "GROUP BY si.product_id) t ON t.pid = p.id "
                       "ORDER BY COALESCE(t.sold, 0) DESC, p.name COLLATE NOCASE ASC"),
        {cutoff}));
}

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
        tx.selectSingle<ProductsTable>(QStringLiteral("id = ?"), {productId});
        tx.update(ProductsCompanion(), {{QStringLiteral("stock_qty"), QStringLiteral("stock_qty + ?"), {delta}}},
                  QStringLiteral("id = ?"), {productId});
    });
}

QFuture<std::optional<Product>> ProductRepo::findByBarcode(const QString& text) {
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

Watched<std::vector<Product>> ProductRepo::watchForSellGrid() {
    const QDateTime cutoff = clock_().addSecs(-kSellGridDays * 24 * 3600);
    return db_->watch<std::vector<Product>>(
        {QStringLiteral("products"), QStringLiteral("sales"), QStringLiteral("sale_items")},
        [=](Executor& ex) { return sellGrid(ex, cutoff); });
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
