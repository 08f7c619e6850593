#pragma once

#include "providers/providers.h"

#include <QWidget>

#include <optional>

namespace varnoke {

// The warning strip above the shell's pages: the current backup warning in one line; owners and
// admins fix it with a tap, others are told to ask the owner.
class BackupBanner : public QWidget {
    Q_OBJECT
public:
    explicit BackupBanner(QWidget* parent = nullptr);
    std::optional<BackupWarning> shown() const { return shown_; }

protected:
    void changeEvent(QEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void rebuild();
    void fix(BackupWarning warning);

    ProviderScope* scope_;
    QWidget* strip_ = nullptr;
    std::optional<BackupWarning> shown_;
    bool canFix_ = false;
    std::vector<ProviderSubscription> subs_;
};

} // namespace varnoke
