/*
 * Builds and runs the part of the till where a sale's customer, discount, payment, note and job
 * are set and its totals are shown. The constructor makes the widgets once, bind() hands over the
 * cart, retext() writes the fixed texts, and refresh() derives what is shown, hidden or enabled
 * from the cart's state. Input goes the other way: handlers write to the cart, and keyboardDone
 * tells the owner that a choice is finished. refresh() leaves the typed boxes alone; syncBoxes(),
 * syncDiscount() and resetBoxes() fill them. The syncing_ flag keeps the note box and the job tick
 * from writing such changes back to the cart.
 */
#include "features/billing/totals_panel.h"

#include "features/billing/customer_picker.h"
#include "features/billing/till_common.h"
#include "features/billing/till_logic.h"
#include "features/guide_target.h"
#include "kolv_ui/kolv_choice.h"
#include "kolv_ui/kolv_date_picker.h"
#include "kolv_ui/kolv_theme.h"
#include "kolv_ui/kolv_widgets.h"
#include "l10n/strings.h"
#include "widgets/error_line.h"
#include "widgets/shared_controls.h"
#include "widgets/snack_bar.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace varnoke {

namespace {

// Label on the left, value on the right; the value label is named "<name>Value".
QWidget* totalsRow(const QString& name, bool emphasize, QWidget* parent) {
    // The row and its two labels share a name stem because setRow() finds the labels by it.
    // Renaming a row later would break that lookup.
    auto* row = new QWidget(parent);
    row->setObjectName(name);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 2, 0, 2);
    auto* label = new QLabel(row);
    label->setObjectName(name + QStringLiteral("Label"));
    auto* value = new QLabel(row);
    value->setObjectName(name + QStringLiteral("Value"));
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (emphasize) {
        label->setFont(kolvFont(18, QFont::Bold));
        value->setFont(kolvFont(22, QFont::Bold));
        value->setStyleSheet(QStringLiteral("color: %1;").arg(kolv::gold.name()));
    }
    h->addWidget(label, 1);
    h->addWidget(value);
    return row;
}
void setRow(QWidget* row, const QString& label, const QString& value) {
    // Both lookups are used without a check, so `row` must come from totalsRow().
    row->findChild<QLabel*>(row->objectName() + QStringLiteral("Label"))->setText(label);
    row->findChild<QLabel*>(row->objectName() + QStringLiteral("Value"))->setText(value);
}

QLineEdit* amountBox(const QString& name, QWidget* parent) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    return box;
}

QLabel* smallLabel(QWidget* parent, const QString& name = {}) {
    auto* l = new QLabel(parent);
    if (!name.isEmpty()) l->setObjectName(name);
    l->setWordWrap(true);
    setTextStyle(l, kolv::TextStyle::bodySmall);
    return l;
}

QToolButton* iconButton(KolvIcon icon, const QString& name, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setIcon(kolvIcon(icon, kolv::text, 20));
    b->setAutoRaise(true);
    return b;
}

// A segment's index is the enum's value, so the segments must stand in the enum's order: cash,
// card, bank, pay later. The clamp keeps a stray index inside the enum; -1 becomes 0.
PaymentMethod methodAt(int i) { return PaymentMethod(std::clamp(i, 0, 3)); }

} // namespace

TotalsPanel::TotalsPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("totalsPanel"));
    build();
}

// This must come before the user can reach the controls or the boxes are synced, as those paths
// use cart_ directly. refresh() is the one that returns early without a cart, which lets resize
// events arrive before this call.
void TotalsPanel::bind(std::shared_ptr<CartNotifier> cart) { cart_ = std::move(cart); }

// The order of these steps matters. The warnings and the due date button are made while the
// scrolled part is built but get no place in its layout; buildFixedPart() runs last and takes them
// over, the job warning included, so they must all exist by then.
void TotalsPanel::build() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* scroll = new QScrollArea(this);
    scroll_ = scroll;
    scroll->setObjectName(QStringLiteral("totalsScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A press on empty space here leaves the keyboard with the scan box.
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* content = new QWidget;
    auto* c = new QVBoxLayout(content);
    c->setContentsMargins(16, 12, 16, 12);
    c->setSpacing(8);

    buildBanners(content, c);
    buildCustomerButton(content, c);
    buildDiscountRow(content, c);
    buildPaymentChoice(content, c);
    buildAdvanceBlock(content, c);
    buildCashBlock(content, c);
    buildWarningsAndDueDate(content);
    buildNoteBlock(content, c);
    buildJobBlock(content, c);
    c->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    outer->addWidget(buildFixedPart());
}

// The banners of a bill being changed and of a quotation being billed, hidden until then.
void TotalsPanel::buildBanners(QWidget* content, QVBoxLayout* c) {
    // Fills the text and button members through the references, so one lambda serves both banners.
    // Both buttons raise the same signal, and the owner has to tell from the cart which case it
    // is.
    auto banner = [&](const QString& name, QLabel*& text, QPushButton*& button) {
        auto* box = new QFrame(content);
        box->setObjectName(name);
        // The style is bound to the frame's own name, so the labels and buttons inside do not
        // inherit its border.
        box->setStyleSheet(QStringLiteral("#%1 { border: 1px solid %2; background: %3; }")
                               .arg(name, kolv::gold.name(), kolv::goldAt(0.08).name(QColor::HexArgb)));
        auto* h = new QHBoxLayout(box);
        h->setContentsMargins(12, 6, 6, 6);
        text = new QLabel(box);
        text->setObjectName(name + QStringLiteral("Text"));
        text->setWordWrap(true);
        h->addWidget(text, 1);
        button = new QPushButton(box);
        button->setObjectName(name + QStringLiteral("Button"));
        setButtonKind(button, kolv::ButtonKind::text);
        connect(button, &QPushButton::clicked, this, &TotalsPanel::putBackRequested);
        h->addWidget(button);
        box->hide();
        c->addWidget(box);
        return box;
    };
    editBanner_ = banner(QStringLiteral("editBanner"), editBannerText_, stopButton_);
    quoteBanner_ = banner(QStringLiteral("quoteBanner"), quoteBannerText_, putBackButton_);
}

// The customer chosen for the sale, or the button to choose one.
void TotalsPanel::buildCustomerButton(QWidget* content, QVBoxLayout* c) {
    customerButton_ = new QPushButton(content);
    customerButton_->setObjectName(QStringLiteral("customerButton"));
    customerButton_->setIcon(kolvIcon(KolvIcon::person, kolv::gold, 20));
    setButtonKind(customerButton_, kolv::ButtonKind::outlined);
    customerButton_->setStyleSheet(QStringLiteral("text-align: left; padding: 8px 12px;"));
    // Lets the button shrink below the width of its text, so that a long customer name cannot
    // force the panel wider. refresh() passes the width the name may take.
    customerButton_->setMinimumWidth(1);
    connect(customerButton_, &QPushButton::clicked, this, &TotalsPanel::chooseCustomer);
    c->addWidget(customerButton_);
}

// The subtotal, and the discount as a figure in percent or money.
void TotalsPanel::buildDiscountRow(QWidget* content, QVBoxLayout* c) {
    subtotalRow_ = totalsRow(QStringLiteral("subtotalRow"), false, content);
    c->addWidget(subtotalRow_);

    auto* discountRow = new QWidget(content);
    auto* dr = new QHBoxLayout(discountRow);
    dr->setContentsMargins(0, 0, 0, 0);
    dr->setSpacing(8);
    discountLabel_ = new QLabel(discountRow);
    dr->addWidget(discountLabel_);
    discountBox_ = amountBox(QStringLiteral("discountBox"), discountRow);
    // textEdited fires for typing only, so setText() from syncBoxes(), syncDiscount() or
    // resetBoxes() does not write back to the cart. The advance and cash boxes rely on the same.
    connect(discountBox_, &QLineEdit::textEdited, this, [this] { applyDiscountText(cart_->state().discountMode); });
    dr->addWidget(discountBox_, 1);
    discountMode_ = new KolvSegmented({QStringLiteral("%"), symbol_}, discountRow);
    discountMode_->setObjectName(QStringLiteral("discountMode"));
    discountMode_->setFixedWidth(110);
    connect(discountMode_, &KolvSegmented::changed, this,
            [this](int i) {
                // The new mode is passed in because the cart still holds the old one. The text
                // stays and is read anew: 10 typed as a percentage becomes an amount of 10.
                applyDiscountText(i == 0 ? DiscountMode::percent : DiscountMode::amount);
                emit keyboardDone();
            });
    dr->addWidget(discountMode_);
    c->addWidget(new GuideTarget(QStringLiteral("sellDiscount"), discountRow, content));
    discountOff_ = smallLabel(content, QStringLiteral("discountOff"));
    c->addWidget(discountOff_);
}

// Cash, card, bank or pay later.
void TotalsPanel::buildPaymentChoice(QWidget* content, QVBoxLayout* c) {
    payChoice_ = new KolvSegmented({}, content);
    payChoice_->setObjectName(QStringLiteral("paymentMethod"));
    connect(payChoice_, &KolvSegmented::changed, this, [this](int i) {
        pickPaymentMethod(methodAt(i));
        emit keyboardDone();
    });
    c->addWidget(new GuideTarget(QStringLiteral("sellPay"), payChoice_, content));
}

// What a customer who pays later pays now, and how.
void TotalsPanel::buildAdvanceBlock(QWidget* content, QVBoxLayout* c) {
    advanceBlock_ = new QWidget(content);
    auto* ab = new QVBoxLayout(advanceBlock_);
    ab->setContentsMargins(0, 0, 0, 0);
    ab->setSpacing(4);
    advanceLabel_ = new QLabel(advanceBlock_);
    ab->addWidget(advanceLabel_);
    advanceBox_ = amountBox(QStringLiteral("advanceBox"), advanceBlock_);
    // Text that does not parse, an empty box for one, sets the advance to 0 instead of keeping the
    // last good figure.
    connect(advanceBox_, &QLineEdit::textEdited, this,
            [this](const QString& t) { cart_->setAdvance(Money::tryParse(t).value_or(Money(0))); });
    ab->addWidget(advanceBox_);
    advanceHint_ = smallLabel(advanceBlock_);
    ab->addWidget(advanceHint_);
    advanceMethodBlock_ = new QWidget(advanceBlock_);
    auto* am = new QVBoxLayout(advanceMethodBlock_);
    am->setContentsMargins(0, 4, 0, 0);
    am->setSpacing(4);
    advanceMethodLabel_ = new QLabel(advanceMethodBlock_);
    am->addWidget(advanceMethodLabel_);
    advanceMethod_ = new KolvSegmented({}, advanceMethodBlock_);
    advanceMethod_->setObjectName(QStringLiteral("advanceMethod"));
    connect(advanceMethod_, &KolvSegmented::changed, this, [this](int i) {
        cart_->setAdvanceMethod(methodAt(i));
        emit keyboardDone();
    });
    am->addWidget(advanceMethod_);
    ab->addWidget(advanceMethodBlock_);
    c->addWidget(advanceBlock_);
}

// The cash given and the change due.
void TotalsPanel::buildCashBlock(QWidget* content, QVBoxLayout* c) {
    cashBlock_ = new QWidget(content);
    auto* cb = new QVBoxLayout(cashBlock_);
    cb->setContentsMargins(0, 0, 0, 0);
    cb->setSpacing(4);
    cashLabel_ = new QLabel(cashBlock_);
    cb->addWidget(cashLabel_);
    cashGivenBox_ = amountBox(QStringLiteral("cashGivenBox"), cashBlock_);
    // The cash given is not part of the cart, so typing it changes no cart state and the panel has
    // to be refreshed here for the change due to follow.
    connect(cashGivenBox_, &QLineEdit::textEdited, this, [this] {
        refresh();
        // The change to give is what the cashier types the cash for.
        showSoon({changeRow_});
    });
    cb->addWidget(cashGivenBox_);
    changeRow_ = totalsRow(QStringLiteral("changeRow"), false, cashBlock_);
    cb->addWidget(changeRow_);
    c->addWidget(cashBlock_);
}

// The warnings that ask for a customer and the due date button: made with the blocks above them,
// they stand beside TOTAL (buildFixedPart), always in view.
void TotalsPanel::buildWarningsAndDueDate(QWidget* content) {
    // These three get no layout here. They are parented to the content only until buildFixedPart()
    // moves them.
    methodWarning_ = errorText(QStringLiteral("methodWarning"), content);
    owedWarning_ = errorText(QStringLiteral("owedWarning"), content);
    dueButton_ = new QPushButton(content);
    dueButton_->setObjectName(QStringLiteral("dueDateButton"));
    dueButton_->setIcon(kolvIcon(KolvIcon::calendar, kolv::gold, 18));
    setButtonKind(dueButton_, kolv::ButtonKind::outlined);
    connect(dueButton_, &QPushButton::clicked, this, &TotalsPanel::pickDueDate);
}

// The note on the bill, behind its button.
void TotalsPanel::buildNoteBlock(QWidget* content, QVBoxLayout* c) {
    addNoteButton_ = new QPushButton(content);
    addNoteButton_->setObjectName(QStringLiteral("addNoteButton"));
    setButtonKind(addNoteButton_, kolv::ButtonKind::text);
    // refresh() runs before setFocus() because the box sits in a block that is hidden until
    // noteOpen_ is set, and a hidden box cannot take the keyboard.
    connect(addNoteButton_, &QPushButton::clicked, this, [this] {
        noteOpen_ = true;
        refresh();
        noteBox_->setFocus();
        // Opened with a click, it still takes the keyboard: it is shown as one reached by Tab is.
        showSoon({noteBlock_});
    });
    c->addWidget(addNoteButton_, 0, Qt::AlignLeft);
    noteBlock_ = new QWidget(content);
    auto* nb = new QGridLayout(noteBlock_);
    nb->setContentsMargins(0, 0, 0, 0);
    nb->setSpacing(4);
    noteLabel_ = new QLabel(noteBlock_);
    nb->addWidget(noteLabel_, 0, 0);
    removeNote_ = iconButton(KolvIcon::close, QStringLiteral("removeNoteButton"), noteBlock_);
    // Clearing the box would reach the textChanged handler and store an empty note, so it is muted
    // and the note is removed outright. noteOpen_ has to be false before refresh(), which would
    // otherwise keep the block on show.
    connect(removeNote_, &QToolButton::clicked, this, [this] {
        syncing_ = true;
        noteBox_->clear();
        syncing_ = false;
        cart_->setNote(std::nullopt);
        noteOpen_ = false;
        refresh();
        emit keyboardDone();
    });
    nb->addWidget(removeNote_, 0, 1);
    noteBox_ = new QPlainTextEdit(noteBlock_);
    noteBox_->setObjectName(QStringLiteral("billNoteBox"));
    // Tab moves on to the next control instead of putting a tab character into the note.
    noteBox_->setTabChangesFocus(true);
    // The box grows from one line to four. With a line spacing of 15 pixels that is 31 to 76
    // pixels.
    const int line = noteBox_->fontMetrics().lineSpacing();
    noteBox_->setMinimumHeight(line + 16);
    noteBox_->setMaximumHeight(line * 4 + 16);
    // Unlike a line edit's textEdited, this signal also fires for changes made by code, hence the
    // syncing_ check.
    connect(noteBox_, &QPlainTextEdit::textChanged, this, [this] {
        if (syncing_) return;
        QString t = noteBox_->toPlainText();
        // Only the first 300 UTF-16 units are kept, so a paste of 320 loses its last 20. Writing
        // the text back would fire this handler again, so it is muted, and because setPlainText()
        // puts the cursor at the start, it is moved to the end.
        if (t.size() > 300) {
            syncing_ = true;
            t.truncate(300);
            noteBox_->setPlainText(t);
            noteBox_->moveCursor(QTextCursor::End);
            syncing_ = false;
        }
        noteCounter_->setText(QStringLiteral("%1/300").arg(t.size()));
        cart_->setNote(t);
    });
    nb->addWidget(noteBox_, 1, 0, 1, 2);
    noteHint_ = smallLabel(noteBlock_);
    nb->addWidget(noteHint_, 2, 0);
    noteCounter_ = smallLabel(noteBlock_, QStringLiteral("noteCounter"));
    noteCounter_->setText(QStringLiteral("0/300"));
    noteCounter_->setAlignment(Qt::AlignRight);
    nb->addWidget(noteCounter_, 2, 1);
    c->addWidget(noteBlock_);
}

// Making the sale a job, with its ready-by day.
void TotalsPanel::buildJobBlock(QWidget* content, QVBoxLayout* c) {
    jobBlock_ = new QWidget(content);
    auto* jb = new QGridLayout(jobBlock_);
    jb->setContentsMargins(0, 4, 0, 0);
    jb->setSpacing(4);
    jobTick_ = new KolvTickBox(QString(), jobBlock_);
    jobTick_->setObjectName(QStringLiteral("isJobTick"));
    // toggled also fires when refresh() sets the tick from the cart. Without the check, each such
    // change would be written back and would give the keyboard away.
    connect(jobTick_, &QCheckBox::toggled, this, [this](bool on) {
        if (syncing_) return;
        cart_->setJob(on);
        emit keyboardDone();
    });
    jb->addWidget(jobTick_, 0, 0, 1, 2);
    jobLine_ = smallLabel(jobBlock_);
    jb->addWidget(jobLine_, 1, 0, 1, 2);
    // Made here but not added to this grid; buildFixedPart() places it with the other customer
    // warnings.
    jobWarning_ = errorText(QStringLiteral("jobWarning"), jobBlock_);
    readyByButton_ = new QPushButton(jobBlock_);
    readyByButton_->setObjectName(QStringLiteral("jobReadyByButton"));
    readyByButton_->setIcon(kolvIcon(KolvIcon::calendar, kolv::gold, 18));
    setButtonKind(readyByButton_, kolv::ButtonKind::outlined);
    connect(readyByButton_, &QPushButton::clicked, this, &TotalsPanel::pickReadyBy);
    jb->addWidget(readyByButton_, 2, 0, Qt::AlignLeft);
    clearReadyBy_ = iconButton(KolvIcon::close, QStringLiteral("clearReadyBy"), jobBlock_);
    connect(clearReadyBy_, &QToolButton::clicked, this, [this] {
        cart_->setJobDue(std::nullopt);
        emit keyboardDone();
    });
    jb->addWidget(clearReadyBy_, 2, 1, Qt::AlignLeft);
    // An empty third column takes the spare width, so the clear button stays next to the date
    // button.
    jb->setColumnStretch(2, 1);
    c->addWidget(jobBlock_);
}

// What stays in view under the scrolling part: the total, what is paid and owed, and the sale's two buttons.
QWidget* TotalsPanel::buildFixedPart() {
    auto* fixed = new QWidget(this);
    fixed->setObjectName(QStringLiteral("totalsFixed"));
    auto* f = new QVBoxLayout(fixed);
    f->setContentsMargins(16, 0, 16, 12);
    f->setSpacing(4);
    f->addWidget(hLine(fixed));
    totalRow_ = totalsRow(QStringLiteral("totalRow"), true, fixed);
    f->addWidget(totalRow_);
    alreadyPaidRow_ = totalsRow(QStringLiteral("alreadyPaidRow"), false, fixed);
    paidNowRow_ = totalsRow(QStringLiteral("paidNowRow"), false, fixed);
    stillOwedRow_ = totalsRow(QStringLiteral("stillOwedRow"), false, fixed);
    giveBackRow_ = totalsRow(QStringLiteral("giveBackRow"), false, fixed);
    for (QWidget* r : {alreadyPaidRow_, paidNowRow_, stillOwedRow_, giveBackRow_}) f->addWidget(r);
    // addWidget() fixes the order on screen: the warnings come after the paid and owed rows and
    // before the due date button.
    for (QLabel* warning : customerWarnings()) {
        warning->setParent(fixed);
        f->addWidget(warning);
    }
    dueButton_->setParent(fixed);
    f->addWidget(dueButton_, 0, Qt::AlignLeft);
    f->addSpacing(6);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    quotationButton_ = new QPushButton(fixed);
    quotationButton_->setObjectName(QStringLiteral("quotationButton"));
    setButtonKind(quotationButton_, kolv::ButtonKind::outlined);
    quotationButton_->setMinimumHeight(44);
    connect(quotationButton_, &QPushButton::clicked, this, &TotalsPanel::quotationRequested);
    buttons->addWidget(quotationButton_, 1);
    completeButton_ = new QPushButton(fixed);
    completeButton_->setObjectName(QStringLiteral("completeButton"));
    setButtonKind(completeButton_, kolv::ButtonKind::filled);
    completeButton_->setMinimumHeight(44);
    // The spinner lies inside the button, centred by a layout of its own. refresh() empties the
    // button's text while busy, so the two do not overlap.
    auto* spinLayout = new QHBoxLayout(completeButton_);
    spinLayout->setContentsMargins(0, 0, 0, 0);
    completeSpinner_ = new Spinner(20, completeButton_);
    completeSpinner_->setObjectName(QStringLiteral("completeSpinner"));
    completeSpinner_->hide();
    spinLayout->addWidget(completeSpinner_, 0, Qt::AlignCenter);
    connect(completeButton_, &QPushButton::clicked, this, &TotalsPanel::completeRequested);
    // A message at the bottom of the window stands clear of the sale's two buttons.
    keepClearOfSnackBar(quotationButton_);
    keepClearOfSnackBar(completeButton_);
    // The stretch factors of 1 and 2 give the completing button about twice the quotation button's
    // share of the row.
    buttons->addWidget(new GuideTarget(QStringLiteral("sellComplete"), completeButton_, fixed), 2);
    f->addLayout(buttons);
    return fixed;
}

// Writes only the texts that do not depend on the cart. Those with amounts, names, dates or a
// state belong to refresh(), so a change of language needs both calls.
void TotalsPanel::retext() {
    const S& s = S::of(this);
    stopButton_->setText(s.stop());
    putBackButton_->setText(s.putBack());
    discountLabel_->setText(s.discount());
    // The labels follow the order methodAt() expects. The advance has the first three alone, since
    // pay later is no way to pay an advance.
    payChoice_->setLabels({s.methodCash(), s.methodCard(), s.methodBank(), s.methodPayLater()});
    advanceMethod_->setLabels({s.methodCash(), s.methodCard(), s.methodBank()});
    advanceLabel_->setText(s.advanceLabel());
    advanceHint_->setText(s.advanceHint());
    advanceMethodLabel_->setText(s.advancePaidBy());
    cashLabel_->setText(s.cashGiven());
    addNoteButton_->setText(s.addNote());
    noteLabel_->setText(s.noteLabel());
    noteHint_->setText(s.noteHint());
    removeNote_->setToolTip(s.removeNote());
    jobTick_->setText(s.isJobTick());
    jobLine_->setText(s.isJobLine());
    clearReadyBy_->setToolTip(s.noReadyByDate());
    quotationButton_->setText(s.quotation());
}

// The width also decides how much of the customer's name fits, which refresh() works out as well.
void TotalsPanel::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // The payment choice shows icons only when the panel is wide enough.
    refresh();
}

// Brings the panel in line with the cart and may be called at any time. What was on show has to be
// noted first, before any visibility changes, because the scrolling at the end depends on the
// difference.
void TotalsPanel::refresh() {
    if (!cart_) return;
    const S& s = S::of(this);
    const CartState& cart = cart_->state();
    const bool editing = cart.isEditing();
    const auto fmt = [this](Money m) { return m.format(symbol_); };
    // isVisibleTo() asks whether a text would show if the panel did, so the comparison also holds
    // while the panel itself is hidden.
    QList<QWidget*> before;
    for (QWidget* w : edgeTexts())
        if (w->isVisibleTo(this)) before << w;
    // The change due stays in view while it is: a line appearing above it does not push it away.
    const bool changeInView = changeRow_->isVisible() &&
                              scroll_->viewport()->rect().contains(QRect(changeRow_->mapTo(scroll_->viewport(), QPoint(0, 0)),
                                                                         changeRow_->size()));

    editBanner_->setVisible(editing);
    if (editing)
        editBannerText_->setText(fillText(s.changingBillTemplate(), {{"no", QString::number(cart.editingReceiptNo.value_or(0))}}));
    quoteBanner_->setVisible(cart.billsQuotation());
    if (cart.billsQuotation())
        quoteBannerText_->setText(fillText(s.billingQuotationTemplate(), {{"no", QString::number(cart.quotationNo.value_or(0))}}));

    // A long name is cut to the panel's width rather than widening what scrolls past its edge.
    const QString who = cart.customer ? cart.customer->name : s.customerNoneChoose();
    // 32 is the content's two side margins of 16. A viewport 400 wide leaves 308 for the name; at
    // 172 or less the room is 80 or under and 0 is passed instead.
    const int room = scroll_->viewport()->width() - 32 - 60;
    setDataText(customerButton_, who, room > 80 ? room : 0);
    // The button is off only when a bill is being changed, its customer is locked and there is
    // one. A locked bill without a customer can still be given one.
    customerButton_->setEnabled(!(editing && cart.customerLocked && cart.customer));
    setRow(subtotalRow_, s.subtotal(), fmt(cart.subtotal()));

    discountMode_->setLabels({QStringLiteral("%"), symbol_});
    discountMode_->setCurrentIndex(cart.discountMode == DiscountMode::percent ? 0 : 1);
    // In amount mode the box already shows the money taken off, so this line appears for a
    // percentage only, and only when it comes to at least a cent.
    const bool showOff = cart.discountMode == DiscountMode::percent && cart.discount().cents() > 0;
    discountOff_->setVisible(showOff);
    if (showOff) discountOff_->setText(fillText(s.discountOffTemplate(), {{"amount", fmt(cart.discount())}}));

    payChoice_->setCurrentIndex(int(cart.paymentMethod));
    const bool icons = width() >= 460;
    // The property remembers whether icons are on, so they are rebuilt only when the width crosses
    // 460, not at each refresh. Unset, it reads as false, which matches the choice as it was made.
    if (payChoice_->property("icons").toBool() != icons) {
        payChoice_->setProperty("icons", icons);
        QList<QIcon> shown;
        if (icons)
            for (KolvIcon icon : {KolvIcon::cash, KolvIcon::card, KolvIcon::bank, KolvIcon::schedule})
                shown << kolvIcon(icon, kolv::quiet, 18);
        payChoice_->setIcons(shown);
    }

    const bool payLater = cart.paymentMethod == PaymentMethod::payLater;
    advanceBlock_->setVisible(payLater);
    advanceMethodBlock_->setVisible(payLater && cart.advance.cents() > 0);
    advanceMethod_->setCurrentIndex(int(cart.advanceMethod));

    const Money paidNow = cart.paidNow();
    // Cash is asked for only when something is paid now and in cash, be it the whole sale or an
    // advance. checkoutArgsFor() uses the same test, so the two must change together.
    const bool cashNow = cart.paidNowMethod() == PaymentMethod::cash && paidNow.cents() > 0;
    cashBlock_->setVisible(cashNow);
    std::optional<Money> change;
    if (cashNow)
        if (auto given = Money::tryParse(cashGivenBox_->text()); given && paidNow.cents() >= 1) change = *given - paidNow;
    // 10.00 given for 7.50 shows 2.50. Too little cash, say 5.00, makes the change negative and
    // shows a dash, as does text that does not parse.
    setRow(changeRow_, s.changeDue(), change && change->cents() >= 0 ? fmt(*change) : QStringLiteral("—"));

    // This warning needs a balance of exactly zero and owedWarning_ one above zero, so the two
    // never show together.
    const bool methodWarn = !cart.customer && cart.balanceAfter().cents() == 0 && paidNow.cents() > 0 &&
                            cart.paidNowMethod() != PaymentMethod::cash;
    methodWarning_->setVisible(methodWarn);
    if (methodWarn)
        methodWarning_->setText(cart.paidNowMethod() == PaymentMethod::bank ? s.warnBankNoCustomer() : s.warnCardNoCustomer());
    const bool owed = cart.balanceAfter().cents() > 0;
    owedWarning_->setVisible(owed && !cart.customer);
    owedWarning_->setText(s.warnPayLaterNoCustomer());
    dueButton_->setVisible(owed);
    dueButton_->setText(cart.dueDate ? fillText(s.dueTemplate(), {{"date", dayText(this, cart.dueDate->date())}}) : s.pickDueDate());

    // An existing note keeps the block open by itself; noteOpen_ covers the time after the button
    // is pressed and before anything is typed.
    const bool noteShown = noteOpen_ || cart.note;
    addNoteButton_->setVisible(!noteShown);
    noteBlock_->setVisible(noteShown);

    jobBlock_->setVisible(jobsOn_ && !editing);
    // setChecked() fires toggled when the value changes. Muted, it neither sets the job again nor
    // emits keyboardDone during a refresh.
    syncing_ = true;
    jobTick_->setChecked(cart.isJob);
    syncing_ = false;
    // The warning stands outside jobBlock_, so hiding the block does not hide it and the block's
    // conditions have to be repeated. The ready-by buttons lie inside the block and need only
    // their own.
    jobWarning_->setVisible(jobsOn_ && !editing && cart.isJob && !cart.customer);
    jobWarning_->setText(s.warnJobNoCustomer());
    readyByButton_->setVisible(cart.isJob);
    readyByButton_->setText(cart.jobDue ? fillText(s.readyByTemplate(), {{"date", dayText(this, cart.jobDue->date())}})
                                        : s.readyByOptional());
    clearReadyBy_->setVisible(cart.isJob && cart.jobDue);

    setRow(totalRow_, s.totalCaps(), fmt(cart.total()));
    alreadyPaidRow_->setVisible(editing && cart.alreadyPaid.cents() > 0);
    setRow(alreadyPaidRow_, s.alreadyPaid(), fmt(cart.alreadyPaid));
    const Money giveBack = cart.giveBack();
    // These rows are for a sale paid in parts or a bill being changed; a plain new sale paid at
    // once shows the total alone. Money to give back replaces them, as giveBackRow_ needs an
    // amount above zero.
    const bool owedRows = giveBack.cents() == 0 && (payLater || editing);
    // While a bill is being changed, the row stays even at zero, so it is plain that nothing more
    // is to be paid.
    paidNowRow_->setVisible(owedRows && (paidNow.cents() > 0 || editing));
    setRow(paidNowRow_, payLater ? s.paidNow() : fillText(s.toPayNowTemplate(), {{"method", methodLabel(s, cart.paymentMethod)}}),
           fmt(paidNow));
    stillOwedRow_->setVisible(owedRows && owed);
    setRow(stillOwedRow_, s.stillOwed(), fmt(cart.balanceAfter()));
    giveBackRow_->setVisible(giveBack.cents() > 0);
    setRow(giveBackRow_, fillText(s.giveBackTemplate(), {{"method", methodLabel(s, cart.paidNowMethod())}}), fmt(giveBack));

    // A quotation can be made only from a new sale with lines in it, not from a changed bill or a
    // cart that already bills a quotation. busy_ turns both buttons off, so a second press cannot
    // start the work again.
    quotationButton_->setEnabled(!cart.isEmpty() && !cart.billsQuotation() && !editing && !busy_);
    completeButton_->setEnabled(cart.canCheckout(jobsOn_) && !busy_);
    completeButton_->setText(busy_ ? QString() : editing ? s.saveChanges() : s.completeSale());
    completeSpinner_->setVisible(busy_);

    // The change due is brought back first and the newly shown texts after it, so a new warning
    // has the last word on where the panel scrolls.
    if (changeInView && changeRow_->isVisible()) showSoon({changeRow_});
    showAppeared(before);
}

// The texts whose appearing makes the panel scroll: refresh() compares those visible before and
// after its changes.
QList<QWidget*> TotalsPanel::edgeTexts() const {
    QList<QWidget*> texts{advanceHint_};
    for (QLabel* warning : customerWarnings()) texts << warning;
    return texts;
}

// buildFixedPart() also uses this list to place the warnings, so a label added here must be made
// before that runs.
QList<QLabel*> TotalsPanel::customerWarnings() const { return {methodWarning_, owedWarning_, jobWarning_}; }

void TotalsPanel::showAppeared(const QList<QWidget*>& before) {
    QList<QWidget*> appeared;
    // Choosing pay later without a customer can bring up the advance hint and the owed warning
    // together. The list then becomes the hint followed by the customer button, and showSoon()
    // scrolls to them in that order.
    for (QWidget* w : edgeTexts())
        if (w->isVisibleTo(this) && !before.contains(w)) appeared << w;
    if (appeared.isEmpty()) return;
    // A warning that asks for a customer stands beside TOTAL; the button it names is brought into
    // view last, so it is the one kept in view.
    for (QLabel* warning : customerWarnings())
        if (appeared.contains(warning)) {
            appeared.removeAll(warning);
            appeared << customerButton_;
        }
    showSoon(appeared);
}

void TotalsPanel::showSoon(const QList<QWidget*>& widgets) {
    // The scrolling happens on a later turn of the event loop, by which time a widget may be gone.
    // The guarded pointers turn null then, and the timer is dropped with the panel.
    QList<QPointer<QWidget>> shown;
    for (QWidget* w : widgets) shown << w;
    // Once the scrolled part is laid out again with them.
    QPointer<QScrollArea> scroll = scroll_;
    QTimer::singleShot(0, this, [scroll, shown] {
        if (!scroll) return;
        // A later widget wins when not all fit, so callers put the most important one last. Those
        // hidden again in the meantime are skipped. The 8 leaves a little space above and below.
        for (const auto& w : shown)
            if (w && w->isVisible()) scroll->ensureWidgetVisible(w, 0, 8);
    });
}

QString TotalsPanel::cashGiven() const { return cashGivenBox_->text(); }

// Overwrites what is typed with the cart's own discount, in the form discountTextFor() gives for
// its mode.
void TotalsPanel::syncDiscount() { discountBox_->setText(discountTextFor(cart_->state())); }

void TotalsPanel::applyDiscountText(DiscountMode mode) {
    const QString text = discountBox_->text().remove(QLatin1Char(',')).trimmed();
    if (mode == DiscountMode::percent) {
        bool ok = false;
        const double v = text.toDouble(&ok);
        cart_->setDiscountPercent(ok ? v : 0.0);
    } else {
        cart_->setDiscount(Money::tryParse(text).value_or(Money(0)));
    }
}

void TotalsPanel::pickPaymentMethod(PaymentMethod method) {
    cart_->setPaymentMethod(method);
    // 2592000 seconds are 30 days of 24 hours. A due date already set is kept, also after
    // switching to another method and back.
    if (method == PaymentMethod::payLater && !cart_->state().dueDate) cart_->setDueDate(nowFor(this).addSecs(2592000));
}

void TotalsPanel::pickDueDate() {
    const QDateTime at = nowFor(this);
    // The calendar opens on the date already set, else 30 days ahead, and offers today up to 365
    // days on.
    const QDate start = cart_->state().dueDate ? cart_->state().dueDate->date() : at.addSecs(2592000).date();
    whenDone(
        pickDate(this, start, at.date(), at.addDays(365).date()), this,
        [this](const std::optional<QDate>& d) {
            // Closing without a choice leaves the due date as it was. Each outcome, a failure
            // included, emits keyboardDone so that the keyboard is given back.
            if (d) cart_->setDueDate(d->startOfDay());
            emit keyboardDone();
        },
        [this](std::exception_ptr) { emit keyboardDone(); });
}

void TotalsPanel::pickReadyBy() {
    const QDateTime at = nowFor(this);
    // Works as pickDueDate() does, but a job without a day starts three days ahead. clearReadyBy_
    // removes the day again.
    const QDate start = cart_->state().jobDue ? cart_->state().jobDue->date() : at.addDays(3).date();
    whenDone(
        pickDate(this, start, at.date(), at.addDays(365).date(), S::of(this).readyByOptional()), this,
        [this](const std::optional<QDate>& d) {
            if (d) cart_->setJobDue(d->startOfDay());
            emit keyboardDone();
        },
        [this](std::exception_ptr) { emit keyboardDone(); });
}

void TotalsPanel::chooseCustomer() {
    whenDone(
        pickCustomer(this), this,
        [this](const std::optional<Customer>& c) {
            // No choice keeps the customer already on the sale; it does not clear it.
            if (c) cart_->setCustomer(*c);
            emit keyboardDone();
        },
        [this](std::exception_ptr) { emit keyboardDone(); });
}

// Loads the boxes from a cart that was replaced as a whole. It writes only the boxes and
// noteOpen_, so refresh() has to follow for the rest to show.
void TotalsPanel::syncBoxes() {
    const CartState& cart = cart_->state();
    discountBox_->setText(discountTextFor(cart));
    syncing_ = true;
    noteBox_->setPlainText(cart.note.value_or(QString()));
    syncing_ = false;
    // The muted handler returns before it reaches the counter, so the counter is set by hand.
    noteCounter_->setText(QStringLiteral("%1/300").arg(noteBox_->toPlainText().size()));
    advanceBox_->setText(moneyText(cart.advance));
    // The cart does not hold the cash given, so there is nothing to restore and an amount typed
    // for another sale must not remain.
    cashGivenBox_->clear();
    noteOpen_ = cart.note.has_value();
}

// Empties the boxes without touching the cart, which the caller has to reset itself. The 0 in the
// discount box is the text discountTextFor() gives for no discount.
void TotalsPanel::resetBoxes() {
    cashGivenBox_->clear();
    advanceBox_->clear();
    syncing_ = true;
    noteBox_->clear();
    syncing_ = false;
    noteCounter_->setText(QStringLiteral("0/300"));
    noteOpen_ = false;
    discountBox_->setText(QStringLiteral("0"));
}

} // namespace varnoke
