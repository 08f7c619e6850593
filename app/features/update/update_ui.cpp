/*
 * Finds, offers, downloads and starts program updates. Both the strip and the settings section
 * check through checkForUpdate, which writes the outcome into shared providers; their listeners
 * then redraw, so an offer found from one place appears in the other. From an offer,
 * downloadAndInstall runs a fixed chain: the download dialog, a forced backup, the question
 * whether to install, then the installer and the program's exit. The steps are asynchronous, so
 * callbacks hold guarded pointers and test them before going on.
 */
#include "features/update/update_ui.h"

#include "app_version.h"
#include "data/data_folder.h"
#include "data/db/errors.h"
#include "data/db_errors.h"
#include "data/update/update_installer.h"
#include "data/update/update_state.h"
#include "kolv_ui/kolv_dialog.h"
#include "kolv_ui/kolv_theme.h"
#include "kolv_ui/kolv_widgets.h"
#include "l10n/date_format.h"
#include "l10n/strings.h"
#include "providers/providers.h"
#include "widgets/busy_button.h"
#include "widgets/exit_hook.h"
#include "widgets/shared_controls.h"
#include "widgets/snack_bar.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPromise>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace varnoke {

// Holds null when updates are off, because there is no configuration or making the service threw.
// The strip, the settings section, checkForUpdate and the download dialog test for null before
// they use it.
const Provider<std::shared_ptr<UpdateService>> updateServiceProvider(
    "updateService", [](Ref&) -> std::shared_ptr<UpdateService> {
        // Settings the program cannot use mean updates are off, not a failure at start.
        try {
            std::optional<UpdateConfig> config = builtUpdateConfig();
            if (!config) return nullptr;
            return std::make_shared<UpdateService>(std::move(*config));
        } catch (...) {
            return nullptr;
        }
    });
// Empty until a check finds a newer release; a later check that reports the program as up to date
// empties it again.
const StateProvider<std::optional<UpdateManifest>> availableUpdateProvider(
    "availableUpdate", [](Ref&) { return std::optional<UpdateManifest>(); });
const StateProvider<std::optional<QDateTime>> lastUpdateCheckProvider(
    "lastUpdateCheck", [](Ref&) { return std::optional<QDateTime>(); });

namespace {

// "Later" on the strip: hidden until the providers are built afresh.
const StateProvider<bool> bannerLaterProvider("updateBannerLater", [](Ref&) { return false; });

// One set of values for the whole process, created on first use. The reference can be written to,
// which is how UpdateUiTimings::set changes them.
UpdateUiTimings::Values& timings() {
    static UpdateUiTimings::Values v;
    return v;
}

// Takes the text by value, so the template stays as it was, and replaces every place where the key
// stands in braces: with the key percent and the value 40, {percent} becomes 40.
QString filled(QString text, const char* key, const QString& value) {
    return text.replace(QLatin1Char('{') + QLatin1String(key) + QLatin1Char('}'), value);
}

QLabel* line(QWidget* parent, const QString& name, kolv::TextStyle style = kolv::TextStyle::bodyMedium) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setWordWrap(true);
    setTextStyle(l, style);
    return l;
}

// The data folder once it is known; nothing when it cannot be had.
void withDataFolder(ProviderScope& scope, QObject* context, std::function<void(const QString&)> then) {
    QFuture<QString> folder;
    try {
        // Reading the provider can throw at once, and its future can fail later. Both are passed
        // over quietly, and the callback is then not called, so callers must not count on it.
        folder = scope.read(dataDirectoryFutureProvider);
    } catch (...) {
        return;
    }
    whenDone(folder, context, std::move(then), [](std::exception_ptr) {});
}

QString programLanguage(ProviderScope& scope) {
    const auto row = scope.read(settingsStreamProvider);
    // English stands in until the settings have a value.
    return row.hasValue() ? row.value().appLanguage : QStringLiteral("en");
}

// Backed up only when this forced run wrote a new backup.
bool shopBackedUp(const std::optional<BackupStatus>& status) { return status && !status->failed && status->madeBackup; }

// Waits for the automatic backup object, then runs it forced; calls `done` once with the status,
// or with none after a failure or when `wait` ran out.
void forcedBackup(ProviderScope& scope, QObject* context, std::chrono::milliseconds wait,
                  std::function<void(std::optional<BackupStatus>)> done) {
    // Shared by the timer, the listener and the backup's callbacks, any of which may come first
    // and outlive this function call.
    struct State {
        bool ended = false;
        ProviderSubscription sub;
        std::function<void(std::optional<BackupStatus>)> done;
    };
    auto state = std::make_shared<State>();
    state->done = std::move(done);
    // The first outcome wins and later ones are dropped, so the caller is answered no more than
    // once. The subscription is cancelled here because its listener holds this same state and
    // would otherwise keep it alive. The callback is moved out before it is called, so what it
    // captured is freed afterwards.
    auto finish = [state](std::optional<BackupStatus> status) {
        if (state->ended) return;
        state->ended = true;
        state->sub.cancel();
        auto d = std::move(state->done);
        d(std::move(status));
    };
    // One time limit covers both the wait for the backup object and the run itself. Running out
    // does not stop a backup that is under way; its late result is just ignored.
    QTimer::singleShot(wait, context, [finish] { finish(std::nullopt); });
    auto run = [finish, context](const std::shared_ptr<AutoBackup>& backup) {
        if (!backup) {
            finish(std::nullopt);
            return;
        }
        whenDone(
            backup->run(true), context, [finish](const BackupStatus& s) { finish(s); },
            [finish](std::exception_ptr) { finish(std::nullopt); });
    };
    auto onValue = [finish, run, state](const AsyncValue<std::shared_ptr<AutoBackup>>& v) {
        // Loading is not an answer yet, so the listener stays. After the time limit no new backup
        // is started.
        if (state->ended || v.isLoading()) return;
        // Cancelled before the run begins, so a further value of the provider cannot start a
        // second backup.
        state->sub.cancel();
        if (v.hasValue()) run(v.value());
        else finish(std::nullopt);
    };
    try {
        // The current value is looked at first, because an object that is already there can be
        // used without waiting for a change. The listener is needed only while it is loading.
        const auto now = scope.read(autoBackupProvider);
        if (!now.isLoading()) {
            onValue(now);
            return;
        }
        state->sub = scope.listen(autoBackupProvider, onValue);
    } catch (...) {
        finish(std::nullopt);
    }
}

// The download dialog: starts the download when it opens; `done` hears the file, or none after
// Cancel or Close.
void showDownloadDialog(QWidget* context, ProviderScope& scope, const UpdateManifest& manifest, UpdateTarget target,
                        const UpdatePackage& package, std::function<void(std::optional<QString>)> done) {
    const S& s = S::of(context);
    auto* dialog = new KolvDialog(context);
    dialog->setObjectName(QStringLiteral("updateDownloadDialog"));
    // Only the button is meant to end the dialog, so a stray click cannot drop a running download.
    dialog->setDismissible(false);
    dialog->setTitle(filled(s.updateReadyTemplate(), "release", manifest.release));
    auto* content = new QWidget;
    content->setFixedWidth(380);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    auto* status = line(content, QStringLiteral("downloadStatus"));
    status->setText(filled(s.downloadingTemplate(), "percent", QStringLiteral("0")));
    column->addWidget(status);
    auto* bar = new QProgressBar(content);
    bar->setObjectName(QStringLiteral("downloadProgress"));
    // A scale of 1000 moves the bar in tenths of a percent, finer than the text: a fraction of
    // 0.376 sets the bar to 376 and the words to 38.
    bar->setRange(0, 1000);
    bar->setValue(0);
    bar->setTextVisible(false);
    bar->setFixedHeight(6);
    column->addWidget(bar);
    dialog->body()->addWidget(content);
    auto* button = dialogButton(QStringLiteral("downloadCancel"), s.cancel(), kolv::ButtonKind::text);
    dialog->actions()->addWidget(button);

    // The flag is shared with the service, which receives it along with the download; setting it
    // here asks the transfer to stop.
    auto cancel = std::make_shared<UpdateCancel>();
    // Filled in by the download's callback and read when the dialog finishes. It stays empty if
    // the user leaves first.
    auto result = std::make_shared<std::optional<QString>>();
    QPointer<KolvDialog> guard = dialog;
    QObject::connect(button, &QPushButton::clicked, dialog, [guard, cancel] {
        // The flag is set before the dialog closes, so an error caused by the stop is recognised
        // as such and not shown. After a failure the same button reads Close and takes this same
        // path.
        cancel->cancel();
        if (guard) guard->reject();
    });
    // However the dialog goes (Cancel, Close, or closed with the screen), the download stops.
    QObject::connect(dialog, &KolvDialog::finished, dialog, [result, cancel, done = std::move(done)](bool accepted) {
        if (!accepted) cancel->cancel();
        done(*result);
    });
    // A dialog can be destroyed without having finished, for instance along with its parent. This
    // handler touches only the two shared objects, since the widgets may be gone by then.
    QObject::connect(dialog, &QObject::destroyed, [cancel, result] {
        if (!*result) cancel->cancel();
    });

    // The label and the bar belong to the dialog, so the one guard on the dialog covers them too.
    const auto progress = [guard, status, bar](double fraction) {
        if (!guard) return;
        const int percent = int(std::lround(fraction * 100));
        status->setText(filled(S::of(status).downloadingTemplate(), "percent", QString::number(percent)));
        bar->setValue(int(std::lround(fraction * 1000)));
    };
    // Leaves the dialog open with the reason in place of the progress, and turns Cancel into
    // Close. The caller hears of the failure only once the dialog is closed, as an empty result.
    // Nothing is shown after a cancel.
    const auto failed = [guard, status, bar, button, cancel](const QString& message) {
        if (!guard || cancel->cancelled()) return;
        const S& s = S::of(status);
        status->setText(filled(s.updateFailedTemplate(), "error", message));
        bar->hide();
        button->setText(s.updateClose());
    };
    // Opened before the service is looked up, so that even an immediate failure has a place to be
    // shown.
    dialog->open();

    std::shared_ptr<UpdateService> service = scope.read(updateServiceProvider);
    if (!service) {
        failed(QStringLiteral("updates are off in this copy"));
        return;
    }
    const QString folder = updateDownloadFolder();
    const QString name = updateFileName(manifest, target);
    whenDone(
        service->download(package, folder, name, cancel, progress), dialog,
        [guard, result](const QString& file) {
            *result = file;
            // The result is stored before accepting, because the finished handler passes it on. A
            // dialog the user has already left is not accepted a second time.
            if (guard && !guard->isFinished()) guard->accept();
        },
        [failed](std::exception_ptr e) {
            try {
                std::rethrow_exception(e);
            } catch (const UpdateException& u) {
                // Update errors bring their own message; any other exception is put into words by
                // errorText.
                failed(u.message());
            } catch (...) {
                failed(errorText(std::current_exception()));
            }
        });
}

// Whether the backup worked only changes the wording: the install can be started either way, and
// the user decides knowing which it is.
void askToInstall(QWidget* context, const UpdateManifest& manifest, UpdateTarget target, const QString& file,
                  bool backedUp) {
    const S& s = S::of(context);
    auto* dialog = new KolvDialog(context);
    dialog->setObjectName(QStringLiteral("updateInstallDialog"));
    dialog->setTitle(filled(s.updateReadyTemplate(), "release", manifest.release));
    auto* text = line(nullptr, QStringLiteral("updateInstallText"));
    text->setText((backedUp ? s.shopBackedUp() : s.shopNotBackedUp()) + u' ' +
                  (target == UpdateTarget::windowsPortable ? s.portableInstallText() : s.setupInstallText()));
    text->setFixedWidth(380);
    dialog->body()->addWidget(text);
    auto* later = dialogButton(QStringLiteral("updateInstallLater"), s.updateLater(), kolv::ButtonKind::text);
    auto* install = dialogButton(QStringLiteral("updateInstallNow"), s.installNow(), kolv::ButtonKind::filled);
    dialog->actions()->addWidget(later);
    dialog->actions()->addWidget(install);
    QObject::connect(later, &QPushButton::clicked, dialog, &KolvDialog::reject);
    QObject::connect(install, &QPushButton::clicked, dialog, &KolvDialog::accept);
    // Guarded because the widget behind the dialog may be gone by the time the user answers, and
    // the failure message needs it.
    QPointer<QWidget> ctx = context;
    QObject::connect(dialog, &KolvDialog::finished, dialog, [ctx, target, file](bool accepted) {
        if (!accepted) return;
        try {
            // If starting throws, the handler returns before the exit is scheduled, so the program
            // keeps running and shows the error.
            startInstall(target, file);
        } catch (...) {
            if (ctx) showSnackBar(ctx, filled(S::of(ctx).updateFailedTemplate(), "error", errorText(std::current_exception())));
            return;
        }
        // The installer waits for this process; the close-time backup must not run now.
        QTimer::singleShot(timings().exitDelay, QCoreApplication::instance(), [] { requestExit(0); });
    });
    dialog->open();
}

} // namespace

namespace UpdateUiTimings {
// Timers that are already running keep the interval they were started with, so new values have to
// be set before the strip is built to affect its checks.
void set(const Values& v) { timings() = v; }
const Values& get() { return timings(); }
} // namespace UpdateUiTimings

// One MB is 1048576 bytes here. Sizes under 10 MB get one decimal: 3670016 bytes read 3.5 MB,
// while 52428800 read 50 MB. Just under the limit, rounding gives 10.0 MB.
QString updateSizeText(qint64 bytes) {
    const double mb = double(bytes) / 1048576.0;
    return QString::number(mb, 'f', bytes < 10485760 ? 1 : 0) + QStringLiteral(" MB");
}

QFuture<UpdateCheck> checkForUpdate(ProviderScope& scope) {
    // Held by a shared pointer because the success and failure callbacks both need it, and one of
    // them completes it after this function has returned.
    auto promise = std::make_shared<QPromise<UpdateCheck>>();
    QFuture<UpdateCheck> future = promise->future();
    promise->start();
    std::shared_ptr<UpdateService> service = scope.read(updateServiceProvider);
    if (!service) {
        // With updates off the future is already finished when it is returned, and the answer is
        // the same as for a missing connection.
        promise->addResult(UpdateCheck{UpdateCheckResult::noInternet, std::nullopt});
        promise->finish();
        return future;
    }
    QPointer<ProviderScope> sp = &scope;
    whenDone(
        service->check(), &scope,
        [sp, promise](const UpdateCheck& check) {
            // The scope may be disposed of while the check runs. The caller still gets its answer
            // then, but no provider is written.
            if (sp && !sp->disposed()) {
                const QDateTime now = sp->read(clockProvider)();
                sp->set(lastUpdateCheckProvider, std::optional<QDateTime>(now));
                // Kept in the data folder as well, so that the next start of the program knows
                // when the last check was.
                withDataFolder(*sp, sp.data(), [now](const QString& folder) { UpdateState::saveLastCheck(folder, now); });
                // Only a clear yes or no changes the offer. After a missing connection or a bad
                // file, an offer found earlier stays up.
                if (check.result == UpdateCheckResult::available)
                    sp->set(availableUpdateProvider, check.manifest);
                else if (check.result == UpdateCheckResult::upToDate)
                    sp->set(availableUpdateProvider, std::optional<UpdateManifest>());
            }
            // Reported after the providers are written, so whoever waits on the future already
            // finds the new state in them.
            promise->addResult(check);
            promise->finish();
        },
        [promise](std::exception_ptr e) {
            // The exception goes on to the caller, which decides whether to show it: the strip
            // keeps quiet, the settings section shows a result line.
            promise->setException(e);
            promise->finish();
        });
    return future;
}

// ---- the strip

UpdateBanner::UpdateBanner(std::function<void()> onSee, QWidget* parent) : QWidget(parent), onSee_(std::move(onSee)) {
    setObjectName(QStringLiteral("updateBanner"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#updateBanner { background: %1; border-bottom: 1px solid %2; }")
                      .arg(kolv::goldAt(0.16).name(QColor::HexArgb), kolv::gold.name()));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 8);
    auto* icon = new QLabel(this);
    icon->setPixmap(kolvIconPixmap(KolvIcon::refresh, kolv::gold, 20));
    row->addWidget(icon);
    text_ = line(this, QStringLiteral("updateBannerText"));
    row->addWidget(text_, 1);
    see_ = new QPushButton(this);
    see_->setObjectName(QStringLiteral("updateBannerSee"));
    setButtonKind(see_, kolv::ButtonKind::text);
    later_ = new QPushButton(this);
    later_->setObjectName(QStringLiteral("updateBannerLater"));
    setButtonKind(later_, kolv::ButtonKind::text);
    row->addWidget(see_);
    row->addWidget(later_);
    connect(see_, &QPushButton::clicked, this, [this] {
        if (onSee_) onSee_();
    });
    // Hidden from the start; refresh shows the strip once its conditions hold. Without a provider
    // scope it stays hidden and runs no timers.
    hide();

    scope_ = ProviderScope::of(parent);
    if (!scope_) return;
    connect(later_, &QPushButton::clicked, this, [this] {
        if (scope_) scope_->set(bannerLaterProvider, true);
    });
    // The strip depends on these three values, and a change in any of them works its visibility
    // out again.
    subs_.push_back(scope_->listen(availableUpdateProvider, [this](const auto&) { refresh(); }));
    subs_.push_back(scope_->listen(canManageProvider, [this](bool) { refresh(); }));
    subs_.push_back(scope_->listen(bannerLaterProvider, [this](bool) { refresh(); }));
    refresh();
    // Updates off: no check ever runs.
    if (!scope_->read(updateServiceProvider)) return;
    // Both timers merely ask; autoCheck decides from the stored time whether a check is due. The
    // repeating one serves a program that is left open for days, where the first check alone would
    // not be enough.
    first_ = new QTimer(this);
    first_->setSingleShot(true);
    connect(first_, &QTimer::timeout, this, [this] { autoCheck(); });
    first_->start(timings().firstCheck);
    hourly_ = new QTimer(this);
    connect(hourly_, &QTimer::timeout, this, [this] { autoCheck(); });
    hourly_->start(timings().checkEvery);
}

void UpdateBanner::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::LanguageChange) refresh();
}

void UpdateBanner::refresh() {
    if (!scope_ || scope_->disposed()) return;
    const auto offer = scope_->read(availableUpdateProvider);
    // All three must hold: there is an offer, the user may manage, and Later has not been pressed.
    // Later is kept in a provider, so it outlasts this widget.
    const bool show = offer && scope_->read(canManageProvider) && !scope_->read(bannerLaterProvider);
    const S& s = S::of(this);
    if (offer) text_->setText(filled(s.updateBannerTemplate(), "release", offer->release));
    see_->setText(s.updateSee());
    later_->setText(s.updateLater());
    setVisible(show);
}

// Runs on each timer tick and passes three gates: no check of this strip under way, the setting
// switched on, and a last check long enough ago. Until the settings have loaded it does nothing
// and leaves it to the next tick.
void UpdateBanner::autoCheck() {
    if (!scope_ || scope_->disposed() || checking_) return;
    try {
        const auto row = scope_->read(settingsStreamProvider);
        if (!row.hasValue() || !row.value().autoUpdateCheck) return;
        QPointer<UpdateBanner> self = this;
        withDataFolder(*scope_, this, [self](const QString& folder) {
            if (!self || !self->scope_ || self->scope_->disposed()) return;
            ProviderScope& scope = *self->scope_;
            const std::optional<QDateTime> last = UpdateState::lastCheck(folder);
            const QDateTime now = scope.read(clockProvider)();
            // A check under 23 hours ago (or one in the future) holds this one off.
            if (last && last->secsTo(now) < 23 * 3600) {
                // The time read from the file is shared, so the settings section can show it even
                // though no check ran in this session.
                if (!scope.read(lastUpdateCheckProvider)) scope.set(lastUpdateCheckProvider, last);
                return;
            }
            // Tested again because the folder arrives later: two ticks may both have been waiting
            // for it, and the first one has then already started a check.
            if (self->checking_) return;
            self->checking_ = true;
            whenDone(
                checkForUpdate(scope), self.data(), [self](const UpdateCheck&) { self->checking_ = false; },
                [self](std::exception_ptr) { self->checking_ = false; });
        });
    } catch (...) {
        // The automatic check is silent.
    }
}

// ---- the settings section

UpdatesSection::UpdatesSection(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("updatesSection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    title_ = line(this, QStringLiteral("updatesTitle"), kolv::TextStyle::titleLarge);
    column->addWidget(title_);
    version_ = line(this, QStringLiteral("updatesVersion"), kolv::TextStyle::bodySmall);
    column->addWidget(version_);

    scope_ = ProviderScope::of(parent);
    // With updates off only the title, the version and one sentence are made. The remaining widget
    // pointers stay unset, and refresh relies on off_ to return before it reaches them.
    if (!scope_ || !scope_->read(updateServiceProvider)) {
        off_ = line(this, QStringLiteral("updatesOff"));
        column->addWidget(off_);
        refresh();
        return;
    }

    auto_ = new KolvTickBox(QString(), this);
    auto_->setObjectName(QStringLiteral("autoUpdateCheck"));
    column->addWidget(auto_);
    autoHelp_ = line(this, QStringLiteral("autoUpdateCheckHelp"), kolv::TextStyle::bodySmall);
    // Indented by the width of the box and its gap, so the help lines up with the words of the
    // tick box.
    autoHelp_->setContentsMargins(KolvTickBox::boxSize + 8, 0, 0, 0);
    column->addWidget(autoHelp_);
    // The tick goes to the settings store at once. If saving fails, the box is set back and the
    // error is shown, so it does not go on displaying a choice that was not kept.
    connect(auto_, &QCheckBox::toggled, this, [this](bool on) {
        if (!scope_) return;
        QPointer<UpdatesSection> self = this;
        whenDone(
            scope_->read(settingsRepoProvider)->setAutoUpdateCheck(on), this, [] {},
            [self](std::exception_ptr e) {
                if (!self) return;
                self->refresh();  // back to the stored value
                showSnackBar(self, failureText(self, e));
            });
    });

    auto* checkRow = new QHBoxLayout;
    checkRow->setSpacing(12);
    check_ = new QPushButton(kolvIcon(KolvIcon::refresh, kolv::gold, 18), QString(), this);
    check_->setObjectName(QStringLiteral("checkNow"));
    setButtonKind(check_, kolv::ButtonKind::outlined);
    connect(check_, &QPushButton::clicked, this, [this] { checkNow(); });
    checkRow->addWidget(check_);
    spinner_ = new Spinner(16, this);
    spinner_->hide();
    checkRow->addWidget(spinner_);
    lastChecked_ = line(this, QStringLiteral("lastChecked"), kolv::TextStyle::bodySmall);
    checkRow->addWidget(lastChecked_, 1);
    column->addLayout(checkRow);
    resultLine_ = line(this, QStringLiteral("updateResult"));
    column->addWidget(resultLine_);

    offer_ = new QWidget(this);
    offer_->setObjectName(QStringLiteral("updateOffer"));
    offer_->setAttribute(Qt::WA_StyledBackground);
    offer_->setStyleSheet(QStringLiteral("#updateOffer { background: %1; border: 1px solid %2; }")
                              .arg(kolv::goldAt(0.12).name(QColor::HexArgb), kolv::gold.name()));
    offerColumn_ = new QVBoxLayout(offer_);
    offerColumn_->setContentsMargins(16, 12, 16, 12);
    offerColumn_->setSpacing(6);
    column->addWidget(offer_);

    // Any of the three can change from elsewhere, for example when the strip's own check finds an
    // offer, and the section is then redrawn from the current values.
    subs_.push_back(scope_->listen(settingsStreamProvider, [this](const auto&) { refresh(); }));
    subs_.push_back(scope_->listen(availableUpdateProvider, [this](const auto&) { refresh(); }));
    subs_.push_back(scope_->listen(lastUpdateCheckProvider, [this](const auto&) { refresh(); }));
    refresh();

    // After the first frame: the last check from the file, when this run knows none yet.
    QPointer<UpdatesSection> self = this;
    QTimer::singleShot(0, this, [self] {
        if (!self || !self->scope_ || self->scope_->read(lastUpdateCheckProvider)) return;
        withDataFolder(*self->scope_, self.data(), [self](const QString& folder) {
            if (!self || !self->scope_ || self->scope_->disposed()) return;
            const std::optional<QDateTime> last = UpdateState::lastCheck(folder);
            // Tested a second time, since a check may have finished while the folder was being
            // looked up, and its newer time must not be overwritten by the one from the file.
            if (last && !self->scope_->read(lastUpdateCheckProvider)) self->scope_->set(lastUpdateCheckProvider, last);
        });
    });
}

void UpdatesSection::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::LanguageChange) {
        // Forgetting the shown offer makes refresh build the card again. Its texts are set only
        // when it is built, so they would otherwise stay in the old language.
        shownOffer_.reset();
        refresh();
    }
}

// Redraws everything from the providers and the section's own state, so it can be called at any
// time and as often as needed. The offer card is the one part that is kept when nothing about it
// changed.
void UpdatesSection::refresh() {
    const S& s = S::of(this);
    title_->setText(s.updatesTitle());
    version_->setText(s.versionText(versionLabel()));
    if (off_) {
        off_->setText(s.updatesOff());
        return;
    }
    if (!scope_ || scope_->disposed()) return;
    const auto row = scope_->read(settingsStreamProvider);
    // Hidden until the stored setting is known, so the user cannot change a value that has not
    // been read.
    auto_->setVisible(row.hasValue());
    autoHelp_->setVisible(row.hasValue());
    auto_->setText(s.autoUpdateCheck());
    autoHelp_->setText(s.autoUpdateCheckHelp());
    if (row.hasValue()) {
        // Without the blocker, setting the box from the store would fire toggled, and the handler
        // would write the same value back.
        const QSignalBlocker block(auto_);
        auto_->setChecked(row.value().autoUpdateCheck);
    }

    check_->setText(checking_ ? s.checkingNow() : s.checkNow());
    setEnabledInPlace(check_, !checking_, this);
    spinner_->setVisible(checking_);
    const QString language = programLanguage(*scope_);
    const auto last = scope_->read(lastUpdateCheckProvider);
    lastChecked_->setVisible(bool(last));
    if (last)
        lastChecked_->setText(filled(s.lastCheckedTemplate(), "time",
                                     formatDate(*last, QStringLiteral("dd MMM yyyy, h:mm a"), languageLocale(language))));

    const auto offer = scope_->read(availableUpdateProvider);
    QString result;
    // An offer is shown by its own card, so the result line speaks only when there is none. It
    // reports just the checks started from this section, as result_ is set nowhere but in
    // checkNow.
    if (!offer && result_) {
        switch (*result_) {
        case UpdateCheckResult::upToDate: result = s.updateUpToDate(); break;
        case UpdateCheckResult::noInternet: result = s.updateNoInternet(); break;
        case UpdateCheckResult::notAvailable: result = s.updateNotAvailable(); break;
        case UpdateCheckResult::badFile: result = s.updateBadFile(); break;
        case UpdateCheckResult::available: break;
        }
    }
    resultLine_->setText(result);
    resultLine_->setVisible(!result.isEmpty());

    offer_->setVisible(bool(offer));
    // This runs on every settings change, so an unchanged card is left alone. Rebuilding it each
    // time would replace the download button under the user's pointer.
    if (offer == shownOffer_ && language == shownLanguage_) return;
    shownOffer_ = offer;
    shownLanguage_ = language;
    while (QLayoutItem* item = offerColumn_->takeAt(0)) {
        // Deleted later rather than at once, because the call may come from a signal of one of
        // these widgets, which must outlive its own handler.
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    if (!offer) return;
    auto* heading = line(offer_, QStringLiteral("updateOfferTitle"), kolv::TextStyle::titleMedium);
    heading->setText(filled(s.updateReadyTemplate(), "release", offer->release));
    offerColumn_->addWidget(heading);
    for (const QString& note : offer->notesFor(language)) {
        auto* l = line(offer_, QStringLiteral("updateNote"), kolv::TextStyle::bodySmall);
        l->setText(QStringLiteral("•  ") + note);
        offerColumn_->addWidget(l);
    }
    const std::optional<UpdateTarget> target = updateTargetHere();
    // The release may have no package for this kind of installation, or the kind may be unknown.
    // The card then explains this in place of a button.
    const std::optional<UpdatePackage> package = target ? offer->package(*target) : std::nullopt;
    if (!package) {
        auto* none = line(offer_, QStringLiteral("noUpdateFile"));
        none->setText(s.noUpdateFileHere());
        offerColumn_->addWidget(none);
        return;
    }
    auto* download = new QPushButton(filled(s.downloadAndInstallTemplate(), "size", updateSizeText(package->size)), offer_);
    download->setObjectName(QStringLiteral("downloadAndInstall"));
    setButtonKind(download, kolv::ButtonKind::filled);
    // The button keeps its own copy, so a click fetches the release that the card describes even
    // if the provider has changed since.
    const UpdateManifest manifest = *offer;
    connect(download, &QPushButton::clicked, this, [this, manifest] {
        if (scope_) downloadAndInstall(this, *scope_, manifest);
    });
    offerColumn_->addWidget(download, 0, Qt::AlignLeft);
}

void UpdatesSection::checkNow() {
    if (!scope_ || checking_) return;
    checking_ = true;
    // Clears the previous answer, so it is not shown beside the spinner as if it belonged to the
    // new check.
    result_.reset();
    refresh();
    QPointer<UpdatesSection> self = this;
    whenDone(
        checkForUpdate(*scope_), this,
        [self](const UpdateCheck& c) {
            if (!self) return;
            // The flag is lowered before the redraw, which reads it to enable the button and hide
            // the spinner.
            self->checking_ = false;
            self->result_ = c.result;
            self->refresh();
        },
        [self](std::exception_ptr) {
            if (!self) return;
            self->checking_ = false;
            // A check that threw is reported like a missing connection; the exception's own text
            // is not shown.
            self->result_ = UpdateCheckResult::noInternet;
            self->refresh();
        });
}

// ---- download and install

void downloadAndInstall(QWidget* context, ProviderScope& scope, const UpdateManifest& manifest) {
    const std::optional<UpdateTarget> target = updateTargetHere();
    const std::optional<UpdatePackage> package = target ? manifest.package(*target) : std::nullopt;
    if (!package) {
        showSnackBar(context, S::of(context).noUpdateFileHere());
        return;
    }
    QPointer<QWidget> ctx = context;
    QPointer<ProviderScope> sp = &scope;
    showDownloadDialog(context, scope, manifest, *target, *package,
                       [ctx, sp, manifest, target](const std::optional<QString>& file) {
                           // A download can take minutes, in which the screen or the scope may
                           // have gone. The same test is repeated after the backup, which takes
                           // time as well.
                           if (!file || !ctx || !sp || sp->disposed()) return;
                           // The backup runs before the question, so that the question can say
                           // truthfully whether the data was backed up. An empty status, after a
                           // failure or when the time ran out, counts as not backed up.
                           forcedBackup(*sp, ctx.data(), timings().backupWait,
                                        [ctx, sp, manifest, target, file](std::optional<BackupStatus> status) {
                                            if (!ctx || !sp || sp->disposed()) return;
                                            askToInstall(ctx, manifest, *target, *file, shopBackedUp(status));
                                        });
                       });
}

} // namespace varnoke
