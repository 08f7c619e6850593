#include "features/backup/full_export_button.h"

#include "data/backup/backup_lock.h"
#include "data/db/errors.h"
#include "data/db_errors.h"
#include "data/export/full_export.h"
#include "features/backup/backup_access.h"
#include "features/pin_prompt.h"
#include "kolv_ui/kolv_theme.h"
#include "l10n/strings.h"
#include "providers/providers.h"
#include "widgets/file_pickers.h"
#include "widgets/shared_controls.h"
#include "widgets/snack_bar.h"

#include <QDir>
#include <QEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>

namespace varnoke {

FullDataExportButton::FullDataExportButton(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("fullDataExportButton"));
    scope_ = ProviderScope::of(parent);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    button_ = new QPushButton(this);
    button_->setObjectName(QStringLiteral("saveFullCopy"));
    setButtonKind(button_, kolv::ButtonKind::outlined);
    auto* inner = new QHBoxLayout(button_);
    inner->setContentsMargins(0, 0, 0, 0);
    spinner_ = new Spinner(18, button_);
    spinner_->setObjectName(QStringLiteral("saveFullCopySpinner"));
    inner->addWidget(spinner_, 0, Qt::AlignCenter);
    spinner_->hide();
    row->addWidget(button_);
    connect(button_, &QPushButton::clicked, this, [this] { exportNow(); });
    retext();
}

void FullDataExportButton::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::LanguageChange) retext();
}

void FullDataExportButton::retext() {
    const QString text = S::of(this).saveFullCopy();
    button_->setMinimumWidth(button_->fontMetrics().horizontalAdvance(text) + 48);
    button_->setText(busy_ ? QString() : text);
}

void FullDataExportButton::setBusy(bool on) {
    busy_ = on;
    button_->setEnabled(!on);
    spinner_->setVisible(on);
    retext();
}

void FullDataExportButton::exportNow() {
    if (busy_ || !scope_ || scope_->disposed()) return;
    setBusy(true);
    QPointer<FullDataExportButton> self = this;
    auto stop = [self] {
        if (self) self->setBusy(false);
    };
    auto failed = [self, stop](std::exception_ptr e) {
        if (!self) return;
        showSnackBar(self, couldNotSaveText(self, e));
        stop();
    };
    const std::optional<qint64> userId = scope_->read(currentUserIdProvider);
    if (!userId) return stop();
    QPointer<AppDatabase> db = scope_->read(appDatabaseProvider);

    auto runExport = [self, db, stop, failed](const QString& folder) {
        if (!self || !db) return stop();
        FullExporter exporter(*db, [db, folder](const QString& plain, const QString& locked) -> QFuture<bool> {
            if (!db) return QtFuture::makeExceptionalFuture<bool>(std::make_exception_ptr(DatabaseClosedException()));
            return lockBackupCopy(*db, folder, plain, locked);
        }, folder, self->scope_->read(clockProvider));
        whenDone(
            filePickers().chooseFolder(self, S::of(self).exportHere()), self.data(),
            [self, exporter, stop, failed](const std::optional<QString>& chosen) mutable {
                if (!chosen) return stop();
                whenDone(
                    exporter.exportToFolder(*chosen), self.data(),
                    [self, stop](const ExportResult& r) {
                        showSnackBar(self, QString(S::of(self).savedToTemplate()).replace(QStringLiteral("{path}"), QDir::toNativeSeparators(r.folder)), 10000);
                        stop();
                    },
                    failed);
            },
            failed);
    };

    whenDataFolder(
        *scope_, this,
        [self, db, userId, runExport, stop, failed](const QString& folder) {
            if (BackupLock::hasOwner(folder, *userId)) return runExport(folder);
            const S& s = S::of(self);
            whenDone(
                askPin(self, s.exportPinMessage(), s.yourPin()), self.data(),
                [self, db, userId, folder, runExport, stop, failed](const std::optional<QString>& pin) {
                    if (!pin || !db) return stop();
                    // A repository of its own: no owner-PIN hook, no lock-out count.
                    auto users = std::make_shared<UserRepo>(*db);
                    whenDone(
                        users->verifyPin(*userId, *pin), self.data(),
                        [self, users, userId, folder, pin, runExport, stop, failed](const std::optional<User>& user) {
                            if (!user) {
                                showSnackBar(self, S::of(self).wrongPin());
                                return stop();
                            }
                            whenDone(BackupLock::rememberOwnerPin(folder, *userId, *pin), self.data(),
                                     [runExport, folder] { runExport(folder); }, failed);
                        },
                        failed);
                },
                failed);
        },
        stop);
}

} // namespace varnoke
