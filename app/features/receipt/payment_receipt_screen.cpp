/*
 * Shows one payment's receipt as a PDF preview, with a spinner before it and an error page in its
 * place when reading fails. Two inputs meet in showReceipt(): the settings row from the
 * subscription made in changeEvent(), and the payment read by load(). The first showing starts
 * load(), and later settings changes start it again. Each load takes a new generation number, so
 * an answer overtaken by a newer load is dropped.
 */
#include "features/receipt/payment_receipt_screen.h"

#include "data/db_errors.h"
#include "kolv_ui/kolv_theme.h"
#include "l10n/strings.h"
#include "printing/pdf_preview.h"
#include "printing/receipt_pdf.h"
#include "widgets/page_stack.h"
#include "widgets/shared_controls.h"

#include <QApplication>
#include <QBoxLayout>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QStackedLayout>
#include <QToolButton>

namespace varnoke {

PaymentReceiptScreen::PaymentReceiptScreen(qint64 paymentId, QWidget* parent) : QWidget(parent), paymentId_(paymentId) {
    setObjectName(QStringLiteral("paymentReceiptScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    bar_ = new QWidget(this);
    bar_->setObjectName(QStringLiteral("paymentReceiptBar"));
    bar_->setAttribute(Qt::WA_StyledBackground);
    bar_->setStyleSheet(QStringLiteral("#paymentReceiptBar { background: %1; border-bottom: 1px solid %2; }")
                            .arg(kolv::chrome.name(), kolv::rule.name()));
    auto* row = new QHBoxLayout(bar_);
    row->setContentsMargins(16, 8, 16, 8);
    title_ = new QLabel(bar_);
    title_->setObjectName(QStringLiteral("paymentReceiptTitle"));
    setTextStyle(title_, kolv::TextStyle::titleLarge);
    row->addWidget(title_, 1);
    layout->addWidget(bar_);

    auto* body = new QWidget(this);
    stack_ = new QStackedLayout(body);
    loading_ = new QWidget(body);
    auto* spin = new QVBoxLayout(loading_);
    spin->addStretch();
    spin->addWidget(new Spinner(40, loading_), 0, Qt::AlignHCenter);
    spin->addStretch();
    stack_->addWidget(loading_);
    errorPlace_ = new QWidget(body);
    // Left empty here; showFailure() fills this layout.
    new QVBoxLayout(errorPlace_);
    stack_->addWidget(errorPlace_);
    layout->addWidget(body, 1);
    placeBack();
    retext();
}

// Builds the button again only when it must switch between words and icon alone, so resizing does
// not replace it at every step. `force` is for a new language, where the form may stay but the
// words change.
void PaymentReceiptScreen::placeBack(bool force) {
    const bool words = roomForToolbarWords(this);
    if (back_ && words == backHasWords_ && !force) return;
    if (back_) back_->deleteLater();
    backHasWords_ = words;
    back_ = toolbarButton(
        KolvIcon::checkCircle, S::of(this).backToBilling(),
        [this] {
            if (PageStack* pages = PageStack::of(this)) pages->popToFirst();
        },
        words, bar_);
    back_->setObjectName(QStringLiteral("backToBilling"));
    bar_->layout()->addWidget(back_);
}

void PaymentReceiptScreen::changeEvent(QEvent* e) {
    // The test on scope_ keeps this to one subscription, even when the page is moved to another
    // parent later.
    if (e->type() == QEvent::ParentChange && !scope_) {
        scope_ = ProviderScope::of(this);
        if (scope_)
            settingsSub_ = scope_->listenNow(settingsStreamProvider, [this](const AsyncValue<Setting>& row) {
                // An update without a value keeps the last row, so the document stays printable.
                // If the first row comes after the payment, the reload below is what brings the
                // preview up, since showReceipt() had returned early.
                if (!row.hasValue()) return;
                row_ = row.value();
                // A change of the settings reads the payment again and makes a new document.
                if (shown_) load();
            });
    }
    if (e->type() == QEvent::LanguageChange || e->type() == QEvent::ParentChange) {
        retext();
        placeBack(true);
    }
    QWidget::changeEvent(e);
}

void PaymentReceiptScreen::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // The keys come to this page, so Escape reaches it.
    if (!isAncestorOf(QApplication::focusWidget())) setFocus(Qt::OtherFocusReason);
    placeBack();
    // Only the first showing loads; coming back to the page keeps the document it has.
    if (shown_) return;
    shown_ = true;
    load();
}

// Takes plain Escape only while this page is on top; other keys go on to the base class. Nothing
// of the page is used after pop().
void PaymentReceiptScreen::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        PageStack* pages = PageStack::of(this);
        if (pages && pages->top() == this) {
            pages->pop();
            return;
        }
    }
    QWidget::keyPressEvent(e);
}

void PaymentReceiptScreen::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    placeBack();
}

void PaymentReceiptScreen::load() {
    if (!scope_) return;
    const int generation = ++generation_;
    // Once a preview exists it stays in view during a reload, without a flash of the spinner.
    if (!preview_) stack_->setCurrentWidget(loading_);
    QPointer<PaymentReceiptScreen> self = this;
    whenDone(
        scope_->read(saleRepoProvider)->loadPaymentReceipt(paymentId_), this,
        [self, generation](const PaymentReceiptData& payment) {
            // If load 2 starts before load 1 answers, generation_ is 2 and the answer numbered 1
            // is ignored, whether it succeeded or failed.
            if (!self || self->generation_ != generation) return;
            self->payment_ = payment;
            self->showReceipt();
        },
        [self, generation](std::exception_ptr e) {
            if (self && self->generation_ == generation) self->showFailure(e);
        });
}

void PaymentReceiptScreen::showReceipt() {
    // Both the payment and the settings row are needed; the spinner stays until then.
    if (!payment_ || !row_) return;
    const PrintValues values = PrintValues::of(*row_);
    const PaymentReceiptData payment = *payment_;
    const Clock clock = scope_ ? scope_->read(clockProvider) : systemClock();
    const PrintedDocument fileName{QStringLiteral("payment-%1.pdf").arg(payment.receiptNo), PrintedDocument::Kind::paymentReceipt,
                                   QString::number(payment.receiptNo)};
    // The builder holds copies of its inputs, so it does not depend on the page's fields, which a
    // later load replaces.
    auto build = [values, payment, clock] { return buildPaymentReceiptPdf(values, payment, clock); };
    // One preview serves the page's whole life; later documents are handed to it.
    if (!preview_) {
        preview_ = new PdfPreview(build, fileName, this);
        stack_->addWidget(preview_);
    } else {
        preview_->setDocument(build, fileName);
    }
    stack_->setCurrentWidget(preview_);
}

void PaymentReceiptScreen::showFailure(std::exception_ptr e) {
    QLayoutItem* old;
    // takeAt() hands over the layout item but not its widget, so both are released. deleteLater()
    // lets an error widget whose own retry led here finish its handler first.
    while ((old = errorPlace_->layout()->takeAt(0))) {
        if (old->widget()) old->widget()->deleteLater();
        delete old;
    }
    auto* error = new LoadError(failureText(this, e), [this] { load(); }, errorPlace_);
    error->setObjectName(QStringLiteral("paymentReceiptError"));
    errorPlace_->layout()->addWidget(error);
    stack_->setCurrentWidget(errorPlace_);
}

void PaymentReceiptScreen::retext() { title_->setText(S::of(this).paymentReceiptTitle()); }

} // namespace varnoke
