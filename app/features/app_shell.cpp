/*
 * Builds the main screen around one KolvShell and keeps it in step with the ProviderScope. Clicks
 * and the tour write a tab index to shellTabProvider; subscriptions then run rebuildNav and
 * refreshHeader, which read the providers afresh. The jobs switch decides the tab list, and a
 * change of it remaps the stored index before the pages are replaced. The factories sit in static
 * storage shared by all shells: the banner factories must be set before a shell is constructed,
 * the others are looked up when needed.
 */
#include "features/app_shell.h"

#include "data/db/database.h"

#include "features/pin_prompt.h"
#include "features/session_end.h"
#include "kolv_ui/kolv_focus.h"
#include "kolv_ui/kolv_widgets.h"
#include "l10n/strings.h"
#include "theme/varnoke_theme.h"
#include "widgets/page_stack.h"
#include "widgets/snack_bar.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <map>

namespace varnoke {

namespace {

// The map is built on first use, so a setter can be the first caller. Looking up an unknown tab
// inserts an empty function, which tests false and leads to the blank page.
AppShell::PageFactory& pageFactory(MenuTab tab) {
    static std::map<MenuTab, AppShell::PageFactory> f;
    return f[tab];
}
AppShell::SettingsPageFactory& settingsFactory() {
    static AppShell::SettingsPageFactory f;
    return f;
}
AppShell::GuideFactory& guideFactory() {
    static AppShell::GuideFactory f;
    return f;
}
AppShell::BannerFactory& updateBannerFactory() {
    static AppShell::BannerFactory f;
    return f;
}

KolvIcon iconOf(MenuTab tab) {
    switch (tab) {
    case MenuTab::today: return KolvIcon::today;
    case MenuTab::sell: return KolvIcon::sell;
    case MenuTab::jobs: return KolvIcon::jobs;
    case MenuTab::bills: return KolvIcon::bills;
    case MenuTab::customers: return KolvIcon::customers;
    case MenuTab::products: return KolvIcon::products;
    }
    return KolvIcon::today;
}

QString labelOf(const S& s, MenuTab tab) {
    switch (tab) {
    case MenuTab::today: return s.navToday();
    case MenuTab::sell: return s.navSell();
    case MenuTab::jobs: return s.navJobs();
    case MenuTab::bills: return s.navBills();
    case MenuTab::customers: return s.navCustomers();
    case MenuTab::products: return s.navProducts();
    }
    return {};
}

QLabel* headerName(QWidget* parent, const QString& objectName, bool light) {
    auto* l = new QLabel(parent);
    l->setObjectName(objectName);
    QFont f = kolvFont(12, light ? 500 : 700);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.4);
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("color: %1;").arg(light ? kolv::quiet.name() : kolv::text.name()));
    return l;
}

} // namespace

void AppShell::setPageFactory(MenuTab tab, PageFactory factory) { pageFactory(tab) = std::move(factory); }
void AppShell::setSettingsPageFactory(SettingsPageFactory factory) { settingsFactory() = std::move(factory); }

namespace {
std::function<QWidget*(QWidget*)>& backupBannerFactory() {
    static std::function<QWidget*(QWidget*)> f;
    return f;
}
} // namespace

void AppShell::setBackupBannerFactory(std::function<QWidget*(QWidget*)> factory) { backupBannerFactory() = std::move(factory); }
void AppShell::setGuideFactory(GuideFactory factory) { guideFactory() = std::move(factory); }
void AppShell::setUpdateBannerFactory(BannerFactory factory) { updateBannerFactory() = std::move(factory); }

AppShell::AppShell(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("appShell"));
    scope_ = ProviderScope::of(parent);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    shell_ = new KolvShell(this);
    layout->addWidget(shell_);
    const S& s = S::of(this);
    // The handler captures nothing of this shell, so a call that comes after the shell is gone
    // touches no freed member.
    KolvFocus::onScanRefused([](QWidget* where) {
        QApplication::beep();
        showSnackBar(where, S::of(where).scanNotTaken());
    });

    shell_->setBrand(new VarnokeWordmark(20));
    shopName_ = headerName(this, QStringLiteral("headerShopName"), false);
    userName_ = headerName(this, QStringLiteral("headerUserName"), true);
    lockButton_ = new KolvHeaderButton(KolvIcon::lock, s.lock(), s.lockTooltip(), [this] { lock(); });
    lockButton_->setObjectName(QStringLiteral("headerLock"));
    settingsButton_ = new KolvHeaderButton(KolvIcon::settings, s.settings(), QString(), [this] { openSettings(); });
    settingsButton_->setObjectName(QStringLiteral("headerSettings"));
    helpButton_ = new KolvHeaderButton(KolvIcon::help, s.help(), s.helpTooltip(), [this] { showGuide(); });
    helpButton_->setObjectName(QStringLiteral("headerHelp"));
    // The tour finds the header buttons by their target ids.
    settingsButton_->setProperty("guideId", QStringLiteral("headerSettings"));
    helpButton_->setProperty("guideId", QStringLiteral("headerHelp"));
    shell_->setActions({shopName_, userName_, lockButton_, settingsButton_, helpButton_});
    shell_->setFooter(new PoweredByFooter);

    auto* banner = new QWidget;
    banner->setObjectName(QStringLiteral("shellBanner"));
    auto* bannerColumn = new QVBoxLayout(banner);
    bannerColumn->setContentsMargins(0, 0, 0, 0);
    bannerColumn->setSpacing(0);
    backupPlace_ = new QWidget(banner);
    backupPlace_->setObjectName(QStringLiteral("backupBannerPlace"));
    new QVBoxLayout(backupPlace_);
    backupPlace_->layout()->setContentsMargins(0, 0, 0, 0);
    updatePlace_ = new QWidget(banner);
    updatePlace_->setObjectName(QStringLiteral("updateBannerPlace"));
    new QVBoxLayout(updatePlace_);
    updatePlace_->layout()->setContentsMargins(0, 0, 0, 0);
    bannerColumn->addWidget(backupPlace_);
    bannerColumn->addWidget(updatePlace_);
    shell_->setBanner(banner);
    // Made once the places are in the tree, so the strips find the providers.
    if (backupBannerFactory()) backupPlace_->layout()->addWidget(backupBannerFactory()(backupPlace_));
    // This factory may return null, and then the place stays empty.
    if (scope_ && updateBannerFactory())
        if (QWidget* strip = updateBannerFactory()(this, updatePlace_)) updatePlace_->layout()->addWidget(strip);

    // A click here only stores the index; the shellTabProvider subscription then sets the
    // selection through rebuildNav, the same path as for the tour.
    shell_->setOnSelect([this](int i) {
        if (scope_) scope_->set(shellTabProvider, i);
    });
    shell_->setWrapNavItem([this](int i, QWidget* control) {
        // The tour finds each navigation item by its target id.
        if (i < tabs_.size()) control->setProperty("guideId", navTarget(tabs_[i]));
        return control;
    });

    // Without a scope the frame stays up with an empty tab list and no subscriptions.
    if (!scope_) return;
    subs_.push_back(scope_->listenNow(jobsOnProvider, [this](bool on) {
        const std::optional<bool> previous = jobsOn_;
        if (previous && *previous == on) return;
        jobsOn_ = on;
        tabs_ = menuTabs(on);
        QList<KolvShell::PageFactory> pages;
        for (MenuTab tab : tabs_)
            pages.append([tab] {
                // Looked up when the page is built, not when the list is made, so a factory
                // registered in between still counts.
                if (const PageFactory& f = pageFactory(tab)) return f();
                auto* page = new QWidget;
                page->setObjectName(QStringLiteral("page-") + menuTabName(tab));
                return page;
            });
        // The user stays on the same tab while the jobs tab comes or goes before it.
        updatingTabs_ = true;
        // The first value has no earlier tab list to map from, so the stored index is then only
        // range-checked below. The flag holds rebuildNav back while tabs_ is already new but the
        // shell still has its old pages.
        if (previous) correctTab(*previous, on);
        updatingTabs_ = false;
        // Read again after the correction, so the new pages arrive together with the index that
        // fits them.
        const int stored = scope_->read(shellTabProvider);
        shell_->setPagesAndSelection(pages, stored >= 0 && stored < tabs_.size() ? stored : 0);
        rebuildNav();
    }));
    subs_.push_back(scope_->listenNow(shellTabProvider, [this](int) { rebuildNav(); }));
    subs_.push_back(scope_->listenNow(jobsDueCountProvider, [this](const AsyncValue<int>&) { rebuildNav(); }));
    subs_.push_back(scope_->listenNow(settingsStreamProvider, [this](const AsyncValue<Setting>&) { refreshHeader(); }));
    subs_.push_back(scope_->listenNow(currentUserProvider, [this](const AsyncValue<std::optional<User>>& u) { onUser(u); }));
    subs_.push_back(scope_->listenNow(canManageProvider, [this](bool) { refreshHeader(); }));
}

// Carries the stored index from the old tab list to the new one by the tab it stands for. With
// jobs at 2 and bills at 3, switching jobs off turns a stored 3 into 2; a stored 2 has no
// counterpart, indexOf gives -1 and the index becomes 0.
void AppShell::correctTab(bool previous, bool now) {
    const QList<MenuTab> before = menuTabs(previous), after = menuTabs(now);
    const int index = scope_->read(shellTabProvider);
    const MenuTab tab = index >= 0 && index < before.size() ? before[index] : MenuTab::today;
    const int moved = int(after.indexOf(tab));
    scope_->set(shellTabProvider, moved < 0 ? 0 : moved);
}

void AppShell::rebuildNav() {
    if (!scope_ || scope_->disposed() || updatingTabs_) return;
    const S& s = S::of(this);
    KolvNavSection section{s.menuTitle(), {}};
    for (MenuTab tab : tabs_) {
        KolvNavItem item{iconOf(tab), labelOf(s, tab), std::nullopt};
        if (tab == MenuTab::jobs) {
            // 0 while the count loads; the kit hides a badge of 0.
            const auto due = scope_->read(jobsDueCountProvider);
            item.badge = due.hasValue() ? due.value() : 0;
        }
        section.items.append(item);
    }
    const int stored = scope_->read(shellTabProvider);
    // An index out of range shows the first tab but is not written back: a stored 5 with five tabs
    // selects 0.
    const int selected = stored >= 0 && stored < tabs_.size() ? stored : 0;
    shell_->setSections({section});
    shell_->setSelectedIndex(selected);
}

// Runs on each resize as well as on provider changes, since the names need a window at least 800
// wide. A name without a value is empty and hidden. The button texts are set again here so that a
// language change reaches them.
void AppShell::refreshHeader() {
    if (!scope_ || scope_->disposed()) return;
    const S& s = S::of(this);
    const bool wide = windowWidthOf(this) >= 800;
    const auto row = scope_->read(settingsStreamProvider);
    const QString shop = row.hasValue() ? row.value().shopName : QString();
    shopName_->setText(shop.toUpper());
    shopName_->setVisible(wide && !shop.isEmpty());
    const auto user = scope_->read(currentUserProvider);
    const QString name = user.hasValue() && user.value() ? user.value()->name : QString();
    userName_->setText(name.toUpper());
    userName_->setVisible(wide && !name.isEmpty());
    lockButton_->setTexts(s.lock(), s.lockTooltip());
    settingsButton_->setTexts(s.settings(), QString());
    helpButton_->setTexts(s.help(), s.helpTooltip());
    // This only hides the button; openSettings asks for the owner PIN in either case.
    settingsButton_->setVisible(scope_->read(canManageProvider));
}

void AppShell::onUser(const AsyncValue<std::optional<User>>& user) {
    refreshHeader();
    // The check is used up only by a real user, so a notification without one leaves it for later.
    // After that, reloads of the user, such as the one finishGuide causes, do not open the tour
    // again.
    if (arrivalChecked_ || !user.hasValue() || !user.value()) return;
    arrivalChecked_ = true;
    if (user.value()->guideSeen) return;
    QPointer<AppShell> self = this;
    // Deferred to the event loop so that the tour is not built inside the notification, which may
    // come while the constructor is still subscribing.
    QTimer::singleShot(0, this, [self] {
        if (self) self->showGuide();
    });
}

void AppShell::lock() {
    if (scope_) endSession(this, *scope_);
}

// openingSettings_ keeps a second click from raising another PIN prompt while the first is
// pending. Success, cancelling and failure all clear it, so the button works again afterwards.
void AppShell::openSettings() {
    if (!scope_ || openingSettings_) return;
    openingSettings_ = true;
    QPointer<AppShell> self = this;
    whenDone(
        askOwnerPin(this, *scope_), this,
        [self](const std::optional<QString>& pin) {
            self->openingSettings_ = false;
            if (!pin) return;
            PageStack* pages = PageStack::of(self);
            if (!pages || !settingsFactory()) return;
            pages->push(settingsFactory()());
        },
        [self](std::exception_ptr) { self->openingSettings_ = false; });
}

void AppShell::showGuide() {
    // The tour overlay shows over the shell while this is set.
    if (guideShowing_) return;
    guideShowing_ = true;
    if (!guideFactory() || !scope_) return;
    QPointer<AppShell> self = this;
    // A step whose tab is not in the menu, such as jobs while it is switched off, gives -1 and
    // leaves the current tab alone.
    auto onStep = [self](MenuTab tab) {
        if (!self || !self->scope_ || self->scope_->disposed()) return;
        const int i = int(self->tabs_.indexOf(tab));
        if (i >= 0 && i != self->scope_->read(shellTabProvider)) self->scope_->set(shellTabProvider, i);
    };
    auto onDone = [self] {
        if (self) self->finishGuide();
    };
    guide_ = guideFactory()(this, scope_->read(canManageProvider), onStep, onDone);
}

void AppShell::finishGuide() {
    if (!scope_) return;
    const std::optional<qint64> id = scope_->read(currentUserIdProvider);
    scope_->set(shellTabProvider, 0);
    guideShowing_ = false;
    // This can run from the overlay's own onDone, so its deletion waits for the event loop; hiding
    // makes it vanish at once. guide_ is a QPointer and becomes null when the overlay is deleted.
    if (guide_) {
        guide_->hide();
        guide_->deleteLater();
    }
    if (!id) return;
    // The scope, not the shell, is the context, so the user is still reloaded when the shell goes
    // away before the write ends. A failed write is ignored: while guideSeen is still false, the
    // next shell opens the tour again.
    QPointer<ProviderScope> scope = scope_;
    whenDone(
        scope_->read(userRepoProvider)->markGuideSeen(*id), scope_,
        [scope] {
            if (scope && !scope->disposed()) scope->invalidate(currentUserProvider);
        },
        [](std::exception_ptr) {});
}

// Texts set in code do not follow a language change by themselves, so the navigation and header
// fetch them anew.
void AppShell::changeEvent(QEvent* e) {
    if (e->type() == QEvent::LanguageChange) {
        rebuildNav();
        refreshHeader();
    }
    QWidget::changeEvent(e);
}

void AppShell::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    refreshHeader();
}

} // namespace varnoke
