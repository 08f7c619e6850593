#pragma once

#include "data/db/tables.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace varnoke {

// One printed line of a bill.
struct ReceiptLine {
    QString name;
    qint64 qty = 0;
    qint64 priceAtSaleCents = 0;
    qint64 lineTotalCents() const { return qty * priceAtSaleCents; }
    bool operator==(const ReceiptLine&) const = default;
};

// One returned line of one return (an item returned twice is listed twice).
struct ReceiptReturn {
    QString name;
    qint64 qty = 0;
    qint64 amountCents = 0;
    bool operator==(const ReceiptReturn&) const = default;
};

// A later payment as applied to one bill; negative for money given back after a change.
struct ReceiptPayment {
    qint64 paymentId = 0;
    std::optional<qint64> receiptNo;
    QDateTime createdAt;
    QString paymentMethod;
    qint64 appliedCents = 0;
    bool operator==(const ReceiptPayment&) const = default;
};

// Everything a bill shows and prints.
struct ReceiptData {
    qint64 receiptNo = 0;
    QDateTime createdAt;
    QString cashierName;
    qint64 totalCents = 0;
    qint64 discountCents = 0;
    std::optional<double> discountPercent;
    std::optional<qint64> cashGivenCents;
    QString paymentMethod;
    PaymentStatus paymentStatus = PaymentStatus::paid;
    QList<ReceiptLine> lines;
    std::optional<QString> customerName;
    std::optional<QString> customerMobile;
    std::optional<QDateTime> dueDate;
    std::optional<QDateTime> voidedAt;
    QList<ReceiptReturn> returns;
    std::optional<qint64> tillPaidCents;
    QList<ReceiptPayment> payments;
    std::optional<QString> note;
    std::optional<QDateTime> editedAt;
    std::optional<JobStatus> jobStatus;
    std::optional<QDateTime> jobDue;

    // A ReceiptData made without the till payment (the sample bill) counts a paid bill as paid
    // in full at the till.
    qint64 paidAtTillCents() const {
        if (tillPaidCents) return *tillPaidCents;
        return paymentStatus == PaymentStatus::paid ? totalCents : 0;
    }
    qint64 paidSoFarCents() const {
        qint64 sum = paidAtTillCents();
        for (const auto& p : payments) sum += p.appliedCents;
        return sum;
    }
    qint64 balanceDueCents() const {
        const qint64 due = totalCents - paidSoFarCents();
        return due < 1 ? 0 : due;
    }
    qint64 refundedCents() const {
        qint64 sum = 0;
        for (const auto& r : returns) sum += r.amountCents;
        return sum;
    }
    qint64 netTotalCents() const { return totalCents - refundedCents(); }
    // The change given back on cash handed over.
    std::optional<qint64> balanceCents() const {
        if (!cashGivenCents) return std::nullopt;
        return *cashGivenCents - paidAtTillCents();
    }
    bool hasAdvance() const { return paidAtTillCents() > 0 && paidAtTillCents() < totalCents; }
    bool isCancelled() const { return voidedAt.has_value(); }

    bool operator==(const ReceiptData&) const = default;
};

// Everything a payment receipt shows and prints.
struct PaymentReceiptData {
    qint64 receiptNo = 0;
    QDateTime createdAt;
    QString cashierName;
    std::optional<QString> customerName;
    std::optional<QString> customerMobile;
    qint64 amountCents = 0;
    QString paymentMethod;
    QList<qint64> billReceiptNos;  // ascending
    qint64 stillOwedCents = 0;
    bool operator==(const PaymentReceiptData&) const = default;
};

// One row of the bills list.
struct BillSummary {
    qint64 id = 0;
    std::optional<qint64> receiptNo;
    QDateTime createdAt;
    qint64 totalCents = 0;
    std::optional<QString> customerName;
    PaymentStatus paymentStatus = PaymentStatus::paid;
    std::optional<QDateTime> voidedAt;
    qint64 refundedCents = 0;
    std::optional<QString> cashierName;
    bool partPaid = false;  // pending with something paid on it
    bool operator==(const BillSummary&) const = default;
};

// A bills-list row from a sale row with its "customer_name", "cashier_name", "refunded" and
// "paid" columns.
BillSummary billSummaryOf(const ResultRow& row);

// A bill loaded for changing.
struct BillForEdit {
    Sale sale;
    QList<SaleItem> items;             // by id
    QMap<qint64, Product> products;    // by sale item id, for lines whose product still exists
    std::optional<Customer> customer;  // when it still exists
    qint64 paidCents = 0;
    bool hasPayments = false;
};

// One line of a bill as the return dialog sees it.
struct RefundableLine {
    qint64 saleItemId = 0;
    QString name;
    qint64 qty = 0;          // units sold
    qint64 returnedQty = 0;  // units returned so far, over all returns
    qint64 priceAtSaleCents = 0;
    qint64 returnableQty() const { return qty - returnedQty; }
    bool operator==(const RefundableLine&) const = default;
};

} // namespace varnoke
