#pragma once

#include "data/app_database.h"
#include "data/repos/sale_read_models.h"
#include "domain/clock.h"

#include <QFuture>
#include <QList>

#include <optional>
#include <utility>
#include <vector>

namespace varnoke {

// One line of a bill as the till hands it over.
struct CartLine {
    std::optional<qint64> productId;  // none for a custom item
    std::optional<QString> name;      // none or blank: the product's name
    qint64 qty = 1;
    qint64 priceCents = 0;
    std::optional<qint64> costCents;
};

// What the till hands over to make a bill.
struct CheckoutArgs {
    qint64 userId = 0;
    QList<CartLine> lines;
    QString paymentMethod = QStringLiteral("cash");  // of the money paid now
    std::optional<qint64> customerId;
    qint64 discountCents = 0;
    std::optional<double> discountPercent;
    bool payLater = false;
    qint64 advanceCents = 0;  // read only with payLater
    std::optional<QDateTime> dueDate;
    std::optional<qint64> cashGivenCents;
    std::optional<QString> note;
    std::optional<qint64> quotationId;
    bool isJob = false;
    std::optional<QDateTime> jobDue;
};

// A changed bill as the till hands it over.
struct UpdateSaleArgs {
    qint64 saleId = 0;
    qint64 userId = 0;  // the editor
    QList<CartLine> lines;
    std::optional<qint64> customerId;
    qint64 discountCents = 0;
    std::optional<double> discountPercent;
    std::optional<QDateTime> dueDate;
    std::optional<QString> note;
    qint64 payNowCents = 0;
    QString payNowMethod = QStringLiteral("cash");
    QString giveBackMethod = QStringLiteral("cash");
};

// Units to return by sale item id, in the order the return dialog filled them: that order decides
// which line takes the odd cents.
using RefundRequest = std::vector<std::pair<qint64, qint64>>;

// The repository of bills: making them, payments on account, changing, cancelling, returns and the
// bill read models. It keeps no state between calls; every rule is tested inside the operation's
// transaction. The asynchronous forms run the synchronous ones (over an Executor, for callers that
// are already on the worker) whole on the database worker.
class SaleRepo {
public:
    explicit SaleRepo(AppDatabase& db, Clock clock = systemClock()) : db_(db), clock_(std::move(clock)) {}

    // Making a bill; yields its id.
    QFuture<qint64> checkout(CheckoutArgs args);
    static qint64 checkout(Executor& ex, const CheckoutArgs& args, const QDateTime& now);

    // A payment on account over the customer's chosen bills, oldest first; yields its id.
    QFuture<qint64> recordPayment(std::optional<qint64> amountCents, qint64 customerId, QString paymentMethod,
                                  QList<qint64> saleIds, qint64 userId);
    static qint64 recordPayment(Executor& ex, std::optional<qint64> amountCents, qint64 customerId,
                                const QString& paymentMethod, const QList<qint64>& saleIds, qint64 userId,
                                const QDateTime& now);

    // Changing and cancelling bills.
    QFuture<BillForEdit> loadForEdit(qint64 saleId);
    static BillForEdit loadForEdit(Executor& ex, qint64 saleId);
    QFuture<void> updateSale(UpdateSaleArgs args);
    static void updateSale(Executor& ex, const UpdateSaleArgs& args, const QDateTime& now);
    QFuture<void> voidSale(qint64 saleId, qint64 userId);
    static void voidSale(Executor& ex, qint64 saleId, qint64 userId, const QDateTime& now);
    QFuture<void> updateBillDetails(qint64 saleId, qint64 userId, std::optional<QDateTime> dueDate,
                                    std::optional<QString> note);
    static void updateBillDetails(Executor& ex, qint64 saleId, qint64 userId, const std::optional<QDateTime>& dueDate,
                                  const std::optional<QString>& note, const QDateTime& now);
    QFuture<void> changeTillMethod(qint64 saleId, qint64 userId, QString method);
    static void changeTillMethod(Executor& ex, qint64 saleId, qint64 userId, const QString& method, const QDateTime& now);
    QFuture<void> changePaymentMethod(qint64 paymentId, qint64 userId, QString method);
    static void changePaymentMethod(Executor& ex, qint64 paymentId, qint64 userId, const QString& method,
                                    const QDateTime& now);

    // Returns.
    QFuture<QList<RefundableLine>> loadRefundable(qint64 saleId);
    static QList<RefundableLine> loadRefundable(Executor& ex, qint64 saleId);
    QFuture<qint64> previewRefund(RefundRequest qtyBySaleItem, qint64 saleId);
    static qint64 previewRefund(Executor& ex, const RefundRequest& qtyBySaleItem, qint64 saleId);
    QFuture<qint64> refundItems(RefundRequest qtyBySaleItem, qint64 saleId, qint64 userId);
    static qint64 refundItems(Executor& ex, const RefundRequest& qtyBySaleItem, qint64 saleId, qint64 userId);
    // The money a recorded refund gave back; fails when there is no such refund.
    QFuture<qint64> refundAmount(qint64 refundId);
    static qint64 refundAmount(Executor& ex, qint64 refundId);

    // The money per returned line: each line's share of the discounted total T, in whole cents,
    // with the odd cents settled from the last line back so the sum is exactly what is due.
    static QList<qint64> splitRefund(qint64 total, bool takesEverything, qint64 gross, const QList<qint64>& returnedGross,
                                     qint64 stillRefundable);

    // Read models.
    QFuture<ReceiptData> loadReceipt(qint64 saleId);
    static ReceiptData loadReceipt(Executor& ex, qint64 saleId);
    QFuture<PaymentReceiptData> loadPaymentReceipt(qint64 paymentId);
    static PaymentReceiptData loadPaymentReceipt(Executor& ex, qint64 paymentId);
    // The bills list, newest first: created at or after `since`, narrowed by saleSearch(search).
    Watched<QList<BillSummary>> watchBills(std::optional<QDateTime> since, std::optional<QString> search);
    static QList<BillSummary> bills(Executor& ex, const std::optional<QDateTime>& since,
                                    const std::optional<QString>& search);

    // Helpers shared by making, changing and returning.
    static void checkLines(const QList<CartLine>& lines);
    static void insertLines(Executor& ex, qint64 saleId, const QList<CartLine>& lines, bool takeStock);
    static void addStock(Executor& ex, qint64 productId, qint64 delta);
    static void checkCanChange(Executor& ex, const Sale& sale);
    static void addPayment(Executor& ex, qint64 saleId, std::optional<qint64> customerId, qint64 userId,
                           qint64 amountCents, const QString& method);

private:
    AppDatabase& db_;
    Clock clock_;
};

} // namespace varnoke
