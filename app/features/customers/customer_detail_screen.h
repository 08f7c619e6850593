#pragma once

#include "data/repos/customer_repo.h"
#include "features/screen_texts.h"
#include "providers/provider_scope.h"
#include "widgets/busy_button.h"
#include "widgets/list_area.h"
#include "widgets/page_bar.h"
#include "widgets/paged_list.h"

#include <QPointer>
#include <QSet>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace varnoke {

class BusyButton;
class KolvListView;
class KolvSegmented;
class PageBar;
class ListArea;

// One customer's page: details, the unpaid bills ticked for a payment (all of them at first and
// after every payment), the payment itself, and every past bill. Both lists are read in windows
// as they are scrolled; the ticks are a rule over every open bill, summed by the database.
class CustomerDetailScreen : public QWidget {
    Q_OBJECT
public:
    explicit CustomerDetailScreen(qint64 customerId, QWidget* parent = nullptr);
    qint64 customerId() const { return customerId_; }
    // The ticked bills among those read so far.
    QSet<qint64> selectedBillIds() const;
    const BillTicks& ticks() const { return ticks_; }
    static constexpr int kFirstWindow = 50;
    static constexpr int kNextWindow = 100;
    bool saving() const { return saving_; }
    QString method() const { return method_; }
    KolvListView* unpaidList() const;
    KolvListView* pastList() const;

protected:
    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void bind();
    void showCustomer(const std::optional<Customer>& c);
    void loadUnpaid(bool more);
    void loadPast(bool more);
    // The first window of one of the two lists, or its next, as `paged` rules: `read` asks the
    // repository, `show` lays out what came, `again` reads on; `loaded`, when given, is set once one came.
    template <class Window, class Row>
    void loadWindow(PagedList& paged, std::vector<Row>& rows, ListArea* area, bool more,
                    QFuture<Window> (CustomerRepo::*read)(qint64, std::optional<CustomerBillCursor>, int),
                    void (CustomerDetailScreen::*show)(), void (CustomerDetailScreen::*again)(bool),
                    bool* loaded = nullptr);
    void loadSummary();
    void restartTicks();
    void showUnpaid();
    void showPast();
    void refreshSelection();
    void takePayment();
    void setSaving(bool on);

    const qint64 customerId_;
    ScreenTexts texts_;
    ProviderScope* scope_ = nullptr;
    PageBar* bar_;
    QPushButton* edit_;
    QStackedWidget* body_;
    QWidget* loading_;
    QLabel* mobile_;
    QLabel* address_;
    QLabel* nic_;
    ListArea* unpaid_;
    QWidget* paymentBox_;
    QLabel* selectedTotal_;
    QLineEdit* amount_;
    QLabel* guidance_;
    KolvSegmented* methodChoice_;
    BusyButton* take_;
    ListArea* past_;

    std::optional<Customer> customer_;
    std::vector<UnpaidBill> unpaidBills_;
    std::vector<Sale> pastBills_;
    std::unique_ptr<PagedList> unpaidPaged_;
    std::unique_ptr<PagedList> pastPaged_;
    QMetaObject::Connection changes_;
    bool unpaidLoaded_ = false;
    BillTicks ticks_;
    bool ticksPinned_ = false;  // `upTo` set from the first sum
    UnpaidSummary summary_;
    int summaryAsked_ = 0;
    QString method_ = QStringLiteral("cash");
    bool saving_ = false;
    QPointer<QWidget> receipt_;
    QString currency_ = QStringLiteral("Rs");
    std::vector<Subscription> subs_;
    std::vector<ProviderSubscription> providerSubs_;
};

} // namespace varnoke
