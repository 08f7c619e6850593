/*
 * Works out what a sale costs and owes, and applies each change to the cart. CartNotifier's
 * setters build a new CartState, mostly through copyWith, and hand it to setState, which stores
 * and signals it only if it differs. No total is stored: subtotal, discount, total, amountDue,
 * paidNow and balanceAfter are worked out on each call, each from the ones before it. Lines are
 * found by CartEntry::key. cartProvider hands out one shared notifier and empties it when the
 * current user changes.
 */
#include "features/cart.h"

#include "providers/providers.h"

#include <algorithm>
#include <cmath>

namespace varnoke {

namespace {
// Indexed by PaymentMethod's value, so the order must follow the enum, and paymentMethodFromName's
// loop must count as many names as stand here.
constexpr const char* kMethodNames[] = {"cash", "card", "bank", "payLater"};

// An upper bound below the lower one is raised to it, as std::clamp needs lo <= hi. With lo 0 and
// hi -200, any amount becomes 0.
Money clampMoney(Money v, Money lo, Money hi) { return Money(std::clamp(v.cents(), lo.cents(), std::max(lo.cents(), hi.cents()))); }
Money atLeastZero(Money v) { return Money(std::max<qint64>(0, v.cents())); }
} // namespace

QString paymentMethodName(PaymentMethod m) { return QString::fromLatin1(kMethodNames[int(m)]); }

std::optional<PaymentMethod> paymentMethodFromName(const QString& name) {
    for (int i = 0; i < 4; ++i)
        if (name == QLatin1String(kMethodNames[i])) return PaymentMethod(i);
    return std::nullopt;
}

// ---- CartEntry

CartEntry CartEntry::custom(qint64 customNo, const QString& name, Money price, qint64 qty) {
    CartEntry e(std::nullopt, qty);
    e.customNo = customNo;
    e.customName = name;
    e.customPriceCents = price.cents();
    return e;
}

// The bill item's id comes first, so two lines of a changed bill for the same product keep
// separate keys and are changed or removed one at a time.
QString CartEntry::key() const {
    if (saleItemId) return QStringLiteral("e:") + QString::number(*saleItemId);
    if (!product) return QStringLiteral("c:") + QString::number(customNo.value_or(0));
    return QStringLiteral("p:") + QString::number(product->id);
}

// Today's product price comes last, so a line sold at 500 cents still costs 500 on a changed bill
// when the product now costs 650.
Money CartEntry::unitPrice() const {
    if (quotedPriceCents) return Money(*quotedPriceCents);
    if (priceAtSaleCents) return Money(*priceAtSaleCents);
    if (customPriceCents) return Money(*customPriceCents);
    if (product) return Money(product->priceCents);
    return Money(0);
}

QString CartEntry::displayName() const {
    if (nameAtSale) return *nameAtSale;
    if (product) return product->name;
    if (customName) return *customName;
    return {};
}

// ---- CartState

CartState CartState::copyWith(const CartChange& c) const {
    CartState s = *this;
    if (c.lines) s.lines = *c.lines;
    if (c.discountMode) s.discountMode = *c.discountMode;
    if (c.discountPercent) s.discountPercent = *c.discountPercent;
    if (c.discountAmount) s.discountAmount = *c.discountAmount;
    if (c.paymentMethod) s.paymentMethod = *c.paymentMethod;
    if (c.customer) s.customer = *c.customer;
    if (c.dueDate) s.dueDate = *c.dueDate;
    if (c.note) s.note = *c.note;
    if (c.advance) s.advance = *c.advance;
    if (c.advanceMethod) s.advanceMethod = *c.advanceMethod;
    if (c.isJob) s.isJob = *c.isJob;
    if (c.jobDue) s.jobDue = *c.jobDue;
    // The clear flags are applied after the values, so a flag wins when a change carries both.
    if (c.clearQuotation) {
        s.quotationId.reset();
        s.quotationNo.reset();
        s.quotedUntil.reset();
    }
    if (c.clearQuotedPrices) s.quotedUntil.reset();
    if (c.clearNote) s.note.reset();
    if (c.clearJobDue) s.jobDue.reset();
    return s;
}

Money CartState::subtotal() const {
    qint64 sum = 0;
    for (const CartEntry& e : lines) sum += e.lineTotal().cents();
    return Money(sum);
}

// A percent is rounded to the nearest cent: 12.5 % of 999 cents is 124.875, so 125. Either kind is
// then held between zero and the subtotal, even if the stored figure is out of range or not a
// number.
Money CartState::discount() const {
    const Money sub = subtotal();
    Money d;
    if (discountMode == DiscountMode::percent) {
        const double p = std::clamp(std::isnan(discountPercent) ? 0.0 : discountPercent, 0.0, 100.0);
        d = Money(std::llround(double(sub.cents()) * p / 100.0));
    } else {
        d = discountAmount;
    }
    return clampMoney(d, Money(0), sub);
}

// The discount never exceeds a positive subtotal, so the floor matters only when the lines
// themselves add up to less than zero.
Money CartState::total() const { return atLeastZero(subtotal() - discount()); }
Money CartState::amountDue() const { return total() - alreadyPaid; }

// Every method but payLater pays the whole amount due. With 1000 due and an advance of 300,
// payLater pays 300 now and balanceAfter is 700; an advance of 1500 counts as 1000.
Money CartState::paidNow() const {
    const Money a = atLeastZero(amountDue());
    if (paymentMethod == PaymentMethod::payLater) return clampMoney(advance, Money(0), a);
    return a;
}

PaymentMethod CartState::paidNowMethod() const {
    return paymentMethod == PaymentMethod::payLater ? advanceMethod : paymentMethod;
}

Money CartState::balanceAfter() const { return atLeastZero(amountDue()) - paidNow(); }

// If a changed bill now totals 800 and 1000 was paid, amountDue is -200, so 200 goes back while
// paidNow and balanceAfter are both 0.
Money CartState::giveBack() const {
    const Money due = amountDue();
    return due.cents() < 0 ? Money(-due.cents()) : Money(0);
}

// None as well when the percent rounds to nothing, as 1 % of 40 cents does. A percent that is not
// a number gives a zero discount and stops here too, so it never reaches the clamp.
std::optional<double> CartState::billedPercent() const {
    if (discountMode != DiscountMode::percent || discount().cents() <= 0) return std::nullopt;
    return std::clamp(discountPercent, 0.0, 100.0);
}

qint64 CartState::itemCount() const {
    qint64 n = 0;
    for (const CartEntry& e : lines) n += e.qty;
    return n;
}

// A named customer allows any sale that has lines. Without one, a job, an unpaid balance and money
// taken by card or bank are each refused, which leaves cash paid in full, or nothing to pay.
bool CartState::canCheckout(bool jobsOn) const {
    if (lines.empty()) return false;
    if (customer) return true;
    if (isJob && jobsOn) return false;
    if (balanceAfter().cents() > 0) return false;
    if (paidNow().cents() > 0 && paidNowMethod() != PaymentMethod::cash) return false;
    return true;
}

// ---- CartNotifier

void CartNotifier::setState(CartState state) {
    // An equal state is dropped without a signal, so setters need not check whether they changed
    // anything.
    if (state == state_) return;
    state_ = std::move(state);
    emit changed(state_);
}

// The amount is held to the subtotal of the incoming lines, not of the cart being replaced.
void CartNotifier::setState(CartState state, std::optional<double> percent, Money amount) {
    if (percent) {
        state.discountMode = DiscountMode::percent;
        state.discountPercent = std::isnan(*percent) ? 0.0 : std::clamp(*percent, 0.0, 100.0);
    } else {
        state.discountMode = DiscountMode::amount;
        state.discountAmount = clampMoney(amount, Money(0), state.subtotal());
    }
    setState(std::move(state));
}

// Lowers a stored amount that the lines no longer cover: 500 off 1200 becomes 300 once only 300 is
// left. discount() would cap it anyway, but the old 500 would return as lines were added. A
// percent follows the subtotal by itself.
CartState CartNotifier::reclampDiscount(CartState s) {
    if (s.discountMode == DiscountMode::amount && s.discountAmount.cents() > s.subtotal().cents())
        s.discountAmount = s.subtotal();
    return s;
}

// A product already in the cart gets the quantity added to its first line, which keeps its quoted
// or stored price; 2 there and 3 more make 5. Otherwise a new line goes at the end.
void CartNotifier::addProduct(const Product& product, qint64 qty) {
    if (qty <= 0) return;
    for (const CartEntry& e : state_.lines)
        if (e.product && e.product->id == product.id) return setLineQty(e.key(), e.qty + qty);
    auto lines = state_.lines;
    lines.emplace_back(product, qty);
    setState(state_.copyWith({.lines = std::move(lines)}));
}

// A blank name, a quantity below 1 or a negative price is ignored. The new number is one above the
// highest in the cart, so keys stay unique after a removal: with 1 and 3 left, the next is 4.
void CartNotifier::addCustom(const QString& name, Money price, qint64 qty) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty() || qty <= 0 || price.cents() < 0) return;
    qint64 highest = 0;
    for (const CartEntry& e : state_.lines)
        if (e.customNo) highest = std::max(highest, *e.customNo);
    auto lines = state_.lines;
    lines.push_back(CartEntry::custom(highest + 1, trimmed, price, qty));
    setState(state_.copyWith({.lines = std::move(lines)}));
}

// Zero or less removes the line. A key that matches nothing leaves the lines as they are.
void CartNotifier::setLineQty(const QString& key, qint64 qty) {
    if (qty <= 0) return removeLine(key);
    auto lines = state_.lines;
    for (CartEntry& e : lines)
        if (e.key() == key) e.qty = qty;
    setState(reclampDiscount(state_.copyWith({.lines = std::move(lines)})));
}

void CartNotifier::removeLine(const QString& key) {
    std::vector<CartEntry> lines;
    for (const CartEntry& e : state_.lines)
        if (e.key() != key) lines.push_back(e);
    // Read before the lines are moved away below. A cart left with no lines also lets go of its
    // quotation, so what is added next does not bill it.
    const bool none = lines.empty();
    setState(reclampDiscount(state_.copyWith({.lines = std::move(lines), .clearQuotation = none})));
}

void CartNotifier::setDiscount(Money amount) {
    setState(state_.copyWith(
        {.discountMode = DiscountMode::amount, .discountAmount = clampMoney(amount, Money(0), state_.subtotal())}));
}

void CartNotifier::setDiscountPercent(double percent) {
    // NaN becomes 0 here because it never equals itself: setState would then see a change every
    // time.
    const double p = std::isnan(percent) ? 0.0 : std::clamp(percent, 0.0, 100.0);
    setState(state_.copyWith({.discountMode = DiscountMode::percent, .discountPercent = p}));
}

void CartNotifier::setPaymentMethod(PaymentMethod method) { setState(state_.copyWith({.paymentMethod = method})); }
// Only the floor is applied; paidNow caps the advance against the amount due, which can still
// change with the lines.
void CartNotifier::setAdvance(Money amount) { setState(state_.copyWith({.advance = atLeastZero(amount)})); }

void CartNotifier::setAdvanceMethod(PaymentMethod method) {
    if (method == PaymentMethod::payLater) return;
    setState(state_.copyWith({.advanceMethod = method}));
}

void CartNotifier::setDueDate(const QDateTime& due) { setState(state_.copyWith({.dueDate = due})); }

void CartNotifier::setCustomer(const std::optional<Customer>& customer) {
    // Set directly because in CartChange an unset customer means "keep", so copyWith could not
    // take the customer off.
    CartState s = state_;
    s.customer = customer;
    setState(std::move(s));
}

void CartNotifier::setNote(const std::optional<QString>& note) {
    const QString trimmed = note ? note->trimmed() : QString();
    if (trimmed.isEmpty()) return setState(state_.copyWith({.clearNote = true}));
    setState(state_.copyWith({.note = trimmed}));
}

// Turning the job off also drops its due date; turning it on keeps one already set.
void CartNotifier::setJob(bool on) { setState(state_.copyWith({.isJob = on, .clearJobDue = !on})); }

void CartNotifier::setJobDue(const std::optional<QDateTime>& due) {
    if (!due) return setState(state_.copyWith({.clearJobDue = true}));
    setState(state_.copyWith({.jobDue = *due}));
}

// A product absent from the map keeps the row it has but still loses its quoted price. Custom
// lines keep theirs, and the quotation link stays.
void CartNotifier::useTodaysPrices(const QHash<qint64, Product>& products) {
    auto lines = state_.lines;
    for (CartEntry& e : lines) {
        if (!e.product) continue;
        if (auto it = products.constFind(e.product->id); it != products.constEnd()) e.product = *it;
        e.quotedPriceCents.reset();
    }
    setState(reclampDiscount(state_.copyWith({.lines = std::move(lines), .clearQuotedPrices = true})));
}

// Starts from an empty state, so nothing of the former cart is carried over. bill.products is
// looked up by the bill item's id, not the product's.
void CartNotifier::startEditing(const BillForEdit& bill) {
    CartState s;
    qint64 customNo = 0;
    for (const SaleItem& item : bill.items) {
        CartEntry e;
        if (auto it = bill.products.constFind(item.id); it != bill.products.constEnd()) e.product = *it;
        e.qty = item.qty;
        e.saleItemId = item.id;
        e.nameAtSale = item.name;
        e.priceAtSaleCents = item.priceAtSaleCents;
        e.costAtSaleCents = item.costAtSaleCents;
        // An item without a product becomes a custom line, numbered from 1, so that addCustom
        // carries on above these numbers.
        if (!e.product) {
            e.customName = item.name;
            e.customPriceCents = item.priceAtSaleCents;
            e.customNo = ++customNo;
        }
        s.lines.push_back(std::move(e));
    }
    if (bill.sale.discountPercent) {
        s.discountMode = DiscountMode::percent;
        s.discountPercent = *bill.sale.discountPercent;
    } else {
        s.discountMode = DiscountMode::amount;
        s.discountPercent = 0;
    }
    // Kept in percent mode too, where discount() does not read it.
    s.discountAmount = Money(bill.sale.discountCents);
    s.paymentMethod = bill.sale.paymentStatus == PaymentStatus::pending ? PaymentMethod::payLater : PaymentMethod::cash;
    s.customer = bill.customer;
    s.dueDate = bill.sale.dueDate;
    s.note = bill.sale.note;
    if (s.note && s.note->trimmed().isEmpty()) s.note.reset();
    s.editingSaleId = bill.sale.id;
    s.editingReceiptNo = bill.sale.receiptNo;
    s.alreadyPaid = Money(bill.paidCents);
    s.customerLocked = bill.hasPayments;
    setState(std::move(s));
}

void CartNotifier::clear() { setState(CartState()); }

// Each log-in has a cart of its own: whatever one user left in it never reaches the next. The
// same notifier is emptied (not replaced), so a screen made while the user changes follows it.
const Provider<std::shared_ptr<CartNotifier>> cartProvider("cartProvider", [](Ref& ref) {
    auto cart = std::make_shared<CartNotifier>();
    // The listener holds the cart weakly, so listening does not keep it alive. The subscription is
    // held by the dispose callback, which cancels it with the provider.
    auto emptied = std::make_shared<ProviderSubscription>(
        ref.scope().listen(currentUserIdProvider, [weak = std::weak_ptr<CartNotifier>(cart)](const std::optional<qint64>&) {
            if (const auto c = weak.lock()) c->clear();
        }));
    ref.onDispose([emptied] { emptied->cancel(); });
    return cart;
});

} // namespace varnoke
