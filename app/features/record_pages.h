#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>

class QWidget;

namespace varnoke {

// Pages of one record, reached by the record's id. wireProgram (app_root) registers each family's
// page here, so a screen that opens another family's page never includes its header.
// A getter answers nullptr while nothing is registered; the caller pushes the page on its PageStack.
namespace RecordPages {

using ById = std::function<QWidget*(qint64 id)>;

void setReceiptPage(ById factory);         // a bill, by sale id
void setQuotationPage(ById factory);       // by quotation id
void setCustomerPage(ById factory);        // by customer id
void setPaymentReceiptPage(ById factory);  // by payment id
void setProductsPage(std::function<QWidget*(bool startFiltered)> factory);
void setOwedListPage(std::function<QWidget*()> factory);

bool hasReceiptPage();
bool hasQuotationPage();
bool hasCustomerPage();
bool hasPaymentReceiptPage();
bool hasProductsPage();
bool hasOwedListPage();

// Every registration at once, for tests that put their own pages in place and then the real ones back.
struct Saved;
std::shared_ptr<const Saved> save();
void restore(const std::shared_ptr<const Saved>& saved);

QWidget* receiptPage(qint64 saleId);
QWidget* quotationPage(qint64 quotationId);
QWidget* customerPage(qint64 customerId);
QWidget* paymentReceiptPage(qint64 paymentId);
QWidget* productsPage(bool startFiltered);
QWidget* owedListPage();

} // namespace RecordPages

} // namespace varnoke
