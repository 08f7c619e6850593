/*
 * Shows one quotation as a document with a banner for its state and a toolbar for what that state
 * allows, and can turn it into a sale in the cart. reload fills either quotation_ or loadFailure_,
 * and render draws from these two. Cancelling and changing the date go through afterWrite, which
 * marks the page busy and ends in a reload, so the screen follows what is stored. Making a bill
 * only fills the cart, then switches the shell's tab and pops the page stack.
 */
#include "features/quotations/quotation_screen.h"

#include "data/db/database.h"
#include "data/db_errors.h"
#include "features/cart.h"
#include "features/record_ui.h"
#include "kolv_ui/kolv_date_picker.h"
#include "kolv_ui/kolv_theme.h"
#include "l10n/strings.h"
#include "printing/pdf_preview.h"
#include "printing/receipt_pdf.h"
#include "providers/providers.h"
#include "widgets/page_stack.h"
#include "widgets/shared_controls.h"
#include "widgets/snack_bar.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QPromise>
#include <QStackedLayout>
#include <QToolButton>

#include <memory>
#include <utility>

namespace varnoke {

namespace {

// A quotation that ran out can still be billed, but cartOf then leaves out its kept product
// prices. A cancelled or already billed one cannot.
bool canBill(const QuotationData& q) {
    return q.status == QuotationStatus::open || q.status == QuotationStatus::ranOut;
}

// The cart a bill from the quotation starts with, before its discount.
CartState cartOf(const QuotationData& q, const std::optional<Customer>& customer) {
    CartState s;
    // Only an open quotation holds its product prices. With a line quoted at 900 cents, an open
    // one sets quotedPriceCents to 900, while one that ran out leaves it unset.
    const bool open = q.status == QuotationStatus::open;
    qint64 customNo = 0;
    for (const QuotationLine& line : q.lines) {
        if (line.product) {
            CartEntry e(line.product, line.qty);
            if (open) e.quotedPriceCents = line.priceCents;
            s.lines.push_back(e);
        } else {
            // A line without a product has no current price to fall back on, so it keeps the
            // quoted one in either state. The running number tells such lines apart: the first
            // gets 1, the second 2.
            s.lines.push_back(CartEntry::custom(++customNo, line.name, Money(line.priceCents), line.qty));
        }
    }
    s.customer = customer;
    s.quotationId = q.id;
    s.quotationNo = q.quotationNo;
    if (open) s.quotedUntil = q.validUntil;
    if (q.note && !q.note->isEmpty()) s.note = q.note;
    return s;
}

} // namespace

// The future yields false when the quotation cannot be billed, the user declines, the question
// fails or the page is found gone before the cart is filled. `scope` is kept as a plain pointer,
// so it must outlive both the question and the customer read.
QFuture<bool> makeBillFromQuotation(QWidget* context, ProviderScope& scope, const QuotationData& quotation) {
    // A QPromise cannot be copied but the callbacks holding it are, so they share one. Each path
    // must call answer only once, since it also finishes the promise.
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    QFuture<bool> future = promise->future();
    auto answer = [promise](bool v) {
        promise->addResult(v);
        promise->finish();
    };
    if (!canBill(quotation)) {
        answer(false);
        return future;
    }
    QPointer<QWidget> page = context;
    ProviderScope* sc = &scope;
    // The quotation is captured by value: the caller may pass a reference to a member that a
    // reload replaces while the question is open.
    auto fill = [page, sc, quotation, answer] {
        if (!page) return answer(false);
        auto put = [page, sc, quotation, answer](const std::optional<Customer>& customer) {
            // Checked a second time, because the page may have closed while the customer was being
            // read.
            if (!page) return answer(false);
            std::shared_ptr<CartNotifier> cart = sc->read(cartProvider);
            // One change: the Sell screen fills its boxes from the cart with its discount.
            cart->setState(cartOf(quotation, customer), quotation.discountPercent, Money(quotation.discountCents));
            if (quotation.status == QuotationStatus::ranOut) showSnackBar(page, S::of(page).quotationRanOutSnack());
            answer(true);
        };
        if (!quotation.customerId) return put(std::nullopt);
        // A customer who cannot be read does not stop the bill; the cart then starts without one.
        whenDone(sc->read(customerRepoProvider)->byId(*quotation.customerId), page.data(), put,
                 [put](std::exception_ptr) { put(std::nullopt); });
    };
    // Nothing would be lost from an empty cart, so no question is asked.
    if (scope.read(cartProvider)->state().isEmpty()) {
        fill();
        return future;
    }
    const S& s = S::of(context);
    whenDone(askYesNo(context, QStringLiteral("replaceSaleDialog"), s.replaceSaleTitle(), s.replaceSaleText(), s.cancel(),
                      s.replaceSale()),
             context, [fill, answer](bool yes) {
                 if (yes) fill();
                 else answer(false);
             }, [answer](std::exception_ptr) { answer(false); });
    return future;
}

// The virtual render is called here and not left to the base constructor, which could not reach
// this class's version. quotation_ is still empty at this point.
QuotationScreen::QuotationScreen(qint64 quotationId, QWidget* parent)
    : RecordPage(QStringLiteral("quotation"), parent), quotationId_(quotationId) {
    render();
}

void QuotationScreen::reload() {
    if (!scope_) return;
    readRecord<std::optional<QuotationData>>(
        scope_->read(quotationRepoProvider)->load(quotationId_), [this](const std::optional<QuotationData>& q) {
            // Counts each read that arrives, also one that finds no quotation; render compares it
            // to tell new data from a mere redraw.
            ++loads_;
            if (q) {
                quotation_ = q;
                loadFailure_.reset();
            } else {
                quotation_.reset();
                loadFailure_ = S::of(this).quotationMissing();
            }
        });
}

void QuotationScreen::render() {
    const S& s = S::of(this);
    if (!renderFrame(quotation_ ? fillText(s.quotationTitleTemplate(), {{"no", quotation_->number()}}) : s.quotationsTitle(),
                     loadFailure_.value_or(QString())))
        return;
    // From here on quotation_ is used without a check, so renderFrame has to return false while it
    // is empty.
    const QuotationData& q = *quotation_;
    const QString plain = QStringLiteral("background: %1; color: %2;").arg(kolv::panel.name(), kolv::text.name());
    const QString alarm = QStringLiteral("background: #5C1F1F; color: #FFDAD6;");
    const QString day = screenDay(this, q.validUntil);
    switch (q.status) {
    case QuotationStatus::cancelled:
        banner_->setText(s.quotationCancelledBanner());
        banner_->setStyleSheet(alarm);
        break;
    case QuotationStatus::billed:
        banner_->setText(fillText(s.madeIntoBillTemplate(),
                                  {{"n", q.billReceiptNo ? QString::number(*q.billReceiptNo) : QString()}}));
        banner_->setStyleSheet(plain);
        break;
    case QuotationStatus::ranOut:
        banner_->setText(fillText(s.quotationRanOutTemplate(), {{"day", day}}));
        banner_->setStyleSheet(alarm);
        break;
    case QuotationStatus::open: {
        // 1 gives the text for one day, 5 the template filled with 5, and 0 or less the text for
        // the last day.
        const int n = daysLeftUntil(q.validUntil, scope_->read(clockProvider)());
        const QString left = n == 1  ? s.oneDayLeft()
                             : n > 1 ? fillText(s.daysLeftTemplate(), {{"n", QString::number(n)}})
                                     : s.lastDay();
        banner_->setText(fillText(s.validUntilLeftTemplate(), {{"day", day}, {"left", left}}));
        banner_->setStyleSheet(plain);
        break;
    }
    }
    // exchange stores loads_ and returns the value before it, so the flag is true once for each
    // arrived read. With loads_ at 1, the first call compares -1 with 1 and passes true, the next
    // compares 1 with 1 and passes false. The builder captures a copy of the quotation, so it does
    // not depend on quotation_ later.
    showContent(std::exchange(shownGeneration_, loads_) != loads_,
                [q](const PrintValues& values, const Clock& clock) { return buildQuotationPdf(values, q, clock); },
                PrintedDocument{QStringLiteral("quotation-%1.pdf").arg(q.quotationNo), PrintedDocument::Kind::quotation, q.number()},
                QStringLiteral("quotationPreview"));
}

// Making a bill needs only a billable quotation; changing the date and cancelling also need
// canManage_. While busy the buttons are disabled and a spinner stands in for the hidden cancel
// button.
void QuotationScreen::renderActions() {
    const S& s = S::of(this);
    const bool billable = quotation_ && canBill(*quotation_);
    if (billable) {
        QToolButton* make = toolbarButton(KolvIcon::receipt, s.makeBill(), [this] { makeBill(); }, room_, this);
        make->setObjectName(QStringLiteral("makeBillButton"));
        make->setEnabled(!busy_);
        actions_->addWidget(make);
    }
    if (billable && canManage_) {
        QToolButton* date = toolbarButton(KolvIcon::calendar, s.changeValidDate(), [this] { changeDate(); }, room_, this);
        date->setObjectName(QStringLiteral("changeValidDateButton"));
        date->setEnabled(!busy_);
        actions_->addWidget(date);
        if (busy_) {
            auto* spin = new Spinner(18, this);
            spin->setObjectName(QStringLiteral("cancelQuotationSpinner"));
            actions_->addWidget(spin);
        }
        QToolButton* cancel = toolbarButton(KolvIcon::cancel, s.cancelQuotation(), [this] { cancelQuotation(); }, room_, this);
        cancel->setObjectName(QStringLiteral("cancelQuotationButton"));
        cancel->setEnabled(!busy_);
        cancel->setVisible(!busy_);
        actions_->addWidget(cancel);
    }
    addLeaveButton(s.closePage(), QStringLiteral("closeQuotationButton"), false);
}

// Takes a write that has already been started. It reloads after a failure as well, because the
// stored quotation may no longer match the one shown.
void QuotationScreen::afterWrite(QFuture<void> write) {
    setBusy(true);
    whenDone(write, this, [this] {
        setBusy(false);
        reload();
    }, [this](std::exception_ptr e) {
        setBusy(false);
        showSnackBar(this, failureText(this, e));
        reload();
    });
}

void QuotationScreen::cancelQuotation() {
    if (!quotation_ || busy_ || !scope_) return;
    const S& s = S::of(this);
    whenDone(askYesNo(this, QStringLiteral("cancelQuotationDialog"),
                      fillText(s.cancelQuotationQuestionTemplate(), {{"number", quotation_->number()}}),
                      s.cancelQuotationText(), s.keepIt(), s.cancelQuotation()),
             this, [this](bool yes) {
                 // Works from quotationId_, so it does not matter whether quotation_ was read
                 // again while the question was open.
                 if (yes) afterWrite(scope_->read(quotationRepoProvider)->cancel(quotationId_));
             }, [](std::exception_ptr) {});
}

void QuotationScreen::changeDate() {
    if (!quotation_ || busy_ || !scope_) return;
    const QDate today = scope_->read(clockProvider)().date();
    const QDate last = quotation_->validUntil.date();
    // The picker accepts today up to 730 days ahead. A quotation that ended three days ago would
    // start outside that range, so it starts on today instead.
    whenDone(pickDate(this, last < today ? today : last, today, today.addDays(730), S::of(this).changeValidDate()), this,
             [this](const std::optional<QDate>& day) {
                 if (day) afterWrite(scope_->read(quotationRepoProvider)->setValidUntil(quotationId_, QDateTime(*day, QTime(0, 0))));
             }, [](std::exception_ptr) {});
}

void QuotationScreen::makeBill() {
    if (!quotation_ || busy_ || !scope_) return;
    whenDone(makeBillFromQuotation(this, *scope_, *quotation_), this, [this](bool done) {
        if (!done) return;
        scope_->set(shellTabProvider, 1);
        // Comes last, as this page may be gone once the stack has been popped.
        if (PageStack* pages = PageStack::of(this)) pages->popToFirst();
    }, [](std::exception_ptr) {});
}

} // namespace varnoke
