#pragma once

#include "providers/providers.h"

#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

#include <optional>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace varnoke {

// The active users in id order, for the log-in screen. Auto-dispose.
extern const FutureProvider<std::vector<User>> activeUsersProvider;

// The log-in: pick your name ("Who is selling?"), type your 4-digit PIN on the pad or keyboard.
// A right PIN sets the current user; wrong ones count towards the shared lock-out.
class PinScreen : public QWidget {
    Q_OBJECT
public:
    explicit PinScreen(QWidget* parent = nullptr);
    ~PinScreen() override;

    // The digit a key types, or none: top-row and number-pad digits, or a digit character.
    static std::optional<QString> digitOf(const QKeyEvent& event);

    QString typedPin() const { return pin_; }
    QString errorText() const { return error_.value_or(QString()); }
    bool busy() const { return busy_; }

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    std::optional<User> askedUser() const;
    void rebuild();
    void buildNamePicker(QVBoxLayout* column);
    void buildPinPad(QVBoxLayout* column, const User& user);
    void updatePad();
    void choose(const std::optional<User>& user);
    void tap(const User& user, const QString& digit);
    void back();
    void startTicker(qint64 userId);

    ProviderScope* scope_;
    std::optional<User> chosen_;
    QString pin_;
    std::optional<QString> error_;
    bool busy_ = false;
    QTimer ticker_;
    qint64 tickerUser_ = 0;
    std::vector<User> users_;
    AsyncValue<std::vector<User>> usersState_ = AsyncValue<std::vector<User>>::loading();
    std::optional<QString> shopName_;
    QWidget* content_ = nullptr;
    QWidget* dots_ = nullptr;
    QLabel* errorLabel_ = nullptr;
    ProviderSubscription usersSub_;
    ProviderSubscription settingsSub_;
};

} // namespace varnoke
