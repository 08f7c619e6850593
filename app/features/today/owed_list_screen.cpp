/*
 * Lists the customers who have unpaid bills and narrows them by a search. The search box writes
 * owedSearchProvider; owedListProvider watches it and runs owedCustomers again when the text or
 * one of its tables changes. Each result reaches showState, which fills the model or shows a
 * message, and the delegate paints the rows from the model's roles. The child widgets are made on
 * the first show that finds a provider scope, so model() and list() return null until then.
 */
#include "features/today/owed_list_screen.h"

#include "data/db/database.h"
#include "data/db_errors.h"
#include "data/repos/customer_repo.h"
#include "data/repos/sale_money.h"
#include "domain/money.h"
#include "domain/phone.h"
#include "features/record_pages.h"
#include "features/today/today_widgets.h"
#include "kolv_ui/kolv_theme.h"
#include "l10n/strings.h"
#include "providers/providers.h"
#include "widgets/page_stack.h"
#include "widgets/shared_controls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QStackedLayout>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace varnoke {

std::vector<OwedCustomer> owedCustomers(Executor& ex, const QString& search) {
    // The same matching as the customers list.
    const auto [namePattern, digitsPattern] = CustomerRepo::searchPatterns(search);
    // The inner query makes one row per customer from pending bills that are not voided; bills
    // without a customer are left out. The test on owed_cents comes after the sum, so a customer
    // whose bills add up to zero or less is dropped. MIN skips NULL due dates, so first_due is
    // NULL only when none of the bills has one. The id at the end of the ordering keeps customers
    // with equal names in a steady order. The values are bound in the order of the question marks:
    // name, mobile as typed, mobile by digits.
    const ResultSet rows = ex.select(
        QStringLiteral("SELECT c.*, o.owed_cents, o.first_due FROM (SELECT s.customer_id AS cid, SUM(") +
            QLatin1String(owedSql) +
            QStringLiteral(") AS owed_cents, MIN(s.due_date) AS first_due FROM sales s WHERE s.payment_status = "
                           "'pending' AND s.voided_at IS NULL AND s.customer_id IS NOT NULL GROUP BY s.customer_id) o "
                           "JOIN customers c ON c.id = o.cid WHERE o.owed_cents > 0 AND "
                           "(c.name LIKE ? OR c.mobile LIKE ? OR c.mobile LIKE ?) "
                           "ORDER BY c.name COLLATE NOCASE ASC, c.id ASC"),
        {namePattern, namePattern, digitsPattern});
    std::vector<OwedCustomer> out;
    out.reserve(rows.size());
    for (const ResultRow& r : rows) {
        OwedCustomer row{CustomersTable::map(r), r.intOf(QStringLiteral("owed_cents")), std::nullopt};
        // The column holds seconds since the epoch. A NULL leaves firstDue empty, and such a row
        // is not counted as overdue.
        if (auto due = r.optIntOf(QStringLiteral("first_due"))) row.firstDue = QDateTime::fromSecsSinceEpoch(*due);
        out.push_back(std::move(row));
    }
    return out;
}

// An empty firstDue gives false, and the comparison is strict. With a due time of 00:00 on the
// 5th, a now of 23:59 on the 4th gives false and 09:00 on the 5th gives true.
bool owedRowOverdue(const OwedCustomer& row, const QDateTime& now) { return row.firstDue && *row.firstDue < now; }

// Rows, symbol and time change together inside one reset, so the view can't pair new rows with an
// old symbol. The time is kept as given: a row's overdue mark changes only when this is called
// again.
void OwedListModel::setRows(std::vector<OwedCustomer> rows, const QString& symbol, const QDateTime& now) {
    beginResetModel();
    rows_ = std::move(rows);
    symbol_ = symbol;
    now_ = now;
    endResetModel();
}

// A valid parent is itself a row, and rows of a flat list have no children.
int OwedListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant OwedListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(rows_.size())) return {};
    const OwedCustomer& r = rows_[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case nameRole: return r.customer.name;
    // An empty mobile stays an empty string, which the delegate takes as the sign to centre the
    // name on its own.
    case mobileRole: return r.customer.mobile.isEmpty() ? QString() : Phones::display(r.customer.mobile);
    case amountRole: return Money(r.owedCents).format(symbol_);
    case overdueRole: return owedRowOverdue(r, now_);
    case idRole: return r.customer.id;
    default: return {};
    }
}

namespace {

const StateProvider<QString> owedSearchProvider("_owedSearchProvider", [](Ref&) { return QString(); }, true);

const StreamProvider<std::vector<OwedCustomer>> owedListProvider(
    "_owedListProvider",
    [](Ref& ref) -> Stream<std::vector<OwedCustomer>> {
        // Watched, so each change of the search text builds a new stream with the new pattern.
        const QString search = ref.watch(owedSearchProvider);
        AppDatabase* db = ref.watch(appDatabaseProvider);
        // Writes to these tables make the query run again. If the statement comes to read another
        // table, name it here too, or the list will go stale. The search text is captured by value
        // because the query also runs after this function has returned.
        return streamOf(db->watch<std::vector<OwedCustomer>>(
            {QStringLiteral("customers"), QStringLiteral("sales"), QStringLiteral("payment_sales")},
            [search](Executor& ex) { return owedCustomers(ex, search); }));
    },
    true);

// A row: name and mobile at the left; the amount and, when due, "Overdue" at the right; a
// one-pixel divider under it.
class OwedDelegate : public QStyledItemDelegate {
public:
    OwedDelegate(QString overdue, QObject* parent) : QStyledItemDelegate(parent), overdue_(std::move(overdue)) {}
    // 64 pixels of content and one for the divider. The height must stay the same for each row,
    // since the list is set to uniform item sizes and measures just one.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {200, 65}; }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        p->save();
        // Text keeps 16 pixels from each side and stays off the bottom pixel, which belongs to the
        // divider.
        const QRect r = option.rect.adjusted(16, 0, -16, -1);
        if (option.state & QStyle::State_MouseOver) p->fillRect(option.rect, kolv::panelHover);
        const QString amount = index.data(OwedListModel::amountRole).toString();
        const bool overdue = index.data(OwedListModel::overdueRole).toBool();
        const QFont amountFont = kolvFont(16, 600);
        // The right column is as wide as the amount or the overdue word, whichever is wider, plus
        // 8. The word is counted even when the row isn't overdue. For an amount of 70 and a word
        // of 50 the column is 78; in a row 400 wide, r is 368 and the name gets 368 - 78 - 8 = 282
        // before it is cut with an ellipsis.
        const int rightWidth = std::max(QFontMetrics(amountFont).horizontalAdvance(amount),
                                        QFontMetrics(kolvFont(12, 600)).horizontalAdvance(overdue_)) + 8;
        const QRect left(r.left(), r.top(), r.width() - rightWidth - 8, r.height());
        const QRect right(r.right() - rightWidth, r.top(), rightWidth, r.height());
        const QString mobile = index.data(OwedListModel::mobileRole).toString();
        const QFont nameFont = kolvFont(16, 500);
        p->setFont(nameFont);
        p->setPen(kolv::text);
        const QString name = QFontMetrics(nameFont).elidedText(index.data(OwedListModel::nameRole).toString(), Qt::ElideRight, left.width());
        if (mobile.isEmpty()) {
            p->drawText(left, Qt::AlignVCenter | Qt::AlignLeft, name);
        } else {
            // Two lines, at 10 and 34 from the top. The amount and the overdue word use the same
            // offsets, so the two sides line up.
            p->drawText(QRect(left.left(), left.top() + 10, left.width(), 24), Qt::AlignVCenter | Qt::AlignLeft, name);
            p->setFont(kolvFont(13));
            p->setPen(kolv::quiet);
            p->drawText(QRect(left.left(), left.top() + 34, left.width(), 20), Qt::AlignVCenter | Qt::AlignLeft, mobile);
        }
        p->setFont(amountFont);
        p->setPen(kolv::text);
        if (overdue) {
            p->drawText(QRect(right.left(), right.top() + 10, right.width(), 24), Qt::AlignVCenter | Qt::AlignRight, amount);
            p->setFont(kolvFont(12, 600));
            p->setPen(kolv::error);
            p->drawText(QRect(right.left(), right.top() + 34, right.width(), 20), Qt::AlignVCenter | Qt::AlignRight, overdue_);
        } else {
            p->drawText(right, Qt::AlignVCenter | Qt::AlignRight, amount);
        }
        p->setPen(kolv::rule);
        // Drawn last and over the full row width, so the hover fill can't cover it.
        p->drawLine(option.rect.left(), option.rect.bottom(), option.rect.right(), option.rect.bottom());
        p->restore();
    }

private:
    QString overdue_;
};

} // namespace

OwedListScreen::OwedListScreen(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("owedListScreen")); }

void OwedListScreen::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // scope_ doubles as the mark that the screen is built. Later shows do nothing more, while a
    // show that found no scope leaves it null and the next one tries again.
    if (!scope_) build();
}

void OwedListScreen::build() {
    scope_ = ProviderScope::of(this);
    if (!scope_) return;
    const S& s = S::of(this);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#owedListScreen { background: %1; }").arg(kolv::page.name()));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("owedBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral("#owedBar { background: %1; border-bottom: 1px solid %2; }")
                           .arg(kolv::chrome.name(), kolv::rule.name()));
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 8, 16, 8);
    auto* back = new QPushButton(kolvIcon(KolvIcon::arrowBack, kolv::text, 22), QString(), bar);
    back->setObjectName(QStringLiteral("owedBack"));
    setButtonKind(back, kolv::ButtonKind::text);
    connect(back, &QPushButton::clicked, this, [this] {
        if (PageStack* pages = PageStack::of(this)) pages->pop();
    });
    barRow->addWidget(back);
    auto* title = new QLabel(s.owedTitle(), bar);
    title->setObjectName(QStringLiteral("owedTitle"));
    setTextStyle(title, kolv::TextStyle::titleLarge);
    barRow->addWidget(title, 1);
    layout->addWidget(bar);

    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("owedSearch"));
    search_->setPlaceholderText(s.owedSearchHint());
    search_->addAction(kolvIcon(KolvIcon::search, kolv::quiet, 20), QLineEdit::LeadingPosition);
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(16, 12, 16, 8);
    searchRow->addWidget(search_);
    layout->addLayout(searchRow);

    auto* areaHost = new QWidget(this);
    area_ = new QStackedLayout(areaHost);
    auto* loading = new QWidget(areaHost);
    auto* loadingLayout = new QVBoxLayout(loading);
    loadingLayout->addWidget(new Spinner(32, loading), 0, Qt::AlignCenter);
    loading->setObjectName(QStringLiteral("owedLoading"));
    message_ = new QLabel(areaHost);
    message_->setObjectName(QStringLiteral("owedMessage"));
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    message_->setContentsMargins(24, 24, 24, 24);
    list_ = new QListView(areaHost);
    list_->setObjectName(QStringLiteral("owedList"));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setMouseTracking(true);
    list_->setUniformItemSizes(true);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    model_ = new OwedListModel(this);
    list_->setModel(model_);
    list_->setItemDelegate(new OwedDelegate(s.owedOverdue(), list_));
    connect(list_, &QListView::clicked, this, [this](const QModelIndex& i) { open(i); });
    connect(list_, &QListView::activated, this, [this](const QModelIndex& i) { open(i); });
    // The order matters: showState picks a page by its index, 0 for loading, 1 for the message and
    // 2 for the list.
    area_->addWidget(loading);
    area_->addWidget(message_);
    area_->addWidget(list_);
    layout->addWidget(areaHost, 1);

    // The lambda holds the scope through a QPointer, which turns null if the scope is destroyed
    // before the search box.
    QPointer<ProviderScope> scope = scope_;
    connect(search_, &QLineEdit::textChanged, this, [scope](const QString& text) {
        if (scope) scope->set(owedSearchProvider, text);
    });
    // Kept as the last step because showState uses the area, the message, the model and the search
    // box, which must all exist by the first delivery.
    sub_ = scope_->listenNow(owedListProvider, [this](const AsyncValue<std::vector<OwedCustomer>>& v) { showState(v); });
}

void OwedListScreen::showState(const AsyncValue<std::vector<OwedCustomer>>& v) {
    const S& s = S::of(this);
    if (v.isLoading()) {
        area_->setCurrentIndex(0);
        return;
    }
    if (v.hasError()) {
        message_->setText(fillText(s.owedCouldNotLoad(), {{"error", failureText(s, v.error())}}));
        area_->setCurrentIndex(1);
        return;
    }
    // The symbol and the time are read once per delivery and handed over with the rows. Rs stands
    // in while the settings have no value.
    const auto row = scope_->read(settingsStreamProvider);
    const QString symbol = row.hasValue() ? row.value().currencySymbol : QStringLiteral("Rs");
    // Done before the check for an empty result, so the hidden list doesn't hold on to earlier
    // rows.
    model_->setRows(v.value(), symbol, scope_->read(clockProvider)());
    if (v.value().empty()) {
        // A blank box means that nobody owes at all; otherwise the search matched nobody. Spaces
        // alone count as blank.
        message_->setText(search_->text().trimmed().isEmpty() ? s.owedNobody() : s.owedNothingFound());
        area_->setCurrentIndex(1);
        return;
    }
    area_->setCurrentIndex(2);
}

// The new page passes to the page stack. Without a stack nobody would own it, so it is deleted
// here; a null page means there is nothing to open.
void OwedListScreen::open(const QModelIndex& index) {
    if (!index.isValid()) return;
    QWidget* page = RecordPages::customerPage(index.data(OwedListModel::idRole).toLongLong());
    if (!page) return;
    if (PageStack* stack = PageStack::of(this)) stack->push(page);
    else delete page;
}

} // namespace varnoke
