#pragma once

#include "data/repos/customer_repo.h"
#include "features/record_list_common.h"
#include "kolv_ui/kolv_list.h"
#include "providers/provider_scope.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;

namespace varnoke {

class KolvExtendedFab;
class ListArea;

// Opens the customer form (a new customer without `existing`).
void openCustomerForm(QWidget* context, std::optional<Customer> existing = std::nullopt);

// The customers tab: those who owe first, found by name or number; each opens its page.
class CustomersScreen : public QWidget {
    Q_OBJECT
public:
    explicit CustomersScreen(QWidget* parent = nullptr);
    KolvListView* list() const;

protected:
    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void bind();
    void restart();
    void showRows(const std::vector<CustomerWithOwed>& rows);

    ScreenTexts texts_;
    HelpTip* tip_ = nullptr;
    ProviderScope* scope_ = nullptr;
    QLineEdit* search_;
    ListArea* area_;
    KolvExtendedFab* fab_;
    std::vector<CustomerWithOwed> rows_;
    QString currency_ = QStringLiteral("Rs");
    Subscription sub_;
    std::vector<ProviderSubscription> subs_;
};

} // namespace varnoke
