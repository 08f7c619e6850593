#pragma once

#include "data/repos/bill_list_query.h"
#include "features/screen_texts.h"
#include "kolv_ui/kolv_list.h"
#include "providers/provider_scope.h"
#include "widgets/list_area.h"
#include "widgets/page_bar.h"
#include "widgets/paged_list.h"

#include <QDateTime>
#include <QWidget>

#include <atomic>
#include <memory>
#include <optional>

class QLineEdit;

namespace varnoke {

class HelpTip;
class KolvChoiceChips;
class KolvSegmented;
class ListArea;
class PageBar;
class QuotationsList;
class S;

enum class BillPeriod { today, thisWeek, thisMonth, all };

// The start of a period on the local clock: today's midnight, the Monday of this week's, the
// 1st of this month's, or none. Days are counted on the calendar, so a week across a change of
// the clocks still starts at its Monday's midnight.
std::optional<QDateTime> billPeriodStart(BillPeriod period, const QDateTime& now);

// One bill as the list shows it.
KolvRow billRowOf(const BillSummary& b, const QString& currency, const S& s);

// The bills tab: the bills of a period (kept for the run) or found by a search, newest first,
// and the quotations view. The list is read in windows as it is scrolled, and every change of
// what it reads re-reads what it shows.
class BillsScreen : public QWidget {
    Q_OBJECT
public:
    explicit BillsScreen(QWidget* parent = nullptr);
    ~BillsScreen() override;
    KolvListView* list() const;
    QuotationsList* quotations() const { return quotations_; }
    const QList<BillSummary>& shownBills() const { return rows_; }
    bool hasMore() const { return paged_->more(); }
    std::optional<QDateTime> periodStart() const { return since_; }

    static constexpr int kFirstWindow = 100;
    static constexpr int kNextWindow = 200;

protected:
    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void bind();
    void setView(int view);
    void restart();
    void load(bool more);
    void showRows();

    ScreenTexts texts_;
    ProviderScope* scope_ = nullptr;
    PageBar* bar_;
    HelpTip* tip_ = nullptr;
    KolvSegmented* switch_;
    QWidget* billsView_;
    QLineEdit* search_;
    KolvChoiceChips* chips_;
    ListArea* area_;
    QuotationsList* quotations_ = nullptr;
    QString currency_ = QStringLiteral("Rs");
    std::optional<QDateTime> since_;
    QString searchText_;
    QList<BillSummary> rows_;
    std::unique_ptr<PagedList> paged_;
    // The generation the worker is to answer: an older search still in its steps stops.
    std::shared_ptr<std::atomic_int> asked_ = std::make_shared<std::atomic_int>(0);
    std::vector<ProviderSubscription> subs_;
    QMetaObject::Connection changes_;
};

} // namespace varnoke
