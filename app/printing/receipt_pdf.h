#pragma once

#include "data/repos/quotation_repo.h"
#include "data/repos/sale_read_models.h"
#include "domain/clock.h"
#include "printing/pdf_text.h"
#include "printing/receipt_labels.h"

#include <QByteArray>
#include <QDate>
#include <QFuture>
#include <QImage>
#include <QList>
#include <QPair>

#include <optional>

namespace varnoke {

// The eleven values of the settings row that a printed document uses.
struct PrintValues {
    QString shopName;
    std::optional<QString> address;
    std::optional<QString> phone;
    QString currencySymbol = QStringLiteral("Rs");
    QString receiptPaperSize = QStringLiteral("80mm");  // "a4" prints A4, anything else the roll
    QString billLanguage = QStringLiteral("en");
    std::optional<QByteArray> logoPng;
    std::optional<QByteArray> logoBwPng;
    std::optional<QString> billNote;
    bool rollLogoColour = false;
    bool a4Stamp = true;

    static PrintValues of(const Setting& row);
};

// The finished PDF of a bill, a payment receipt or a quotation, built on a short-lived worker:
// the caller's thread never waits for it. `clock` gives today for the bill's status.
QFuture<QByteArray> buildSaleReceiptPdf(const PrintValues& values, const ReceiptData& bill, Clock clock = systemClock());
QFuture<QByteArray> buildPaymentReceiptPdf(const PrintValues& values, const PaymentReceiptData& payment,
                                           Clock clock = systemClock());
QFuture<QByteArray> buildQuotationPdf(const PrintValues& values, const QuotationData& quotation,
                                      Clock clock = systemClock());

// The same, built on the calling thread (any thread).
QByteArray saleReceiptPdf(const PrintValues& values, const ReceiptData& bill, const QDateTime& now);
QByteArray paymentReceiptPdf(const PrintValues& values, const PaymentReceiptData& payment, const QDateTime& now);
QByteArray quotationPdf(const PrintValues& values, const QuotationData& quotation, const QDateTime& now);

// The shared parts of the documents, open for their tests.
namespace receipt_parts {

struct Logo {
    QImage image;
    qreal width = 0;   // printed, points
    qreal height = 0;
};

// Made once per document and never changed.
struct Kit {
    bool sinhala = false;
    QString language;  // "si" or "en"
    PdfTextMaker maker{PdfFontFace::courier};
    std::optional<Logo> logo;
    std::optional<QString> note;  // the shop's bill note, trimmed
    QString currencySymbol;
    bool a4Stamp = false;
    QDate today;

    static Kit load(const PrintValues& values, bool a4, const QDateTime& now);
    // The label in the bill language, with its data filled in.
    QString label(const labels::Pair& pair) const;
    QString label(const labels::Pair& pair, const QString& a) const;
    QString label(const labels::Pair& pair, const QString& a, const QString& b) const;
    QString money(qint64 cents) const;
    QString negativeMoney(qint64 cents) const { return QStringLiteral("-") + money(cents); }
    static QString percent(double value);
    QString when(const QDateTime& t, bool time = true) const;
    QString method(const QString& stored) const;
};

struct Stamp {
    QString title;
    std::optional<QString> sub;
    QColor color;
};

Stamp saleStamp(const Kit& kit, const ReceiptData& bill);
// The roll's status line of a stamp: "*** title · sub-line ***" whole on one line where it fits,
// at 9 pt or set down to no less than 8 pt; else broken after the title's dot, at 9 pt.
struct StatusLines {
    QStringList lines;
    qreal size = 9;
};
inline constexpr qreal kStatusSize = 9;
inline constexpr qreal kStatusSmallest = 8;
// A width that no text of the roll reaches, for a picture that must not wrap.
inline constexpr qreal kUnwrapped = 2000;
StatusLines rollStatusLines(const Kit& kit, const Stamp& s);
bool simplePaid(const ReceiptData& bill);
QList<QPair<QString, QString>> paymentRows(const Kit& kit, const ReceiptData& bill);
std::optional<QString> jobLine(const Kit& kit, const ReceiptData& bill);
QString customerLine(const std::optional<QString>& name, const std::optional<QString>& mobile);
// The logo fitted to a box, or none (no bytes, unreadable, no size).
std::optional<Logo> loadLogo(const std::optional<QByteArray>& bytes, bool blacken, qreal boxWidth, qreal boxHeight);
// The stamp's title size: 20 pt below 11 UTF-16 units, else 15 pt.
qreal stampTitleSize(const QString& title);

} // namespace receipt_parts

} // namespace varnoke
