#include "features/billing/billing_screen.h"

#include "application.h"
#include "data/db_errors.h"
#include "domain/rule_error.h"
#include "features/billing/cart_list.h"
#include "features/billing/customer_picker.h"
#include "features/billing/held_sales_dialog.h"
#include "features/billing/product_grid.h"
#include "features/billing/qty_box.h"
#include "features/billing/scan_queue.h"
#include "features/billing/till_common.h"
#include "features/billing/till_dialogs.h"
#include "features/billing/till_logic.h"
#include "features/billing/totals_panel.h"
#include "features/guide_target.h"
#include "features/record_pages.h"
#include "kolv_ui/kolv_choice.h"
#include "kolv_ui/kolv_date_picker.h"
#include "kolv_ui/kolv_focus.h"
#include "kolv_ui/kolv_shell.h"
#include "kolv_ui/kolv_theme.h"
#include "kolv_ui/kolv_widgets.h"
#include "l10n/strings.h"
#include "providers/providers.h"
#include "widgets/page_stack.h"
#include "widgets/shared_controls.h"
#include "widgets/snack_bar.h"
#include "widgets/wrapping_label.h"

#include <QAbstractButton>
#include <QApplication>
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

// ---- building

BillingScreen::BillingScreen(QWidget* parent) : QWidget(parent) {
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
    keepFocusOnClick();
    retext();
    if (parent) bind();
}

// A press on a button of the screen leaves the keyboard where it was (the scan box): only Tab
// reaches them.
void BillingScreen::keepFocusOnClick() {
    for (QAbstractButton* b : findChildren<QAbstractButton*>()) b->setFocusPolicy(Qt::TabFocus);
    // Nor does a press on a list or a scrolled part; the note box is a text box and keeps it.
    for (QAbstractScrollArea* a : findChildren<QAbstractScrollArea*>())
        if (!qobject_cast<QPlainTextEdit*>(a)) a->setFocusPolicy(Qt::NoFocus);
}

void BillingScreen::rebuildHelpTip() {
    auto* layout = qobject_cast<QVBoxLayout*>(this->layout());
    if (!layout || !helpTip_) return;
    const int at = layout->indexOf(helpTip_);
    helpTip_->deleteLater();
    helpTip_ = new HelpTip(S::of(this).sellHelpTip(), this);
    helpTip_->setObjectName(QStringLiteral("sellHelpTip"));
    helpTipLanguage_ = S::of(this).languageCode();
    layout->insertWidget(at, helpTip_);
    keepFocusOnClick();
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
    helpTipLanguage_ = S::of(this).languageCode();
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
    queue_ = new ScanQueue(scanBox_, this);
    KolvFocus::addScanTaker(this, [this](const QString& code) { return takeScan(code); });
    connect(queue_, &ScanQueue::resultsChanged, this, &BillingScreen::fillResults);
    connect(queue_, &ScanQueue::searchChanged, this, &BillingScreen::refreshProductsArea);
    // A scan typed in the narrow cart view that adds nothing shows why, on the products side.
    connect(queue_, &ScanQueue::notFoundUnseen, this, [this] { setCartShown(false); });
    connect(queue_, &ScanQueue::settled, this, [this] {
        if (std::exchange(completeWhenScanned_, false)) completeSale();
    });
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
        queue_->dropQty();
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
    grid_ = new ProductGrid([this](const Product& p) { queue_->addAndReset(p); }, productsArea_);
    productsArea_->addWidget(grid_);
    searchError_Label_ = new WrappingLabel(productsArea_);
    searchError_Label_->setObjectName(QStringLiteral("searchError"));
    searchError_Label_->setAlignment(Qt::AlignCenter);
    searchError_Label_->setStyleSheet(QStringLiteral("color: %1; padding: 24px;").arg(kolv::error.name()));
    productsArea_->addWidget(searchError_Label_);
    notFoundPage_ = new QWidget(productsArea_);
    auto* nf = new QVBoxLayout(notFoundPage_);
    nf->addStretch();
    notFoundText_ = new WrappingLabel(notFoundPage_);
    notFoundText_->setObjectName(QStringLiteral("noProductFound"));
    notFoundText_->setAlignment(Qt::AlignCenter);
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
        if (i >= 0 && i < int(queue_->results().size())) queue_->addAndReset(queue_->results()[size_t(i)]);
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
    keepClearOfSnackBar(cartBar_);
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

    cartEmpty_ = new WrappingLabel(col);
    cartEmpty_->setObjectName(QStringLiteral("cartEmpty"));
    cartEmpty_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // The room around the words goes in its style: the shop's style sheet would set margins back to none.
    cartEmpty_->setStyleSheet(QStringLiteral("padding: 24px;"));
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
    // The list and the panel share the column one to two by their least heights alone, not by
    // what they would like: the list's least is three whole lines (holdCartLines), the panel's its
    // fixed part over a short scrolled one.
    cartView_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    cartView_->viewport()->installEventFilter(this);
    v->addWidget(cartView_, 1);
    v->addWidget(hLine(col));
    totals_ = new TotalsPanel(col);
    connect(totals_, &TotalsPanel::completeRequested, this, &BillingScreen::completeSale);
    connect(totals_, &TotalsPanel::quotationRequested, this, &BillingScreen::makeQuotation);
    connect(totals_, &TotalsPanel::putBackRequested, this, &BillingScreen::putBack);
    connect(totals_, &TotalsPanel::keyboardDone, this, &BillingScreen::refocusScan);
    v->addWidget(totals_, 2);
    return col;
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
    totals_->retext();
    // The help tip takes its text once: a new one in another language.
    if (helpTipLanguage_ != s.languageCode()) rebuildHelpTip();
    if (cart_) refresh();
}


// ---- following the providers and the cart

void BillingScreen::changeEvent(QEvent* e) {
    if (e->type() == QEvent::ParentChange) {
        // Placed: now it knows its language.
        if (!scope_) bind();
        else retext();
    }
    if (e->type() == QEvent::LanguageChange) retext();
    QWidget::changeEvent(e);
}

void BillingScreen::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Back from a page pushed over the shell: the keyboard goes to the scan box again, and a
    // message still showing moves off the sale's buttons.
    QMetaObject::invokeMethod(
        this,
        [this] {
            refocusScan();
            replaceSnackBar(this);
        },
        Qt::QueuedConnection);
}

bool BillingScreen::eventFilter(QObject* watched, QEvent* e) {
    if (watched == body_ && e->type() == QEvent::Resize) applyLayout();
    // A new width may give the lines the other form, or wrap a name.
    if (watched == cartView_->viewport() && e->type() == QEvent::Resize) holdCartLines();
    return QWidget::eventFilter(watched, e);
}

void BillingScreen::bind() {
    scope_ = ProviderScope::of(this);
    if (!scope_) return;
    cart_ = scope_->read(cartProvider);
    queue_->bind(scope_, cart_);
    totals_->bind(cart_);
    // Choosing Sell again in the menu while on it: the keyboard to the scan box.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* shell = qobject_cast<KolvShell*>(w)) {
            connect(shell, &KolvShell::currentChosenAgain, this, &BillingScreen::refocusScan);
            break;
        }
    grid_->attach();
    const CartState& cart = cart_->state();
    seenQuotationId_ = cart.quotationId;
    seenEditingId_ = cart.editingSaleId;
    // The boxes start from the cart; the cash given box starts empty.
    totals_->syncBoxes();
    cartShown_ = cart.quotationId || cart.editingSaleId;
    connect(cart_.get(), &CartNotifier::changed, this, &BillingScreen::onCart);
    subs_.push_back(scope_->listenNow(settingsStreamProvider, [this](const AsyncValue<Setting>& row) {
        if (!row.hasValue()) return;
        symbol_ = row.value().currencySymbol;
        quotationDays_ = int(row.value().quotationDays);
        grid_->setCurrencySymbol(symbol_);
        totals_->setCurrencySymbol(symbol_);
        refresh();
    }));
    subs_.push_back(scope_->listenNow(heldSalesProvider, [this](const AsyncValue<std::vector<HeldSale>>& list) {
        heldCount_ = list.hasValue() ? int(list.value().size()) : 0;
        refreshAppBar();
    }));
    subs_.push_back(scope_->listenNow(jobsOnProvider, [this](bool on) {
        jobsOn_ = on;
        totals_->setJobsOn(on);
        refresh();
    }));
    // The texts again, now in the language of the place it went to.
    retext();
    QMetaObject::invokeMethod(this, [this] { refocusScan(); }, Qt::QueuedConnection);
}

void BillingScreen::onCart(const CartState& cart) {
    const bool newQuotation = cart.quotationId && cart.quotationId != seenQuotationId_;
    const bool newBill = cart.editingSaleId && cart.editingSaleId != seenEditingId_;
    seenQuotationId_ = cart.quotationId;
    seenEditingId_ = cart.editingSaleId;
    if (newQuotation || newBill) {
        totals_->syncBoxes();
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
    holdCartLines();
}

void BillingScreen::holdCartLines() {
    // The cashier sees what is being paid for: three whole lines, whatever the panel shows under them.
    cartView_->setMinimumHeight(cartView_->leastHeight(3));
}


void BillingScreen::refreshTotals() {
    totals_->setBusy(busy_);
    totals_->refresh();
    // The cart bar of the narrow layout.
    const S& s = S::of(this);
    const CartState& cart = cart_->state();
    const qint64 n = cart.itemCount();
    cartBar_->setText(fillText(n == 1 ? s.cartBarOneTemplate() : s.cartBarTemplate(),
                               {{"n", QString::number(n)}, {"total", cart.total().format(symbol_)}}));
}

void BillingScreen::refreshProductsArea() {
    const S& s = S::of(this);
    const std::optional<int> qty = queue_->pendingQty();
    qtyChip_->setVisible(qty.has_value());
    if (qty) qtyChip_->setText(fillText(s.nextItemTemplate(), {{"n", QString::number(*qty)}}));
    const QString rest = queue_->shownText();
    if (rest.isEmpty()) {
        // Only the last code that found nothing is named, not all that are kept in the box.
        const QString unknown = queue_->unknownCode();
        if (unknown.isEmpty()) {
            productsArea_->setCurrentWidget(grid_);
        } else {
            notFoundText_->setText(fillText(s.noProductFoundTemplate(), {{"text", unknown}}));
            productsArea_->setCurrentWidget(notFoundPage_);
        }
        return;
    }
    const bool current = queue_->searched();
    if (current && queue_->searchError()) {
        searchError_Label_->setText(*queue_->searchError());
        productsArea_->setCurrentWidget(searchError_Label_);
    } else if (current && queue_->results().empty()) {
        notFoundText_->setText(fillText(s.noProductFoundTemplate(), {{"text", rest}}));
        productsArea_->setCurrentWidget(notFoundPage_);
    } else if (current) {
        productsArea_->setCurrentWidget(resultsList_);
    } else {
        productsArea_->setCurrentWidget(searchingLabel_);
    }
}

void BillingScreen::fillResults() {
    const std::vector<Product>& results = queue_->results();
    resultsList_->clear();
    for (size_t i = 0; i < results.size(); ++i) {
        auto* item = new QListWidgetItem(results[i].name + QStringLiteral("\n") + Money(results[i].priceCents).format(symbol_));
        item->setData(Qt::UserRole, int(i));
        resultsList_->addItem(item);
    }
    if (results.size() >= size_t(ProductRepo::kSearchLimit)) {
        auto* more = new QListWidgetItem(S::of(this).showingFirst50());
        more->setData(Qt::UserRole, -1);
        more->setFlags(Qt::ItemIsEnabled);
        more->setForeground(kolv::quiet);
        resultsList_->addItem(more);
    }
}

bool BillingScreen::wideLayout() const { return body_->width() >= kWideBody; }

void BillingScreen::applyLayout() {
    if (!cart_) return;
    const bool wide = wideLayout();
    const bool hasLines = !cart_->state().isEmpty();
    const bool products = wide || !cartShown_;
    // The scan box hides with the keyboard: the screen holds it (its keys still reach the box),
    // so it does not go on to a button of the menu.
    if (QWidget* f = QApplication::focusWidget(); !products && f && productsSide_->isAncestorOf(f)) setFocus();
    productsSide_->setVisible(products);
    divider_->setVisible(wide);
    cartColumn_->setVisible(wide || cartShown_);
    backToProducts_->setVisible(!wide && cartShown_);
    cartBar_->setVisible(!wide && !cartShown_ && hasLines);
    if (products && QApplication::focusWidget() == this) refocusScan();
}

void BillingScreen::setCartShown(bool shown) {
    cartShown_ = shown;
    applyLayout();
    if (!shown) refocusScan();
}


// ---- the scan box

void BillingScreen::addCustomItem() {
    whenDone(
        askCustomItem(this, symbol_, queue_->pendingQty().value_or(1)), this,
        [this](const std::optional<CustomItem>& item) {
            if (item) {
                cart_->addCustom(item->name, item->price, item->qty);
                queue_->clear();
            }
            refocusScan();
        },
        [](std::exception_ptr) {});
}

void BillingScreen::refocusScan() { queue_->refocus(); }

// A scanner's code, wherever the keyboard was: into the cart while Sell is shown, and on the bill
// page of the sale just completed it starts the next sale.
bool BillingScreen::takeScan(const QString& code) {
    if (!cart_) return false;
    if (!isVisible()) {
        PageStack* pages = PageStack::of(this);
        if (!billPage_ || !pages || pages->top() != billPage_ || !billPage_->isVisible()) return false;
        pages->pop();
        if (!isVisible()) return false;
    }
    queue_->takeScan(code);
    return true;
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
    if (busy_) return;
    // A code scanned just before the press belongs to this bill, not to the next customer's.
    if (queue_->pending()) {
        completeWhenScanned_ = true;
        return;
    }
    const CartState cart = cart_->state();
    if (!cart.canCheckout(jobsOn_)) return;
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
                totals_->syncDiscount();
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
        write = scope_->read(saleRepoProvider)->checkout(checkoutArgsFor(cart, *user, totals_->cashGiven(), jobsOn_));
    }
    // What is scanned while the bill is written goes to the next sale, not into the cart that is
    // being cleared.
    queue_->pause(true);
    whenDone(
        write, this,
        [this](qint64 saleId) {
            cart_->clear();
            totals_->resetBoxes();
            cartShown_ = false;
            refresh();
            queue_->pause(false);
            if (QWidget* page = RecordPages::receiptPage(saleId)) {
                billPage_ = page;
                openPage(page, true);
            } else {
                setBusy(false);
                showSnackBar(this, S::of(this).billSaved());
                refocusScan();
            }
        },
        [this, editing, billsQuotation = cart.billsQuotation()](std::exception_ptr e) {
            try {
                std::rethrow_exception(e);
            } catch (const RuleError&) {
                if (billsQuotation) putBack();
                showSnackBar(this, failureText(this, e));
            } catch (...) {
                tellFailure(this, editing ? "saving a changed bill" : "completing a sale", e);
            }
            queue_->pause(false);
            setBusy(false);
            refocusScan();
        });
}

void BillingScreen::putBack() {
    cart_->clear();
    totals_->resetBoxes();
    cartShown_ = false;
    refresh();
    refocusScan();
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
            refocusScan();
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
            totals_->resetBoxes();
            cartShown_ = false;
            queue_->clear();
            refresh();
            refocusScan();
            showSnackBar(this, S::of(this).salePutAside());
        },
        [this](std::exception_ptr e) {
            holding_ = false;
            refreshAppBar();
            refocusScan();
            tellFailure(this, "holding a sale", e);
        });
}

void BillingScreen::openHeld() {
    whenDone(
        pickHeldSale(this), this,
        [this](const std::optional<HeldSale>& held) {
            refocusScan();
            if (!held) return;
            if (cart_->state().isEmpty()) return recall(*held);
            const S& s = S::of(this);
            whenDone(
                askConfirm(this, QStringLiteral("replaceSale"), s.replaceSaleTitle(), s.replaceSaleText(), s.cancel(),
                           s.replace()),
                this,
                [this, held](bool yes) {
                    refocusScan();
                    if (yes) recall(*held);
                },
                [this](std::exception_ptr) { refocusScan(); });
        },
        [this](std::exception_ptr) { refocusScan(); });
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
                cart_->setState(cartFromHeld(held, customer, now()), held.row.discountPercent, Money(held.row.discountCents));
                totals_->syncBoxes();
                cartShown_ = true;
                refresh();
                refocusScan();
            },
            [this](std::exception_ptr e) { tellFailure(this, "taking back a held sale", e); });
    };
    if (!held.row.customerId) return withCustomer(std::nullopt);
    whenDone(scope_->read(customerRepoProvider)->byId(*held.row.customerId), this, withCustomer,
             [this](std::exception_ptr e) { tellFailure(this, "taking back a held sale", e); });
}

void holdAtSessionEnd(ProviderScope& scope, qint64 userId, const CartState& cart) {
    const Clock clock = scope.read(clockProvider);
    const QDate today = (clock ? clock() : QDateTime::currentDateTime()).date();
    whenDone(scope.read(heldCartRepoProvider)->hold(holdArgsFor(cart, userId, today)), &scope, [](qint64) {},
             [](std::exception_ptr e) { reportUnhandled("holding a sale at log-out", e); });
}

} // namespace varnoke