/*
 * Draws the first page of a made-up bill on a small card and opens the same bill full size. A
 * change of settings or the first showing calls render, which gives the drawing a new number and
 * starts the timer; run then builds the PDF and turns it into a picture, and refresh puts the
 * result on the card. Answers that carry an older number are dropped. Card and full page both use
 * buildSampleBillPdf, so they show the same bill for the same settings.
 */
#include "features/settings/sample_bill_preview.h"

#include "kolv_ui/kolv_theme.h"
#include "kolv_ui/kolv_widgets.h"
#include "l10n/strings.h"
#include "printing/pdf_preview.h"
#include "printing/print_facility.h"
#include "widgets/page_stack.h"

#include <QBoxLayout>
#include <QBuffer>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>

#include <cmath>
#include <functional>

namespace varnoke {

namespace {

// Frame widths in logical pixels, border included.
constexpr int kRollFrame = 230;
constexpr int kA4Frame = 320;
constexpr qreal kRasterDpi = 110;
const QColor kGreyText(0x61, 0x61, 0x61);
const QColor kGreyIcon(0x9E, 0x9E, 0x9E);

// Compares addresses, not contents. Copies of a QByteArray share one block, so an untouched logo
// stays equal; the same picture loaded twice counts as different and costs only one more drawing.
// Both sides hold their block while compared, so an address cannot have passed to another logo.
bool sameBytes(const std::optional<QByteArray>& a, const std::optional<QByteArray>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || a->constData() == b->constData();
}

// Hashes the address because equality goes by it; equal settings must give equal hashes.
size_t identityHash(const std::optional<QByteArray>& a) {
    return a ? std::hash<const void*>()(a->constData()) : 0;
}

// A glyph of the shipped icon font by its code point, at the screen's pixels.
QIcon glyphIcon(char16_t code, const QColor& colour, int size) { return QIcon(kolvGlyphPixmap(code, colour, size)); }
constexpr char16_t kOpenFull = 0xe5d0;  // "fullscreen"
constexpr char16_t kReceipt = 0xe8b0;

struct SampleLine {
    int number;
    qint64 qty;
    qint64 priceCents;
};
// Adds up to 2 x 125000 + 1 x 35000 + 3 x 8500 = 310500 cents.
constexpr SampleLine kSampleLines[] = {{1, 2, 125000}, {2, 1, 35000}, {3, 3, 8500}};

} // namespace

// Decides whether setSettings draws again. A new field belongs here, in hash() and in
// buildSampleBillPdf; left out here, a change to it alone would not reach the card.
bool SampleBillSettings::operator==(const SampleBillSettings& o) const {
    return shopName == o.shopName && address == o.address && phone == o.phone && billNote == o.billNote && paper == o.paper &&
           billLanguage == o.billLanguage && currencySymbol == o.currencySymbol && sameBytes(logoPng, o.logoPng) &&
           sameBytes(logoBwPng, o.logoBwPng) && rollLogoColour == o.rollLogoColour && a4Stamp == o.a4Stamp;
}

size_t SampleBillSettings::hash() const {
    size_t h = 0;
    // Each step depends on the value so far, so the same text in another field gives another hash.
    auto mix = [&h](size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    for (const QString* s : {&shopName, &billNote, &paper, &billLanguage, &currencySymbol}) mix(qHash(*s));
    // An absent address or phone gets a fixed value of its own, as equality tells it from an empty
    // text.
    mix(address ? qHash(*address) : 1);
    mix(phone ? qHash(*phone) : 1);
    mix(identityHash(logoPng));
    mix(identityHash(logoBwPng));
    mix(rollLogoColour);
    mix(a4Stamp);
    return h;
}

ReceiptData sampleSale(const QString& language, const QDateTime& now) {
    const S& s = S::forLanguage(language);
    const QString itemName = s.isSinhala() ? QString::fromUtf8("නියැදි භාණ්ඩය ") : QStringLiteral("Sample item ");
    ReceiptData r;
    qint64 subtotal = 0;
    for (const SampleLine& line : kSampleLines) {
        r.lines.append({itemName + QString::number(line.number), line.qty, line.priceCents});
        subtotal += line.qty * line.priceCents;
    }
    // A tenth of 310500 is 31050, which leaves a total of 279450. llround turns the floating-point
    // product back into whole cents.
    const qint64 discount = std::llround(subtotal * 0.1);
    r.receiptNo = 1001;
    r.createdAt = now;
    r.cashierName = s.isSinhala() ? QString::fromUtf8("හිමිකරු") : QStringLiteral("Owner");
    r.totalCents = subtotal - discount;
    r.discountCents = discount;
    r.discountPercent = 10;
    // Rounds the total up to the next multiple of 50000 by whole-number division: (279450 + 49999)
    // / 50000 is 6, so 300000 is given. A total that is already a multiple stays as it is.
    r.cashGivenCents = (r.totalCents + 49999) / 50000 * 50000;
    r.paymentMethod = QStringLiteral("cash");
    r.paymentStatus = PaymentStatus::paid;
    return r;
}

QFuture<QByteArray> buildSampleBillPdf(const SampleBillSettings& settings, Clock clock) {
    PrintValues v;
    const QString name = settings.shopName.trimmed();
    v.shopName = name.isEmpty() ? QString::fromUtf8("—") : name;
    v.address = settings.address;
    v.phone = settings.phone;
    v.billNote = settings.billNote;
    v.receiptPaperSize = settings.paper;
    v.billLanguage = settings.billLanguage;
    v.currencySymbol = settings.currencySymbol;
    v.logoPng = settings.logoPng;
    v.logoBwPng = settings.logoBwPng;
    v.rollLogoColour = settings.rollLogoColour;
    v.a4Stamp = settings.a4Stamp;
    // The time is read once and serves both as the sale's time and as the clock for the PDF, so
    // the two cannot differ. An empty clock falls back on the system's time.
    const QDateTime now = clock ? clock() : QDateTime::currentDateTime();
    return buildSaleReceiptPdf(v, sampleSale(settings.billLanguage, now), [now] { return now; });
}

// Builds the card but draws no bill yet; that waits for the first showEvent, so a card that is
// never shown builds no PDF.
SampleBillPreview::SampleBillPreview(const SampleBillSettings& settings, QWidget* parent)
    : QWidget(parent), settings_(settings) {
    setObjectName(QStringLiteral("sampleBillPreview"));
    setFixedWidth(330);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("sampleBillTitle"));
    setTextStyle(title_, kolv::TextStyle::labelLarge);
    column->addWidget(title_);
    column->addSpacing(8);

    frame_ = new QFrame(this);
    frame_->setObjectName(QStringLiteral("sampleBill"));
    frame_->setAttribute(Qt::WA_StyledBackground);
    frame_->setStyleSheet(QStringLiteral("#sampleBill { background: white; border: 1px solid %1; }").arg(kolv::rule.name()));
    frame_->setMinimumHeight(120);
    frame_->setCursor(Qt::PointingHandCursor);
    // The frame is watched for clicks, the picture label below for paints.
    frame_->installEventFilter(this);
    auto* inside = new QVBoxLayout(frame_);
    inside->setContentsMargins(0, 0, 0, 0);
    image_ = new QLabel(frame_);
    image_->setObjectName(QStringLiteral("sampleBillPicture"));
    image_->installEventFilter(this);
    image_->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    inside->addWidget(image_);
    failure_ = new QLabel(frame_);
    failure_->setObjectName(QStringLiteral("sampleBillFailure"));
    failure_->setWordWrap(true);
    failure_->setAlignment(Qt::AlignCenter);
    failure_->setContentsMargins(16, 16, 16, 16);
    failure_->setStyleSheet(QStringLiteral("color: %1;").arg(kGreyText.name()));
    inside->addWidget(failure_);
    icon_ = new QLabel(frame_);
    icon_->setObjectName(QStringLiteral("sampleBillIcon"));
    icon_->setAlignment(Qt::AlignCenter);
    icon_->setContentsMargins(16, 16, 16, 16);
    icon_->setPixmap(glyphIcon(kReceipt, kGreyIcon, 40).pixmap(40, 40));
    inside->addWidget(icon_);
    column->addWidget(frame_, 0, Qt::AlignLeft);
    column->addSpacing(4);

    // Long words (the Sinhala ones) wrap in the preview's width instead of being cut.
    open_ = new KolvWrappingButton(this, Qt::AlignLeft);
    open_->setObjectName(QStringLiteral("openSampleBill"));
    open_->setLeadingIcon(glyphIcon(kOpenFull, kolv::gold, 18).pixmap(18, 18));
    connect(open_, &QPushButton::clicked, this, [this] { openFull(); });
    column->addWidget(open_);
    column->addStretch();

    timer_.setSingleShot(true);
    // generation_ is read when the timer fires, so the run carries the newest number.
    connect(&timer_, &QTimer::timeout, this, [this] { run(generation_); });
    refresh();
    retext();
}

SampleBillPreview::~SampleBillPreview() { timer_.stop(); }

void SampleBillPreview::setSettings(const SampleBillSettings& settings) {
    if (settings == settings_) return;
    settings_ = settings;
    // The frame takes the new paper's width at once, with the old picture scaled to it until the
    // new one arrives. Before the first showing the settings are only stored.
    refresh();
    if (shown_) render(kDelayMs);
}

void SampleBillPreview::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Only the first showing draws; coming back to the page later keeps the picture.
    if (shown_) return;
    shown_ = true;
    render(0);
}

// The number goes up here and not when the timer fires, so an older PDF that arrives during the
// wait is already out of date: the answer of run 3 is dropped while run 4 still waits its 400 ms.
void SampleBillPreview::render(int delayMs) {
    timer_.stop();
    ++generation_;
    timer_.start(delayMs);
}

void SampleBillPreview::run(int generation) {
    QPointer<SampleBillPreview> self = this;
    // Leaves picture_ alone, so an earlier picture stays on the card; the words of failure show
    // only when there is none.
    auto failed = [self, generation] {
        if (!self || self->generation_ != generation) return;
        self->failed_ = true;
        self->refresh();
    };
    // Pixels enough for the screen's own: the paper is at least as many pixels wide at this
    // resolution as the frame is logical ones.
    const qreal ratio = std::max<qreal>(1, devicePixelRatioF());
    if (!printFacility().abilities().canRaster) {
        failed();  // no raster
        return;
    }
    whenDone(
        buildSampleBillPdf(settings_), this,
        [self, generation, failed, ratio](const QByteArray& pdf) {
            if (!self || self->generation_ != generation) return;
            QByteArray png;
            // An error while rasterising or encoding ends in the same failed state as one while
            // building the PDF.
            try {
                // Page 0 is the first page. A ratio of 1.5 gives 165 dots per inch.
                png = encodePng(printFacility().rasterise(pdf, 0, kRasterDpi * ratio));
                self->drawnRatio_ = ratio;
            } catch (...) {
                failed();
                return;
            }
            // An empty PNG counts as a failure and also clears the earlier picture.
            self->picture_ = png.isEmpty() ? std::nullopt : std::optional<QByteArray>(png);
            self->failed_ = !self->picture_;
            self->refresh();
        },
        [failed](std::exception_ptr) { failed(); });
}

// Brings the card into line with settings_, picture_ and failed_ without starting a drawing, so it
// can be called after any change of these.
void SampleBillPreview::refresh() {
    const int width = settings_.isA4() ? kA4Frame : kRollFrame;
    frame_->setFixedWidth(width);
    QPixmap pixmap;
    if (picture_) pixmap.loadFromData(*picture_, "PNG");
    const bool hasPicture = !pixmap.isNull();
    if (hasPicture) {
        // Drawn at the screen's own pixels, so the owner judges the print from a sharp picture.
        const qreal ratio = devicePixelRatioF();
        // The 2 is the border of one pixel on each side: a 230 wide frame has 228 inside, or 342
        // device pixels at a ratio of 1.5. The frame's height below is rounded up, so that a part
        // of a pixel does not cut the last line.
        const int inner = width - 2;
        QPixmap scaled = pixmap.scaledToWidth(int(std::lround(inner * ratio)), Qt::SmoothTransformation);
        scaled.setDevicePixelRatio(ratio);
        // eventFilter compares with this; were it not renewed, each paint would ask for another
        // refresh.
        shownRatio_ = ratio;
        image_->setPixmap(scaled);
        // The frame fits the picture: a taller row of words below (the Sinhala ones wrap) must not cut its last line.
        frame_->setFixedHeight(int(std::ceil(scaled.height() / ratio)) + 2);
    } else {
        // The fixed height of an earlier picture set both limits, so both are set anew here.
        frame_->setMinimumHeight(120);
        frame_->setMaximumHeight(QWIDGETSIZE_MAX);
    }
    // Exactly one of the three labels is visible: the picture, the failure or the waiting icon.
    image_->setVisible(hasPicture);
    failure_->setVisible(!hasPicture && failed_);
    icon_->setVisible(!hasPicture && !failed_);
    // Comes last, because the column's height depends on which label is visible and how high the
    // frame is.
    holdWholeHeight();
}

void SampleBillPreview::holdWholeHeight() {
    // The row beside the paper choice sizes this by its one-line hint; the words below the picture
    // may take two lines, so the least height is the whole column at this fixed width.
    if (QLayout* column = layout()) {
        // minimumWidth() is the fixed 330 from the constructor, and is right even before the
        // widget has been laid out.
        const int h = column->hasHeightForWidth() ? column->totalHeightForWidth(minimumWidth()) : column->totalSizeHint().height();
        setMinimumHeight(std::max(h, column->totalMinimumSize().height()));
    }
}

void SampleBillPreview::retext() {
    const S& s = S::of(this);
    title_->setText(s.sampleBillTitle());
    failure_->setText(s.sampleBillFailed());
    open_->setWrappedText(s.openSampleBill());
    holdWholeHeight();
}

void SampleBillPreview::changeEvent(QEvent* e) {
    // The words are looked up through the widget, so they are asked for again when it gets another
    // parent.
    if (e->type() == QEvent::LanguageChange || e->type() == QEvent::ParentChange) retext();
    QWidget::changeEvent(e);
}

bool SampleBillPreview::eventFilter(QObject* watched, QEvent* e) {
    // Moved to a screen of another pixel ratio: shown again at it, and drawn again when the
    // picture has too few pixels for it.
    if (watched == image_ && e->type() == QEvent::Paint && shownRatio_ > 0 && devicePixelRatioF() != shownRatio_) {
        // Put off until the paint is over. Several paints may queue several calls; after the first
        // refresh the rest find the ratios equal and return.
        QTimer::singleShot(0, this, [this] {
            if (devicePixelRatioF() == shownRatio_) return;
            refresh();
            // Going from a ratio of 1 to 2 needs more pixels than were drawn, so the bill is drawn
            // again; from 2 to 1, scaling the present picture down is enough.
            if (devicePixelRatioF() > drawnRatio_ && shown_) render(0);
        });
    }
    // The labels inside do not take mouse events, so a click on the picture or the words reaches
    // the frame too.
    if (watched == frame_ && e->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
        openFull();
        return true;
    }
    return QWidget::eventFilter(watched, e);
}

void SampleBillPreview::openFull() {
    // The page gets a copy of the settings as they are now; later changes in the form do not reach
    // it. Outside a PageStack nothing opens.
    if (PageStack* pages = PageStack::of(this)) pages->push(new SampleBillFullPage(settings_));
}

SampleBillFullPage::SampleBillFullPage(const SampleBillSettings& settings, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("sampleBillFullPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("sampleBillBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral("#sampleBillBar { background: %1; border-bottom: 1px solid %2; }")
                           .arg(kolv::chrome.name(), kolv::rule.name()));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 8, 16, 8);
    auto* back = new QPushButton(kolvIcon(KolvIcon::arrowBack, kolv::text, 22), QString(), bar);
    back->setObjectName(QStringLiteral("sampleBillBack"));
    setButtonKind(back, kolv::ButtonKind::text);
    connect(back, &QPushButton::clicked, this, [this] {
        if (PageStack* pages = PageStack::of(this)) pages->pop();
    });
    row->addWidget(back);
    title_ = new QLabel(bar);
    setTextStyle(title_, kolv::TextStyle::titleLarge);
    row->addWidget(title_, 1);
    layout->addWidget(bar);
    // Hands over a function that builds the PDF, not finished bytes. It holds the settings by
    // value, because the reference given to this constructor need not last until the function is
    // called.
    layout->addWidget(new PdfPreview([settings] { return buildSampleBillPdf(settings); }, PrintedDocument{QStringLiteral("sample-bill.pdf"), PrintedDocument::Kind::sampleBill, {}}, this), 1);
    title_->setText(S::of(this).sampleBillTitle());
}

void SampleBillFullPage::changeEvent(QEvent* e) {
    // openFull makes the page without a parent, so the title is looked up again once it gets one.
    if (e->type() == QEvent::LanguageChange || e->type() == QEvent::ParentChange) title_->setText(S::of(this).sampleBillTitle());
    QWidget::changeEvent(e);
}

} // namespace varnoke
