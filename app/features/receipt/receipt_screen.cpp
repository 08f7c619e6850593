/*
 * Shows one sale's bill with a status banner, an optional job strip, the PDF preview and the
 * actions the user may take. reload() reads the sale into receipt_, and render() and
 * renderActions() derive the page from it, the settings and the user's rights. The actions are
 * chains of futures: a question, PIN or dialog first, then the work, with the state checked again
 * where it may have changed meanwhile. Cancelling, returning and changing the payment end in
 * reload(), so the page shows what was stored; changing the items hands the bill to the cart and
 * leaves the page.
 */
#include "features/receipt/receipt_screen.h"

#include "data/db/database.h"
#include "data/db_errors.h"
#include "domain/money.h"
#include "features/cart.h"
#include "features/job_status.h"
#include "features/pin_prompt.h"
#include "features/receipt/change_bill_dialog.h"
#include "features/receipt/change_bill_menu.h"
#include "features/receipt/return_items_dialog.h"
#include "features/record_ui.h"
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
#include <QStackedLayout>
#include <QToolButton>

#include <tuple>
#include <utility>

namespace varnoke {

namespace {

constexpr int kReturnSnackMs = 6000;

} // namespace

ReceiptScreen::ReceiptScreen(qint64 saleId, QWidget* parent)
    : RecordPage(QStringLiteral("receipt"), parent), saleId_(saleId) {
    // render() returns before it reaches the banner while there is no bill to show, so the banner
    // is hidden here.
    banner_->hide();
    render();
}

void ReceiptScreen::subscribeOwn() {
    jobsSub_ = scope_->listenNow(jobsOnProvider, [this](bool on) {
        jobsOn_ = on;
        render();
    });
}

void ReceiptScreen::reload() {
    if (!scope_) return;
    readRecord<ReceiptData>(scope_->read(saleRepoProvider)->loadReceipt(saleId_), [this](const ReceiptData& data) {
        receipt_ = data;
        // A good read clears the earlier failure; otherwise render() would go on passing its text
        // to the frame.
        loadFailure_.reset();
    });
}

// Safe to call at any time, also before anything is read. The code after renderFrame()
// dereferences receipt_ and settings_ unchecked, so renderFrame() may return true only when both
// are there.
void ReceiptScreen::render() {
    const S& s = S::of(this);
    if (!renderFrame(receipt_ ? fillText(s.billReceiptTitleTemplate(), {{"n", QString::number(receipt_->receiptNo)}})
                              : s.receiptTitle(),
                     loadFailure_ ? fillText(s.couldNotLoadBillTemplate(), {{"error", *loadFailure_}}) : QString()))
        return;
    const ReceiptData& r = *receipt_;
    const QString symbol = settings_->currencySymbol;
    // Cancelled is tested first, so a cancelled bill with money open shows only that it is
    // cancelled. Otherwise the total less what was paid decides: 10000 cents with 4000 paid leaves
    // 6000 and shows the owed banner, while 10000 paid leaves 0 and hides it.
    if (r.isCancelled()) {
        banner_->setText(s.cancelledBanner());
        banner_->setStyleSheet(QStringLiteral("background: #5C1F1F; color: #FFDAD6;"));
        banner_->setProperty("kind", QStringLiteral("cancelled"));
        banner_->show();
    } else if (r.totalCents - r.paidSoFarCents() > 0) {
        banner_->setText(fillText(s.stillOwedTemplate(), {{"amount", Money(r.balanceDueCents()).format(symbol)}}));
        banner_->setStyleSheet(QStringLiteral("background: #4A3A0A; color: #FFE08A;"));
        banner_->setProperty("kind", QStringLiteral("owed"));
        banner_->show();
    } else {
        banner_->hide();
    }

    // The strip is built anew only when what it shows changed, so a running step keeps its strip.
    const std::tuple<ReceiptData, bool, bool> jobKey{r, jobsOn_, canManage_};
    // jobsOn_ is part of the key, so switching jobs off also lands here, and the strip goes
    // without a new one below. It is hidden at once because its deletion comes later.
    if (jobBar_ && shownJobKey_ != jobKey) {
        jobBar_->hide();
        deleteSoon(jobBar_);
        jobBar_ = nullptr;
    }
    shownJobKey_ = jobKey;
    if (jobsOn_ && !jobBar_) {
        jobBar_ = new JobBar(saleId_, r, [this] { reload(); }, content_);
        // Index 1 is right under the banner, the column's first widget.
        contentColumn_->insertWidget(1, jobBar_);
    }

    // Stores the receipt as shown and compares the previous one with it in a single step: the
    // first argument is true only when the bill differs from the last render, not when just the
    // jobs setting changed. The builder captures a copy of `r`, so a later reload cannot change
    // the bill under it.
    showContent(std::exchange(shownReceipt_, receipt_) != receipt_,
                [r](const PrintValues& values, const Clock& clock) { return buildSaleReceiptPdf(values, r, clock); },
                PrintedDocument{QStringLiteral("receipt-%1.pdf").arg(r.receiptNo), PrintedDocument::Kind::bill, QString::number(r.receiptNo)},
                QStringLiteral("receiptPreview"));
}

// Changing and returning need the settings too, for the currency symbol; cancelling does not, so
// it has a condition of its own.
void ReceiptScreen::renderActions() {
    const S& s = S::of(this);
    const bool read = receipt_.has_value() && settings_.has_value();
    const bool open = receipt_ && !receipt_->isCancelled();
    if (canManage_ && read && open) {
        // A header action like the others (accent words, icon alone when narrow) that opens a menu.
        QToolButton* menuButton = toolbarButton(KolvIcon::edit, s.changeBillMenu(), [] {}, room_, this);
        menuButton->setObjectName(QStringLiteral("changeBillMenu"));
        menuButton->setToolTip(s.changeBillMenu());
        QList<ChangeBillEntry> entries;
        // Once something was returned, the items can no longer be changed from here, but the
        // payment and note still can.
        if (receipt_->returns.isEmpty())
            entries.append({QStringLiteral("changeItemsEntry"), KolvIcon::sell, s.addOrChangeItems(), s.addOrChangeItemsHint(),
                            [this] { changeItems(); }});
        entries.append({QStringLiteral("changePaymentEntry"), KolvIcon::edit, s.changePaymentOrNote(),
                        s.changePaymentOrNoteHint(), [this] { changePayment(); }});
        attachChangeBillMenu(menuButton, entries);
        actions_->addWidget(menuButton);
        // Returns are offered only for a paid bill without later payments.
        if (receipt_->paymentStatus == PaymentStatus::paid && receipt_->payments.isEmpty()) {
            QToolButton* ret = toolbarButton(KolvIcon::assignmentReturn, s.returnItems(), [this] { returnItems(); },
                                             room_, this);
            ret->setObjectName(QStringLiteral("returnItemsButton"));
            actions_->addWidget(ret);
        }
    }
    // A recorded return takes this button away. While the cancelling runs, the button stays but is
    // disabled, with a spinner before it.
    if (canManage_ && receipt_ && !receipt_->isCancelled() && receipt_->returns.isEmpty()) {
        QToolButton* cancel = toolbarButton(KolvIcon::cancel, s.cancelBill(), [this] { cancelBill(); }, room_, this);
        cancel->setObjectName(QStringLiteral("cancelBillButton"));
        cancel->setEnabled(!busy_);
        if (busy_) {
            auto* spin = new Spinner(18, this);
            spin->setObjectName(QStringLiteral("cancelBillSpinner"));
            actions_->addWidget(spin);
        }
        actions_->addWidget(cancel);
    }
    addLeaveButton(s.backToBilling(), QStringLiteral("backToBillingButton"), true);
}

void ReceiptScreen::cancelBill() {
    if (!receipt_ || busy_ || !scope_) return;
    const S& s = S::of(this);
    whenDone(askYesNo(this, QStringLiteral("cancelBillDialog"),
                      fillText(s.cancelBillQuestionTemplate(), {{"n", QString::number(receipt_->receiptNo)}}),
                      s.cancelBillText(), s.keepBill(), s.cancelBill()),
             this, [this](bool yes) {
                 if (!yes) return;
                 // Read after the answer, so the write names the user signed in at that moment;
                 // with nobody signed in nothing is written.
                 const std::optional<qint64> user = scope_->read(currentUserIdProvider);
                 if (!user) return;
                 setBusy(true);
                 // Both outcomes clear the busy state first, or the button would stay disabled. A
                 // failure leaves the bill on the page as it was and reports the reason.
                 whenDone(scope_->read(saleRepoProvider)->voidSale(saleId_, *user), this, [this] {
                     setBusy(false);
                     reload();
                 }, [this](std::exception_ptr e) {
                     setBusy(false);
                     showSnackBar(this, fillText(S::of(this).couldNotCancelBillTemplate(), {{"error", failureText(this, e)}}));
                 });
             }, [](std::exception_ptr) {});
}

// The symbol is copied before the dialog opens, so the message uses the same currency as the
// dialog even if the settings change meanwhile.
void ReceiptScreen::returnItems() {
    if (!receipt_ || !settings_) return;
    const QString symbol = settings_->currencySymbol;
    whenDone(showReturnItemsDialog(this, symbol, receipt_->receiptNo, saleId_), this,
             [this, symbol](const std::optional<RecordedReturn>& recorded) {
                 if (!recorded || !scope_) return;
                 reload();
                 // The money as recorded; when it cannot be read, the previewed money, said to be so.
                 const auto tell = [this, symbol](qint64 cents, bool readBack) {
                     const S& s = S::of(this);
                     const QString amount = Money(cents).format(symbol);
                     // Below 1 cent the message names no amount. With 1250 cents the wording
                     // depends on whether the figure was read back from the store or is the
                     // dialog's preview.
                     showSnackBar(this,
                                  cents < 1  ? s.itemsReturnedSnack()
                                  : readBack ? fillText(s.itemsTakenBackTemplate(), {{"amount", amount}})
                                             : fillText(s.itemsTakenBackUnreadTemplate(), {{"amount", amount}}),
                                  kReturnSnackMs);
                 };
                 const qint64 previewed = recorded->previewedCents;
                 // The return is already recorded here, so a failed read of its amount is not
                 // reported as a failed return.
                 whenDone(scope_->read(saleRepoProvider)->refundAmount(recorded->refundId), this,
                          [tell](qint64 cents) { tell(cents, true); },
                          [tell, previewed](std::exception_ptr) { tell(previewed, false); });
             }, [](std::exception_ptr) {});
}

void ReceiptScreen::changePayment() {
    if (!receipt_ || !settings_ || !scope_) return;
    whenDone(askOwnerPin(this, *scope_, S::of(this).pinToChangeBill()), this,
             [this](const std::optional<QString>& pin) {
                 // Only the presence of a PIN matters here; its text is not used. The receipt and
                 // settings are tested again because time has passed since the first check.
                 if (!pin || !receipt_ || !settings_) return;
                 whenDone(showChangeBillDialog(this, settings_->currencySymbol, *receipt_, saleId_), this,
                          [this](bool saved) {
                              // A half-done change may have saved its first steps: always read again.
                              reload();
                              if (saved) showSnackBar(this, S::of(this).billChanged());
                          }, [](std::exception_ptr) {});
             }, [](std::exception_ptr) {});
}

// Asks for the owner's PIN, then for consent if the cart holds a sale, and only then loads the
// bill into the cart.
void ReceiptScreen::changeItems() {
    if (!scope_) return;
    whenDone(askOwnerPin(this, *scope_, S::of(this).pinToChangeBill()), this,
             [this](const std::optional<QString>& pin) {
                 if (!pin) return;
                 // Kept as a closure because two paths end in it: at once with an empty cart, or
                 // after a yes. The cart is touched only when the bill was read, so a failed load
                 // leaves the current sale as it was.
                 auto load = [this] {
                     whenDone(scope_->read(saleRepoProvider)->loadForEdit(saleId_), this, [this](const BillForEdit& bill) {
                         // The cart and the tab are set before popToFirst(), which comes last
                         // because it takes this page off the stack.
                         scope_->read(cartProvider)->startEditing(bill);
                         scope_->set(shellTabProvider, 1);
                         if (PageStack* pages = PageStack::of(this)) pages->popToFirst();
                     }, [this](std::exception_ptr e) { showSnackBar(this, failureText(this, e)); });
                 };
                 if (scope_->read(cartProvider)->state().isEmpty()) return load();
                 const S& s = S::of(this);
                 // `load` is copied into the callback, since the answer arrives after this
                 // function has returned. A no keeps both the cart and this page.
                 whenDone(askYesNo(this, QStringLiteral("replaceSaleDialog"), s.replaceSaleTitle(), s.replaceSaleText(),
                                   s.cancel(), s.replaceSale()),
                          this, [load](bool yes) {
                              if (yes) load();
                          }, [](std::exception_ptr) {});
             }, [](std::exception_ptr) {});
}

} // namespace varnoke
