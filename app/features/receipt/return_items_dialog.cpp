/*
 * Lets the user count items of one bill to take back and records the return. The dialog opens on a
 * spinner, loads the refundable lines and gives each line that has something left a counter. Each
 * click changes counts_ and asks the repository for the money to give back; confirming sends a
 * request built from the same counts. saving_ and pendingPreview_ decide which buttons work, and
 * the recorded return goes out through result when the dialog is accepted.
 */
#include "features/receipt/return_items_dialog.h"

#include "data/db/database.h"
#include "data/db_errors.h"
#include "domain/money.h"
#include "features/record_ui.h"
#include "kolv_ui/kolv_dialog.h"
#include "kolv_ui/kolv_theme.h"
#include "l10n/strings.h"
#include "providers/providers.h"
#include "widgets/busy_button.h"
#include "widgets/error_line.h"
#include "widgets/shared_controls.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>
#include <memory>

namespace varnoke {

namespace {

constexpr int kWidth = 460;

QFrame* divider() {
    auto* f = new QFrame;
    f->setFrameShape(QFrame::HLine);
    f->setStyleSheet(QStringLiteral("color: %1;").arg(kolv::rule.name()));
    return f;
}

class ReturnItemsDialog : public KolvDialog {
public:
    ReturnItemsDialog(QWidget* context, QString symbol, qint64 receiptNo, qint64 saleId)
        : KolvDialog(context), symbol_(std::move(symbol)), saleId_(saleId), scope_(ProviderScope::of(context)) {
        setObjectName(QStringLiteral("returnItemsDialog"));
        const S& s = S::of(context);
        setTitle(fillText(s.returnItemsTitleTemplate(), {{"n", QString::number(receiptNo)}}));
        // Body and buttons are built before the read starts, because its answer hides spinner_,
        // adds to column_ and ends in refreshButtons().
        buildWaitingBody();
        buildActions(s);
        loadLines();
    }

    // Filled only after a successful write, just before accept(); showReturnItemsDialog reads it
    // from there.
    std::optional<RecordedReturn> result;

private:
    // The body as it waits for the bill's lines: a spinner.
    void buildWaitingBody() {
        content_ = new QWidget;
        content_->setFixedWidth(kWidth);
        column_ = new QVBoxLayout(content_);
        column_->setContentsMargins(0, 0, 0, 0);
        spinner_ = new QWidget;
        spinner_->setFixedHeight(80);
        auto* sl = new QVBoxLayout(spinner_);
        sl->addWidget(new Spinner(32, spinner_), 0, Qt::AlignCenter);
        column_->addWidget(spinner_);
        body()->addWidget(content_);
    }

    // Cancel, and the return button with the spinner it shows while the return is recorded.
    void buildActions(const S& s) {
        cancel_ = dialogButton(QStringLiteral("returnCancel"), s.cancel(), kolv::ButtonKind::text);
        confirm_ = dialogButton(QStringLiteral("returnConfirm"), s.returnItems(), kolv::ButtonKind::filled);
        // The button gets a layout of its own so the spinner sits in its middle; refreshButtons()
        // empties the text while it shows.
        auto* confirmRow = new QHBoxLayout(confirm_);
        confirmRow->setContentsMargins(0, 0, 0, 0);
        confirmSpinner_ = new Spinner(18, confirm_);
        confirmSpinner_->hide();
        confirmRow->addWidget(confirmSpinner_, 0, Qt::AlignCenter);
        actions()->addWidget(cancel_);
        actions()->addWidget(confirm_);
        QObject::connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
        QObject::connect(confirm_, &QPushButton::clicked, this, [this] { confirm(); });
        refreshButtons();
    }

    void loadLines() {
        if (!scope_) return;
        whenDone(scope_->read(saleRepoProvider)->loadRefundable(saleId_), this,
                 [this](const QList<RefundableLine>& lines) { showLines(lines); },
                 [this](std::exception_ptr e) {
                     // A failed load leaves counts_ empty, so anyCounted() stays false: the return
                     // button remains off and cancel still works.
                     spinner_->hide();
                     showError(failureText(this, e));
                 });
    }

    void showLines(const QList<RefundableLine>& lines) {
        const S& s = S::of(this);
        lines_ = lines;
        spinner_->hide();
        auto* intro = new QLabel(s.returnItemsIntro());
        intro->setWordWrap(true);
        column_->addWidget(intro);
        for (int i = 0; i < lines_.size(); ++i) {
            if (i > 0) column_->addWidget(divider());
            column_->addWidget(lineRow(lines_[i]));
        }
        column_->addWidget(divider());
        column_->addLayout(giveBackRow());
        error_ = errorLine(QStringLiteral("returnError"));
        column_->addWidget(error_);
        // previewed_ is still 0 here, so the amount starts as a formatted zero before anything is
        // counted.
        showAmount();
        refreshButtons();
    }

    // "Give back" and the money counted so far, large.
    QHBoxLayout* giveBackRow() {
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(S::of(this).giveBack()));
        row->addStretch();
        amount_ = new QLabel;
        amount_->setObjectName(QStringLiteral("returnAmount"));
        QFont f = amount_->font();
        f.setPixelSize(24);
        f.setBold(true);
        amount_->setFont(f);
        row->addWidget(amount_);
        return row;
    }

    QWidget* lineRow(const RefundableLine& line) {
        const S& s = S::of(this);
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("returnLine-%1").arg(line.saleItemId));
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 4, 0, 4);
        h->addLayout(lineTexts(line), 1);
        // A line with nothing left gets a note instead of a counter. It has no entry in controls_,
        // so change() would ignore its id and refreshButtons() passes it by.
        if (line.returnableQty() <= 0) {
            auto* all = new QLabel(s.allReturned());
            all->setObjectName(QStringLiteral("returnAll-%1").arg(line.saleItemId));
            h->addWidget(all);
            return row;
        }
        addCounter(h, line);
        return row;
    }

    // The line's name (two lines at most) and what was bought and returned of it.
    QVBoxLayout* lineTexts(const RefundableLine& line) {
        const S& s = S::of(this);
        auto* texts = new QVBoxLayout;
        auto* name = new QLabel(line.name);
        name->setWordWrap(true);
        // Word wrap alone would let a long name grow without limit. With a line spacing of 17 the
        // cap is 17 * 2 + 2 = 36 pixels, and text beyond it is cut off.
        name->setMaximumHeight(name->fontMetrics().lineSpacing() * 2 + 2);
        texts->addWidget(name);
        auto* bought = new QLabel(line.returnedQty > 0
                                      ? fillText(s.boughtReturnedTemplate(), {{"qty", QString::number(line.qty)},
                                                                              {"returned", QString::number(line.returnedQty)}})
                                      : fillText(s.boughtTemplate(), {{"qty", QString::number(line.qty)}}));
        bought->setObjectName(QStringLiteral("returnBought-%1").arg(line.saleItemId));
        bought->setStyleSheet(QStringLiteral("color: %1;").arg(kolv::quiet.name()));
        texts->addWidget(bought);
        return texts;
    }

    // The count to take back between - and +.
    void addCounter(QHBoxLayout* h, const RefundableLine& line) {
        const S& s = S::of(this);
        auto* minus = new QToolButton;
        minus->setObjectName(QStringLiteral("returnMinus-%1").arg(line.saleItemId));
        minus->setIcon(kolvIcon(KolvIcon::minus, kolv::text, 18));
        minus->setToolTip(s.returnOneLess());
        auto* count = new QLabel(QStringLiteral("0"));
        count->setObjectName(QStringLiteral("returnCount-%1").arg(line.saleItemId));
        count->setAlignment(Qt::AlignCenter);
        count->setFixedWidth(28);
        auto* plus = new QToolButton;
        plus->setObjectName(QStringLiteral("returnPlus-%1").arg(line.saleItemId));
        plus->setIcon(kolvIcon(KolvIcon::add, kolv::text, 18));
        plus->setToolTip(s.returnOneMore());
        h->addWidget(minus);
        h->addWidget(count);
        h->addWidget(plus);
        // Must come before showCount(), which looks the entry up with operator[]; a missing id
        // would be inserted there with null widgets. The last value is the highest count this line
        // may reach.
        controls_[line.saleItemId] = {minus, count, plus, line.returnableQty()};
        // The handlers capture the id by value, since line is only a reference borrowed for this
        // call.
        QObject::connect(minus, &QToolButton::clicked, this, [this, id = line.saleItemId] { change(id, -1); });
        QObject::connect(plus, &QToolButton::clicked, this, [this, id = line.saleItemId] { change(id, +1); });
        showCount(line.saleItemId);
    }

    // Needs an id that is already in controls_. With 3 left, a count of 0 turns minus off, 1 or 2
    // leaves both buttons on, and 3 turns plus off; while saving both are off.
    void showCount(qint64 id) {
        const Controls& c = controls_[id];
        const qint64 n = counts_.value(id, 0);
        c.count->setText(QString::number(n));
        c.minus->setEnabled(n > 0 && !saving_);
        c.plus->setEnabled(n < c.left && !saving_);
    }

    void change(qint64 id, int step) {
        if (saving_ || !controls_.contains(id)) return;
        // The clamp holds the range even if a click gets past the button state: with 2 left, going
        // up from 2 gives 3 and is cut back to 2, and going down from 0 stays at 0.
        const qint64 n = std::clamp<qint64>(counts_.value(id, 0) + step, 0, controls_[id].left);
        counts_[id] = n;
        // An id is added once and stays when its count drops to 0, so it keeps its place if
        // counted again. Counting 7, then 4, then taking 7 down to 0 and up again still gives the
        // order 7, 4.
        if (n > 0 && !firstCounted_.contains(id)) firstCounted_.append(id);
        if (error_) error_->hide();
        showCount(id);
        preview();
    }

    // Counts that went back to 0 keep their entry, so looking at whether counts_ is empty would
    // not be enough.
    bool anyCounted() const {
        for (auto it = counts_.begin(); it != counts_.end(); ++it)
            if (*it > 0) return true;
        return false;
    }

    // Only the newest preview is shown; the button waits for it, so what is told is what is counted.
    void preview() {
        // Raised on every call, also when nothing is counted, so that an answer still under way
        // becomes outdated. After two quick clicks previews 1 and 2 are running; if 1 answers
        // last, 1 != 2 and it is dropped.
        const int number = ++previewNo_;
        // With nothing counted the amount is known to be 0, so it is set directly and the
        // repository is not asked.
        if (!anyCounted()) {
            previewed_ = 0;
            pendingPreview_ = false;
            showAmount();
            refreshButtons();
            return;
        }
        pendingPreview_ = true;
        refreshButtons();
        whenDone(scope_->read(saleRepoProvider)->previewRefund(refundRequestOf(firstCounted_, counts_), saleId_), this,
                 [this, number](qint64 cents) {
                     // Leaves before touching pendingPreview_, so an outdated answer cannot turn
                     // the return button on while the newest one is still awaited.
                     if (number != previewNo_) return;
                     previewed_ = cents;
                     pendingPreview_ = false;
                     showAmount();
                     refreshButtons();
                 },
                 [this, number](std::exception_ptr e) {
                     if (number != previewNo_) return;
                     pendingPreview_ = false;
                     showError(failureText(this, e));
                     refreshButtons();
                 });
    }

    void showAmount() {
        if (amount_) amount_->setText(Money(previewed_).format(symbol_));
    }

    void showError(const QString& text) {
        // After a successful load the line already exists under the amount. When the load itself
        // failed showLines() never ran, so the line is made here.
        if (!error_) {
            error_ = errorLine(QStringLiteral("returnError"));
            column_->addWidget(error_);
        }
        error_->setText(text);
        error_->show();
    }

    // The one place where button states follow from saving_, pendingPreview_ and the counts; call
    // it after changing any of them.
    void refreshButtons() {
        cancel_->setEnabled(!saving_);
        confirm_->setEnabled(!saving_ && !pendingPreview_ && anyCounted());
        confirm_->setText(saving_ ? QString() : S::of(this).returnItems());
        confirmSpinner_->setVisible(saving_);
        // showCount() looks up only keys that are already present, so nothing is inserted into
        // controls_ during this walk.
        for (auto it = controls_.begin(); it != controls_.end(); ++it) showCount(it.key());
    }

    void setSaving(bool on) {
        saving_ = on;
        refreshButtons();
    }

    void confirm() {
        // Repeats the conditions that disable the button, so a call arriving in any other way
        // sends nothing either.
        if (saving_ || pendingPreview_ || !anyCounted() || !scope_) return;
        const std::optional<qint64> user = scope_->read(currentUserIdProvider);
        // Checked before setSaving(true), so without a user id the dialog is not left locked with
        // a spinner.
        if (!user) return;
        // Set before the write starts: from here change() and a second confirm() return at once,
        // so the counts sent and the previewed amount stay put until the answer.
        setSaving(true);
        if (error_) error_->hide();
        // Once recorded the dialog closes at once: the bill page reads the money back, so no
        // failure after the write can offer the same return again.
        whenDone(scope_->read(saleRepoProvider)->refundItems(refundRequestOf(firstCounted_, counts_), saleId_, *user), this,
                 [this](qint64 refundId) {
                     // result has to be filled before accept(), because the answer of the dialog
                     // is taken from it once accepted.
                     result = RecordedReturn{refundId, previewed_};
                     accept();
                 },
                 [this](std::exception_ptr e) {
                     // The counts are untouched, so unlocking brings back the dialog as it was,
                     // with the message added.
                     setSaving(false);
                     showError(failureText(this, e));
                 });
    }

    // The widgets of one line's counter, and in left the most that can still be taken back of it.
    struct Controls {
        QToolButton* minus = nullptr;
        QLabel* count = nullptr;
        QToolButton* plus = nullptr;
        qint64 left = 0;
    };

    QString symbol_;
    qint64 saleId_;
    ProviderScope* scope_;
    QList<RefundableLine> lines_;
    // Count per sale item id; an id never clicked is missing and reads as 0.
    QHash<qint64, qint64> counts_;
    // Ids in the order they were first counted, without repeats. counts_ is a hash and has no
    // order of its own, so the request takes it from here.
    QList<qint64> firstCounted_;
    QHash<qint64, Controls> controls_;
    // Cents from the last accepted preview, or 0 when nothing is counted.
    qint64 previewed_ = 0;
    int previewNo_ = 0;
    bool pendingPreview_ = false;
    bool saving_ = false;
    QWidget* content_;
    QVBoxLayout* column_;
    QWidget* spinner_;
    // This and error_ are null until showLines() or showError() makes them, so users of either
    // check first.
    QLabel* amount_ = nullptr;
    QLabel* error_ = nullptr;
    QPushButton* cancel_;
    QPushButton* confirm_;
    Spinner* confirmSpinner_;
};

} // namespace

// Walks the ids in order and skips counts of 0: ids 7, 4 with counts 7 -> 0 and 4 -> 2 give the
// single pair (4, 2). An id missing from counts is skipped too. Repeated ids are not merged;
// change() keeps them out of the list.
RefundRequest refundRequestOf(const QList<qint64>& firstCounted, const QHash<qint64, qint64>& counts) {
    RefundRequest out;
    for (qint64 id : firstCounted) {
        const qint64 n = counts.value(id, 0);
        if (n > 0) out.emplace_back(id, n);
    }
    return out;
}

QFuture<std::optional<RecordedReturn>> showReturnItemsDialog(QWidget* context, const QString& currencySymbol,
                                                             qint64 receiptNo, qint64 saleId) {
    auto* dialog = new ReturnItemsDialog(context, currencySymbol, receiptNo, saleId);
    // The callback reads dialog->result through the raw pointer, so the dialog must still exist
    // when it is answered. Any closing other than accept gives none.
    auto future = dialogAnswer(dialog, [dialog](bool accepted) -> std::optional<RecordedReturn> {
        return accepted ? dialog->result : std::nullopt;
    });
    dialog->open();
    return future;
}

} // namespace varnoke
