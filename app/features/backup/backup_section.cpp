/*
 * Shows the backup settings as a content widget that is thrown away and built anew whenever the
 * settings, the signed-in user or the language change. Each build reads the current values from
 * the scope, so the controls hold no state of their own; what must outlive a rebuild, busy_ and
 * focusReturn_, stays in the section. Backing up now runs from the button through whenAutoBackup
 * to a single closing callback, which clears busy_, refreshes the settings, tells the outcome and
 * rebuilds. The owner's leaving flows come from a map shared by the whole process and are looked
 * up at build time and again at the click.
 */
#include "features/backup/backup_section.h"

#include "data/db_errors.h"
#include "features/backup/backup_access.h"
#include "features/backup/backup_actions.h"
#include "kolv_ui/kolv_theme.h"
#include "l10n/date_format.h"
#include "l10n/strings.h"
#include "widgets/busy_button.h"
#include "widgets/shared_controls.h"
#include "widgets/snack_bar.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <map>

namespace varnoke {

namespace {

// Built on first use, so a flow can be registered at any point of the start-up. All sections share
// the one map.
std::map<BackupSection::Flow, std::function<void(QWidget*)>>& flows() {
    static std::map<BackupSection::Flow, std::function<void(QWidget*)>> m;
    return m;
}

QLabel* label(QWidget* parent, const QString& name, const QString& text, kolv::TextStyle style) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setWordWrap(true);
    setTextStyle(l, style);
    return l;
}

} // namespace

// The switch has no default: a warning without a case of its own ends at the empty string below.
QString backupWarningText(QWidget* context, BackupWarning warning, const BackupSettings& settings) {
    const S& s = S::of(context);
    switch (warning) {
    case BackupWarning::noFolder: return s.warnNoFolder();
    case BackupWarning::unreachable:
        // Tested first because the reason is read out of lastExternalError, which must hold a
        // value there. Any other failure gets the general unreachable text.
        if (AutoBackup::folderRefused(settings.lastExternalError))
            return QString(s.warnFolderRefused())
                .replace(QStringLiteral("{reason}"), s.known(folderFailureMessage(*settings.lastExternalError)));
        return s.warnUnreachable();
    case BackupWarning::notWorking: return s.warnNotWorking();
    case BackupWarning::needsOwner: return s.warnNeedsOwner();
    case BackupWarning::clockBehind:
        return fillText(s.warnClockBehindTemplate(), "n", QString::number(AutoBackup::backupDaysUntilLaterGo(settings)));
    }
    return {};
}

// Registering a flow again replaces the earlier one, and an empty function hides its block.
// Sections already on screen show the change only at their next rebuild.
void BackupSection::setLeavingFlow(Flow flow, std::function<void(QWidget*)> run) { flows()[flow] = std::move(run); }

// Gives an empty function for a flow that is not registered, so test the result before calling it.
std::function<void(QWidget*)> BackupSection::leavingFlow(Flow flow) {
    const auto it = flows().find(flow);
    return it == flows().end() ? std::function<void(QWidget*)>() : it->second;
}

// Without a scope there is nothing to listen to; the section then shows the default settings and
// its buttons do nothing when clicked.
BackupSection::BackupSection(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("backupSection"));
    scope_ = ProviderScope::of(parent);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 12, 0, 12);
    if (scope_) {
        subs_.push_back(scope_->listen(backupSettingsProvider, [this](const AsyncValue<BackupSettings>&) { rebuild(); }));
        subs_.push_back(scope_->listen(currentUserProvider, [this](const AsyncValue<std::optional<User>>&) { rebuild(); }));
    }
    // The first content is built here, without waiting for a provider to report.
    rebuild();
}

void BackupSection::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    // The texts are fetched while building, so a new language needs a new build.
    if (e->type() == QEvent::LanguageChange) rebuild();
}

// The order matters: the focus is parked on the section before the old content is hidden, and
// returnFocus() can find the control by name only once build() has made it.
void BackupSection::rebuild() {
    if (content_) {
        // A focused control that goes would pass the focus on, and the scroll area would follow
        // it away: the focus waits on the section and goes to the same control built anew.
        QWidget* focused = QApplication::focusWidget();
        if (focused && content_->isAncestorOf(focused)) {
            // Kept as a name, not a pointer, because the control itself is about to be deleted.
            // Controls that should get the focus back therefore need the same object name in every
            // build.
            focusReturn_ = focused->objectName();
            setFocus(Qt::OtherFocusReason);
        }
        // Gone from view at once; deleted when the event loop comes round.
        content_->hide();
        // A rebuild may be reached from a click on one of these controls; deleting at once could
        // destroy a button while its signal is still being delivered.
        content_->deleteLater();
    }
    content_ = new QWidget(this);
    build();
    returnFocus();
}

void BackupSection::build() {
    // The old content may still be in the column at this point, but being hidden it takes no room.
    column_->addWidget(content_);
    auto* col = new QVBoxLayout(content_);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    const S& s = S::of(this);

    // These defaults stand in until the providers have a value: no folder, and no role, which
    // keeps the owner's blocks out.
    BackupSettings settings;
    std::optional<UserRole> role;
    if (scope_ && !scope_->disposed()) {
        const auto loaded = scope_->read(backupSettingsProvider);
        if (loaded.hasValue()) settings = loaded.value();
        const auto user = scope_->read(currentUserProvider);
        if (user.hasValue() && user.value()) role = user.value()->role;
    }

    col->addWidget(label(content_, QStringLiteral("backupHeading"), s.backupHeading(), kolv::TextStyle::titleMedium));
    col->addWidget(label(content_, QStringLiteral("backupIntro"), s.backupIntro(), kolv::TextStyle::bodySmall));
    col->addWidget(label(content_, QStringLiteral("backupFolder"),
                         settings.folderPath ? QString(s.backupFolderTemplate()).replace(QStringLiteral("{path}"), *settings.folderPath)
                                             : s.backupFolderNotChosen(),
                         kolv::TextStyle::bodyMedium));
    if (settings.lastBackupAt) {
        const QString when = formatDate(*settings.lastBackupAt, QStringLiteral("d MMM, h:mm a"), languageLocale(s.languageCode()));
        col->addWidget(label(content_, QStringLiteral("lastBackup"), QString(s.lastBackupTemplate()).replace(QStringLiteral("{time}"), when),
                             kolv::TextStyle::bodySmall));
    }
    // The clock comes from the scope when there is one. The warning is worked out at build time
    // only; time passing does not by itself redraw it.
    const Clock clock = scope_ && !scope_->disposed() ? scope_->read(clockProvider) : systemClock();
    if (const auto warning = AutoBackup::warningKindFor(settings, clock())) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        auto* icon = new QLabel(content_);
        icon->setPixmap(kolvIconPixmap(KolvIcon::warning, kolv::error, 20));
        auto* text = label(content_, QStringLiteral("backupWarning"), backupWarningText(this, *warning, settings), kolv::TextStyle::bodyMedium);
        text->setStyleSheet(QStringLiteral("color: %1;").arg(kolv::error.name()));
        row->addWidget(icon, 0, Qt::AlignTop);
        row->addWidget(text, 1);
        col->addLayout(row);
    }

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    auto* folder = dialogButton(QStringLiteral("chooseBackupFolder"),
                                settings.folderPath ? s.changeBackupFolder() : s.chooseBackupFolder(), kolv::ButtonKind::outlined);
    // The folder is captured as it was at this build, or as an empty string when none is chosen.
    // The outcome is not used here: the section redraws when backupSettingsProvider reports a
    // change.
    connect(folder, &QPushButton::clicked, this, [this, current = settings.folderPath.value_or(QString())] {
        if (!scope_ || scope_->disposed()) return;
        whenDone(pickBackupFolder(this, *scope_, current), this, [](const std::optional<QString>&) {}, [](std::exception_ptr) {});
    });
    auto* now = dialogButton(QStringLiteral("backUpNow"), s.backUpNow(), kolv::ButtonKind::outlined);
    // A rebuild in the middle of a backup makes a new button, which must start disabled as well.
    now->setEnabled(!busy_);
    backUpNow_ = now;
    connect(now, &QPushButton::clicked, this, [this] { backUpNow(); });
    buttons->addWidget(folder);
    buttons->addWidget(now);
    buttons->addStretch();
    col->addLayout(buttons);

    // An empty role also differs from owner, so with nobody signed in the build ends here too.
    // Anything meant for every user belongs above this line.
    if (role != UserRole::owner) return;
    struct Block {
        Flow flow;
        const char* name;
        QString heading;
        QString text;
        QString button;
        bool danger;
    };
    // The order here is the order on the page. The name is the button's object name and the stem
    // of its labels: "resetShop" gives "resetShopHeading" and "resetShopText".
    const Block blocks[] = {
        {Flow::changeDevice, "changeDevice", s.movingHeading(), s.movingText(), s.changeDevice(), false},
        {Flow::startNewShop, "resetShop", s.resetHeading(), s.resetText(), s.resetShop(), false},
        {Flow::removeFromThisComputer, "removeFromComputer", s.leavingHeading(), s.leavingText(), s.removeFromComputer(), true},
    };
    for (const Block& b : blocks) {
        auto it = flows().find(b.flow);
        if (it == flows().end() || !it->second) continue;
        const QString name = QString::fromLatin1(b.name);
        col->addSpacing(8);
        col->addWidget(label(content_, name + QStringLiteral("Heading"), b.heading, kolv::TextStyle::titleMedium));
        col->addWidget(label(content_, name + QStringLiteral("Text"), b.text, kolv::TextStyle::bodySmall));
        auto* go = dialogButton(name, b.button, b.danger ? kolv::ButtonKind::filled : kolv::ButtonKind::outlined);
        if (b.danger) {
            applyDangerButtonStyle(go);
            go->setIcon(kolvIcon(KolvIcon::remove, kolv::text, 18));
        }
        const Flow flow = b.flow;
        // Looked up again at the click, so a flow replaced or emptied since the build is
        // respected. The flow is captured by value because the blocks are gone by then.
        connect(go, &QPushButton::clicked, this, [this, flow] {
            auto f = flows().find(flow);
            if (f != flows().end() && f->second) f->second(this);
        });
        col->addWidget(go, 0, Qt::AlignLeft);
    }
}

// Acts only while the section itself holds the focus, so a user who has moved on is not pulled
// back. If the control is missing or disabled the name is kept: a rebuild during a backup finds
// "backUpNow" disabled, and the rebuild after it, with the button enabled again, hands the focus
// over.
void BackupSection::returnFocus() {
    if (focusReturn_.isEmpty() || !hasFocus() || !content_) return;
    auto* w = content_->findChild<QWidget*>(focusReturn_);
    if (!w || !w->isEnabled()) return;
    focusReturn_.clear();
    w->setFocus(Qt::OtherFocusReason);
}

void BackupSection::backUpNow() {
    if (busy_ || !scope_ || scope_->disposed()) return;
    busy_ = true;
    // The pressed button stays where it is, disabled, so the page stays where it was.
    if (backUpNow_) {
        // Asked before the button is disabled, since a disabled widget loses the focus.
        if (backUpNow_->hasFocus()) focusReturn_ = backUpNow_->objectName();
        setEnabledInPlace(backUpNow_, false, this);
    }
    QPointer<BackupSection> self = this;
    // Every end of the run comes through here. The section may be gone by then, hence the guarded
    // pointer.
    auto done = [self](const BackupStatus& status) {
        if (!self) return;
        // Cleared before the rebuild below, which enables the new button according to it.
        self->busy_ = false;
        if (self->scope_ && !self->scope_->disposed()) self->scope_->invalidate(backupSettingsProvider);
        const S& s = S::of(self);
        QString text;
        // The first match wins, from the gravest down: a backup that was made but has both
        // needsOwner set and no copy in the folder tells only about the owner.
        if (status.failed && status.diskFull) text = s.known(QString::fromUtf8(kDiskFullMessage));
        else if (status.failed || !status.madeBackup) text = s.couldNotBackUp();
        else if (status.needsOwner) text = s.warnNeedsOwner();
        else if (status.copiedToFolder == false && AutoBackup::folderRefused(status.folderError))
            text = QString(s.backedUpFolderRefused()).replace(QStringLiteral("{reason}"), s.known(folderFailureMessage(*status.folderError)));
        else if (status.copiedToFolder == false) text = s.backedUpNoFolder();
        else text = s.backedUp();
        showSnackBar(self, text);
        // Needed besides the invalidation, since no provider reports a change of busy_.
        self->rebuild();
    };
    // Both failure paths are turned into a failed status and handed to done; an end that skipped
    // it would leave busy_ set and the button disabled.
    whenAutoBackup(
        *scope_, this,
        [this, done](std::shared_ptr<AutoBackup> backup) {
            whenDone(backup->run(true), this, done, [done](std::exception_ptr) {
                BackupStatus failed;
                failed.failed = true;
                done(failed);
            });
        },
        [done] {
            BackupStatus failed;
            failed.failed = true;
            done(failed);
        });
}

} // namespace varnoke
