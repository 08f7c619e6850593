#pragma once

#include "data/repos/customer_repo.h"
#include "features/screen_texts.h"
#include "providers/provider_scope.h"
#include "widgets/busy_button.h"
#include "widgets/list_area.h"
#include "widgets/page_bar.h"

#include <QPointer>
#include <QSet>
#include <QWidget>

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
// after every payment), the payment itself, and every past bill.
class CustomerDetailScreen : public QWidget {
    Q_OBJECT
public:
    explicit CustomerDetailScreen(qint64 customerId, QWidget* parent = nullptr);
    qint64 customerId() const { return customerId_; }
    const QSet<qint64>& selectedBillIds() const { return selected_; }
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
    void syncSelection(const std::vector<UnpaidBill>& bills);
    void showUnpaid();
    void showPast(const std::vector<Sale>& bills);
    void refreshSelection();
    void takePayment();
    void setSaving(bool on);
    qint64 selectedTotal() const;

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
    bool unpaidLoaded_ = false;
    QSet<qint64> selected_;
    bool selectionStarted_ = false;
    QString method_ = QStringLiteral("cash");
    bool saving_ = false;
    QPointer<QWidget> receipt_;
    QString currency_ = QStringLiteral("Rs");
    std::vector<Subscription> subs_;
    std::vector<ProviderSubscription> providerSubs_;
};

} // namespace varnoke
