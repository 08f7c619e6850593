/*
 * Puts the program together and decides which screen is on view from start to login. VarnokeApp
 * registers the page factories, sets theme and language, and fills a page stack whose home is a
 * BackupRunner around the StartupGate; its settings subscription feeds applyLanguage. StartupGate
 * is a small state machine: init asks the database for the owner's id, and that answer, a settings
 * row or a change of user calls update. update works out the state from ownerId_, lastRow_,
 * failure_ and the current user, and hands a new widget to show, which swaps it in.
 */
#include "app_root.h"

#include "data/db_errors.h"
#include "features/app_shell.h"
#include "features/backup/backup_banner.h"
#include "features/backup/backup_runner.h"
#include "features/backup/backup_section.h"
#include "features/backup/bring_your_data.h"
#include "features/backup/full_export_button.h"
#include "features/backup/leaving_flows.h"
#include "features/billing/billing_screen.h"
#include "features/bills/bills_screen.h"
#include "features/bring_your_data.h"
#include "features/customers/customer_detail_screen.h"
#include "features/customers/customers_screen.h"
#include "features/guide/guide_overlay.h"
#include "features/guide/guide_steps.h"
#include "features/jobs/jobs_screen.h"
#include "features/login/auto_lock.h"
#include "features/login/pin_screen.h"
#include "features/products/products_screen.h"
#include "features/quotations/quotation_screen.h"
#include "features/receipt/payment_receipt_screen.h"
#include "features/receipt/receipt_screen.h"
#include "features/record_pages.h"
#include "features/session_end.h"
#include "features/settings/settings_screen.h"
#include "features/setup/setup_screen.h"
#include "features/today/owed_list_screen.h"
#include "features/today/today_charts.h"
#include "features/today/today_dashboard.h"
#include "features/today/today_screen.h"
#include "features/update/update_ui.h"
#include "kolv_ui/kolv_dialog.h"
#include "kolv_ui/kolv_theme.h"
#include "l10n/strings.h"
#include "theme/varnoke_theme.h"
#include "widgets/page_stack.h"
#include "widgets/restart_scope.h"
#include "widgets/shared_controls.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <unicode/locid.h>

#include <cstdlib>

namespace varnoke {

void wireProgram() {
    // The flag lasts as long as the process, so a second VarnokeApp uses the factories registered
    // for the first. Nothing registered here may therefore capture a particular window or scope;
    // what a factory needs reaches it as an argument.
    static bool wired = false;
    if (wired) return;
    wired = true;

    AppShell::setPageFactory(MenuTab::today, [] { return new TodayScreen; });
    AppShell::setPageFactory(MenuTab::sell, [] { return new BillingScreen; });
    setCartSetAside(holdAtSessionEnd);
    AppShell::setPageFactory(MenuTab::bills, [] { return new BillsScreen; });
    AppShell::setPageFactory(MenuTab::customers, [] { return new CustomersScreen; });
    AppShell::setPageFactory(MenuTab::products, [] { return new ProductsScreen(false); });
    AppShell::setPageFactory(MenuTab::jobs, [] { return new JobsScreen; });
    AppShell::setSettingsPageFactory([] { return new SettingsScreen; });
    AppShell::setGuideFactory([](QWidget* shell, bool canManage, std::function<void(MenuTab)> onStep, std::function<void()> onDone) {
        // Part of the shell, so pointer use over the tour counts as use of the shell (auto-lock),
        // and the tour goes with it (a lock or a restart).
        return new GuideOverlay(shell, guideSteps(canManage), canManage, std::move(onStep), std::move(onDone));
    });
    AppShell::setBackupBannerFactory([](QWidget* parent) { return new BackupBanner(parent); });
    AppShell::setUpdateBannerFactory([](AppShell* shell, QWidget* place) {
        // The banner's callback may run after the shell is gone. The QPointer is null by then, so
        // the click does nothing.
        QPointer<AppShell> s = shell;
        return new UpdateBanner(
            [s] {
                if (s) s->openSettings();
            },
            place);
    });

    RecordPages::setReceiptPage([](qint64 saleId) -> QWidget* { return new ReceiptScreen(saleId); });
    RecordPages::setQuotationPage([](qint64 id) -> QWidget* { return new QuotationScreen(id); });
    RecordPages::setCustomerPage([](qint64 id) { return new CustomerDetailScreen(id); });
    RecordPages::setPaymentReceiptPage([](qint64 paymentId) { return new PaymentReceiptScreen(paymentId); });
    RecordPages::setProductsPage([](bool startFiltered) { return new ProductsScreen(startFiltered); });
    RecordPages::setOwedListPage([] { return new OwedListScreen; });

    SettingsScreen::setHostedSection(SettingsScreen::Hosted::backup, [](QWidget* parent) { return new BackupSection(parent); });
    SettingsScreen::setHostedSection(SettingsScreen::Hosted::fullExport,
                                     [](QWidget* parent) { return new FullDataExportButton(parent); });
    SettingsScreen::setHostedSection(SettingsScreen::Hosted::updates,
                                     [](QWidget* parent) { return new UpdatesSection(parent); });
    BackupSection::setLeavingFlow(BackupSection::Flow::changeDevice, [](QWidget* context) {
        // The scope is looked up from the widget when the flow starts, not when it is wired,
        // because this registration outlives a single scope. Where none is found, the flow does
        // not start.
        if (auto* scope = ProviderScope::of(context)) changeDevice(context, *scope);
    });
    BackupSection::setLeavingFlow(BackupSection::Flow::startNewShop, [](QWidget* context) {
        if (auto* scope = ProviderScope::of(context)) startNewShop(context, *scope);
    });
    BackupSection::setLeavingFlow(BackupSection::Flow::removeFromThisComputer, [](QWidget* context) {
        if (auto* scope = ProviderScope::of(context)) removeFromThisComputer(context, *scope);
    });
    setBringYourData(bringShopIn);
    SettingsScreen::setAfterLanguageChange([](ProviderScope& scope) {
        refreshDashboard(scope);
        scope.invalidate(trendBucketsProvider);
    });
}

void VarnokeApp::setDefaultLocale(const QString& code) {
    // Exactly "si" selects Sinhala; every other code, an empty one included, gives US English.
    const bool si = code == QLatin1String("si");
    QLocale::setDefault(si ? QLocale(QLocale::Sinhala, QLocale::SriLanka) : QLocale(QLocale::English, QLocale::UnitedStates));
    // Qt and ICU each keep a default locale of their own, so both are set or their formatting
    // would differ. ICU calls return at once when handed a failed status, so it has to start as
    // U_ZERO_ERROR.
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale(si ? "si" : "en"), status);
}

VarnokeApp::VarnokeApp(ProviderScope& scope, QWidget* parent) : QWidget(parent), scope_(scope) {
    // Comes before any screen is built, so the factories are in place when the shell asks for its
    // pages.
    wireProgram();
    setObjectName(QStringLiteral("varnokeApp"));
    setWindowTitle(QStringLiteral("Varnoke"));
    // The kit's theme, always dark, for the whole program.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        // The theme belongs to the application, not to this window, so one call per process is
        // enough however many windows are built.
        static bool themed = false;
        if (!themed) applyKolvTheme(*app);
        themed = true;
    }
    // A plain QWidget subclass does not paint a style sheet background without this attribute. The
    // rule below selects by object name, so child widgets do not take it on.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#varnokeApp { background: %1; }").arg(kolv::page.name()));
    markDialogHost(this);
    setVarnokeColors(this, VarnokeColors{});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    pages_ = new PageStack(this);
    layout->addWidget(pages_);
    // Sets a language before the gate exists, so its first screens are built with one. language_
    // is still empty here, which lets this call through the check in applyLanguage.
    applyLanguage(QStringLiteral("en"));
    // The backup runner is the home, around the start gate.
    auto* runner = new BackupRunner(pages_);
    // StartupGate looks up its scope from the parent passed here, so the runner must already sit
    // under the page stack.
    runner->setChild(new StartupGate(runner));
    pages_->setHome(runner);
    settingsSub_ = scope_.listenNow(settingsStreamProvider, [this](const AsyncValue<Setting>& row) {
        // While the row has no value, the window is in English.
        applyLanguage(row.hasValue() ? row.value().appLanguage : QStringLiteral("en"));
    });
}

void VarnokeApp::applyLanguage(const QString& raw) {
    // Compares the resolved code, not the raw setting. Each settings notification comes through
    // here, also one about something else: with language_ "en" and a row that resolves to "en"
    // again, nothing is rebuilt.
    const QString code = S::forLanguage(raw).languageCode();
    if (code == language_) return;
    language_ = code;
    // Formatting and texts switch before any widget hears of it, so a handler that reads them
    // again during the event gets the new language.
    setDefaultLocale(code);
    S::setProgramLanguage(code);
    S::setLanguageOf(this, code);
    // A screen that rebuilds on the event may delete widgets further down the list.
    QList<QPointer<QWidget>> widgets;
    // findChildren returns the whole tree below the window at this moment. Widgets created by a
    // handler during the loop are not in the list and need no event, since the language has
    // already changed.
    for (QWidget* w : findChildren<QWidget*>()) widgets.append(w);
    for (const auto& w : widgets) {
        if (!w) continue;
        // sendEvent delivers before it returns, so the event can live on the stack.
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(w, &change);
    }
}

namespace {

QWidget* spinnerPage(QWidget* parent) {
    auto* page = new QWidget(parent);
    page->setObjectName(QStringLiteral("startSpinner"));
    auto* l = new QVBoxLayout(page);
    l->addStretch();
    l->addWidget(new Spinner(40, page), 0, Qt::AlignHCenter);
    l->addStretch();
    return page;
}

} // namespace

StartupGate::StartupGate(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("startupGate"));
    scope_ = ProviderScope::of(parent);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Set directly, since update leaves the screen alone when shows_ already says spinner. Without
    // a scope the gate stays on this page: nothing is subscribed and init is not scheduled.
    show(Shows::spinner, spinnerPage(this));
    if (!scope_) return;
    // Both callbacks ignore the value they are given. update reads the providers again, so one set
    // of rules decides, whichever of them changed.
    subs_.push_back(scope_->listen(settingsStreamProvider, [this](const AsyncValue<Setting>&) { update(); }));
    subs_.push_back(scope_->listen(currentUserIdProvider, [this](const std::optional<qint64>&) { update(); }));
    // After the first frame.
    QTimer::singleShot(0, this, [this] { init(); });
}

void StartupGate::init() {
    // This runs on a later turn of the event loop, when the scope may already have been disposed.
    if (!scope_ || scope_->disposed()) return;
    AppDatabase* db = scope_->read(appDatabaseProvider);
    whenDone(
        db->ensureDefaultOwner(), this,
        [this](qint64 id) {
            ownerId_ = id;
            update();
        },
        [this](std::exception_ptr e) {
            // failure_ is not cleared again, so this gate stays on the failure page; a restart
            // builds a new one.
            failure_ = failureMessage(e);
            update();
        });
}

// Tests the states in order of need: failure, waiting, setup, PIN, shell. Each branch compares
// shows_ first, so a notification that changes nothing keeps the widget and what was typed in it.
// For example, a settings change with the shell up renews lastRow_ and falls through to the last
// test, which does nothing. Within this class the name hides QWidget::update, the repaint request.
void StartupGate::update() {
    if (!scope_ || scope_->disposed()) return;
    const auto row = scope_->read(settingsStreamProvider);
    if (row.hasValue()) lastRow_ = row.value();
    // A read that fails once the row has been seen (a busy file during a backup copy) keeps the
    // screen as it is: only a shop that never opened shows the failure page.
    if (failure_ || (row.hasError() && !lastRow_)) {
        const QString text = failure_ ? *failure_ : failureMessage(row.error());
        if (shows_ != Shows::failure) show(Shows::failure, failurePage(S::of(this).known(text)));
        return;
    }
    // The owner's id and the settings row arrive independently and in either order; whichever
    // comes second moves the gate on.
    if (!ownerId_ || !lastRow_) {
        if (shows_ != Shows::spinner) show(Shows::spinner, spinnerPage(this));
        return;
    }
    if (!lastRow_->setupDone) {
        // The setup screen needs the owner's id, which the test above guarantees is there.
        if (shows_ != Shows::setup) show(Shows::setup, new SetupScreen(*ownerId_, this));
        return;
    }
    // This also runs with the shell up: once the current user is empty, the shell is replaced by
    // the PIN screen and a new shell is built at the next login.
    if (!scope_->read(currentUserIdProvider)) {
        if (shows_ != Shows::pin) show(Shows::pin, new PinScreen(this));
        return;
    }
    if (shows_ != Shows::shell) {
        auto* lock = new AutoLock(new AppShell(this), this);
        show(Shows::shell, lock);
    }
}

// Takes over a screen already parented to the gate and retires the one before it. Within this
// class the name hides QWidget::show, so the plain form has to be called on another widget or
// qualified.
void StartupGate::show(Shows what, QWidget* screen) {
    // The old screen may be the one whose action led here: it goes at the next turn.
    if (current_) {
        // Hidden and out of the layout at once, so the old and new screens do not share the space
        // until the deletion.
        current_->hide();
        layout()->removeWidget(current_);
        deleteSoon(current_);
    }
    // Recorded before the screen becomes visible, so an update set off by its showing compares
    // against the new state.
    shows_ = what;
    current_ = screen;
    layout()->addWidget(screen);
    screen->show();
    if (what == Shows::pin) screen->setFocus();
    // Once the shop's first screen is up, the reads that later screens want go on behind it.
    if (!readsStarted_ && (what == Shows::setup || what == Shows::pin || what == Shows::shell)) {
        readsStarted_ = true;
        QTimer::singleShot(0, this, [this] {
            if (scope_) startReadsAfterFirstFrame(*scope_);
        });
    }
}

QWidget* StartupGate::failurePage(const QString& text) {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("startFailure"));
    auto* icon = new QLabel(page);
    icon->setPixmap(kolvIconPixmap(KolvIcon::error, kolv::error, 40));
    icon->setAlignment(Qt::AlignCenter);
    auto* message = new QLabel(text, page);
    message->setObjectName(QStringLiteral("failureText"));
    message->setWordWrap(true);
    message->setAlignment(Qt::AlignCenter);
    setTextStyle(message, kolv::TextStyle::titleMedium);
    // A wrapped label only gets its lines when its width is fixed and its height measured for it.
    constexpr int textWidth = 416;
    // Polishing applies the style's font. Measured earlier, the height could belong to another
    // font and cut off the text.
    message->ensurePolished();
    message->setFixedWidth(textWidth);
    message->setMinimumHeight(message->heightForWidth(textWidth));

    // A busy file clears itself once the other copy closes: a fresh scope opens the shop's data anew.
    auto* retry = new QPushButton(QStringLiteral("Try again"), page);
    retry->setObjectName(QStringLiteral("retryButton"));
    setButtonKind(retry, kolv::ButtonKind::text);
    // Without a RestartScope above the gate there is nothing to restart, so the button stays
    // hidden. The pointer is tested again at the click because the scope may have gone since.
    QPointer<RestartScope> root = RestartScope::maybeOf(this);
    retry->setVisible(root != nullptr);
    connect(retry, &QPushButton::clicked, page, [root] {
        if (root) root->restart();
    });
    auto* close = new QPushButton(QStringLiteral("Close Varnoke"), page);
    close->setObjectName(QStringLiteral("closeButton"));
    setButtonKind(close, kolv::ButtonKind::filled);
    connect(close, &QPushButton::clicked, page, [] { std::exit(0); });
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    buttons->addWidget(retry);
    buttons->addWidget(close);
    buttons->addStretch(1);

    auto* panel = new QWidget(page);
    // 440 wide: the label's fixed 416 and 24 more for the layout's margins.
    panel->setFixedWidth(textWidth + 24);
    auto* column = new QVBoxLayout(panel);
    column->addWidget(icon);
    column->addWidget(message);
    column->addSpacing(16);
    column->addLayout(buttons);

    auto* l = new QVBoxLayout(page);
    l->addStretch();
    l->addWidget(panel, 0, Qt::AlignHCenter);
    l->addStretch();
    return page;
}

} // namespace varnoke
