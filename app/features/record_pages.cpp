/*
 * Keeps one factory per kind of page in a single registry shared by the whole program, and builds
 * a page when a getter is called. Setting a factory again replaces the earlier one, and setting an
 * empty one unregisters it. Each getter call runs the factory anew, and nothing built is kept
 * here.
 */
#include "features/record_pages.h"

namespace varnoke::RecordPages {

namespace {

struct Registry {
    ById receipt, quotation, customer, paymentReceipt;
    std::function<QWidget*(bool)> products;
    std::function<QWidget*()> owedList;
};

// Created on first use, so a setter may run before this file's other statics would be ready.
Registry& registry() {
    static Registry r;
    return r;
}

QWidget* make(const ById& f, qint64 id) { return f ? f(id) : nullptr; }

} // namespace

void setReceiptPage(ById factory) { registry().receipt = std::move(factory); }
void setQuotationPage(ById factory) { registry().quotation = std::move(factory); }
void setCustomerPage(ById factory) { registry().customer = std::move(factory); }
void setPaymentReceiptPage(ById factory) { registry().paymentReceipt = std::move(factory); }
void setProductsPage(std::function<QWidget*(bool)> factory) { registry().products = std::move(factory); }
void setOwedListPage(std::function<QWidget*()> factory) { registry().owedList = std::move(factory); }

bool hasReceiptPage() { return bool(registry().receipt); }
bool hasQuotationPage() { return bool(registry().quotation); }
bool hasCustomerPage() { return bool(registry().customer); }
bool hasPaymentReceiptPage() { return bool(registry().paymentReceipt); }
bool hasProductsPage() { return bool(registry().products); }
bool hasOwedListPage() { return bool(registry().owedList); }

struct Saved {
    Registry registry;
};

// Copies the factories, so later setters don't alter what was saved.
std::shared_ptr<const Saved> save() { return std::make_shared<Saved>(Saved{registry()}); }
void restore(const std::shared_ptr<const Saved>& saved) {
    // Replaces every entry, so a factory registered since save() is dropped. A null pointer leaves
    // the registry as it is.
    if (saved) registry() = saved->registry;
}

QWidget* receiptPage(qint64 saleId) { return make(registry().receipt, saleId); }
QWidget* quotationPage(qint64 quotationId) { return make(registry().quotation, quotationId); }
QWidget* customerPage(qint64 customerId) { return make(registry().customer, customerId); }
QWidget* paymentReceiptPage(qint64 paymentId) { return make(registry().paymentReceipt, paymentId); }
QWidget* productsPage(bool startFiltered) {
    return registry().products ? registry().products(startFiltered) : nullptr;
}
QWidget* owedListPage() { return registry().owedList ? registry().owedList() : nullptr; }

} // namespace varnoke::RecordPages
