#pragma once

#include "data/db/database.h"
#include "data/repos/sale_read_models.h"
#include "domain/clock.h"

#include <QFuture>

#include <optional>
#include <vector>

namespace varnoke {

// Worked out from a quotation's columns and the date whenever it is read; never stored.
enum class QuotationStatus { open, ranOut, billed, cancelled };

// One input line of a new quotation.
struct QuotedItem {
    std::optional<qint64> productId;
    std::optional<QString> name;  // typed; a product line may leave it out
    qint64 qty = 0;
    qint64 priceCents = 0;        // the unit price offered
};

struct QuotationLine {
    std::optional<Product> product;  // the current row; none without one
    QString name;
    qint64 qty = 0;
    qint64 priceCents = 0;
    bool operator==(const QuotationLine&) const = default;
};

struct QuotationData {
    qint64 id = 0;
    qint64 quotationNo = 0;
    QDateTime createdAt;
    QDateTime validUntil;
    QString makerName;
    std::optional<QString> customerName;
    std::optional<QString> customerMobile;
    std::optional<qint64> customerId;
    qint64 totalCents = 0;
    qint64 discountCents = 0;
    std::optional<double> discountPercent;
    std::vector<QuotationLine> lines;
    std::optional<qint64> billReceiptNo;
    std::optional<QDateTime> cancelledAt;
    QuotationStatus status = QuotationStatus::open;
    std::optional<QString> note;

    // "Q-1001".
    QString number() const { return QStringLiteral("Q-") + QString::number(quotationNo); }
    std::vector<ReceiptLine> receiptLines() const;
    bool isCancelled() const { return cancelledAt.has_value(); }
};

struct QuotationSummary {
    qint64 id = 0;
    qint64 quotationNo = 0;
    QDateTime createdAt;
    QDateTime validUntil;
    qint64 totalCents = 0;
    std::optional<QString> customerName;
    QuotationStatus status = QuotationStatus::open;
    bool operator==(const QuotationSummary&) const = default;
};

// True when now's local date is after the last valid day's: a quotation is good all its last day.
bool quotationDaysOver(const QDateTime& lastValidDay, const QDateTime& now = QDateTime::currentDateTime());
QuotationStatus quotationStatusOf(const Quotation& q, const QDateTime& now);
// Calendar days from today to the day: 0 for today, negative once it has passed.
int daysLeftUntil(const QDateTime& day, const QDateTime& now = QDateTime::currentDateTime());

// Priced offers made from the till's cart. Quotations are never deleted: they are cancelled.
class QuotationRepo {
public:
    struct CreateArgs {
        std::optional<qint64> customerId;
        qint64 discountCents = 0;
        std::optional<double> discountPercent;
        std::vector<QuotedItem> items;  // cart order
        std::optional<QString> note;
        qint64 userId = 0;
        int validDays = 14;    // the shop's validity in days
        QDateTime validUntil;  // the last valid day chosen; only its date counts
    };

    explicit QuotationRepo(Database& db, Clock clock = systemClock()) : db_(&db), clock_(std::move(clock)) {}

    QFuture<qint64> create(CreateArgs args);
    QFuture<std::optional<QuotationData>> load(qint64 id);
    QFuture<void> cancel(qint64 id);
    QFuture<void> setValidUntil(qint64 id, QDateTime day);
    // Newest first; statuses as of each emission.
    Watched<std::vector<QuotationSummary>> watchAll(bool onlyOpen, const QString& search);

    static qint64 create(Executor& ex, const CreateArgs& args, const QDateTime& now);
    static std::optional<QuotationData> load(Executor& ex, qint64 id, const QDateTime& now);
    static void cancel(Executor& ex, qint64 id, const QDateTime& now);
    static void setValidUntil(Executor& ex, qint64 id, const QDateTime& day, const QDateTime& now);
    static std::vector<QuotationSummary> list(Executor& ex, bool onlyOpen, const QString& search, const QDateTime& now);

    // Trimmed; none or blank gives none. Bills' notes follow the same rule.
    static std::optional<QString> cleanNote(const std::optional<QString>& note);

private:
    Database* db_;
    Clock clock_;
};

} // namespace varnoke
