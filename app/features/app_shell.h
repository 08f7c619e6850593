#pragma once

#include "features/menu_tabs.h"
#include "kolv_ui/kolv_shell.h"
#include "providers/providers.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;

namespace varnoke {

class KolvHeaderButton;

// The screen a logged-in user works in: the kit's shell filled with the menu tabs and their
// pages, the header (shop and user name, Lock, Settings for owners, Help) and the places of the
// backup and update strips above the pages.
class AppShell : public QWidget {
    Q_OBJECT
public:
    using PageFactory = std::function<QWidget*()>;
    using SettingsPageFactory = std::function<QWidget*()>;
    // The tour over `host`: its steps for the can-manage value, a tab switch per step and the
    // finishing routine.
    using GuideFactory = std::function<QWidget*(QWidget* host, bool canManage, std::function<void(MenuTab)> onStep,
                                                std::function<void()> onDone)>;

    explicit AppShell(QWidget* parent = nullptr);

    // The screens of the tabs and the settings page, one factory per tab, given by wireProgram
    // (app_root); a tab without one shows an empty page.
    static void setPageFactory(MenuTab tab, PageFactory factory);
    static void setSettingsPageFactory(SettingsPageFactory factory);
    static void setGuideFactory(GuideFactory factory);
    // The backup warning strip; without it the place stays empty.
    static void setBackupBannerFactory(std::function<QWidget*(QWidget* parent)> factory);
    // The update strip, made into its place.
    using BannerFactory = std::function<QWidget*(AppShell* shell, QWidget* place)>;
    static void setUpdateBannerFactory(BannerFactory factory);

    KolvShell* shell() const { return shell_; }
    QList<MenuTab> tabs() const { return tabs_; }
    bool guideShowing() const { return guideShowing_; }
    QWidget* guide() const { return guide_; }
    // The places above the pages: the backup warning strip and, below it, the update strip.
    QWidget* backupBannerPlace() const { return backupPlace_; }
    QWidget* updateBannerPlace() const { return updatePlace_; }

    void lock();
    void openSettings();
    void showGuide();
    void finishGuide();

protected:
    void changeEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void rebuildNav();
    void refreshHeader();
    void correctTab(bool previous, bool now);
    void onUser(const AsyncValue<std::optional<User>>& user);

    ProviderScope* scope_;
    KolvShell* shell_;
    QLabel* shopName_;
    QLabel* userName_;
    KolvHeaderButton* lockButton_;
    KolvHeaderButton* settingsButton_;
    KolvHeaderButton* helpButton_;
    QWidget* backupPlace_;
    QWidget* updatePlace_;
    QList<MenuTab> tabs_;
    std::optional<bool> jobsOn_;
    bool guideShowing_ = false;
    QPointer<QWidget> guide_;
    bool arrivalChecked_ = false;
    bool openingSettings_ = false;
    bool updatingTabs_ = false;
    std::vector<ProviderSubscription> subs_;
};

} // namespace varnoke
