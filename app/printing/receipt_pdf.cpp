/*
 * Turns sales, payments and quotations into PDF bytes, each in a narrow roll layout and an A4
 * layout. An entry function builds a Kit from the print settings, wraps it in a Doc and calls one
 * layout function, which pushes blocks into a vector in print order and hands them to
 * singlePagePdf or flowingPdf. The receipt_parts functions decide wording that both papers share,
 * such as payment rows and status. The build functions read the clock on the calling thread, copy
 * their input and run the same work on a worker.
 */
#include "printing/receipt_pdf.h"

#include "domain/logo_image.h"
#include "domain/money.h"
#include "domain/phone.h"
#include "domain/typed_text.h"
#include "kolv_ui/kolv_theme.h"
#include "l10n/date_format.h"
#include "l10n/strings.h"

#include <QtConcurrent/QtConcurrentRun>


#include <cmath>
#include <set>

namespace varnoke {

using namespace pdf;
using receipt_parts::Kit;
using receipt_parts::Logo;
using receipt_parts::Stamp;

namespace {

const QColor kHairline = QColor(0xBD, 0xBD, 0xBD);
const QColor kSecondary = QColor(0x61, 0x61, 0x61);
const QColor kFaint = QColor(0x75, 0x75, 0x75);
const QColor kGreyBorder = QColor(0x9E, 0x9E, 0x9E);
const QColor kHeadFill = QColor(0xEE, 0xEE, 0xEE);
const QColor kNoteFill = QColor(0xF5, 0xF5, 0xF5);
// This colour and the four after it appear in the A4 stamps alone. The roll takes the words of the
// same Stamp but prints them in black.
const QColor kRed = QColor(0xC6, 0x28, 0x28);
const QColor kOrange = QColor(0xD8, 0x43, 0x15);
const QColor kAmber = QColor(0xC2, 0x5E, 0x00);
const QColor kGreen = QColor(0x1B, 0x7F, 0x3A);
const QColor kBlue = QColor(0x1E, 0x5A, 0xA8);

constexpr qreal kRollContent = kRollWidth - 2 * kRollMargin;  // 194.77
// The widest a label gets beside a short amount. With an amount 40 wide, 148.77 would be free, but
// the label still wraps at 120.76; the cap stops mattering once the amount is wider than 68.01.
constexpr qreal kRollLabelMax = 120.76;
constexpr qreal kRollLabelMin = 60;  // what a label keeps beside a wide amount
constexpr qreal kRollGap = 6;
constexpr qreal kA4Content = kA4Width - 2 * kA4Margin;  // 531.28
constexpr qreal kStampTurn = -0.17;  // counter-clockwise as seen on the page

// cents ÷ 100 with two decimals, optionally grouped by thousands with ",".
QString decimal(qint64 cents, bool grouped) {
    const bool negative = cents < 0;
    // Adding one before the sign change and one after it keeps the lowest qint64 from overflowing,
    // as its positive twin does not fit the type. For -5 this gives 4 + 1 = 5, printed as -0.05.
    const quint64 abs = negative ? quint64(-(cents + 1)) + 1 : quint64(cents);
    QString whole = QString::number(abs / 100);
    // Commas go in from the right, so the places still to come do not shift: 1234567 becomes
    // 1234,567 and then 1,234,567. The sign is joined later and is not counted as a digit.
    if (grouped)
        for (int i = int(whole.size()) - 3; i > 0; i -= 3) whole.insert(i, QLatin1Char(','));
    return (negative ? QStringLiteral("-") : QString()) + whole + QLatin1Char('.') +
           QStringLiteral("%1").arg(abs % 100, 2, 10, QLatin1Char('0'));
}

// A missing, empty or blank text all count as no text, so a setting that holds just spaces leaves
// no empty line on the page.
bool hasText(const std::optional<QString>& s) { return s && !s->trimmed().isEmpty(); }

// Texts and pieces every document layout uses, over one kit.
struct Doc {
    // Borrowed, not owned: the Kit must outlive the Doc. The entry functions keep both as locals
    // of the same call.
    const Kit& kit;
    qreal textWidth;  // the maximum width of a picture text unless a row says otherwise

    // A style without a maximum width gets the page's content width here. The style comes by
    // value, so one style can serve several calls, as in a4Header.
    BlockPtr t(const QString& text, qreal size, PdfTextStyle style = {}) const {
        if (!style.maxWidth) style.maxWidth = textWidth;
        return kit.maker.text(text, size, style);
    }
    // Leaving maxWidth out does not mean unlimited: t() then puts in the content width. A text
    // that must not wrap has to pass a large width of its own, such as kUnwrapped.
    static PdfTextStyle st(HAlign align = HAlign::left, bool bold = false, QColor color = Qt::black,
                           std::optional<qreal> maxWidth = std::nullopt, std::optional<int> maxLines = std::nullopt) {
        PdfTextStyle s;
        s.align = align;
        s.isBold = bold;
        s.color = color;
        s.maxWidth = maxWidth;
        s.maxLines = maxLines;
        return s;
    }
    static BlockPtr hairline(QColor color = kHairline, qreal gap = 4, qreal thickness = 0.5) {
        return column({space(gap), rule(thickness, color), space(gap)});
    }
    QString L(const labels::Pair& p) const { return kit.label(p); }
    QString L(const labels::Pair& p, const QString& a) const { return kit.label(p, a); }
    QString L(const labels::Pair& p, const QString& a, const QString& b) const { return kit.label(p, a, b); }
};

// ---- The roll ----

// A label and a value on one line. The value keeps to 74.01 pt unless it is wider on one line;
// then it takes its one-line width and the label wraps in what is left, so an amount never breaks.
BlockPtr rollRow(const Doc& d, const QString& label, const QString& value, qreal size = 9, bool bold = false) {
    // 194.77 - 6 - 60 = 128.77, the most a value may take, which leaves the label at least 60.
    constexpr qreal valueRoom = kRollContent - kRollGap - kRollLabelMin;
    BlockPtr v = d.t(value, size, Doc::st(HAlign::right, bold, Qt::black, valueRoom));
    // The huge room passed to natural() keeps the measure free of the page width, so what limits
    // it is the text itself and valueRoom. A value 90 wide leaves the label 194.77 - 6 - 90 =
    // 98.77.
    const qreal valueWidth = std::min(v->natural(1e6), valueRoom);
    const qreal labelWidth = std::max<qreal>(0, std::min(kRollLabelMax, kRollContent - kRollGap - valueWidth));
    BlockPtr l = d.t(label, size, Doc::st(HAlign::left, bold, Qt::black, labelWidth));
    // The empty flexible part takes up whatever the two fixed widths leave, which holds the value
    // against the right edge however short the label is.
    return row({fixedWidth(labelWidth, l), flex(space(0)), fixedWidth(valueWidth, v)});
}

BlockPtr padded(BlockPtr b, qreal above, qreal below) { return column({space(above), std::move(b), space(below)}); }

void rollHeader(const Doc& d, std::vector<BlockPtr>& out, const QString& shopName, const std::optional<QString>& address,
                const std::optional<QString>& phone) {
    // The logo is absent when none is set or when loadLogo could not read it; the gap below it
    // then goes too. Its width and height are already scaled to the roll.
    if (d.kit.logo) {
        out.push_back(align(picture(d.kit.logo->image, d.kit.logo->width, d.kit.logo->height), HAlign::centre));
        out.push_back(space(6));
    }
    out.push_back(d.t(shopName.toUpper(), 13, Doc::st(HAlign::centre, true)));
    if (hasText(address)) out.push_back(d.t(*address, 9, Doc::st(HAlign::centre)));
    if (hasText(phone)) out.push_back(d.t(Phones::display(*phone), 9, Doc::st(HAlign::centre)));
}

void rollFooter(const Doc& d, std::vector<BlockPtr>& out, const QString& thanks) {
    out.push_back(Doc::hairline());
    // Kit::load sets the note only if it has text and trims it, so testing for presence is enough
    // here.
    if (d.kit.note) {
        out.push_back(d.t(*d.kit.note, 8));
        out.push_back(space(6));
    }
    out.push_back(d.t(thanks, 9, Doc::st(HAlign::centre)));
    out.push_back(space(6));
    out.push_back(d.t(d.L(labels::poweredBy), 7, Doc::st(HAlign::centre, false, kFaint)));
}

QString discountLabel(const Doc& d, std::optional<double> percent) {
    return percent ? d.L(labels::discountPercent, Kit::percent(*percent)) : d.L(labels::discount);
}

// Amounts in the roll's item lines carry neither currency symbol nor thousands commas, to stay
// narrow: 3 pieces at 125050 cents print as 3751.50. Sales and quotations share this function.
void lineRows(const Doc& d, std::vector<BlockPtr>& out, const std::vector<ReceiptLine>& lines) {
    for (const auto& line : lines)
        out.push_back(padded(rollRow(d, isolated(line.name) + QStringLiteral(" x") + QString::number(line.qty),
                                     decimal(line.qty * line.priceAtSaleCents, false)),
                             1, 1));
}

// totalCents is the sum after the discount, so the subtotal is found by adding the discount back:
// a total of 90000 with a discount of 10000 prints 1000.00, then the discount, then 900.00.
// Without a discount the middle row is left out and the other two show the same amount.
void totalRows(const Doc& d, std::vector<BlockPtr>& out, qint64 totalCents, qint64 discountCents,
               std::optional<double> discountPercent) {
    out.push_back(rollRow(d, d.L(labels::subtotal), d.kit.money(totalCents + discountCents)));
    if (discountCents > 0)
        out.push_back(rollRow(d, discountLabel(d, discountPercent), d.kit.negativeMoney(discountCents)));
    out.push_back(rollRow(d, d.L(labels::total), d.kit.money(totalCents), 12, true));
}

QString cancelledLine(const Doc& d) { return QStringLiteral("*** ") + d.L(labels::cancelled) + QStringLiteral(" ***"); }

// Blocks print in the order they are pushed, so moving a push moves the text on paper. Each
// optional section brings its own hairline or gap, and a bill without it shows no stray rule.
QByteArray sale80(const Doc& d, const ReceiptData& bill, const PrintValues& v, const QString& shopName) {
    std::vector<BlockPtr> out;
    rollHeader(d, out, shopName, v.address, v.phone);
    out.push_back(Doc::hairline());
    if (bill.isCancelled()) {
        out.push_back(d.t(cancelledLine(d), 11, Doc::st(HAlign::centre, true)));
        out.push_back(space(4));
    }
    out.push_back(d.t(d.L(labels::billNo, QString::number(bill.receiptNo)) + QStringLiteral("  ") + d.kit.when(bill.createdAt), 9));
    out.push_back(d.t(d.L(labels::cashier, isolated(bill.cashierName)), 9));
    // The roll leaves out the line when there is no customer name, even if a mobile number is
    // stored; the A4 sheet prints the walk-in label instead.
    if (bill.customerName)
        out.push_back(d.t(d.L(labels::customer, receipt_parts::customerLine(bill.customerName, bill.customerMobile)), 9));
    out.push_back(Doc::hairline());
    lineRows(d, out, std::vector<ReceiptLine>(bill.lines.begin(), bill.lines.end()));
    out.push_back(Doc::hairline());
    totalRows(d, out, bill.totalCents, bill.discountCents, bill.discountPercent);
    // A bill paid in full at the till needs one row with the method and the total. Any other bill
    // lists its payments one by one and then what is left to pay.
    if (receipt_parts::simplePaid(bill)) {
        out.push_back(rollRow(d, d.L(labels::paid, d.kit.method(bill.paymentMethod)), d.kit.money(bill.totalCents)));
    } else {
        for (const auto& [label, value] : receipt_parts::paymentRows(d.kit, bill)) out.push_back(rollRow(d, label, value));
        // Reached while payments fall short of the total: 100000 with 40000 paid prints both rows,
        // and an equal sum prints neither. The second row is all label, with an empty value, since
        // the amount stands just above it.
        if (bill.totalCents - bill.paidSoFarCents() > 0) {
            out.push_back(rollRow(d, d.L(labels::balanceDue), d.kit.money(bill.balanceDueCents()), 11, true));
            out.push_back(rollRow(d, bill.dueDate ? d.L(labels::payLaterDue, d.kit.when(*bill.dueDate, false)) : d.L(labels::payLater),
                                  QString()));
        }
    }
    // Present only if the cash handed over was recorded. A bill that has it but no computed change
    // prints a zero balance, so the two rows stay together.
    if (bill.cashGivenCents) {
        out.push_back(rollRow(d, d.L(labels::cashGiven), d.kit.money(*bill.cashGivenCents)));
        out.push_back(rollRow(d, d.L(labels::balance), d.kit.money(bill.balanceCents().value_or(0)), 9, true));
    }
    // Returned amounts are taken as positive and the minus is put in front here: 12550 cents print
    // as -125.50. The net total closes the section and so appears only on bills with returns.
    if (!bill.returns.isEmpty()) {
        out.push_back(Doc::hairline());
        out.push_back(d.t(d.L(labels::itemsReturned), 9));
        for (const auto& r : bill.returns)
            out.push_back(padded(rollRow(d, isolated(r.name) + QStringLiteral(" x") + QString::number(r.qty),
                                         QStringLiteral("-") + decimal(r.amountCents, false)),
                                 1, 1));
        out.push_back(rollRow(d, d.L(labels::netTotal), d.kit.money(bill.netTotalCents()), 12, true));
    }
    // The roll shows a status for unpaid bills alone. A cancelled bill already has its mark near
    // the top, and a paid one is told by its payment rows.
    if (!bill.isCancelled() && bill.paymentStatus == PaymentStatus::pending) {
        const receipt_parts::StatusLines status = receipt_parts::rollStatusLines(d.kit, receipt_parts::saleStamp(d.kit, bill));
        out.push_back(space(4));
        // rollStatusLines has already chosen the line breaks and the size, so the text is set with
        // kUnwrapped; the usual content width could break it a second time.
        for (const QString& line : status.lines)
            out.push_back(d.t(line, status.size, Doc::st(HAlign::centre, true, Qt::black, receipt_parts::kUnwrapped)));
    }
    if (auto job = receipt_parts::jobLine(d.kit, bill)) {
        out.push_back(Doc::hairline());
        out.push_back(d.t(*job, 10, Doc::st(HAlign::centre, true)));
    }
    if (bill.note) {
        out.push_back(Doc::hairline());
        out.push_back(d.t(d.L(labels::note, *bill.note), 8.5));
    }
    if (bill.editedAt) out.push_back(d.t(d.L(labels::changedOn, d.kit.when(*bill.editedAt)), 7.5, Doc::st(HAlign::left, false, kSecondary)));
    rollFooter(d, out, d.L(labels::thanks));
    return singlePagePdf(out, kRollWidth, kRollMargin, QStringLiteral("Bill #%1").arg(bill.receiptNo));
}

// The numbers 12 and 15 give "#12, #15". An empty list gives an empty text.
QString billList(const QList<qint64>& numbers) {
    QStringList parts;
    for (qint64 n : numbers) parts << QStringLiteral("#") + QString::number(n);
    return parts.join(QStringLiteral(", "));
}

QByteArray payment80(const Doc& d, const PaymentReceiptData& pay, const PrintValues& v, const QString& shopName) {
    std::vector<BlockPtr> out;
    rollHeader(d, out, shopName, v.address, v.phone);
    out.push_back(Doc::hairline());
    out.push_back(d.t(d.L(labels::paymentNo, QString::number(pay.receiptNo)) + QStringLiteral("  ") + d.kit.when(pay.createdAt), 9));
    out.push_back(d.t(d.L(labels::cashier, isolated(pay.cashierName)), 9));
    if (pay.customerName)
        out.push_back(d.t(d.L(labels::customer, receipt_parts::customerLine(pay.customerName, pay.customerMobile)), 9));
    out.push_back(Doc::hairline());
    // A negative amount means that money went back to the customer. The flag switches each label
    // to its given-back wording, and the amount is printed without its sign, since the label
    // already says which way the money went: -50000 prints as 500.00.
    const bool back = pay.amountCents < 0;
    out.push_back(d.t(back ? d.L(labels::givenBackOnBill, billList(pay.billReceiptNos)) : d.L(labels::billsPaid, billList(pay.billReceiptNos)), 9));
    out.push_back(Doc::hairline());
    out.push_back(rollRow(d, back ? d.L(labels::givenBackTotal) : d.L(labels::total), d.kit.money(std::abs(pay.amountCents)), 12, true));
    // The amount is in the row above, so this one only names the payment method and leaves the
    // value empty.
    out.push_back(rollRow(d, back ? d.L(labels::givenBack, d.kit.method(pay.paymentMethod)) : d.L(labels::paid, d.kit.method(pay.paymentMethod)),
                          QString()));
    if (pay.stillOwedCents > 0) out.push_back(rollRow(d, d.L(labels::stillOwed), d.kit.money(pay.stillOwedCents), 9, true));
    rollFooter(d, out, d.L(labels::thanks));
    return singlePagePdf(out, kRollWidth, kRollMargin, QStringLiteral("Payment #%1").arg(pay.receiptNo));
}

// Follows the sale roll but has no payment rows, and the notice before the footer tells the
// customer that it is not a bill. The quotation's own number stands without a label and is also
// passed on as the document's name.
QByteArray quotation80(const Doc& d, const QuotationData& q, const PrintValues& v, const QString& shopName) {
    std::vector<BlockPtr> out;
    rollHeader(d, out, shopName, v.address, v.phone);
    out.push_back(Doc::hairline());
    out.push_back(d.t(d.L(labels::quotation), 12, Doc::st(HAlign::centre, true)));
    if (q.cancelledAt) out.push_back(d.t(cancelledLine(d), 11, Doc::st(HAlign::centre, true)));
    out.push_back(space(4));
    out.push_back(d.t(q.number() + QStringLiteral("  ") + d.kit.when(q.createdAt), 9));
    out.push_back(d.t(d.L(labels::cashier, isolated(q.makerName)), 9));
    if (q.customerName) out.push_back(d.t(d.L(labels::customer, receipt_parts::customerLine(q.customerName, q.customerMobile)), 9));
    out.push_back(d.t(d.L(labels::validUntil, d.kit.when(q.validUntil, false)), 9, Doc::st(HAlign::left, true)));
    out.push_back(Doc::hairline());
    // receiptLines() hands over the items as ReceiptLine, the type used for sales, so both
    // documents go through the same row code.
    lineRows(d, out, q.receiptLines());
    out.push_back(Doc::hairline());
    totalRows(d, out, q.totalCents, q.discountCents, q.discountPercent);
    if (q.note) {
        out.push_back(Doc::hairline());
        out.push_back(d.t(d.L(labels::note, *q.note), 8.5));
    }
    out.push_back(Doc::hairline());
    out.push_back(d.t(d.L(labels::notABill), 8, Doc::st(HAlign::centre)));
    rollFooter(d, out, d.L(labels::thanksEnquiry));
    return singlePagePdf(out, kRollWidth, kRollMargin, q.number());
}

// ---- A4 ----

BlockPtr caption(const Doc& d, const QString& text) { return d.t(text, 7.5, Doc::st(HAlign::left, true, kSecondary, 240)); }

BlockPtr a4Header(const Doc& d, const QString& shopName, const std::optional<QString>& address,
                  const std::optional<QString>& phone, const QString& title, const QString& number, const QString& dateLine,
                  bool cancelled = false, const std::optional<QString>& extra = std::nullopt) {
    // The left side of the header has 531.28 - 16 - 200 = 315.28. A logo 100 wide takes 114 of it
    // with its gap, so the shop name wraps at 201.28; without a logo it gets the full width.
    const qreal logoRoom = d.kit.logo ? d.kit.logo->width + 14 : 0;
    std::vector<BlockPtr> shop{d.t(shopName, 18, Doc::st(HAlign::left, true, Qt::black, 315.28 - logoRoom)), space(2)};
    if (hasText(address)) shop.push_back(d.t(*address, 9, Doc::st(HAlign::left, false, kSecondary)));
    if (hasText(phone)) shop.push_back(d.t(Phones::display(*phone), 9, Doc::st(HAlign::left, false, kSecondary)));
    std::vector<RowPart> left;
    if (d.kit.logo) {
        left.push_back(fixed(picture(d.kit.logo->image, d.kit.logo->width, d.kit.logo->height)));
        left.push_back(fixedWidth(14, space(0)));
    }
    left.push_back(flex(column(shop)));

    const PdfTextStyle right = Doc::st(HAlign::right, true, Qt::black, 200);
    std::vector<BlockPtr> side{d.t(title, 20, right), space(3), d.t(number, 11, right),
                               d.t(dateLine, 9, Doc::st(HAlign::right, false, kSecondary, 200))};
    // Used for the validity date of a quotation; sales and payments leave it out.
    if (extra) {
        side.push_back(space(3));
        side.push_back(d.t(*extra, 10, right));
    }
    if (cancelled) {
        side.push_back(space(6));
        BoxStyle mark;
        mark.border = {1.2, Qt::black};
        mark.margin = QMarginsF(8, 3, 8, 3);
        mark.shrink = true;
        side.push_back(box(d.t(d.L(labels::cancelled), 10, Doc::st(HAlign::left, true)), mark));
    }
    // The left part takes what the 16 gap and the 200 side column leave. The right-aligned texts
    // are set to the same 200, so a change to that column must reach both places.
    return row({flex(row(left)), fixedWidth(16, space(0)), fixedWidth(200, column(side, Cross::end))});
}

BlockPtr a4Parties(const Doc& d, const QString& cashierName, const QString& customerText,
                   const std::optional<QString>& mobile, const QString& lowerText, const QString& toCaption,
                   const QString& lowerCaption) {
    // Half the page after the gap: (531.28 - 16) / 2 = 257.64. The texts wrap at this width
    // because the two flexible columns share the row equally.
    constexpr qreal w = 257.64;
    std::vector<BlockPtr> left{caption(d, toCaption), space(3), d.t(customerText, 11, Doc::st(HAlign::left, true, Qt::black, w))};
    if (hasText(mobile)) left.push_back(d.t(Phones::display(*mobile), 9, Doc::st(HAlign::left, false, Qt::black, w)));
    // The lower part of this column depends on the document: the caller gives caption and text,
    // which are the payment for sales and receipts and the validity date for quotations.
    std::vector<BlockPtr> right{caption(d, d.L(labels::cashierCaption)), space(3),
                                d.t(cashierName, 11, Doc::st(HAlign::left, true, Qt::black, w)), space(6),
                                caption(d, lowerCaption), space(3), d.t(lowerText, 9, Doc::st(HAlign::left, false, Qt::black, w))};
    return row({flex(column(left)), fixedWidth(16, space(0)), flex(column(right))});
}

// The five widths add up to the A4 content width of 531.28. Each cell loses 6 on either side,
// which gives the text widths 14, 271.28, 34, 72 and 80 used in the header and the item rows;
// change them together, or text will wrap at the wrong place.
constexpr qreal kColumns[] = {26, 283.28, 46, 84, 92};

// Cells are matched to kColumns by position, so a row must not have more than five; a sixth would
// read beyond the array. Fewer cells simply leave the right side empty.
BlockPtr a4Row(std::vector<BlockPtr> cells, std::optional<QColor> fill = std::nullopt) {
    std::vector<RowPart> parts;
    for (size_t i = 0; i < cells.size(); ++i) {
        BoxStyle cell;
        cell.margin = QMarginsF(6, 0, 6, 0);
        parts.push_back(fixedWidth(kColumns[i], box(cells[i], cell)));
    }
    BoxStyle style;
    style.margin = QMarginsF(0, 6, 0, 6);
    style.fill = fill;
    style.bottomRule = {0.5, kHairline};
    return box(row(parts, VAlign::centre), style);
}

// Each heading has the alignment of the cells below it in a4ItemRows: number and item to the left,
// quantity and money to the right. The row is wrapped in a second box to add the black rules above
// and below.
BlockPtr a4TableHeader(const Doc& d) {
    auto head = [&](const labels::Pair& p, HAlign a, qreal w) { return d.t(d.L(p), 7.5, Doc::st(a, true, Qt::black, w)); };
    BlockPtr r = a4Row({head(labels::colNumber, HAlign::left, 14), head(labels::colItem, HAlign::left, 271.28),
                        head(labels::colQty, HAlign::right, 34), head(labels::colPrice, HAlign::right, 72),
                        head(labels::colAmount, HAlign::right, 80)},
                       kHeadFill);
    BoxStyle lines;
    lines.topRule = {1, Qt::black};
    lines.bottomRule = {1, Qt::black};
    return box(r, lines);
}

// Rows are numbered from 1 by position, so an item that stands on two lines gets two numbers.
// Unlike the roll, the amounts have thousands commas: 1250000 cents print as 12,500.00. The
// currency symbol is left to the totals.
void a4ItemRows(const Doc& d, std::vector<BlockPtr>& out, const std::vector<ReceiptLine>& lines) {
    int n = 0;
    for (const auto& line : lines) {
        ++n;
        out.push_back(a4Row({d.t(QString::number(n), 9, Doc::st(HAlign::left, false, kSecondary, 14)),
                             d.t(line.name, 9.5, Doc::st(HAlign::left, false, Qt::black, 271.28)),
                             d.t(QString::number(line.qty), 9.5, Doc::st(HAlign::right, false, Qt::black, 34)),
                             d.t(decimal(line.priceAtSaleCents, true), 9.5, Doc::st(HAlign::right, false, Qt::black, 72)),
                             d.t(decimal(line.qty * line.priceAtSaleCents, true), 9.5, Doc::st(HAlign::right, false, Qt::black, 80))}));
    }
}

// A label that fills the line and a value at its right; both keep to their maximum widths.
BlockPtr labelValue(const Doc& d, const QString& label, const QString& value, qreal size, bool bold, qreal labelMax,
                    qreal gap, qreal valueMax, qreal room, qreal valueSize, VAlign valign = VAlign::top) {
    BlockPtr l = d.t(label, size, Doc::st(HAlign::left, bold, Qt::black, labelMax));
    BlockPtr v = d.t(value, valueSize, Doc::st(HAlign::right, bold, Qt::black, valueMax));
    // The value is measured first and the label gets the rest, so a long label wraps before it can
    // push into the amount. The lower bound of zero in the next step covers a value wider than the
    // room.
    const qreal valueWidth = std::min(v->natural(1e6), valueMax);
    const qreal labelWidth = std::max<qreal>(0, std::min(labelMax, room - gap - valueWidth));
    return row({fixedWidth(labelWidth, l), flex(space(0)), fixedWidth(valueWidth, v)}, valign);
}

constexpr qreal kTotalsWidth = 240;

// Label and value may take 144 and 96, which together fill the 240 column. With a value 60 wide
// the label gets its full 144; with one 96 wide the gap of 8 cuts it to 136.
BlockPtr a4Total(const Doc& d, const QString& label, const QString& value, qreal size = 10, bool bold = false) {
    return padded(labelValue(d, label, value, size, bold, 144, 8, 96, kTotalsWidth, size), 2, 2);
}

BlockPtr a4TotalBox(const Doc& d, const QString& label, const QString& value) {
    BoxStyle style;
    style.border = {1.2, Qt::black};
    style.margin = QMarginsF(10, 8, 10, 8);
    // The box's two side margins of 10 and two borders of 1.2 come off the 240, leaving 217.6 for
    // the text. The style above must change together with this sum, or the row will no longer fit
    // its frame.
    const qreal inner = kTotalsWidth - 20 - 2.4;
    return padded(box(labelValue(d, label, value, 12, true, 120, 8, 120, inner, 13, VAlign::centre), style), 4, 4);
}

// Frame and text are built as one block and then turned, so they tilt together; the outer box
// centres the result in a fixed height of 120. The text width of 160 is the frame's 176 less its
// two side margins, and a long title may take two lines.
BlockPtr stamp(const Doc& d, const Stamp& s) {
    std::vector<BlockPtr> inside{d.t(s.title, receipt_parts::stampTitleSize(s.title), Doc::st(HAlign::centre, true, s.color, 160, 2))};
    if (s.sub) inside.push_back(d.t(*s.sub, 9, Doc::st(HAlign::centre, true, s.color, 160)));
    BoxStyle frame;
    frame.width = 176;
    frame.margin = QMarginsF(8, 6, 8, 6);
    frame.border = {2.4, s.color};
    frame.radius = 6;
    BoxStyle room;
    room.height = 120;
    room.align = VAlign::centre;
    return box(align(turned(box(column(inside, Cross::centre), frame), kStampTurn), HAlign::centre), room);
}

// The totals keep their 240 at the right edge with or without a stamp, so the switch in the
// settings does not move them. A stamp is centred in the 531.28 - 24 - 240 = 267.28 to their left.
BlockPtr a4TotalsWithStamp(const std::optional<BlockPtr>& stampBlock, std::vector<BlockPtr> items) {
    BlockPtr totals = column(std::move(items));
    if (!stampBlock) return row({flex(space(0)), fixedWidth(kTotalsWidth, totals)});
    return row({flex(*stampBlock), fixedWidth(24, space(0)), fixedWidth(kTotalsWidth, totals)});
}

// The note typed for this one document, as opposed to the shop's standing note in a4Footer.
// Returning before the gap is added means that a blank note leaves no hole in the page. The text
// width of 509.28 leaves room for the margins and the border.
void a4OwnNote(const Doc& d, std::vector<BlockPtr>& out, const std::optional<QString>& note, const QString& captionText) {
    if (!hasText(note)) return;
    out.push_back(space(18));
    BoxStyle style;
    style.fill = kNoteFill;
    style.border = {0.8, kFaint};
    style.margin = QMarginsF(10, 10, 10, 10);
    out.push_back(box(column({caption(d, captionText), space(4), d.t(note->trimmed(), 9.5, Doc::st(HAlign::left, false, Qt::black, 509.28))}), style));
}

// The standing note comes from the Kit, already trimmed, and has a box and a gap of its own;
// without it the closing lines move up.
void a4Footer(const Doc& d, std::vector<BlockPtr>& out, const QString& thanks) {
    out.push_back(space(22));
    if (d.kit.note) {
        BoxStyle style;
        style.border = {0.6, kGreyBorder};
        style.margin = QMarginsF(10, 10, 10, 10);
        out.push_back(box(column({caption(d, d.L(labels::notes)), space(4), d.t(*d.kit.note, 9, Doc::st(HAlign::left, false, Qt::black, 509.28))}), style));
        out.push_back(space(16));
    }
    out.push_back(d.t(thanks, 10, Doc::st(HAlign::centre, true)));
    out.push_back(space(6));
    out.push_back(d.t(d.L(labels::poweredBy), 7, Doc::st(HAlign::centre, false, kFaint)));
}

// Page numbers appear from two pages up, as in "#12  ·  2 / 3"; a single page gets an empty foot.
// The foot is set in Helvetica whatever face the body uses. The lambda borrows the label and the
// text maker by reference, so it is good only while this call runs.
QByteArray a4Document(const std::vector<BlockPtr>& blocks, const QString& label) {
    const PdfTextMaker helvetica(PdfFontFace::helvetica);
    return flowingPdf(
        blocks, kA4Width, kA4Height, kA4Margin,
        [&](int page, int count) {
            if (count < 2) return nothing();
            PdfTextStyle s;
            s.align = HAlign::right;
            s.color = kFaint;
            return helvetica.text(label + QStringLiteral("  ·  ") + QString::number(page) + QStringLiteral(" / ") + QString::number(count), 8, s);
        },
        label);
}

// The A4 counterpart of totalRows. It returns the blocks instead of pushing them to the page,
// because saleA4 adds payments and returns to the same column before it is placed beside the
// stamp.
std::vector<BlockPtr> discountAndTotal(const Doc& d, qint64 totalCents, qint64 discountCents, std::optional<double> percent) {
    std::vector<BlockPtr> items{a4Total(d, d.L(labels::subtotal), d.kit.money(totalCents + discountCents))};
    if (discountCents > 0) items.push_back(a4Total(d, discountLabel(d, percent), d.kit.negativeMoney(discountCents)));
    items.push_back(a4TotalBox(d, d.L(labels::total), d.kit.money(totalCents)));
    return items;
}

// A pending bill is described by its due date, not by a method. Otherwise the methods are gathered
// in the order they were used, each once: cash at the till followed by cash and card gives "Paid
// (Cash, Card)".
QString a4PaymentText(const Doc& d, const ReceiptData& bill) {
    if (bill.paymentStatus == PaymentStatus::pending)
        return bill.dueDate ? d.L(labels::payLaterDue, d.kit.when(*bill.dueDate, false)) : d.L(labels::payLater);
    QStringList methods;
    auto add = [&](const QString& m) {
        if (!methods.contains(m)) methods << m;
    };
    // A recorded till amount decides by itself, even when it is zero. Without one, the bill counts
    // as paid at the till if its status is paid and its total is above zero. paymentRows uses the
    // same test, so the two must stay in step.
    const bool paidAtTill = bill.tillPaidCents ? *bill.tillPaidCents > 0 : bill.paymentStatus == PaymentStatus::paid && bill.totalCents > 0;
    if (paidAtTill) add(d.kit.method(bill.paymentMethod));
    // A negative payment is money given back and does not count as a way of paying.
    for (const auto& p : bill.payments)
        if (p.appliedCents >= 0) add(d.kit.method(p.paymentMethod));
    // Reached, for example, by a bill with a zero total and no payments; it still names the method
    // stored on the bill, so the brackets are not empty.
    if (methods.isEmpty()) methods << d.kit.method(bill.paymentMethod);
    return d.L(labels::paid, methods.join(QStringLiteral(", ")));
}

BlockPtr headerRule() { return Doc::hairline(Qt::black, 14, 1.2); }

QByteArray saleA4(const Doc& d, const ReceiptData& bill, const PrintValues& v, const QString& shopName) {
    std::vector<BlockPtr> out;
    out.push_back(a4Header(d, shopName, v.address, v.phone, d.L(labels::invoice), d.L(labels::billNo, QString::number(bill.receiptNo)),
                           d.kit.when(bill.createdAt), bill.isCancelled()));
    out.push_back(headerRule());
    // The name is replaced by the walk-in label when it is missing, while the mobile number is
    // passed separately and can still print below it.
    out.push_back(a4Parties(d, bill.cashierName, bill.customerName.value_or(d.L(labels::walkIn)), bill.customerMobile,
                            a4PaymentText(d, bill), d.L(labels::billTo), d.L(labels::paymentCaption)));
    if (auto job = receipt_parts::jobLine(d.kit, bill)) {
        out.push_back(space(10));
        out.push_back(d.t(*job, 11, Doc::st(HAlign::left, true, Qt::black, kA4Content)));
    }
    out.push_back(space(18));
    out.push_back(a4TableHeader(d));
    a4ItemRows(d, out, std::vector<ReceiptLine>(bill.lines.begin(), bill.lines.end()));
    out.push_back(space(12));

    std::vector<BlockPtr> items = discountAndTotal(d, bill.totalCents, bill.discountCents, bill.discountPercent);
    // A bill paid at the till gets no extra rows here, as the payment caption above already names
    // the method. Other bills list each payment below the total, with a balance box if something
    // is left.
    if (!receipt_parts::simplePaid(bill)) {
        items.push_back(space(4));
        for (const auto& [label, value] : receipt_parts::paymentRows(d.kit, bill)) items.push_back(a4Total(d, label, value, 9.5));
        if (bill.totalCents - bill.paidSoFarCents() > 0)
            items.push_back(a4TotalBox(d, d.L(labels::balanceDue), d.kit.money(bill.balanceDueCents())));
    }
    if (bill.cashGivenCents) {
        items.push_back(space(4));
        items.push_back(a4Total(d, d.L(labels::cashGiven), d.kit.money(*bill.cashGivenCents)));
        items.push_back(a4Total(d, d.L(labels::balance), d.kit.money(bill.balanceCents().value_or(0))));
    }
    if (!bill.returns.isEmpty()) {
        items.push_back(space(6));
        items.push_back(caption(d, d.L(labels::itemsReturned)));
        items.push_back(space(3));
        for (const auto& r : bill.returns)
            items.push_back(a4Total(d, isolated(r.name) + QStringLiteral(" x") + QString::number(r.qty), d.kit.negativeMoney(r.amountCents), 9));
        // The total less what was refunded: 100000 with 25000 returned prints as 750.00.
        items.push_back(a4TotalBox(d, d.L(labels::netTotal), d.kit.money(bill.totalCents - bill.refundedCents())));
    }
    std::optional<BlockPtr> stampBlock;
    // The A4 stamp shows every state, paid and cancelled included, where the roll prints a status
    // for pending bills alone. The a4Stamp setting turns it off.
    if (d.kit.a4Stamp) stampBlock = stamp(d, receipt_parts::saleStamp(d.kit, bill));
    out.push_back(a4TotalsWithStamp(stampBlock, std::move(items)));
    if (bill.editedAt) {
        out.push_back(space(8));
        out.push_back(d.t(d.L(labels::changedOn, d.kit.when(*bill.editedAt)), 8, Doc::st(HAlign::right, false, kSecondary)));
    }
    a4OwnNote(d, out, bill.note, d.L(labels::noteForBill));
    a4Footer(d, out, d.L(labels::thanks));
    return a4Document(out, QStringLiteral("#") + QString::number(bill.receiptNo));
}

QByteArray paymentA4(const Doc& d, const PaymentReceiptData& pay, const PrintValues& v, const QString& shopName) {
    const bool back = pay.amountCents < 0;
    std::vector<BlockPtr> out;
    out.push_back(a4Header(d, shopName, v.address, v.phone, d.L(labels::paymentReceipt),
                           d.L(labels::paymentNo, QString::number(pay.receiptNo)), d.kit.when(pay.createdAt)));
    out.push_back(headerRule());
    const QString method = d.kit.method(pay.paymentMethod);
    out.push_back(a4Parties(d, pay.cashierName, pay.customerName.value_or(d.L(labels::walkIn)), pay.customerMobile,
                            back ? d.L(labels::givenBack, method) : d.L(labels::paid, method), d.L(labels::billTo),
                            d.L(labels::paymentCaption)));
    out.push_back(space(18));
    BoxStyle bills;
    bills.fill = kHeadFill;
    bills.border = {0.5, kHairline};
    bills.margin = QMarginsF(10, 10, 10, 10);
    const QString list = billList(pay.billReceiptNos);
    // The text width of 511.28 is the content width less the two side margins of 10. A long list
    // of bills wraps inside the box.
    out.push_back(box(d.t(back ? d.L(labels::givenBackOnBill, list) : d.L(labels::billsPaid, list), 10.5,
                          Doc::st(HAlign::left, true, Qt::black, 511.28)),
                      bills));
    out.push_back(space(14));
    std::vector<BlockPtr> items{a4TotalBox(d, back ? d.L(labels::givenBackTotal) : d.L(labels::total), d.kit.money(std::abs(pay.amountCents)))};
    if (pay.stillOwedCents > 0) items.push_back(a4Total(d, d.L(labels::stillOwed), d.kit.money(pay.stillOwedCents), 10, true));
    std::optional<BlockPtr> stampBlock;
    // Money given back gets no stamp, since RECEIVED would say the opposite. The date is the day
    // of the payment, without the time.
    if (d.kit.a4Stamp && !back) stampBlock = stamp(d, Stamp{d.L(labels::received), d.kit.when(pay.createdAt, false), kGreen});
    out.push_back(a4TotalsWithStamp(stampBlock, std::move(items)));
    a4Footer(d, out, d.L(labels::thanks));
    return a4Document(out, QStringLiteral("#") + QString::number(pay.receiptNo));
}

// The state comes from the quotation as it was passed in; the validity date is printed but not
// compared with today here. A billed quotation names its bill if the number is known.
Stamp quotationStamp(const Doc& d, const QuotationData& q) {
    switch (q.status) {
    case QuotationStatus::open: return {d.L(labels::valid), d.L(labels::until, d.kit.when(q.validUntil, false)), kBlue};
    case QuotationStatus::ranOut: return {d.L(labels::expired), d.kit.when(q.validUntil, false), kFaint};
    case QuotationStatus::billed:
        return {d.L(labels::billed),
                q.billReceiptNo ? std::optional<QString>(d.L(labels::billNo, QString::number(*q.billReceiptNo))) : std::nullopt, kGreen};
    case QuotationStatus::cancelled: return {d.L(labels::cancelled), std::nullopt, kFaint};
    }
    // Reached only by a status that matches none of the cases above.
    return {d.L(labels::valid), std::nullopt, kBlue};
}

// The validity date is worked out once and used in both the header and the parties block, so the
// two agree. The stamp formats the same date for itself.
QByteArray quotationA4(const Doc& d, const QuotationData& q, const PrintValues& v, const QString& shopName) {
    std::vector<BlockPtr> out;
    const QString until = d.kit.when(q.validUntil, false);
    out.push_back(a4Header(d, shopName, v.address, v.phone, d.L(labels::quotation), q.number(), d.kit.when(q.createdAt),
                           q.isCancelled(), d.L(labels::validUntil, until)));
    out.push_back(headerRule());
    out.push_back(a4Parties(d, q.makerName, q.customerName.value_or(d.L(labels::walkIn)), q.customerMobile, until,
                            d.L(labels::quotationFor), d.L(labels::validUntilCaption)));
    out.push_back(space(18));
    out.push_back(a4TableHeader(d));
    a4ItemRows(d, out, q.receiptLines());
    out.push_back(space(12));
    std::optional<BlockPtr> stampBlock;
    if (d.kit.a4Stamp) stampBlock = stamp(d, quotationStamp(d, q));
    out.push_back(a4TotalsWithStamp(stampBlock, discountAndTotal(d, q.totalCents, q.discountCents, q.discountPercent)));
    out.push_back(space(14));
    out.push_back(d.t(d.L(labels::notABill), 9, Doc::st(HAlign::right, true, Qt::black, kA4Content)));
    a4OwnNote(d, out, q.note, d.L(labels::noteForQuotation));
    a4Footer(d, out, d.L(labels::thanksEnquiry));
    return a4Document(out, q.number());
}

// Only the exact text "a4" selects the sheet; any other value, an empty one included, prints on
// the roll.
bool isA4(const PrintValues& v) { return v.receiptPaperSize == QLatin1String("a4"); }

// The work is moved to the thread pool and may run after the caller has returned, so it must own
// all the data it uses.
template <class F> QFuture<QByteArray> onWorker(F work) {
    // The shipped fonts are registered on the caller's thread before the worker measures with them.
    ensurePrintFonts();
    return QtConcurrent::run(std::move(work));
}

} // namespace

// Copies the settings that printing reads, so the result can go to another thread without the row.
// A further print setting has to be added here too, or it stays at its default whatever the row
// says.
PrintValues PrintValues::of(const Setting& row) {
    PrintValues v;
    v.shopName = row.shopName;
    v.address = row.address;
    v.phone = row.phone;
    v.currencySymbol = row.currencySymbol;
    v.receiptPaperSize = row.receiptPaperSize;
    v.billLanguage = row.billLanguage;
    v.logoPng = row.logoPng;
    v.logoBwPng = row.logoBwPng;
    v.billNote = row.billNote;
    v.rollLogoColour = row.rollLogoColour;
    v.a4Stamp = row.a4Stamp;
    return v;
}

namespace receipt_parts {

// Prepares what all blocks of one document share. The time is passed in and not read here, so the
// overdue test rests on the moment the caller chose. Fonts are registered here as well because the
// synchronous entry functions do not pass through onWorker.
Kit Kit::load(const PrintValues& values, bool a4, const QDateTime& now) {
    ensurePrintFonts();
    Kit kit;
    // Any language other than "si" prints in English.
    kit.sinhala = values.billLanguage == QLatin1String("si");
    kit.language = kit.sinhala ? QStringLiteral("si") : QStringLiteral("en");
    kit.maker = PdfTextMaker(a4 ? a4FontFace() : PdfFontFace::courier);
    std::optional<QByteArray> chosen;
    bool blacken = false;
    // The sheet prefers the colour logo, and the roll does so only if the setting asks for it and
    // there is one. Otherwise the roll takes the black and white logo, or the colour one in its
    // absence, and has it converted by thermalLogo. With the setting on but no colour logo stored,
    // the last branch applies.
    if (a4) {
        chosen = values.logoPng ? values.logoPng : values.logoBwPng;
    } else if (values.rollLogoColour && values.logoPng) {
        chosen = values.logoPng;
    } else {
        chosen = values.logoBwPng ? values.logoBwPng : values.logoPng;
        blacken = true;
    }
    kit.logo = a4 ? loadLogo(chosen, blacken, 150, 70) : loadLogo(chosen, blacken, 113, 71);
    // A blank note stays unset, so the footers can test for presence alone.
    if (values.billNote && !values.billNote->trimmed().isEmpty()) kit.note = values.billNote->trimmed();
    kit.currencySymbol = values.currencySymbol;
    kit.a4Stamp = values.a4Stamp;
    kit.today = now.date();
    return kit;
}

// Labels are stored as plain UTF-8; the Sinhala side also passes through joinSinhalaConjuncts on
// each use. Code that reads pair.si directly would miss that step.
QString Kit::label(const labels::Pair& pair) const {
    return sinhala ? joinSinhalaConjuncts(QString::fromUtf8(pair.si)) : QString::fromUtf8(pair.en);
}
QString Kit::label(const labels::Pair& pair, const QString& a) const { return label(pair).arg(a); }
// Both values go in with a single arg() call. With two chained calls, a "%2" inside the first
// value would be taken for a placeholder and replaced by the second.
QString Kit::label(const labels::Pair& pair, const QString& a, const QString& b) const { return label(pair).arg(a, b); }

// The symbol and the figure are joined by a no-break space, so a line never parts them.
QString Kit::money(qint64 cents) const { return Money(cents).format(currencySymbol).replace(QLatin1Char(' '), QChar(0xA0)); }

// Rounds to two decimals and then drops the zeros at the end: 12.5 goes from "12.50" to "12.5".
// The decimal point stops the loop, so 10 goes from "10.00" to "10." and then to "10", and keeps
// its own zero.
QString Kit::percent(double value) {
    QString s = QString::number(std::round(value * 100) / 100, 'f', 2);
    while (s.endsWith(QLatin1Char('0'))) s.chop(1);
    if (s.endsWith(QLatin1Char('.'))) s.chop(1);
    return s;
}

QString Kit::when(const QDateTime& t, bool time) const {
    // The time keeps its am/pm when the line wraps, as an amount keeps its symbol.
    return formatDate(t, time ? QStringLiteral("dd-MMM-yyyy h:mm\u00A0a") : QStringLiteral("dd-MMM-yyyy"),
                      sinhala ? QStringLiteral("si") : QStringLiteral("en_US"));
}

// Stored methods are compared exactly, in lower case. An unknown one is printed as stored with its
// first letter raised, the same in both languages: "cheque" becomes "Cheque".
QString Kit::method(const QString& stored) const {
    if (stored == QLatin1String("cash")) return label(labels::cash);
    if (stored == QLatin1String("card")) return label(labels::card);
    if (stored == QLatin1String("bank")) return label(labels::bank);
    if (stored.isEmpty()) return {};
    return stored.left(1).toUpper() + stored.mid(1);
}

// The order of the tests matters: cancelled wins over any payment state, and overdue wins over
// part paid, so a late bill with some money paid still reads OVERDUE. The balance is held at zero
// or above and never shows a minus.
Stamp saleStamp(const Kit& kit, const ReceiptData& bill) {
    const qint64 due = std::max<qint64>(0, bill.balanceDueCents());
    if (bill.isCancelled()) return {kit.label(labels::cancelled), std::nullopt, kFaint};
    if (bill.paymentStatus == PaymentStatus::pending) {
        // Whole days are compared, so a bill is not overdue on its due date but from the day
        // after.
        if (bill.dueDate && bill.dueDate->date() < kit.today)
            return {kit.label(labels::overdue), kit.label(labels::balanceOf, kit.money(due)), kRed};
        if (bill.paidSoFarCents() < 1)
            return {kit.label(labels::pending),
                    bill.dueDate ? std::optional<QString>(kit.label(labels::dueOn, kit.when(*bill.dueDate, false))) : std::nullopt,
                    kOrange};
        return {kit.label(labels::partPaid), kit.label(labels::balanceOf, kit.money(due)), kAmber};
    }
    // The stamp carries the day of the last payment in the list, or the day of the sale if nothing
    // was paid later.
    const QDateTime day = bill.payments.isEmpty() ? bill.createdAt : bill.payments.last().createdAt;
    return {kit.label(labels::paidStamp), kit.when(day, false), kGreen};
}

StatusLines rollStatusLines(const Kit& kit, const Stamp& s) {
    const QString head = QStringLiteral("*** ") + s.title;
    const QString tail = QStringLiteral(" ***");
    if (!s.sub) return {{head + tail}, kStatusSize};
    const QString whole = head + QStringLiteral(" · ") + *s.sub + tail;
    PdfTextStyle bold;
    bold.isBold = true;
    bold.maxWidth = kUnwrapped;
    const qreal oneLine = kit.maker.text(whole, kStatusSize, bold)->natural(1e6);
    if (oneLine <= kRollContent) return {{whole}, kStatusSize};
    // Set down in tenths of a point to what the width holds, checked, as a rounded width may not.
    for (int tenths = int(std::floor(kStatusSize * kRollContent / oneLine * 10)); tenths >= kStatusSmallest * 10; --tenths)
        if (kit.maker.text(whole, tenths / 10.0, bold)->natural(1e6) <= kRollContent) return {{whole}, tenths / 10.0};
    // The opening stars stay on the first line and the closing ones go to the second, so the two
    // lines still read as one mark.
    return {{head + QStringLiteral(" ·"), *s.sub + tail}, kStatusSize};
}

// True when the till amount alone covers the total and no payment came later. A bill with a zero
// total passes with a till amount of zero, so it shows a plain paid row and no balance.
bool simplePaid(const ReceiptData& bill) { return bill.payments.isEmpty() && bill.paidAtTillCents() >= bill.totalCents; }

// Gives label and amount pairs as text, which the roll and the sheet lay out in their own way. The
// till payment comes first and the later ones follow in the order of the list.
QList<QPair<QString, QString>> paymentRows(const Kit& kit, const ReceiptData& bill) {
    QList<QPair<QString, QString>> rows;
    const bool paidAtTill = bill.tillPaidCents ? *bill.tillPaidCents > 0 : bill.paymentStatus == PaymentStatus::paid && bill.totalCents > 0;
    if (paidAtTill) {
        const QString m = kit.method(bill.paymentMethod);
        rows.append({bill.hasAdvance() ? kit.label(labels::advancePaid, m) : kit.label(labels::paid, m), kit.money(bill.paidAtTillCents())});
    }
    for (const auto& p : bill.payments) {
        const QString date = kit.when(p.createdAt, false);
        const QString m = kit.method(p.paymentMethod);
        // negativeMoney expects the size of the amount, so the sign is turned first: -5000 is
        // passed as 5000.
        if (p.appliedCents < 0) rows.append({kit.label(labels::givenBackOn, date, m), kit.negativeMoney(-p.appliedCents)});
        else rows.append({kit.label(labels::paidOn, date, m), kit.money(p.appliedCents)});
    }
    return rows;
}

// The job's status itself is not printed; it only tells that there is a job. Cancelling the bill
// hides the line, as the work is no longer promised.
std::optional<QString> jobLine(const Kit& kit, const ReceiptData& bill) {
    if (!bill.jobStatus || bill.isCancelled()) return std::nullopt;
    if (!bill.jobDue) return kit.label(labels::job);
    return kit.label(labels::jobReadyBy, kit.when(*bill.jobDue, false));
}

// Without a name the result is empty even if there is a number, so callers test the name first.
QString customerLine(const std::optional<QString>& name, const std::optional<QString>& mobile) {
    if (!name) return {};
    // The number keeps together when the line wraps.
    if (mobile && !mobile->isEmpty())
        return isolated(*name) + QStringLiteral(" · ") + Phones::display(*mobile).replace(QLatin1Char(' '), QChar(0xA0));
    return *name;
}

// Returns nothing for a missing, empty or unreadable logo, and the document is then printed
// without one. A LogoException ends here too, so a bad picture does not stop a bill.
std::optional<Logo> loadLogo(const std::optional<QByteArray>& bytes, bool blacken, qreal boxWidth, qreal boxHeight) {
    if (!bytes || bytes->isEmpty()) return std::nullopt;
    try {
        QByteArray png = fitLogo(*bytes, 400);
        if (blacken) png = thermalLogo(png);
        const std::optional<QSize> size = pngSize(png);
        // An empty size is turned away before the scale below divides by it.
        if (!size || size->width() <= 0 || size->height() <= 0) return std::nullopt;
        QImage image = QImage::fromData(png, "PNG");
        if (image.isNull()) return std::nullopt;
        // The smaller ratio fits both sides and keeps the proportions: 400 by 100 in a box of 150
        // by 70 scales by 0.375 to 150 by 37.5. A small logo is enlarged in the same way: 50 by 50
        // in 113 by 71 becomes 71 by 71.
        const qreal scale = std::min(boxWidth / size->width(), boxHeight / size->height());
        return Logo{std::move(image), size->width() * scale, size->height() * scale};
    } catch (const LogoException&) {
        return std::nullopt;
    }
}

// The length counts UTF-16 units, not visible letters. CANCELLED has 9 and prints at 20, while
// Sinhala vowel signs count as units of their own and bring a title to the smaller size sooner.
qreal stampTitleSize(const QString& title) { return title.size() < 11 ? 20 : 15; }

} // namespace receipt_parts

namespace {
QString shopNameOf(const PrintValues& v) { return v.shopName; }
} // namespace

// Runs on the calling thread and returns the finished bytes. The paper is decided once and then
// sets the Kit, the content width and the layout; these must agree, or roll blocks would be
// measured with the A4 face and logo.
QByteArray saleReceiptPdf(const PrintValues& values, const ReceiptData& bill, const QDateTime& now) {
    const bool a4 = isA4(values);
    const Kit kit = Kit::load(values, a4, now);
    const Doc d{kit, a4 ? kA4Content : kRollContent};
    return a4 ? saleA4(d, bill, values, shopNameOf(values)) : sale80(d, bill, values, shopNameOf(values));
}

QByteArray paymentReceiptPdf(const PrintValues& values, const PaymentReceiptData& payment, const QDateTime& now) {
    const bool a4 = isA4(values);
    const Kit kit = Kit::load(values, a4, now);
    const Doc d{kit, a4 ? kA4Content : kRollContent};
    return a4 ? paymentA4(d, payment, values, shopNameOf(values)) : payment80(d, payment, values, shopNameOf(values));
}

// The time passed in reaches the Kit but does not change a quotation, because the stamp goes by
// the stored status; a sale uses it for the overdue test.
QByteArray quotationPdf(const PrintValues& values, const QuotationData& quotation, const QDateTime& now) {
    const bool a4 = isA4(values);
    const Kit kit = Kit::load(values, a4, now);
    const Doc d{kit, a4 ? kA4Content : kRollContent};
    return a4 ? quotationA4(d, quotation, values, shopNameOf(values)) : quotation80(d, quotation, values, shopNameOf(values));
}

// An empty clock means the system time. It is read before the work is queued, so a wait in the
// pool around midnight cannot turn a bill overdue.
QFuture<QByteArray> buildSaleReceiptPdf(const PrintValues& values, const ReceiptData& bill, Clock clock) {
    const QDateTime now = clock ? clock() : QDateTime::currentDateTime();
    // Captured by value: the references belong to the caller and may be gone by the time the
    // worker runs.
    return onWorker([values, bill, now] { return saleReceiptPdf(values, bill, now); });
}

QFuture<QByteArray> buildPaymentReceiptPdf(const PrintValues& values, const PaymentReceiptData& payment, Clock clock) {
    const QDateTime now = clock ? clock() : QDateTime::currentDateTime();
    return onWorker([values, payment, now] { return paymentReceiptPdf(values, payment, now); });
}

QFuture<QByteArray> buildQuotationPdf(const PrintValues& values, const QuotationData& quotation, Clock clock) {
    const QDateTime now = clock ? clock() : QDateTime::currentDateTime();
    return onWorker([values, quotation, now] { return quotationPdf(values, quotation, now); });
}

} // namespace varnoke
