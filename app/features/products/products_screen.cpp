/*
 * Shows the products in a list read from the database in windows, with a search box, a low-stock
 * filter and an add button. Showing the screen binds it to the providers; from then on a changed
 * search or filter goes through restartList, which empties the rows and calls load, and the answer
 * ends in the list, the empty page or the error page. products_ holds the rows read so far, and
 * row numbers coming from the list view are indexes into it. Each read carries the generation of
 * paged_, so an answer that comes too late is dropped.
 */
#include "features/products/products_screen.h"

#include "data/db_errors.h"
#include "domain/money.h"
#include "domain/typed_text.h"
#include "features/guide_target.h"
#include "features/products/add_stock_dialog.h"
#include "features/products/product_form.h"
#include "features/screen_texts.h"
#include "kolv_ui/kolv_burst.h"
#include "kolv_ui/kolv_dialog.h"
#include "kolv_ui/kolv_fab.h"
#include "kolv_ui/kolv_keys.h"
#include "kolv_ui/kolv_list.h"
#include "l10n/strings.h"
#include "l10n/texts_lists.h"
#include "providers/providers.h"
#include "widgets/list_area.h"
#include "widgets/page_bar.h"
#include "widgets/shared_controls.h"
#include "widgets/snack_bar.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace varnoke {

namespace {

constexpr int kStackBelow = 600;
// Handed to setRows only while canManage_ is set, which is also when the add button is visible
// over the list.
constexpr int kFabRoom = 96;

// The threshold itself counts as low: with a threshold of 5, a stock of 5 is low and 6 is not. A
// product whose stock is not tracked is never low, whatever its quantity says.
bool isLow(const Product& p) { return p.trackStock && p.stockQty <= p.lowStockThreshold; }

// Five colours fill six places, since %5 gives the checked chip both its text and its border. The
// gold fill is written as HexArgb because name() without it leaves out the alpha.
QString chipStyle() {
    return QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 8px; "
                          "padding: 0 16px; min-height: 38px; max-height: 38px; }"
                          "QPushButton:checked { background: %4; color: %5; border-color: %5; }")
        .arg(kolv::panel.name(), kolv::text.name(), kolv::rule.name(), kolv::goldAt(0.2).name(QColor::HexArgb),
             kolv::gold.name());
}

} // namespace

// Builds the widgets without texts; retranslate at the end fills them in. No products are read
// here, because restartList returns at once until bind has found a scope_.
ProductsScreen::ProductsScreen(bool startFiltered, QWidget* parent) : QWidget(parent), startFiltered_(startFiltered) {
    setObjectName(QStringLiteral("productsScreen"));
    setAttribute(Qt::WA_StyledBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    bar_ = new PageBar(QString(), this);
    column->addWidget(bar_);

    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(16, 0, 16, 0);
    searchRow->setSpacing(12);
    searchField_ = listSearchField(QStringLiteral("productSearch"), QString(), this);
    // It finds products by barcode as well: a scan into it is a search.
    KolvBurst::setTakesCodes(searchField_);
    searchRow->addWidget(searchField_, 1);
    // The line edit owns this action. No member keeps it, so retranslate finds it again by the
    // object name set below.
    auto* clear = searchField_->addAction(kolvIcon(KolvIcon::close, kolv::quiet, 20), QLineEdit::TrailingPosition);
    clear->setObjectName(QStringLiteral("productSearchClear"));
    clear->setVisible(false);
    connect(clear, &QAction::triggered, this, [this] {
        searchField_->clear();
        search_.clear();
        restartList();
    });
    connect(searchField_, &QLineEdit::textChanged, this, [this, clear](const QString& text) {
        // A text of blanks alone keeps the button hidden, although search_ takes the text as
        // typed, blanks included.
        clear->setVisible(!text.trimmed().isEmpty());
        if (text == search_) return;
        search_ = text;
        restartList();
    });
    lowChip_ = new QPushButton(this);
    lowChip_->setObjectName(QStringLiteral("lowStockChip"));
    lowChip_->setCheckable(true);
    lowChip_->setStyleSheet(chipStyle());
    lowChip_->setCursor(Qt::PointingHandCursor);
    // clicked comes from a press and not from setChecked, so setLowOnly and clearFilters can set
    // the chip without being called back from here.
    connect(lowChip_, &QPushButton::clicked, this, [this](bool on) { setLowOnly(on); });
    searchRow->addWidget(lowChip_);
    column->addLayout(searchRow);

    // The first page added is the current one, so the spinner shows until a read has answered. An
    // error page joins the stack only when load fails.
    content_ = new QStackedWidget(this);
    loading_ = new QWidget;
    auto* loadingColumn = new QVBoxLayout(loading_);
    loadingColumn->addWidget(new Spinner(32), 0, Qt::AlignCenter);
    content_->addWidget(loading_);
    emptyBox_ = new QWidget;
    auto* emptyColumn = new QVBoxLayout(emptyBox_);
    emptyColumn->addStretch();
    emptyText_ = listMessage(QStringLiteral("productsEmpty"));
    emptyColumn->addWidget(emptyText_);
    showAll_ = new QPushButton;
    showAll_->setObjectName(QStringLiteral("clearProductFilters"));
    setButtonKind(showAll_, kolv::ButtonKind::outlined);
    connect(showAll_, &QPushButton::clicked, this, &ProductsScreen::clearFilters);
    emptyColumn->addWidget(showAll_, 0, Qt::AlignCenter);
    emptyColumn->addStretch();
    content_->addWidget(emptyBox_);
    list_ = new KolvListView;
    list_->setObjectName(QStringLiteral("productList"));
    list_->rowDelegate()->setStackBelow(kStackBelow);
    content_->addWidget(list_);
    column->addWidget(content_, 1);
    paged_ = std::make_unique<PagedList>(list_);
    // The view asks for further rows through these two callbacks. load(true) runs only when
    // askMore agrees, and it appends to products_.
    list_->rows()->setFetchMore([this] { return paged_->canFetchMore(); },
                                [this] {
                                    if (paged_->askMore()) load(true);
                                });
    connect(list_->rowDelegate(), &KolvRowDelegate::tapped, this, [this](int row) {
        // restartList empties products_ while the view still holds its old rows, so a row number
        // is checked before it is used as an index.
        if (!canManage_ || row < 0 || row >= int(products_.size())) return;
        // The form takes its product by value, so a reload of products_ while it is open does not
        // reach it.
        showProductForm(this, products_[size_t(row)]);
    });
    // The keyboard's row: the arrows move it, Enter opens its product as a tap does.
    kolvKeyboardRow(searchField_, list_, [this] { return int(products_.size()); }, [this](int row) {
        if (canManage_ && row >= 0 && row < int(products_.size())) showProductForm(this, products_[size_t(row)]);
    });
    connect(list_->rowDelegate(), &KolvRowDelegate::buttonClicked, this, [this](int row, const QString& id) {
        // Unlike a tap on the row this does not depend on canManage_: productRowOf puts the button
        // on every row whose stock is tracked.
        if (id == QLatin1String("addStock") && row >= 0 && row < int(products_.size())) addStock(products_[size_t(row)]);
    });

    fab_ = new KolvExtendedFab(QString(), QString(), this);
    fab_->setObjectName(QStringLiteral("addProductButton"));
    markGuideTarget(fab_, QStringLiteral("addProduct"));
    fab_->hide();
    connect(fab_, &QPushButton::clicked, this, [this] { showProductForm(this); });
    retranslate();
}

// Runs at the end of the constructor, on a language change and when canManage_ changes, since the
// help tip differs for those who may manage products. The rows carry translated texts too, so they
// are built again, but only once a read has succeeded.
void ProductsScreen::retranslate() {
    const S& s = S::of(this);
    bar_->setTitle(s.productsTitle());
    searchField_->setPlaceholderText(s.productSearchHint());
    if (auto* clear = searchField_->findChild<QAction*>(QStringLiteral("productSearchClear"))) clear->setToolTip(s.clearTheSearch());
    lowChip_->setText(s.lowStock());
    showAll_->setText(s.showAllProducts());
    fab_->setTexts(s.addProductFab(), s.addAProduct());
    // The tip is replaced, not reworded. Index 1 puts the new one between the page bar and the
    // search row, and the cast holds because the constructor gave the screen a QVBoxLayout.
    if (tip_) tip_->deleteLater();
    tip_ = new HelpTip(canManage_ ? s.productsHelpManage() : s.productsHelpSee(), this);
    static_cast<QVBoxLayout*>(layout())->insertWidget(1, tip_);
    if (loaded_) showList();
}

void ProductsScreen::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::LanguageChange) retranslate();
}

void ProductsScreen::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // While no scope is found scope_ stays null, and the next show tries again. Once it is set,
    // later shows do not subscribe a second time.
    if (!scope_) bind();
    bar_->placeBack();
}

void ProductsScreen::paintEvent(QPaintEvent* e) {
    QWidget::paintEvent(e);
    if (firstFrameSeen_) return;
    // Set before the filter is asked for, so later paints cannot switch it on again after the user
    // has turned it off.
    firstFrameSeen_ = true;
    // The page opened from the Today tab shows its first frame unfiltered, then narrows.
    if (startFiltered_) {
        // The zero timer lets this paint finish before setLowOnly changes the page. If the screen
        // is hidden by then the filter stays off, as nothing asks a second time.
        QPointer<ProductsScreen> self = this;
        QTimer::singleShot(0, this, [self] {
            if (self && self->isVisible()) self->setLowOnly(true);
        });
    }
}

void ProductsScreen::bind() {
    scope_ = ProviderScope::of(this);
    if (!scope_) return;
    subs_.push_back(scope_->listenNow(canManageProvider, [this](const bool& can) {
        // Compared before canManage_ is overwritten; retranslate replaces the tip and rebuilds the
        // rows, which is only needed when the right really changed.
        const bool changed = can != canManage_;
        canManage_ = can;
        fab_->setVisible(can);
        // The button is in no layout and lies over the other children, so it is raised above them.
        fab_->raise();
        if (changed) retranslate();
    }));
    // Prices are formatted into the rows, so a new currency rebuilds them from products_ without
    // another read.
    subs_.push_back(followCurrency(*scope_, currency_, [this] { if (loaded_) showList(); }));
    restartList();
}

// Reached from the chip and from the timer in paintEvent. The chip is set first because the
// timer's call has not touched it; a filter already in the wanted state causes no new read.
void ProductsScreen::setLowOnly(bool on) {
    lowChip_->setChecked(on);
    if (on == lowOnly_) return;
    lowOnly_ = on;
    restartList();
}

// clear() can emit textChanged, whose handler restarts the list while lowOnly_ still has its old
// value. The restart at the end is therefore needed to read with both filters off.
void ProductsScreen::clearFilters() {
    searchField_->clear();
    search_.clear();
    lowOnly_ = false;
    lowChip_->setChecked(false);
    restartList();
}

// Starts again from the first window with the current search_ and lowOnly_. Before bind it does
// nothing, and a search typed by then is used by the first read. paged_ is restarted before load,
// which takes its generation from it.
void ProductsScreen::restartList() {
    if (!scope_) return;
    // The connection tests false until it is made, so the first restart connects and later ones
    // keep that connection. Only updates that name the products table count.
    if (!changes_) {
        changes_ = connect(scope_->read(appDatabaseProvider), &Database::tablesUpdated, this, [this](const QSet<QString>& tables) {
            if (tables.contains(QStringLiteral("products")) && paged_->changed()) load(false);
        });
    }
    paged_->restart();
    loaded_ = false;
    products_.clear();
    if (failed_) {
        // deleteLater and not delete, because this may be running inside the callback that was
        // given to this very LoadError.
        failed_->deleteLater();
        failed_ = nullptr;
    }
    // A new search or filter starts at its top.
    if (QScrollBar* bar = list_->verticalScrollBar()) bar->setValue(0);
    content_->setCurrentWidget(loading_);
    load(false);
}

// Reads one window: with `more` the rows after the last one shown, otherwise from the start. Both
// answers first compare generations, so the rows or the error of an earlier search cannot replace
// those of the present one.
void ProductsScreen::load(bool more) {
    if (!scope_) return;
    const int gen = paged_->generation();
    // More rows go on after the last one shown; a change reads again all that is shown.
    const std::optional<Product> after = more && !products_.empty() ? std::optional(products_.back()) : std::nullopt;
    const int limit = paged_->begin(more, int(products_.size()), kFirstWindow, kNextWindow);
    whenDone(
        scope_->read(productRepoProvider)->productWindow(lowOnly_, search_, after, limit), this,
        [this, gen, more](const ProductRepo::ProductWindow& w) {
            if (gen != paged_->generation()) return;
            // Further rows join those shown. A read without `more` replaces them all, so removed
            // products disappear and changed ones take their new place.
            if (more) products_.insert(products_.end(), w.rows.begin(), w.rows.end());
            else products_ = w.rows;
            loaded_ = true;
            // answered is handed both the showing of the rows and the start of another read, so
            // products_ and loaded_ must be up to date before this call.
            paged_->answered(more, w.more, int(products_.size()), [this] { showList(); }, [this](bool m) { load(m); });
        },
        [this, gen](std::exception_ptr e) {
            if (gen != paged_->generation()) return;
            paged_->failed();
            // Keeps retranslate and the currency listener from calling showList, which would put
            // the list over the error page.
            loaded_ = false;
            const QString text = fillText(S::of(this).couldNotLoadProductsTemplate(), "error", failureText(this, e));
            if (failed_) failed_->deleteLater();
            failed_ = new LoadError(text, [this] { restartList(); });
            failed_->setObjectName(QStringLiteral("productsLoadError"));
            content_->addWidget(failed_);
            content_->setCurrentWidget(failed_);
        });
}

KolvRow ProductsScreen::rowOf(const Product& p) const { return productRowOf(p, currency_, canManage_, S::of(this)); }

// Takes all it needs as arguments and uses no screen state. An absent and an empty SKU or barcode
// are treated alike: without a SKU the line is the price, a dot and the barcode, with no gap. A
// tracked product gets a stock chip and the add button, an untracked one a plain text.
KolvRow productRowOf(const Product& p, const QString& currency, bool canManage, const S& s) {
    KolvRow r;
    // Made from the id and not the row number, so it stays with the product when rows move.
    r.key = QStringLiteral("productRow-%1").arg(p.id);
    r.title = p.name;
    r.titleMaxLines = 2;
    QStringList details{Money(p.priceCents).format(currency)};
    if (p.sku && !p.sku->isEmpty()) details << fillText(s.skuTemplate(), "sku", *p.sku);
    if (p.barcode && !p.barcode->isEmpty()) details << *p.barcode;
    r.lines << KolvLine::plain(details.join(QStringLiteral(" · ")), 2);
    if (p.trackStock) {
        const bool low = isLow(p);
        r.chip = KolvChipLook{fillText(s.inStockTemplate(), "n", QString::number(p.stockQty)),
                              low ? kolvChip::errorBack() : kolvChip::neutralBack(),
                              low ? kolvChip::errorText() : kolv::text};
        r.buttons << KolvRowButton{QStringLiteral("addStock"), s.addStock()};
    } else {
        r.plainEnd = s.notTracked();
    }
    r.tappable = canManage;
    return r;
}

void ProductsScreen::showList() {
    const S& s = S::of(this);
    if (products_.empty()) {
        const QString t = search_.trimmed();
        // filtered() trims as well, so a search of blanks alone counts as none. With a search and
        // the low filter both on, the message names the search.
        if (filtered()) {
            emptyText_->setText(!t.isEmpty() ? fillText(s.noProductMatchesTemplate(), "search", t) : s.noProductLow());
            showAll_->show();
        } else {
            emptyText_->setText(canManage_ ? s.noProductsManage() : s.noProductsAsk());
            showAll_->hide();
        }
        content_->setCurrentWidget(emptyBox_);
        return;
    }
    // The same rows shown again keep the place scrolled to.
    QScrollBar* bar = list_->verticalScrollBar();
    const int top = bar ? bar->value() : 0;
    list_->rows()->setRows(int(products_.size()), [this](int row) { return rowOf(products_[size_t(row)]); },
                           canManage_ ? kFabRoom : 0);
    // Set after the rows, because the bar's range depends on them. If the list has become shorter,
    // setValue limits the old place to the new range.
    if (bar) bar->setValue(top);
    content_->setCurrentWidget(list_);
}

// `product` refers into products_, which a reload can replace while the dialog is open, so the
// name for the message is copied first.
void ProductsScreen::addStock(const Product& product) {
    QPointer<ProductsScreen> self = this;
    const QString name = product.name;
    showAddStockDialog(this, product, [self, name](std::optional<qint64> now) {
        // No message appears when the dialog yields no new quantity, or when the screen is gone or
        // hidden by then.
        if (!self || !now || !self->isVisible()) return;
        const QString text = fillText(fillText(S::of(self).stockAddedTemplate(), "name", isolated(name)), "n", QString::number(*now));
        showSnackBar(self, text, 2000);
    });
}

} // namespace varnoke
