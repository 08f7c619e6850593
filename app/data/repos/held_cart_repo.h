#pragma once

#include "data/db/database.h"

#include <QFuture>
#include <QString>

#include <optional>
#include <vector>

namespace varnoke {

// One stored line of a held cart: a product line has productId and qty, a typed-in line has name,
// priceCents and qty.
struct HeldItem {
    std::optional<qint64> productId;
    std::optional<QString> name;
    std::optional<qint64> priceCents;
    qint64 qty = 0;
    bool operator==(const HeldItem&) const = default;
};

// A stored line resolved against the products table.
struct HeldLine {
    std::optional<Product> product;
    std::optional<QString> name;
    std::optional<qint64> priceCents;
    qint64 qty = 0;
    // The product's current price for a product line, else the held price.
    std::optional<qint64> unitPriceCents() const;
    bool operator==(const HeldLine&) const = default;
};

// One parked cart as listed.
struct HeldSale {
    HeldCart row;
    std::vector<HeldLine> lines;  // stored order; lines of vanished products left out
    qint64 advanceCents = 0;
    std::optional<QString> advanceMethod;

    // The lines at today's prices less the held discount, never below 0; the advance stays on.
    qint64 totalCents() const;
    // "2 × Tea, 1 × Repair".
    QString summary() const;
    bool operator==(const HeldSale&) const = default;
};

// The carts the till put aside. A row is written once by hold and deleted when the cart is taken
// back or thrown away; it is never changed.
class HeldCartRepo {
public:
    struct HoldArgs {
        qint64 userId = 0;
        std::vector<HeldItem> items;  // cart order, not empty
        qint64 discountCents = 0;
        std::optional<double> discountPercent;
        std::optional<qint64> customerId;
        QString paymentMethod = QStringLiteral("cash");  // stored unchanged
        std::optional<qint64> dueDays;
        std::optional<QString> note;
        qint64 advanceCents = 0;
        QString advanceMethod = QStringLiteral("cash");
    };

    explicit HeldCartRepo(Database& db) : db_(&db) {}

    // The new row's id, in the user's next slot. No items: std::invalid_argument.
    QFuture<qint64> hold(HoldArgs args);
    // An id that is not there deletes nothing.
    QFuture<void> remove(qint64 id);
    // Every user's parked carts, newest first; again whenever held_carts changes.
    Watched<std::vector<HeldSale>> watchAll();

    static qint64 hold(Executor& ex, const HoldArgs& args);
    static void remove(Executor& ex, qint64 id);
    static std::vector<HeldSale> describeAll(Executor& ex, const std::vector<HeldCart>& rows);

    // The items_json text: compact, keys in their fixed order, whole numbers as integers.
    static QString encodeItems(const std::vector<HeldItem>& items, qint64 advanceCents, const QString& advanceMethod);
    // The lines of items_json; damaged text gives none rather than a failure.
    static std::vector<HeldItem> decodeItems(const QString& itemsJson);
    struct Advance {
        qint64 cents = 0;
        std::optional<QString> method;
    };
    static Advance advanceOf(const QString& itemsJson);

private:
    Database* db_;
};

} // namespace varnoke
