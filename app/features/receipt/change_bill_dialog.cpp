/*
 * Shows a stored bill's payment methods, due date and note for editing, and writes back just what
 * differs. The constructor keeps a copy of the receipt; the pickers write each choice into
 * tillMethod_, methods_ and due_, while the note stays in its text field until saving. save()
 * compares these with receipt_, which stays as it was read, and queues one repository write per
 * difference. runSteps() then works through the queue one write at a time and accepts the dialog
 * after the last. A refused write leaves the dialog open with the reason, and the writes before it
 * stay done.
 */
#include "features/receipt/change_bill_dialog.h"

#include "data/db/database.h"
#include "data/db_errors.h"
#include "domain/money.h"
#include "domain/text_cut.h"
#include "features/dashboard_figures.h"
#include "features/record_ui.h"
#include "kolv_ui/kolv_choice.h"
#include "kolv_ui/kolv_date_picker.h"
#include "kolv_ui/kolv_dialog.h"
#include "kolv_ui/kolv_theme.h"
#include "l10n/strings.h"
#include "providers/providers.h"
#include "widgets/busy_button.h"
#include "widgets/error_line.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>

#include <memory>

namespace varnoke {

namespace {

// Counted in UTF-16 units, as QString::size() counts, so a character outside the basic plane uses
// two.
constexpr int kNoteMax = 300;
constexpr int kWidth = 440;
// The stored method names, in the same order as the labels in the constructor's `names`: a
// segment's index is the index here. Reordering one list without the other would save a different
// method than the one picked.
const QStringList kMethods = {QStringLiteral("cash"), QStringLiteral("card"), QStringLiteral("bank")};

class ChangeBillDialog : public KolvDialog {
public:
    ChangeBillDialog(QWidget* context, QString symbol, ReceiptData receipt, qint64 saleId)
        : KolvDialog(context), symbol_(std::move(symbol)), receipt_(std::move(receipt)), saleId_(saleId),
          scope_(ProviderScope::of(context)) {
        setObjectName(QStringLiteral("changeBillDialog"));
        const S& s = S::of(context);
        setTitle(fillText(s.changeBillTitleTemplate(), {{"n", QString::number(receipt_.receiptNo)}}));
        tillMethod_ = receipt_.paymentMethod;
        // Every payment starts with its stored method, so a picker nobody touches compares equal
        // in save() and causes no write.
        for (const ReceiptPayment& p : receipt_.payments) methods_[p.paymentId] = p.paymentMethod;
        due_ = receipt_.dueDate;

        auto* scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("changeBillScroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* inner = new QWidget;
        inner->setFixedWidth(kWidth);
        auto* column = new QVBoxLayout(inner);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        const QStringList names = {s.methodCash(), s.methodCard(), s.methodBank()};

        // save() tests the same amount before it writes tillMethod_, so a bill without till money
        // has neither the picker nor the write.
        if (receipt_.paidAtTillCents() > 0) {
            const QString amount = Money(receipt_.paidAtTillCents()).format(symbol_);
            const QString date = screenDay(context, receipt_.createdAt);
            column->addWidget(line(QStringLiteral("tillLine"),
                                   fillText(receipt_.hasAdvance() ? s.advanceLineTemplate() : s.paidAtTillLineTemplate(),
                                            {{"amount", amount}, {"date", date}})));
            auto* picker = new KolvSegmented(names);
            picker->setObjectName(QStringLiteral("tillMethod"));
            // A stored method that is not in kMethods gives -1 here. tillMethod_ still holds the
            // stored text, so without a new choice nothing is written over it.
            picker->setCurrentIndex(int(kMethods.indexOf(tillMethod_)));
            QObject::connect(picker, &KolvSegmented::changed, this, [this](int i) { tillMethod_ = kMethods.value(i); });
            column->addWidget(picker);
        }
        for (const ReceiptPayment& p : receipt_.payments) {
            const QString date = screenDay(context, p.createdAt);
            // A negative amount is money handed back: -500 cents is shown as 500 under its own
            // wording, which carries no receipt number.
            const QString text =
                p.appliedCents < 0
                    ? fillText(s.givenBackLineTemplate(), {{"amount", Money(-p.appliedCents).format(symbol_)}, {"date", date}})
                    : fillText(s.paymentLineTemplate(), {{"n", p.receiptNo ? QString::number(*p.receiptNo) : QString()},
                                                         {"amount", Money(p.appliedCents).format(symbol_)},
                                                         {"date", date}});
            column->addWidget(line(QStringLiteral("paymentLine-%1").arg(p.paymentId), text));
            auto* picker = new KolvSegmented(names);
            picker->setObjectName(QStringLiteral("paymentMethod-%1").arg(p.paymentId));
            picker->setCurrentIndex(int(kMethods.indexOf(p.paymentMethod)));
            // The id is copied into the handler because `p` ends with the loop, and each picker
            // must keep writing to its own payment's entry.
            QObject::connect(picker, &KolvSegmented::changed, this,
                             [this, id = p.paymentId](int i) { methods_[id] = kMethods.value(i); });
            column->addWidget(picker);
        }
        // A bill that is not pending gets no button and dueButton_ stays null. showDue() uses the
        // pointer unchecked, which holds because it is reached only from here and from the
        // button's own click.
        if (owed()) {
            dueButton_ = new QPushButton(kolvIcon(KolvIcon::calendar, kolv::gold, 18), QString());
            dueButton_->setObjectName(QStringLiteral("dueButton"));
            setButtonKind(dueButton_, kolv::ButtonKind::outlined);
            QObject::connect(dueButton_, &QPushButton::clicked, this, [this] { pickDue(); });
            column->addWidget(dueButton_, 0, Qt::AlignLeft);
            showDue();
        }
        auto* noteLabel = new QLabel(s.billNoteFieldLabel());
        noteLabel->setObjectName(QStringLiteral("changeBillNoteLabel"));
        column->addWidget(noteLabel);
        note_ = new QPlainTextEdit;
        note_->setObjectName(QStringLiteral("changeBillNote"));
        note_->setPlainText(receipt_.note.value_or(QString()));
        // The field may be one to four text lines high plus 16 pixels: a line spacing of 18 gives
        // 34 to 88.
        const int lineHeight = note_->fontMetrics().lineSpacing();
        note_->setMinimumHeight(lineHeight + 16);
        note_->setMaximumHeight(lineHeight * 4 + 16);
        // Setting the text fires textChanged again, so this handler runs inside itself; the inner
        // run ends at the length test because the cut text is within the limit. A paste that
        // brings the note to 310 units is cut to 300. Replacing the text also resets the cursor,
        // hence the move to the end.
        QObject::connect(note_, &QPlainTextEdit::textChanged, this, [this] {
            const QString text = note_->toPlainText();
            if (text.size() <= kNoteMax) return;
            note_->setPlainText(cutToUnits(text, kNoteMax));
            note_->moveCursor(QTextCursor::End);
        });
        column->addWidget(note_);
        error_ = errorLine(QStringLiteral("changeBillError"));
        column->addWidget(error_);
        scroll->setWidget(inner);
        scroll->setMinimumWidth(kWidth + 4);
        body()->addWidget(scroll);

        cancel_ = dialogButton(QStringLiteral("changeBillCancel"), s.cancel(), kolv::ButtonKind::text);
        save_ = dialogButton(QStringLiteral("changeBillSave"), s.save(), kolv::ButtonKind::filled);
        actions()->addWidget(cancel_);
        actions()->addWidget(save_);
        QObject::connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
        QObject::connect(save_, &QPushButton::clicked, this, [this] { save(); });
    }

private:
    bool owed() const { return receipt_.paymentStatus == PaymentStatus::pending; }
    // Takes the day from the app's clock provider, and from the system only when there is no
    // scope.
    QDate today() const { return scope_ ? scope_->read(clockProvider)().date() : QDate::currentDate(); }

    QLabel* line(const QString& name, const QString& text) {
        auto* l = new QLabel(text);
        l->setObjectName(name);
        l->setWordWrap(true);
        return l;
    }

    void showDue() {
        const S& s = S::of(this);
        dueButton_->setText(due_ ? fillText(s.dueOnTemplate(), {{"date", screenDay(this, *due_)}}) : s.pickDueDate());
    }

    // Closing the picker without a day keeps the old due date. A picked day lives only in due_
    // until save() compares it with the receipt.
    void pickDue() {
        const DuePick pick = duePick(due_, today());
        whenDone(pickDate(this, pick.opening, pick.first, pick.last, S::of(this).pickDueDate()), this,
                 [this](const std::optional<QDate>& day) {
                     if (!day) return;
                     // The picker yields a day alone, so the time is set to midnight.
                     due_ = QDateTime(*day, QTime(0, 0));
                     showDue();
                 }, [](std::exception_ptr) {});
    }

    void setSaving(bool on) {
        saving_ = on;
        cancel_->setEnabled(!on);
        save_->setEnabled(!on);
    }

    // Does nothing while a save is running, without a scope or without a signed-in user. The
    // queued steps hold copies of the values, so what they write is fixed at this moment.
    void save() {
        if (saving_ || !scope_) return;
        const std::optional<qint64> user = scope_->read(currentUserIdProvider);
        if (!user) return;
        setSaving(true);
        error_->hide();
        // The steps in order; each is one write, and a refused one stops those after it.
        using Step = std::function<QFuture<void>()>;
        // Shared, because the callbacks in runSteps() use the list after save() has returned.
        auto steps = std::make_shared<QList<Step>>();
        std::shared_ptr<SaleRepo> repo = scope_->read(saleRepoProvider);
        const qint64 userId = *user;
        if (receipt_.paidAtTillCents() > 0 && tillMethod_ != receipt_.paymentMethod)
            steps->append([repo, id = saleId_, userId, m = tillMethod_] { return repo->changeTillMethod(id, userId, m); });
        for (const ReceiptPayment& p : receipt_.payments) {
            const auto it = methods_.constFind(p.paymentId);
            if (it != methods_.constEnd() && *it != p.paymentMethod)
                steps->append([repo, id = p.paymentId, userId, m = *it] { return repo->changePaymentMethod(id, userId, m); });
        }
        const QString note = note_->toPlainText().trimmed();
        // A missing note equals an empty field, since Qt compares null and empty strings as equal.
        // The due date counts only for an owed bill, but the write carries both values: a changed
        // note sends the unchanged date along.
        if (note != receipt_.note.value_or(QString()) || (owed() && due_ != receipt_.dueDate))
            steps->append([repo, id = saleId_, userId, due = due_, note] {
                return repo->updateBillDetails(id, userId, due, note);
            });
        runSteps(steps, 0);
    }

    // Runs step `i` and starts the next from its success callback, so two writes never overlap.
    // With three steps and the second refused, the first stays saved and the third is not started.
    // An empty list goes straight to the end branch, which is why saving without changes also
    // answers true. Pressing Save again builds the list anew from receipt_.
    void runSteps(std::shared_ptr<QList<std::function<QFuture<void>()>>> steps, int i) {
        if (i >= steps->size()) {
            if (scope_) refreshDashboard(*scope_);
            setSaving(false);
            accept();
            return;
        }
        whenDone((*steps)[i](), this, [this, steps, i] { runSteps(steps, i + 1); },
                 [this](std::exception_ptr e) {
                     showErrorLine(error_, failureText(this, e));
                     setSaving(false);
                 });
    }

    QString symbol_;
    ReceiptData receipt_;
    qint64 saleId_;
    // May be null; today() and save() both check it.
    ProviderScope* scope_;
    QString tillMethod_;
    QMap<qint64, QString> methods_;
    // Empty means no due date, and the button then offers to pick one.
    std::optional<QDateTime> due_;
    bool saving_ = false;
    QPushButton* dueButton_ = nullptr;
    QPlainTextEdit* note_ = nullptr;
    QLabel* error_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* save_ = nullptr;
};

} // namespace

// Without a due date the picker opens 30 days ahead: on 15 March it opens at 14 April. The range
// runs from 1 January of last year to 730 days from today.
DuePick duePick(const std::optional<QDateTime>& due, const QDate& today) {
    DuePick pick;
    pick.opening = due ? due->date() : today.addDays(30);
    pick.first = QDate(today.year() - 1, 1, 1);
    pick.last = today.addDays(730);
    return pick;
}

QFuture<bool> showChangeBillDialog(QWidget* context, const QString& currencySymbol, const ReceiptData& receipt,
                                   qint64 saleId) {
    // The dialog keeps its own copy of the receipt, so the caller's may change or go while it is
    // open. The future is taken before open(), so it is in place before any answer can come.
    auto* dialog = new ChangeBillDialog(context, currencySymbol, receipt, saleId);
    QFuture<bool> future = dialogAnswer(dialog);
    dialog->open();
    return future;
}

} // namespace varnoke
