#pragma once

#include "providers/providers.h"

#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace varnoke {

// The backup block of the settings page: the backup folder, the last backup, the current warning,
// choosing the folder and backing up now, and for the owner the doors to moving the shop,
// starting anew and removing it from this computer.
class BackupSection : public QWidget {
    Q_OBJECT
public:
    // The owner's leaving flows, each given the section as its context. A block whose flow is not
    // registered is not shown.
    enum class Flow { changeDevice, startNewShop, removeFromThisComputer };
    static void setLeavingFlow(Flow flow, std::function<void(QWidget* context)> run);
    static std::function<void(QWidget* context)> leavingFlow(Flow flow);

    explicit BackupSection(QWidget* parent = nullptr);
    bool busy() const { return busy_; }

protected:
    void changeEvent(QEvent* e) override;

private:
    void rebuild();
    void build();
    void backUpNow();
    // Gives the focus back to the control that had it before a rebuild or a disabling.
    void returnFocus();

    ProviderScope* scope_;
    QVBoxLayout* column_;
    QWidget* content_ = nullptr;
    QPointer<QPushButton> backUpNow_;
    QString focusReturn_;
    bool busy_ = false;
    std::vector<ProviderSubscription> subs_;
};

// The text of a warning in the table of `context`.
// The text of a warning in the table of `context`; a folder that refused the copy says why.
QString backupWarningText(QWidget* context, BackupWarning warning, const BackupSettings& settings);

} // namespace varnoke
