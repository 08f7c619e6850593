#include "features/billing/billing_screen.h"

#include "data/db_errors.h"
#include "domain/rule_error.h"
#include "features/app_shell.h"
#include "features/billing/cart_list.h"
#include "features/billing/held_sales_dialog.h"
#include "features/billing/product_grid.h"
#include "features/billing/qty_box.h"
#include "features/billing/till_common.h"
#include "features/billing/till_dialogs.h"
#include "features/billing/till_logic.h"
#include "features/customers/customer_picker.h"
#include "features/guide/guide_target.h"
#include "features/record_pages.h"
#include "kolv_ui/kolv_choice.h"
#include "kolv_ui/kolv_date_picker.h"
#include "kolv_ui/kolv_theme.h"
#include "kolv_ui/kolv_widgets.h"
#include "l10n/strings.h"
#include "providers/providers.h"
#include "widgets/page_stack.h"
#include "widgets/shared_controls.h"
#include "widgets/snack_bar.h"

#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMutex>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace varnoke {

// The box's text as the database worker sees it: a search whose text is gone skips itself.
struct BillingScreen::SharedText {
    QMutex mutex;
    QString text;
    void set(const QString& t) {
        QMutexLocker lock(&mutex);
        text = t;
    }
    bool holds(const QString& rest) {
        QMutexLocker lock(&mutex);
        return splitQty(text).second == rest;
    }
};

namespace {

QWidget* hLine(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(kolv::rule.name()));
    return line;
}
QWidget* vLine(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFixedWidth(1);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(kolv::rule.name()));
    return line;
}

// Label on the left, value on the right; the value label is named "<name>Value".
QWidget* totalsRow(const QString& name, bool emphasize, QWidget* parent) {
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

QLabel* warningLabel(QWidget* parent, const QString& name) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("color: %1;").arg(kolv::error.name()));
    return l;
}

QToolButton* iconButton(KolvIcon icon, const QString& name, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setIcon(kolvIcon(icon, kolv::text, 20));
    b->setAutoRaise(true);
    return b;
}

PaymentMethod methodAt(int i) { return PaymentMethod(std::clamp(i, 0, 3)); }

} // namespace

// ---- building

BillingScreen::BillingScreen(QWidget* parent) : QWidget(parent), boxText_(std::make_shared<SharedText>()) {
    setObjectName(QStringLiteral("billingScreen"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    buildAppBar(root);

    body_ = new QWidget(this);
    body_->setObjectName(QStringLiteral("sellBody"));
    auto* row = new QHBoxLayout(body_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    productsSide_ = buildSearchAndProducts();
    divider_ = vLine(body_);
    cartColumn_ = buildCartColumn();
    row->addWidget(productsSide_, 3);
    row->addWidget(divider_);
    row->addWidget(cartColumn_, 2);
    root->addWidget(body_, 1);
    body_->installEventFilter(this);
    totals_->installEventFilter(this);
    retext();
    if (parent) bind();
}

BillingScreen::~BillingScreen() { subs_.clear(); }

void BillingScreen::buildAppBar(QVBoxLayout* root) {
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("sellBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral("#sellBar { background: %1; border-bottom: 1px solid %2; }")
                           .arg(kolv::chrome.name(), kolv::rule.name()));
    auto* h = new QHBoxLayout(bar);
    h->setContentsMargins(16, 6, 12, 6);
    title_ = new QLabel(bar);
    title_->setObjectName(QStringLiteral("sellTitle"));
    setTextStyle(title_, kolv::TextStyle::titleLarge);
    h->addWidget(title_, 1);
    holdButton_ = new QPushButton(bar);
    holdButton_->setObjectName(QStringLiteral("holdButton"));
    setButtonKind(holdButton_, kolv::ButtonKind::text);
    connect(holdButton_, &QPushButton::clicked, this, &BillingScreen::hold);
    h->addWidget(new GuideTarget(QStringLiteral("sellHold"), holdButton_, bar));
    heldButton_ = new QPushButton(bar);
    heldButton_->setObjectName(QStringLiteral("heldButton"));
    setButtonKind(heldButton_, kolv::ButtonKind::text);
    connect(heldButton_, &QPushButton::clicked, this, &BillingScreen::openHeld);
    h->addWidget(heldButton_);
    root->addWidget(bar);
    helpTip_ = new HelpTip(S::of(this).sellHelpTip(), this);
    helpTip_->setObjectName(QStringLiteral("sellHelpTip"));
    root->addWidget(helpTip_);
}

QWidget* BillingScreen::buildSearchAndProducts() {
    auto* side = new QWidget(body_);
    side->setObjectName(QStringLiteral("productsSide"));
    auto* column = new QVBoxLayout(side);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* scanRow = new QHBoxLayout;
    scanRow->setContentsMargins(12, 12, 12, 8);
    scanRow->setSpacing(8);
    scanBox_ = new QLineEdit(side);
    scanBox_->setObjectName(QStringLiteral("scanBox"));
    scanBox_->addAction(kolvIcon(KolvIcon::scanner, kolv::quiet, 20), QLineEdit::LeadingPosition);
    scanBox_->setMinimumHeight(40);
    connect(scanBox_, &QLineEdit::textChanged, this, &BillingScreen::onScanChanged);
    connect(scanBox_, &QLineEdit::returnPressed, this, &BillingScreen::onScanSubmitted);
    scanRow->addWidget(scanBox_, 1);
    customButton_ = new QPushButton(side);
    customButton_->setObjectName(QStringLiteral("customItemButton"));
    customButton_->setIcon(kolvIcon(KolvIcon::add, kolv::gold, 18));
    setButtonKind(customButton_, kolv::ButtonKind::outlined);
    connect(customButton_, &QPushButton::clicked, this, &BillingScreen::addCustomItem);
    scanRow->addWidget(new GuideTarget(QStringLiteral("sellCustomItem"), customButton_, side));
    column->addLayout(scanRow);

    qtyChip_ = new QPushButton(side);
    qtyChip_->setObjectName(QStringLiteral("qtyChip"));
    qtyChip_->setIcon(kolvIcon(KolvIcon::close, kolv::ink, 16));
    qtyChip_->setLayoutDirection(Qt::RightToLeft);
    qtyChip_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 14px;"
                                           " padding: 4px 12px; font-weight: 600; }")
                                .arg(kolv::gold.name(), kolv::ink.name()));
    qtyChip_->hide();
    connect(qtyChip_, &QPushButton::clicked, this, [this] {
        const QString rest = splitQty(scanBox_->text()).second;
        scanBox_->setText(rest);
        pendingQty_.reset();
        refresh();
        refocusScan();
    });
    auto* chipRow = new QHBoxLayout;
    chipRow->setContentsMargins(12, 0, 12, 8);
    chipRow->addWidget(qtyChip_);
    chipRow->addStretch();
    column->addLayout(chipRow);

    productsArea_ = new QStackedWidget(side);
    productsArea_->setObjectName(QStringLiteral("productsArea"));
    grid_ = new ProductGrid([this](const Product& p) { addAndReset(p); }, productsArea_);
    productsArea_->addWidget(grid_);
    searchError_Label_ = new QLabel(productsArea_);
    searchError_Label_->setObjectName(QStringLiteral("searchError"));
    searchError_Label_->setAlignment(Qt::AlignCenter);
    searchError_Label_->setWordWrap(true);
    searchError_Label_->setStyleSheet(QStringLiteral("color: %1; padding: 24px;").arg(kolv::error.name()));
    productsArea_->addWidget(searchError_Label_);
    notFoundPage_ = new QWidget(productsArea_);
    auto* nf = new QVBoxLayout(notFoundPage_);
    nf->addStretch();
    notFoundText_ = new QLabel(notFoundPage_);
    notFoundText_->setObjectName(QStringLiteral("noProductFound"));
    notFoundText_->setAlignment(Qt::AlignCenter);
    notFoundText_->setWordWrap(true);
    nf->addWidget(notFoundText_);
    addAsCustom_ = new QPushButton(notFoundPage_);
    addAsCustom_->setObjectName(QStringLiteral("addAsCustomItem"));
    setButtonKind(addAsCustom_, kolv::ButtonKind::outlined);
    connect(addAsCustom_, &QPushButton::clicked, this, &BillingScreen::addCustomItem);
    nf->addWidget(addAsCustom_, 0, Qt::AlignHCenter);
    nf->addStretch();
    productsArea_->addWidget(notFoundPage_);
    resultsList_ = new QListWidget(productsArea_);
    resultsList_->setObjectName(QStringLiteral("searchResults"));
    resultsList_->setFrameShape(QFrame::NoFrame);
    resultsList_->setFocusPolicy(Qt::NoFocus);
    resultsList_->setWordWrap(true);
    resultsList_->setStyleSheet(QStringLiteral("QListWidget { background: transparent; }"
                                               " QListWidget::item { padding: 10px 12px; border-bottom: 1px solid %1; }"
                                               " QListWidget::item:hover { background: %2; }")
                                    .arg(kolv::rule.name(), kolv::panelHover.name()));
    connect(resultsList_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const int i = item->data(Qt::UserRole).toInt();
        if (i >= 0 && i < int(results_.size())) addAndReset(results_[size_t(i)]);
    });
    productsArea_->addWidget(resultsList_);
    searchingLabel_ = new QLabel(productsArea_);
    searchingLabel_->setObjectName(QStringLiteral("searching"));
    searchingLabel_->setAlignment(Qt::AlignCenter);
    productsArea_->addWidget(searchingLabel_);
    column->addWidget(productsArea_, 1);

    cartBar_ = new QPushButton(side);
    cartBar_->setObjectName(QStringLiteral("cartBar"));
    setButtonKind(cartBar_, kolv::ButtonKind::filled);
    cartBar_->setMinimumHeight(48);
    cartBar_->hide();
    connect(cartBar_, &QPushButton::clicked, this, [this] { setCartShown(true); });
    column->addWidget(cartBar_);
    return side;
}

QWidget* BillingScreen::buildCartColumn() {
    auto* col = new QWidget(body_);
    col->setObjectName(QStringLiteral("cartColumn"));
    auto* v = new QVBoxLayout(col);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    backToProducts_ = new QPushButton(col);
    backToProducts_->setObjectName(QStringLiteral("backToProducts"));
    backToProducts_->setIcon(kolvIcon(KolvIcon::arrowBack, kolv::gold, 18));
    setButtonKind(backToProducts_, kolv::ButtonKind::text);
    backToProducts_->hide();
    connect(backToProducts_, &QPushButton::clicked, this, [this] { setCartShown(false); });
    v->addWidget(backToProducts_, 0, Qt::AlignLeft);

    cartEmpty_ = new QLabel(col);
    cartEmpty_->setObjectName(QStringLiteral("cartEmpty"));
    cartEmpty_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    cartEmpty_->setWordWrap(true);
    cartEmpty_->setContentsMargins(24, 24, 24, 24);
    v->addWidget(cartEmpty_, 1);
    // Painted lines: a long cart costs no widgets, and a change touches only its own line.
    cartView_ = new CartListView(
        [this](const QString& key, qint64 qty) {
            cart_->setLineQty(key, qty);
            refocusScan();
        },
        [this](const QString& key) {
            cart_->removeLine(key);
            refocusScan();
        },
        [this] { refocusScan(); }, col);
    cartView_->setObjectName(QStringLiteral("cartList"));
    cartView_->hide();
    v->addWidget(cartView_, 1);
    v->addWidget(hLine(col));
    totals_ = buildTotalsPanel();
    v->addWidget(totals_, 2);
    return col;
}

QWidget* BillingScreen::buildTotalsPanel() {
    auto* panel = new QWidget(body_);
    panel->setObjectName(QStringLiteral("totalsPanel"));
    auto* outer = new QVBoxLayout(panel);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* scroll = new QScrollArea(panel);
    scroll->setObjectName(QStringLiteral("totalsScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    auto* c = new QVBoxLayout(content);
    c->setContentsMargins(16, 12, 16, 12);
    c->setSpacing(8);

    auto banner = [&](const QString& name, QLabel*& text, QPushButton*& button) {
        auto* box = new QFrame(content);
        box->setObjectName(name);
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
        connect(button, &QPushButton::clicked, this, &BillingScreen::putBack);
        h->addWidget(button);
        box->hide();
        c->addWidget(box);
        return box;
    };
    editBanner_ = banner(QStringLiteral("editBanner"), editBannerText_, stopButton_);
    quoteBanner_ = banner(QStringLiteral("quoteBanner"), quoteBannerText_, putBackButton_);

    customerButton_ = new QPushButton(content);
    customerButton_->setObjectName(QStringLiteral("customerButton"));
    customerButton_->setIcon(kolvIcon(KolvIcon::person, kolv::gold, 20));
    setButtonKind(customerButton_, kolv::ButtonKind::outlined);
    customerButton_->setStyleSheet(QStringLiteral("text-align: left; padding: 8px 12px;"));
    connect(customerButton_, &QPushButton::clicked, this, &BillingScreen::chooseCustomer);
    c->addWidget(customerButton_);

    subtotalRow_ = totalsRow(QStringLiteral("subtotalRow"), false, content);
    c->addWidget(subtotalRow_);

    auto* discountRow = new QWidget(content);
    auto* dr = new QHBoxLayout(discountRow);
    dr->setContentsMargins(0, 0, 0, 0);
    dr->setSpacing(8);
    discountLabel_ = new QLabel(discountRow);
    dr->addWidget(discountLabel_);
    discountBox_ = amountBox(QStringLiteral("discountBox"), discountRow);
    connect(discountBox_, &QLineEdit::textEdited, this, [this] { applyDiscountText(cart_->state().discountMode); });
    dr->addWidget(discountBox_, 1);
    discountMode_ = new KolvSegmented({QStringLiteral("%"), symbol_}, discountRow);
    discountMode_->setObjectName(QStringLiteral("discountMode"));
    discountMode_->setFixedWidth(110);
    connect(discountMode_, &KolvSegmented::changed, this,
            [this](int i) { applyDiscountText(i == 0 ? DiscountMode::percent : DiscountMode::amount); });
    dr->addWidget(discountMode_);
    c->addWidget(new GuideTarget(QStringLiteral("sellDiscount"), discountRow, content));
    discountOff_ = smallLabel(content, QStringLiteral("discountOff"));
    c->addWidget(discountOff_);

    payChoice_ = new KolvSegmented({}, content);
    payChoice_->setObjectName(QStringLiteral("paymentMethod"));
    connect(payChoice_, &KolvSegmented::changed, this, [this](int i) { pickPaymentMethod(methodAt(i)); });
    c->addWidget(new GuideTarget(QStringLiteral("sellPay"), payChoice_, content));

    advanceBlock_ = new QWidget(content);
    auto* ab = new QVBoxLayout(advanceBlock_);
    ab->setContentsMargins(0, 0, 0, 0);
    ab->setSpacing(4);
    advanceLabel_ = new QLabel(advanceBlock_);
    ab->addWidget(advanceLabel_);
    advanceBox_ = amountBox(QStringLiteral("advanceBox"), advanceBlock_);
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
    connect(advanceMethod_, &KolvSegmented::changed, this, [this](int i) { cart_->setAdvanceMethod(methodAt(i)); });
    am->addWidget(advanceMethod_);
    ab->addWidget(advanceMethodBlock_);
    c->addWidget(advanceBlock_);

    cashBlock_ = new QWidget(content);
    auto* cb = new QVBoxLayout(cashBlock_);
    cb->setContentsMargins(0, 0, 0, 0);
    cb->setSpacing(4);
    cashLabel_ = new QLabel(cashBlock_);
    cb->addWidget(cashLabel_);
    cashGivenBox_ = amountBox(QStringLiteral("cashGivenBox"), cashBlock_);
    connect(cashGivenBox_, &QLineEdit::textEdited, this, [this] { refreshTotals(); });
    cb->addWidget(cashGivenBox_);
    changeRow_ = totalsRow(QStringLiteral("changeRow"), false, cashBlock_);
    cb->addWidget(changeRow_);
    c->addWidget(cashBlock_);

    methodWarning_ = warningLabel(content, QStringLiteral("methodWarning"));
    c->addWidget(methodWarning_);
    owedWarning_ = warningLabel(content, QStringLiteral("owedWarning"));
    c->addWidget(owedWarning_);
    dueButton_ = new QPushButton(content);
    dueButton_->setObjectName(QStringLiteral("dueDateButton"));
    dueButton_->setIcon(kolvIcon(KolvIcon::calendar, kolv::gold, 18));
    setButtonKind(dueButton_, kolv::ButtonKind::outlined);
    connect(dueButton_, &QPushButton::clicked, this, &BillingScreen::pickDueDate);
    c->addWidget(dueButton_, 0, Qt::AlignLeft);

    addNoteButton_ = new QPushButton(content);
    addNoteButton_->setObjectName(QStringLiteral("addNoteButton"));
    setButtonKind(addNoteButton_, kolv::ButtonKind::text);
    connect(addNoteButton_, &QPushButton::clicked, this, [this] {
        noteOpen_ = true;
        refreshTotals();
        noteBox_->setFocus();
    });
    c->addWidget(addNoteButton_, 0, Qt::AlignLeft);
    noteBlock_ = new QWidget(content);
    auto* nb = new QGridLayout(noteBlock_);
    nb->setContentsMargins(0, 0, 0, 0);
    nb->setSpacing(4);
    noteLabel_ = new QLabel(noteBlock_);
    nb->addWidget(noteLabel_, 0, 0);
    removeNote_ = iconButton(KolvIcon::close, QStringLiteral("removeNoteButton"), noteBlock_);
    connect(removeNote_, &QToolButton::clicked, this, [this] {
        syncing_ = true;
        noteBox_->clear();
        syncing_ = false;
        cart_->setNote(std::nullopt);
        noteOpen_ = false;
        refreshTotals();
    });
    nb->addWidget(removeNote_, 0, 1);
    noteBox_ = new QPlainTextEdit(noteBlock_);
    noteBox_->setObjectName(QStringLiteral("billNoteBox"));
    noteBox_->setTabChangesFocus(true);
    const int line = noteBox_->fontMetrics().lineSpacing();
    noteBox_->setMinimumHeight(line + 16);
    noteBox_->setMaximumHeight(line * 4 + 16);
    connect(noteBox_, &QPlainTextEdit::textChanged, this, [this] {
        if (syncing_) return;
        QString t = noteBox_->toPlainText();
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

    jobBlock_ = new QWidget(content);
    auto* jb = new QGridLayout(jobBlock_);
    jb->setContentsMargins(0, 4, 0, 0);
    jb->setSpacing(4);
    jobTick_ = new KolvTickBox(QString(), jobBlock_);
    jobTick_->setObjectName(QStringLiteral("isJobTick"));
    connect(jobTick_, &QCheckBox::toggled, this, [this](bool on) {
        if (!syncing_) cart_->setJob(on);
    });
    jb->addWidget(jobTick_, 0, 0, 1, 2);
    jobLine_ = smallLabel(jobBlock_);
    jb->addWidget(jobLine_, 1, 0, 1, 2);
    jobWarning_ = warningLabel(jobBlock_, QStringLiteral("jobWarning"));
    jb->addWidget(jobWarning_, 2, 0, 1, 2);
    readyByButton_ = new QPushButton(jobBlock_);
    readyByButton_->setObjectName(QStringLiteral("jobReadyByButton"));
    readyByButton_->setIcon(kolvIcon(KolvIcon::calendar, kolv::gold, 18));
    setButtonKind(readyByButton_, kolv::ButtonKind::outlined);
    connect(readyByButton_, &QPushButton::clicked, this, &BillingScreen::pickReadyBy);
    jb->addWidget(readyByButton_, 3, 0, Qt::AlignLeft);
    clearReadyBy_ = iconButton(KolvIcon::close, QStringLiteral("clearReadyBy"), jobBlock_);
    connect(clearReadyBy_, &QToolButton::clicked, this, [this] { cart_->setJobDue(std::nullopt); });
    jb->addWidget(clearReadyBy_, 3, 1, Qt::AlignLeft);
    jb->setColumnStretch(2, 1);
    c->addWidget(jobBlock_);
    c->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    auto* fixed = new QWidget(panel);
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
    f->addSpacing(6);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    quotationButton_ = new QPushButton(fixed);
    quotationButton_->setObjectName(QStringLiteral("quotationButton"));
    setButtonKind(quotationButton_, kolv::ButtonKind::outlined);
    quotationButton_->setMinimumHeight(44);
    connect(quotationButton_, &QPushButton::clicked, this, &BillingScreen::makeQuotation);
    buttons->addWidget(quotationButton_, 1);
    completeButton_ = new QPushButton(fixed);
    completeButton_->setObjectName(QStringLiteral("completeButton"));
    setButtonKind(completeButton_, kolv::ButtonKind::filled);
    completeButton_->setMinimumHeight(44);
    auto* spinLayout = new QHBoxLayout(completeButton_);
    spinLayout->setContentsMargins(0, 0, 0, 0);
    completeSpinner_ = new Spinner(20, completeButton_);
    completeSpinner_->setObjectName(QStringLiteral("completeSpinner"));
    completeSpinner_->hide();
    spinLayout->addWidget(completeSpinner_, 0, Qt::AlignCenter);
    connect(completeButton_, &QPushButton::clicked, this, &BillingScreen::completeSale);
    buttons->addWidget(new GuideTarget(QStringLiteral("sellComplete"), completeButton_, fixed), 2);
    f->addLayout(buttons);
    outer->addWidget(fixed);
    return panel;
}

void BillingScreen::retext() {
    const S& s = S::of(this);
    title_->setText(s.sellTitle());
    holdButton_->setText(s.hold());
    scanBox_->setPlaceholderText(s.scanHint());
    customButton_->setText(s.customItem());
    customButton_->setToolTip(s.customItemTooltip());
    addAsCustom_->setText(s.addAsCustomItem());
    searchingLabel_->setText(s.searching());
    backToProducts_->setText(s.backToProducts());
    cartEmpty_->setText(s.cartEmpty());
    cartView_->lineDelegate()->setTips(s.decreaseQty(), s.qtyTooltip(), s.increaseQty(), s.removeLineTooltip());
    stopButton_->setText(s.stop());
    putBackButton_->setText(s.putBack());
    discountLabel_->setText(s.discount());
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
    if (cart_) refresh();
}

// ---- following the providers and the cart

void BillingScreen::changeEvent(QEvent* e) {
    if (e->type() == QEvent::ParentChange && !scope_) bind();
    if (e->type() == QEvent::LanguageChange) {
        retext();
        // The help tip takes its text once: a new one in the new language.
        if (auto* layout = qobject_cast<QVBoxLayout*>(this->layout()); layout && helpTip_) {
            const int at = layout->indexOf(helpTip_);
            helpTip_->deleteLater();
            helpTip_ = new HelpTip(S::of(this).sellHelpTip(), this);
            helpTip_->setObjectName(QStringLiteral("sellHelpTip"));
            layout->insertWidget(at, helpTip_);
        }
    }
    QWidget::changeEvent(e);
}

bool BillingScreen::eventFilter(QObject* watched, QEvent* e) {
    if (watched == body_ && e->type() == QEvent::Resize) applyLayout();
    // The payment choice shows icons only when the panel is wide enough.
    if (watched == totals_ && e->type() == QEvent::Resize && cart_) refreshTotals();
    return QWidget::eventFilter(watched, e);
}

void BillingScreen::bind() {
    scope_ = ProviderScope::of(this);
    if (!scope_) return;
    cart_ = scope_->read(cartProvider);
    grid_->attach();
    const CartState& cart = cart_->state();
    seenQuotationId_ = cart.quotationId;
    seenEditingId_ = cart.editingSaleId;
    // The boxes start from the cart; the cash given box starts empty.
    discountBox_->setText(discountTextFor(cart));
    syncing_ = true;
    noteBox_->setPlainText(cart.note.value_or(QString()));
    syncing_ = false;
    noteOpen_ = cart.note.has_value();
    advanceBox_->setText(moneyText(cart.advance));
    cartShown_ = cart.quotationId || cart.editingSaleId;
    connect(cart_.get(), &CartNotifier::changed, this, &BillingScreen::onCart);
    subs_.push_back(scope_->listenNow(settingsStreamProvider, [this](const AsyncValue<Setting>& row) {
        if (!row.hasValue()) return;
        symbol_ = row.value().currencySymbol;
        quotationDays_ = int(row.value().quotationDays);
        grid_->setCurrencySymbol(symbol_);
        refresh();
    }));
    subs_.push_back(scope_->listenNow(heldSalesProvider, [this](const AsyncValue<std::vector<HeldSale>>& list) {
        heldCount_ = list.hasValue() ? int(list.value().size()) : 0;
        refreshAppBar();
    }));
    subs_.push_back(scope_->listenNow(jobsOnProvider, [this](bool on) {
        jobsOn_ = on;
        refresh();
    }));
    refresh();
    QMetaObject::invokeMethod(this, [this] { refocusScan(); }, Qt::QueuedConnection);
}

void BillingScreen::onCart(const CartState& cart) {
    const bool newQuotation = cart.quotationId && cart.quotationId != seenQuotationId_;
    const bool newBill = cart.editingSaleId && cart.editingSaleId != seenEditingId_;
    seenQuotationId_ = cart.quotationId;
    seenEditingId_ = cart.editingSaleId;
    if (newQuotation || newBill) {
        syncBoxes();
        cartShown_ = true;
    }
    refresh();
}

void BillingScreen::refresh() {
    if (!cart_) return;
    refreshAppBar();
    refreshCartList();
    refreshTotals();
    refreshProductsArea();
    applyLayout();
}

void BillingScreen::refreshAppBar() {
    if (!cart_) return;
    const S& s = S::of(this);
    const CartState& cart = cart_->state();
    holdButton_->setEnabled(!cart.isEmpty() && !cart.billsQuotation() && !cart.isEditing());
    heldButton_->setText(heldCount_ == 0 ? s.held() : fillText(s.heldCountTemplate(), {{"n", QString::number(heldCount_)}}));
    heldButton_->setEnabled(!cart.isEditing());
}

void BillingScreen::refreshCartList() {
    const CartState& cart = cart_->state();
    cartView_->sync(cart.lines, symbol_, S::of(this));
    cartEmpty_->setVisible(cart.isEmpty());
    cartView_->setVisible(!cart.isEmpty());
}

void BillingScreen::refreshTotals() {
    const S& s = S::of(this);
    const CartState& cart = cart_->state();
    const bool editing = cart.isEditing();
    const auto fmt = [this](Money m) { return m.format(symbol_); };

    editBanner_->setVisible(editing);
    if (editing)
        editBannerText_->setText(fillText(s.changingBillTemplate(), {{"no", QString::number(cart.editingReceiptNo.value_or(0))}}));
    quoteBanner_->setVisible(cart.billsQuotation());
    if (cart.billsQuotation())
        quoteBannerText_->setText(fillText(s.billingQuotationTemplate(), {{"no", QString::number(cart.quotationNo.value_or(0))}}));

    customerButton_->setText(cart.customer ? cart.customer->name : s.customerNoneChoose());
    customerButton_->setEnabled(!(editing && cart.customerLocked && cart.customer));
    setRow(subtotalRow_, s.subtotal(), fmt(cart.subtotal()));

    discountMode_->setLabels({QStringLiteral("%"), symbol_});
    discountMode_->setCurrentIndex(cart.discountMode == DiscountMode::percent ? 0 : 1);
    const bool showOff = cart.discountMode == DiscountMode::percent && cart.discount().cents() > 0;
    discountOff_->setVisible(showOff);
    if (showOff) discountOff_->setText(fillText(s.discountOffTemplate(), {{"amount", fmt(cart.discount())}}));

    payChoice_->setCurrentIndex(int(cart.paymentMethod));
    const bool icons = totals_->width() >= 460;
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
    const bool cashNow = cart.paidNowMethod() == PaymentMethod::cash && paidNow.cents() > 0;
    cashBlock_->setVisible(cashNow);
    std::optional<Money> change;
    if (cashNow)
        if (auto given = Money::tryParse(cashGivenBox_->text()); given && paidNow.cents() >= 1) change = *given - paidNow;
    setRow(changeRow_, s.changeDue(), change && change->cents() >= 0 ? fmt(*change) : QStringLiteral("—"));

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

    const bool noteShown = noteOpen_ || cart.note;
    addNoteButton_->setVisible(!noteShown);
    noteBlock_->setVisible(noteShown);

    jobBlock_->setVisible(jobsOn_ && !editing);
    syncing_ = true;
    jobTick_->setChecked(cart.isJob);
    syncing_ = false;
    jobWarning_->setVisible(cart.isJob && !cart.customer);
    jobWarning_->setText(s.warnJobNoCustomer());
    readyByButton_->setVisible(cart.isJob);
    readyByButton_->setText(cart.jobDue ? fillText(s.readyByTemplate(), {{"date", dayText(this, cart.jobDue->date())}})
                                        : s.readyByOptional());
    clearReadyBy_->setVisible(cart.isJob && cart.jobDue);

    setRow(totalRow_, s.totalCaps(), fmt(cart.total()));
    alreadyPaidRow_->setVisible(editing && cart.alreadyPaid.cents() > 0);
    setRow(alreadyPaidRow_, s.alreadyPaid(), fmt(cart.alreadyPaid));
    const Money giveBack = cart.giveBack();
    const bool owedRows = giveBack.cents() == 0 && (payLater || editing);
    paidNowRow_->setVisible(owedRows && (paidNow.cents() > 0 || editing));
    setRow(paidNowRow_, payLater ? s.paidNow() : fillText(s.toPayNowTemplate(), {{"method", methodLabel(s, cart.paymentMethod)}}),
           fmt(paidNow));
    stillOwedRow_->setVisible(owedRows && owed);
    setRow(stillOwedRow_, s.stillOwed(), fmt(cart.balanceAfter()));
    giveBackRow_->setVisible(giveBack.cents() > 0);
    setRow(giveBackRow_, fillText(s.giveBackTemplate(), {{"method", methodLabel(s, cart.paidNowMethod())}}), fmt(giveBack));

    quotationButton_->setEnabled(!cart.isEmpty() && !cart.billsQuotation() && !editing && !busy_);
    completeButton_->setEnabled(cart.canCheckout(jobsOn_) && !busy_);
    completeButton_->setText(busy_ ? QString() : editing ? s.saveChanges() : s.completeSale());
    completeSpinner_->setVisible(busy_);

    // The cart bar of the narrow layout.
    const qint64 n = cart.itemCount();
    cartBar_->setText(fillText(n == 1 ? s.cartBarOneTemplate() : s.cartBarTemplate(),
                               {{"n", QString::number(n)}, {"total", fmt(cart.total())}}));
}

void BillingScreen::refreshProductsArea() {
    const S& s = S::of(this);
    const QString rest = splitQty(scanBox_->text()).second;
    qtyChip_->setVisible(pendingQty_.has_value());
    if (pendingQty_) qtyChip_->setText(fillText(s.nextItemTemplate(), {{"n", QString::number(*pendingQty_)}}));
    if (rest.isEmpty()) {
        productsArea_->setCurrentWidget(grid_);
        return;
    }
    const bool current = searchedText_ == rest;
    if (current && searchError_) {
        searchError_Label_->setText(*searchError_);
        productsArea_->setCurrentWidget(searchError_Label_);
    } else if (current && results_.empty()) {
        notFoundText_->setText(fillText(s.noProductFoundTemplate(), {{"text", rest}}));
        productsArea_->setCurrentWidget(notFoundPage_);
    } else if (current) {
        productsArea_->setCurrentWidget(resultsList_);
    } else {
        productsArea_->setCurrentWidget(searchingLabel_);
    }
}

bool BillingScreen::wideLayout() const { return body_->width() >= kWideBody; }

void BillingScreen::applyLayout() {
    if (!cart_) return;
    const bool wide = wideLayout();
    const bool hasLines = !cart_->state().isEmpty();
    productsSide_->setVisible(wide || !cartShown_);
    divider_->setVisible(wide);
    cartColumn_->setVisible(wide || cartShown_);
    backToProducts_->setVisible(!wide && cartShown_);
    cartBar_->setVisible(!wide && !cartShown_ && hasLines);
}

void BillingScreen::setCartShown(bool shown) {
    cartShown_ = shown;
    applyLayout();
    if (!shown) refocusScan();
}

// ---- the scan box

void BillingScreen::onScanChanged(const QString& text) {
    boxText_->set(text);
    const auto [qty, rest] = splitQty(text);
    pendingQty_ = qty;
    searchError_.reset();
    if (rest.isEmpty()) {
        results_.clear();
        searchedText_.clear();
        resultsList_->clear();
        refreshProductsArea();
        return;
    }
    refreshProductsArea();
    if (!scope_) return;
    AppDatabase* db = scope_->read(appDatabaseProvider);
    auto box = boxText_;
    // Each key queues a search on the database worker: one for a text the box no longer holds
    // skips itself, so a scanner's look-up is not kept waiting behind them.
    auto future = db->run([box, rest](Executor& ex) -> std::optional<std::vector<Product>> {
        if (!box->holds(rest)) return std::nullopt;
        return ProductRepo::search(ex, rest);
    });
    whenDone(
        future, this,
        [this, rest](const std::optional<std::vector<Product>>& found) {
            if (!found || splitQty(scanBox_->text()).second != rest) return;
            results_ = *found;
            searchedText_ = rest;
            resultsList_->clear();
            for (size_t i = 0; i < results_.size(); ++i) {
                auto* item = new QListWidgetItem(results_[i].name + QStringLiteral("\n") +
                                                 Money(results_[i].priceCents).format(symbol_));
                item->setData(Qt::UserRole, int(i));
                resultsList_->addItem(item);
            }
            if (results_.size() >= size_t(ProductRepo::kSearchLimit)) {
                auto* more = new QListWidgetItem(S::of(this).showingFirst50());
                more->setData(Qt::UserRole, -1);
                more->setFlags(Qt::ItemIsEnabled);
                more->setForeground(kolv::quiet);
                resultsList_->addItem(more);
            }
            refreshProductsArea();
        },
        [this, rest](std::exception_ptr e) {
            if (splitQty(scanBox_->text()).second != rest) return;
            results_.clear();
            resultsList_->clear();
            searchedText_ = rest;
            searchError_ = fillText(S::of(this).couldNotLoadProductsTemplate(), {{"error", knownText(this, friendlyDbError(e))}});
            refreshProductsArea();
        });
}

void BillingScreen::onScanSubmitted() {
    // Each Enter owns the text typed since the texts still being looked up.
    const QString box = scanBox_->text();
    QString ahead = stuck_;
    for (const QString& t : submits_) ahead += t;
    const QString own = box.startsWith(ahead) ? box.mid(ahead.size()) : box;
    if (!box.startsWith(ahead)) {
        // The cashier edited the box meanwhile: start afresh from what it holds.
        stuck_.clear();
        submits_.clear();
    }
    if (splitQty(own).second.isEmpty()) return;
    submits_.push_back(own);
    runNextSubmit();
}

void BillingScreen::runNextSubmit() {
    if (submitRunning_ || submits_.empty() || !scope_) return;
    submitRunning_ = true;
    const QString own = submits_.front();
    const QString rest = splitQty(own).second;
    whenDone(
        scope_->read(productRepoProvider)->findByBarcode(rest), this,
        [this, own](const std::optional<Product>& p) { finishSubmit(own, p); },
        [this, own](std::exception_ptr) { finishSubmit(own, std::nullopt); });
}

void BillingScreen::finishSubmit(const QString& own, const std::optional<Product>& found) {
    submitRunning_ = false;
    if (submits_.empty() || submits_.front() != own) {
        runNextSubmit();
        return;
    }
    submits_.pop_front();
    const auto [qty, rest] = splitQty(own);
    std::optional<Product> product = found;
    // Not a barcode: the one search result for this very text.
    if (!product && searchedText_ == rest && results_.size() == 1 && !searchError_) product = results_.front();
    if (product) {
        cart_->addProduct(*product, qty.value_or(1));
        // Only this Enter's text leaves the box; what the scanner typed since stays.
        const QString box = scanBox_->text();
        if (box.mid(stuck_.size()).startsWith(own)) scanBox_->setText(box.left(stuck_.size()) + box.mid(stuck_.size() + own.size()));
        if (submits_.empty() && stuck_.isEmpty() && splitQty(scanBox_->text()).second.isEmpty()) resetSearch();
        refocusScan();
    } else if (!submits_.empty()) {
        stuck_ += own;
    }
    if (submits_.empty()) stuck_.clear();
    runNextSubmit();
}

void BillingScreen::resetSearch() {
    results_.clear();
    resultsList_->clear();
    searchedText_.clear();
    searchError_.reset();
    refreshProductsArea();
}

void BillingScreen::addAndReset(const Product& product) {
    cart_->addProduct(product, pendingQty_.value_or(1));
    submits_.clear();
    stuck_.clear();
    scanBox_->clear();
    pendingQty_.reset();
    resetSearch();
    refocusScan();
}

void BillingScreen::addCustomItem() {
    whenDone(
        askCustomItem(this, symbol_, pendingQty_.value_or(1)), this,
        [this](const std::optional<CustomItem>& item) {
            if (item) {
                cart_->addCustom(item->name, item->price, item->qty);
                scanBox_->clear();
                pendingQty_.reset();
                resetSearch();
            }
            refocusScan();
        },
        [](std::exception_ptr) {});
}

void BillingScreen::refocusScan() {
    if (scanBox_->isVisible()) scanBox_->setFocus();
}

// ---- the totals panel

void BillingScreen::applyDiscountText(DiscountMode mode) {
    const QString text = discountBox_->text().remove(QLatin1Char(',')).trimmed();
    if (mode == DiscountMode::percent) {
        bool ok = false;
        const double v = text.toDouble(&ok);
        cart_->setDiscountPercent(ok ? v : 0.0);
    } else {
        cart_->setDiscount(Money::tryParse(text).value_or(Money(0)));
    }
}

void BillingScreen::pickPaymentMethod(PaymentMethod method) {
    cart_->setPaymentMethod(method);
    if (method == PaymentMethod::payLater && !cart_->state().dueDate) cart_->setDueDate(now().addSecs(2592000));
}

void BillingScreen::pickDueDate() {
    const QDateTime at = now();
    const QDate start = cart_->state().dueDate ? cart_->state().dueDate->date() : at.addSecs(2592000).date();
    whenDone(
        pickDate(this, start, at.date(), at.addDays(365).date()), this,
        [this](const std::optional<QDate>& d) {
            if (d) cart_->setDueDate(d->startOfDay());
        },
        [](std::exception_ptr) {});
}

void BillingScreen::pickReadyBy() {
    const QDateTime at = now();
    const QDate start = cart_->state().jobDue ? cart_->state().jobDue->date() : at.addDays(3).date();
    whenDone(
        pickDate(this, start, at.date(), at.addDays(365).date(), S::of(this).readyByOptional()), this,
        [this](const std::optional<QDate>& d) {
            if (d) cart_->setJobDue(d->startOfDay());
        },
        [](std::exception_ptr) {});
}

void BillingScreen::chooseCustomer() {
    whenDone(
        pickCustomer(this), this,
        [this](const std::optional<Customer>& c) {
            if (c) cart_->setCustomer(*c);
        },
        [](std::exception_ptr) {});
}

void BillingScreen::syncBoxes() {
    const CartState& cart = cart_->state();
    discountBox_->setText(discountTextFor(cart));
    syncing_ = true;
    noteBox_->setPlainText(cart.note.value_or(QString()));
    syncing_ = false;
    noteCounter_->setText(QStringLiteral("%1/300").arg(noteBox_->toPlainText().size()));
    advanceBox_->setText(moneyText(cart.advance));
    cashGivenBox_->clear();
    noteOpen_ = cart.note.has_value();
}

void BillingScreen::resetBoxes() {
    cashGivenBox_->clear();
    advanceBox_->clear();
    syncing_ = true;
    noteBox_->clear();
    syncing_ = false;
    noteCounter_->setText(QStringLiteral("0/300"));
    noteOpen_ = false;
    discountBox_->setText(QStringLiteral("0"));
}

// ---- taking the cart off the till

QDateTime BillingScreen::now() const { return nowFor(this); }

std::optional<qint64> BillingScreen::userId() const {
    return scope_ ? scope_->read(currentUserIdProvider) : std::nullopt;
}

void BillingScreen::setBusy(bool on) {
    busy_ = on;
    refreshTotals();
}

void BillingScreen::openPage(QWidget* page, bool keepBusy) {
    PageStack* pages = PageStack::of(this);
    if (!pages) {
        delete page;
        if (keepBusy) setBusy(false);
        return;
    }
    if (keepBusy) {
        // Busy lasts while the page is open: popped, "Back to billing" or auto-lock.
        QPointer<BillingScreen> self = this;
        connect(page, &QObject::destroyed, this, [self] {
            if (self) self->setBusy(false);
        });
    }
    pages->push(page);
}

void BillingScreen::completeSale() {
    const CartState cart = cart_->state();
    if (!cart.canCheckout(jobsOn_) || busy_) return;
    const auto user = userId();
    if (!user) return;
    setBusy(true);

    if (cart.quotedUntil && quotationDaysOver(*cart.quotedUntil, now())) {
        std::vector<qint64> ids;
        for (const CartEntry& e : cart.lines)
            if (e.product) ids.push_back(e.product->id);
        whenDone(
            scope_->read(productRepoProvider)->byIds(ids), this,
            [this](const std::vector<Product>& products) {
                QHash<qint64, Product> byId;
                for (const Product& p : products) byId.insert(p.id, p);
                cart_->useTodaysPrices(byId);
                discountBox_->setText(discountTextFor(cart_->state()));
                showSnackBar(this, S::of(this).quotationRanOut());
                setBusy(false);
            },
            [this](std::exception_ptr e) {
                tellFailure(this, "re-pricing a quotation", e);
                setBusy(false);
            });
        return;
    }

    const bool editing = cart.isEditing();
    QFuture<qint64> write;
    if (editing) {
        const qint64 id = *cart.editingSaleId;
        QFuture<void> update = scope_->read(saleRepoProvider)->updateSale(updateArgsFor(cart, *user));
        auto promise = std::make_shared<QPromise<qint64>>();
        promise->start();
        write = promise->future();
        whenDone(
            update, this,
            [promise, id] {
                promise->addResult(id);
                promise->finish();
            },
            [promise](std::exception_ptr e) {
                promise->setException(e);
                promise->finish();
            });
    } else {
        write = scope_->read(saleRepoProvider)->checkout(checkoutArgsFor(cart, *user, cashGivenBox_->text(), jobsOn_));
    }
    whenDone(
        write, this,
        [this](qint64 saleId) {
            cart_->clear();
            resetBoxes();
            cartShown_ = false;
            refresh();
            if (QWidget* page = RecordPages::receiptPage(saleId)) {
                openPage(page, true);
            } else {
                setBusy(false);
                showSnackBar(this, S::of(this).billSaved());
            }
        },
        [this, editing, billsQuotation = cart.billsQuotation()](std::exception_ptr e) {
            try {
                std::rethrow_exception(e);
            } catch (const RuleError& refusal) {
                if (billsQuotation) putBack();
                showSnackBar(this, knownText(this, refusal.message()));
            } catch (...) {
                tellFailure(this, editing ? "saving a changed bill" : "completing a sale", e);
            }
            setBusy(false);
        });
}

void BillingScreen::putBack() {
    cart_->clear();
    resetBoxes();
    cartShown_ = false;
    refresh();
}

void BillingScreen::makeQuotation() {
    const CartState cart = cart_->state();
    const auto user = userId();
    if (cart.isEmpty() || cart.billsQuotation() || !user) return;
    const int days = quotationDays_;
    const QDate proposed = now().date().addDays(days);
    whenDone(
        askQuotationDate(this, cart.total().format(symbol_), proposed), this,
        [this, user, days](const std::optional<QDate>& day) {
            if (!day) return;
            const CartState cart = cart_->state();
            if (cart.isEmpty() || cart.billsQuotation()) return;
            QuotationRepo::CreateArgs args;
            if (cart.customer) args.customerId = cart.customer->id;
            args.discountCents = cart.discount().cents();
            args.discountPercent = cart.billedPercent();
            args.items = quotedItems(cart);
            args.note = cart.note;
            args.userId = *user;
            args.validDays = days;
            args.validUntil = day->startOfDay();
            whenDone(
                scope_->read(quotationRepoProvider)->create(args), this,
                [this](qint64 id) {
                    putBack();
                    if (QWidget* page = RecordPages::quotationPage(id)) openPage(page, false);
                    else showSnackBar(this, S::of(this).quotationSaved());
                },
                [this](std::exception_ptr e) { tellFailure(this, "making a quotation", e); });
        },
        [](std::exception_ptr) {});
}

void BillingScreen::hold() {
    if (holding_) return;
    const CartState cart = cart_->state();
    const auto user = userId();
    if (cart.isEmpty() || !user) return;
    holding_ = true;
    holdButton_->setEnabled(false);
    whenDone(
        scope_->read(heldCartRepoProvider)->hold(holdArgsFor(cart, *user, now().date())), this,
        [this](qint64) {
            holding_ = false;
            cart_->clear();
            resetBoxes();
            cartShown_ = false;
            scanBox_->clear();
            resetSearch();
            refresh();
            showSnackBar(this, S::of(this).salePutAside());
        },
        [this](std::exception_ptr e) {
            holding_ = false;
            refreshAppBar();
            tellFailure(this, "holding a sale", e);
        });
}

void BillingScreen::openHeld() {
    whenDone(
        pickHeldSale(this), this,
        [this](const std::optional<HeldSale>& held) {
            if (!held) return;
            if (cart_->state().isEmpty()) return recall(*held);
            const S& s = S::of(this);
            whenDone(
                askConfirm(this, QStringLiteral("replaceSale"), s.replaceSaleTitle(), s.replaceSaleText(), s.cancel(),
                           s.replace()),
                this,
                [this, held](bool yes) {
                    if (yes) recall(*held);
                },
                [](std::exception_ptr) {});
        },
        [](std::exception_ptr) {});
}

void BillingScreen::recall(const HeldSale& held) {
    auto repo = scope_->read(heldCartRepoProvider);
    const qint64 id = held.row.id;
    if (held.lines.empty()) {
        whenDone(
            repo->remove(id), this, [this] { showSnackBar(this, S::of(this).heldEmptyRemoved()); },
            [this](std::exception_ptr e) { tellFailure(this, "removing an empty held sale", e); });
        return;
    }
    auto withCustomer = [this, held, repo, id](const std::optional<Customer>& customer) {
        // The held row goes before the cart is touched: a sale is never both held and on screen.
        whenDone(
            repo->remove(id), this,
            [this, held, customer] {
                cart_->setState(cartFromHeld(held, customer, now()));
                if (held.row.discountPercent) cart_->setDiscountPercent(*held.row.discountPercent);
                else cart_->setDiscount(Money(held.row.discountCents));
                syncBoxes();
                cartShown_ = true;
                refresh();
            },
            [this](std::exception_ptr e) { tellFailure(this, "taking back a held sale", e); });
    };
    if (!held.row.customerId) return withCustomer(std::nullopt);
    whenDone(scope_->read(customerRepoProvider)->byId(*held.row.customerId), this, withCustomer,
             [this](std::exception_ptr e) { tellFailure(this, "taking back a held sale", e); });
}

namespace {
[[maybe_unused]] const bool kRegistered = [] {
    AppShell::setPageFactory(MenuTab::sell, [] { return new BillingScreen; });
    return true;
}();
} // namespace

} // namespace varnoke
