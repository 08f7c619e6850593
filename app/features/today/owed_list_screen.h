#pragma once

#include "data/db/tables.h"
#include "providers/provider_scope.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QWidget>

#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QListView;
class QStackedLayout;

namespace varnoke {

class Database;
class Executor;

// One customer who owes: what they owe over their open bills and the earliest due day among
// those bills (the start of that day), if any has one.
struct OwedCustomer {
    Customer customer;
    qint64 owedCents = 0;
    std::optional<QDateTime> firstDue;
    bool operator==(const OwedCustomer&) const = default;
};

// The customers who owe, matching a search as the customers list does, by name ignoring case.
// One statement over the open bills, however many customers owe.
std::vector<OwedCustomer> owedCustomers(Executor& ex, const QString& search);

// A bill is overdue here from the start of its due day.
bool owedRowOverdue(const OwedCustomer& row, const QDateTime& now);

class OwedListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { nameRole = Qt::UserRole + 1, mobileRole, amountRole, overdueRole, idRole };
    using QAbstractListModel::QAbstractListModel;
    void setRows(std::vector<OwedCustomer> rows, const QString& symbol, const QDateTime& now);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    const std::vector<OwedCustomer>& rows() const { return rows_; }

private:
    std::vector<OwedCustomer> rows_;
    QString symbol_;
    QDateTime now_;
};

// "Money owed": the customers who owe, searched by name or mobile; a row opens the customer.
class OwedListScreen : public QWidget {
    Q_OBJECT
public:
    explicit OwedListScreen(QWidget* parent = nullptr);
    OwedListModel* model() const { return model_; }
    QListView* list() const { return list_; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    void build();
    void showState(const AsyncValue<std::vector<OwedCustomer>>& v);
    void open(const QModelIndex& index);

    ProviderScope* scope_ = nullptr;
    QLineEdit* search_ = nullptr;
    QStackedLayout* area_ = nullptr;
    QLabel* message_ = nullptr;
    QListView* list_ = nullptr;
    OwedListModel* model_ = nullptr;
    ProviderSubscription sub_;
};

} // namespace varnoke
