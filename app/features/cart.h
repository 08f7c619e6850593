#pragma once

// The sale being put together at the till. It lives in memory only, for one user's log-in: the
// Sell screen turns it into a bill, a quotation or a held cart, and a bill being changed or a
// quotation being billed is loaded into it from its page. Every value is
// immutable; each change builds a new CartState and the notifier signals it.

#include "data/db/tables.h"
#include "data/repos/sale_read_models.h"
#include "domain/money.h"
#include "providers/provider_scope.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace varnoke {

// Stored by name: bills keep the method of the money paid now, held carts the chosen one.
enum class PaymentMethod { cash, card, bank, payLater };
enum class DiscountMode { percent, amount };

QString paymentMethodName(PaymentMethod m);
// Exact names only.
std::optional<PaymentMethod> paymentMethodFromName(const QString& name);

// One cart line: a product line, a custom line (no product) or a line of a bill being changed.
struct CartEntry {
    std::optional<Product> product;
    qint64 qty = 1;
    std::optional<qint64> quotedPriceCents;
    std::optional<QString> customName;
    std::optional<qint64> customPriceCents;
    std::optional<qint64> customNo;
    std::optional<qint64> saleItemId;
    std::optional<QString> nameAtSale;
    std::optional<qint64> priceAtSaleCents;
    std::optional<qint64> costAtSaleCents;

    CartEntry() = default;
    CartEntry(std::optional<Product> product, qint64 qty) : product(std::move(product)), qty(qty) {}
    static CartEntry custom(qint64 customNo, const QString& name, Money price, qint64 qty);

    // "e:<saleItemId>", else "c:<customNo>" without a product, else "p:<product id>".
    QString key() const;
    // The kept quoted price, else the bill's stored price, else the custom price, else today's.
    Money unitPrice() const;
    Money lineTotal() const { return unitPrice() * qty; }
    // The name to show: the bill's stored name, the product's, the custom one, else "".
    QString displayName() const;

    bool operator==(const CartEntry&) const = default;
};

struct CartState;

// What copyWith changes: an unset value keeps the current one.
struct CartChange {
    std::optional<std::vector<CartEntry>> lines;
    std::optional<DiscountMode> discountMode;
    std::optional<double> discountPercent;
    std::optional<Money> discountAmount;
    std::optional<PaymentMethod> paymentMethod;
    std::optional<Customer> customer;
    std::optional<QDateTime> dueDate;
    std::optional<QString> note;
    std::optional<Money> advance;
    std::optional<PaymentMethod> advanceMethod;
    std::optional<bool> isJob;
    std::optional<QDateTime> jobDue;
    bool clearQuotation = false;     // quotation id, number and kept-prices day
    bool clearQuotedPrices = false;  // the kept-prices day only
    bool clearNote = false;
    bool clearJobDue = false;
};

struct CartState {
    std::vector<CartEntry> lines;
    DiscountMode discountMode = DiscountMode::percent;
    double discountPercent = 0;
    Money discountAmount;
    PaymentMethod paymentMethod = PaymentMethod::cash;
    std::optional<Customer> customer;
    std::optional<QDateTime> dueDate;
    std::optional<qint64> quotationId;
    std::optional<qint64> quotationNo;
    std::optional<QDateTime> quotedUntil;
    std::optional<QString> note;  // never empty when set
    Money advance;                // never negative
    PaymentMethod advanceMethod = PaymentMethod::cash;  // never payLater
    std::optional<qint64> editingSaleId;
    std::optional<qint64> editingReceiptNo;
    Money alreadyPaid;
    bool customerLocked = false;
    bool isJob = false;
    std::optional<QDateTime> jobDue;

    // The bill link (editingSaleId, editingReceiptNo, alreadyPaid, customerLocked) is always kept.
    CartState copyWith(const CartChange& c) const;

    Money subtotal() const;
    Money discount() const;
    Money total() const;
    // Negative when a changed bill now costs less than was paid.
    Money amountDue() const;
    Money paidNow() const;
    PaymentMethod paidNowMethod() const;
    Money balanceAfter() const;
    Money giveBack() const;
    std::optional<double> billedPercent() const;
    qint64 itemCount() const;
    bool isEmpty() const { return lines.empty(); }
    bool isEditing() const { return editingSaleId.has_value(); }
    bool billsQuotation() const { return quotationId.has_value(); }
    // Whether the sale may be completed. A job counts only while the shop's jobs are on, as the
    // bill is then written: a tick left from before jobs were switched off must not lock the till.
    bool canCheckout(bool jobsOn) const;

    bool operator==(const CartState&) const = default;
};

// Holds the cart and signals every new state. User-interface thread only.
class CartNotifier : public QObject {
    Q_OBJECT
public:
    explicit CartNotifier(QObject* parent = nullptr) : QObject(parent) {}

    const CartState& state() const { return state_; }
    // Replaces the whole cart (a recalled held sale, a quotation being billed).
    void setState(CartState state);
    // Replaces the whole cart with its discount set as setDiscountPercent (a percent) or
    // setDiscount (an amount) would set it on those lines, in one change, so a screen that
    // follows the cart never sees the lines without their discount.
    void setState(CartState state, std::optional<double> percent, Money amount);

    void addProduct(const Product& product, qint64 qty);
    void addCustom(const QString& name, Money price, qint64 qty);
    void setLineQty(const QString& key, qint64 qty);
    void removeLine(const QString& key);
    void setDiscount(Money amount);
    void setDiscountPercent(double percent);
    void setPaymentMethod(PaymentMethod method);
    void setAdvance(Money amount);
    void setAdvanceMethod(PaymentMethod method);
    void setDueDate(const QDateTime& due);
    void setCustomer(const std::optional<Customer>& customer);
    void setNote(const std::optional<QString>& note);
    void setJob(bool on);
    void setJobDue(const std::optional<QDateTime>& due);
    // Lines with a product take the map's row of the same id and lose their quoted price.
    void useTodaysPrices(const QHash<qint64, Product>& products);
    void startEditing(const BillForEdit& bill);
    void clear();

signals:
    void changed(const varnoke::CartState& state);

private:
    static CartState reclampDiscount(CartState s);
    CartState state_;
};

// The till's one cart, emptied at every log-in and log-out.
extern const Provider<std::shared_ptr<CartNotifier>> cartProvider;

} // namespace varnoke
