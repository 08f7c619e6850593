/*
 * Shows at most one backup warning and starts the repair that belongs to it. Changes to the backup
 * settings, the shop settings or the can-manage value all lead to rebuild, which drops the old
 * strip and works out the warning from scratch. A click goes to fix, whose repairs invalidate
 * backupSettingsProvider when they succeed; that brings control back to rebuild, so fix never
 * removes the strip itself.
 */
#include "features/backup/backup_banner.h"

#include "data/backup/backup_lock.h"
#include "features/backup/backup_access.h"
#include "features/backup/backup_actions.h"
#include "features/backup/backup_section.h"
#include "features/pin_prompt.h"
#include "kolv_ui/kolv_theme.h"
#include "l10n/strings.h"
#include "widgets/wrapping_label.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>

namespace varnoke {

namespace {

// Glyphs of the icon font that the kit has no name for.
constexpr char16_t kBackupGlyph = 0xe864;
constexpr char16_t kChevronGlyph = 0xe5cc;
const QColor kOnError = kolv::ink;

QLabel* glyph(QWidget* parent, char16_t code) {
    auto* l = new QLabel(QString(QChar(code)), parent);
    QFont f(kolv::iconFamily);
    f.setPixelSize(20);
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(kOnError.name()));
    return l;
}

} // namespace

BackupBanner::BackupBanner(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("backupBannerHost"));
    scope_ = ProviderScope::of(parent);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (scope_) {
        subs_.push_back(scope_->listen(backupSettingsProvider, [this](const AsyncValue<BackupSettings>&) { rebuild(); }));
        subs_.push_back(scope_->listen(settingsStreamProvider, [this](const AsyncValue<Setting>&) { rebuild(); }));
        subs_.push_back(scope_->listen(canManageProvider, [this](const bool&) { rebuild(); }));
    }
    // The subscriptions above report later changes, so the first state is drawn by hand.
    rebuild();
}

void BackupBanner::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::LanguageChange) rebuild();
}

// The strip and shown_ are cleared before the early returns, so missing data leaves neither a
// strip nor a warning to click. The old strip is hidden first because deleteLater keeps it alive
// until control returns to the event loop.
void BackupBanner::rebuild() {
    if (strip_) {
        strip_->hide();
        strip_->deleteLater();
    }
    strip_ = nullptr;
    shown_.reset();
    if (!scope_ || scope_->disposed()) return;
    const auto settings = scope_->read(backupSettingsProvider);
    const auto row = scope_->read(settingsStreamProvider);
    // No warning is shown until both providers have a value and the shop's setup is done.
    if (!settings.hasValue() || !row.hasValue() || !row.value().setupDone) return;
    // The provider holds a clock function, and the second pair of brackets calls it. The time is
    // taken only here, so passing time alone does not change the strip until something triggers a
    // rebuild.
    const auto warning = AutoBackup::warningKindFor(settings.value(), scope_->read(clockProvider)());
    if (!warning) return;
    shown_ = warning;
    canFix_ = scope_->read(canManageProvider);

    strip_ = new QWidget(this);
    strip_->setObjectName(QStringLiteral("backupBanner"));
    strip_->setAttribute(Qt::WA_StyledBackground);
    // The id selector keeps the background to the strip, so the labels inside do not inherit it.
    strip_->setStyleSheet(QStringLiteral("#backupBanner { background: %1; }").arg(kolv::error.name()));
    auto* line = new QHBoxLayout(strip_);
    line->setContentsMargins(16, 8, 16, 8);
    line->setSpacing(10);
    line->addWidget(glyph(strip_, kBackupGlyph));
    const S& s = S::of(this);
    QString text = backupWarningText(this, *warning, settings.value());
    if (!canFix_) text += u' ' + s.askOwnerToFix();
    auto* words = new WrappingLabel(text, strip_);
    words->setObjectName(QStringLiteral("backupBannerText"));
    QFont f = kolvFont(13, QFont::DemiBold);
    f.setPointSizeF(13);
    words->setFont(f);
    words->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(kOnError.name()));
    line->addWidget(words, 1);
    if (canFix_) {
        auto* chevron = glyph(strip_, kChevronGlyph);
        chevron->setObjectName(QStringLiteral("backupBannerChevron"));
        line->addWidget(chevron);
        strip_->setCursor(Qt::PointingHandCursor);
    }
    layout()->addWidget(strip_);
}

void BackupBanner::mouseReleaseEvent(QMouseEvent* e) {
    QWidget::mouseReleaseEvent(e);
    // shown_ must be tested as well, because canFix_ keeps its last value when rebuild finds no
    // warning.
    if (shown_ && canFix_ && e->button() == Qt::LeftButton) fix(*shown_);
}

void BackupBanner::fix(BackupWarning warning) {
    if (!scope_ || scope_->disposed()) return;
    QPointer<BackupBanner> self = this;
    // Shared by the repairs that end in a backup run. A failed run is ignored and invalidates
    // nothing, so the strip stays and can be clicked again.
    auto forcedRun = [self] {
        if (!self || !self->scope_) return;
        whenAutoBackup(*self->scope_, self, [self](std::shared_ptr<AutoBackup> backup) {
            whenDone(
                backup->run(true), self.data(),
                [self](const BackupStatus&) {
                    if (self && self->scope_ && !self->scope_->disposed()) self->scope_->invalidate(backupSettingsProvider);
                },
                [](std::exception_ptr) {});
        });
    };
    switch (warning) {
    // Once the clock is set, a run finds the backups in order and the warning goes.
    case BackupWarning::notWorking:
    case BackupWarning::clockBehind: return forcedRun();
    case BackupWarning::needsOwner: {
        // Read before the prompt opens, so the PIN is stored under the user who was current at the
        // click, even if that changes while the prompt is up.
        const std::optional<qint64> userId = scope_->read(currentUserIdProvider);
        whenDone(
            askOwnerPin(this, *scope_), this,
            [self, userId, forcedRun](const std::optional<QString>& pin) {
                if (!self || !pin || !userId) return;
                whenDataFolder(*self->scope_, self, [self, userId, pin, forcedRun](const QString& folder) {
                    // The run starts only once the PIN has been stored; if storing fails, no run
                    // is started.
                    whenDone(BackupLock::rememberOwnerPin(folder, *userId, *pin), self.data(), forcedRun,
                             [](std::exception_ptr) {});
                });
            },
            [](std::exception_ptr) {});
        return;
    }
    // Both cases are mended by choosing a folder. pickBackupFolder makes its own forced run and
    // invalidates the settings, so forcedRun is not needed here.
    case BackupWarning::noFolder:
    case BackupWarning::unreachable:
        whenDone(
            askOwnerPin(this, *scope_), this,
            [self](const std::optional<QString>& pin) {
                // The banner or the scope may have gone while the prompt was open, and a cancelled
                // prompt gives no PIN; in each case the picker stays closed.
                if (!self || !pin || !self->scope_ || self->scope_->disposed()) return;
                whenDone(pickBackupFolder(self, *self->scope_), self.data(), [](const std::optional<QString>&) {},
                         [](std::exception_ptr) {});
            },
            [](std::exception_ptr) {});
        return;
    }
}

} // namespace varnoke
