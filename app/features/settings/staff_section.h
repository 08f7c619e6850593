#pragma once

#include "providers/providers.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace varnoke {

// The people who may log in: each active user with "Change PIN" and, but for oneself, "Remove";
// and "Add a person" as a cashier or an owner. Removing makes a user inactive, never deletes.
class StaffSection : public QWidget {
    Q_OBJECT
public:
    explicit StaffSection(QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* e) override;

private:
    void rebuild();
    void add();
    void changePin(const User& user);
    void remove(const User& user);

    ProviderScope* scope_;
    QLabel* title_;
    QLabel* help_;
    QVBoxLayout* rows_;
    QPushButton* add_;
    std::vector<User> users_;
    std::vector<ProviderSubscription> subs_;
};

} // namespace varnoke
