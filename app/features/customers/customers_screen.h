#pragma once

#include "data/repos/customer_repo.h"
#include "features/record_list_screen.h"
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
class CustomersScreen : public RecordListScreen {
    Q_OBJECT
public:
    explicit CustomersScreen(QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* e) override;
    void restart() override;
    void reshow() override { showRows(rows_); }

private:
    void showRows(const std::vector<CustomerWithOwed>& rows);

    HelpTip* tip_ = nullptr;
    QLineEdit* search_;
    KolvExtendedFab* fab_;
    std::vector<CustomerWithOwed> rows_;
};

} // namespace varnoke
