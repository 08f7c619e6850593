#include "features/backup/backup_actions.h"

#include "data/db/database.h"
#include "data/db_errors.h"
#include "features/backup/backup_access.h"
#include "providers/providers.h"
#include "widgets/file_pickers.h"
#include "kolv_ui/kolv_dialog.h"
#include "kolv_ui/kolv_theme.h"
#include "l10n/strings.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QVBoxLayout>

namespace varnoke {

QFuture<std::optional<QString>> askPin(QWidget* context, const QString& message, const QString& title, PinCheck check) {
    const S& s = S::of(context);

    auto* dialog = new KolvDialog(context);
    dialog->setObjectName(QStringLiteral("pinDialog"));
    dialog->setTitle(title);
    auto* text = new QLabel(message);
    text->setObjectName(QStringLiteral("pinMessage"));
    text->setWordWrap(true);
    dialog->body()->addWidget(text);
    auto* label = new QLabel(s.pinFieldLabel());
    label->setStyleSheet(QStringLiteral("color: #9E9E9A; font-size: 12px;"));
    dialog->body()->addWidget(label);
    auto* field = new QLineEdit;
    field->setObjectName(QStringLiteral("pinBox"));
    field->setEchoMode(QLineEdit::Password);
    field->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;"));
    field->setInputMethodHints(Qt::ImhDigitsOnly);
    dialog->body()->addWidget(field);
    auto* counter = new QLabel(QStringLiteral("0/4"));
    counter->setObjectName(QStringLiteral("pinCounter"));
    counter->setAlignment(Qt::AlignRight);
    counter->setStyleSheet(QStringLiteral("color: #9E9E9A; font-size: 11px;"));
    auto* error = new QLabel;
    error->setObjectName(QStringLiteral("pinError"));
    error->setWordWrap(true);
    error->setStyleSheet(QStringLiteral("color: #FF6B6B; font-size: 12px;"));
    error->hide();
    dialog->body()->addWidget(error);
    dialog->body()->addWidget(counter);
    auto* cancel = new QPushButton(s.cancel());
    cancel->setObjectName(QStringLiteral("pinCancel"));
    setButtonKind(cancel, kolv::ButtonKind::text);
    auto* ok = new QPushButton(s.ok());
    ok->setObjectName(QStringLiteral("pinOk"));
    setButtonKind(ok, kolv::ButtonKind::filled);
    dialog->actions()->addWidget(cancel);
    dialog->actions()->addWidget(ok);

    // Only digits are let in, at most 4, whether typed or pasted.
    QObject::connect(field, &QLineEdit::textChanged, field, [field, counter](const QString& t) {
        QString digits;
        for (QChar c : t)
            if (c >= QLatin1Char('0') && c <= QLatin1Char('9') && digits.size() < 4) digits.append(c);
        if (digits != t) {
            const QSignalBlocker block(field);
            field->setText(digits);
        }
        counter->setText(QStringLiteral("%1/4").arg(digits.size()));
    });

    auto busy = std::make_shared<bool>(false);
    auto result = std::make_shared<std::optional<QString>>();
    QPointer<KolvDialog> guard = dialog;
    auto submit = [guard, field, error, busy, result, check]() {
        if (!guard || *busy) return;
        const QString pin = field->text();
        if (pin.size() != 4) return;
        if (!check) {
            *result = pin;
            guard->accept();
            return;
        }
        *busy = true;
        auto refuse = [field, error](const QString& message) {
            field->clear();
            error->setText(message);
            error->show();
        };
        QFuture<std::optional<QString>> checking;
        try {
            checking = check(pin);
        } catch (...) {
            *busy = false;
            refuse(failureText(guard, std::current_exception()));
            return;
        }
        // Bound to the dialog: a check still running when the dialog goes (auto-lock) is dropped.
        whenDone(
            checking, guard.data(),
            [guard, busy, result, refuse, pin](const std::optional<QString>& refusal) {
                *busy = false;
                if (!guard || guard->isFinished()) return;
                if (!refusal) {
                    *result = pin;
                    guard->accept();
                } else {
                    refuse(*refusal);
                }
            },
            [guard, busy, refuse](std::exception_ptr e) {
                *busy = false;
                if (!guard || guard->isFinished()) return;
                // A failing check (the database busy or unreadable) keeps the dialog open and says why.
                refuse(failureText(guard, e));
            });
    };
    QObject::connect(ok, &QPushButton::clicked, dialog, submit);
    QObject::connect(cancel, &QPushButton::clicked, dialog, [guard] {
        if (guard) guard->reject();
    });
    auto future = dialogAnswer(dialog, result);
    dialog->open();
    field->setFocus();
    return future;
}

QFuture<std::optional<QString>> pickBackupFolder(QWidget* context, ProviderScope& scope, const QString& startIn) {
    auto promise = std::make_shared<QPromise<std::optional<QString>>>();
    promise->start();
    QFuture<std::optional<QString>> result = promise->future();
    auto give = [promise](std::optional<QString> path) {
        promise->addResult(std::move(path));
        promise->finish();
    };
    auto fail = [promise](std::exception_ptr e) {
        promise->setException(e);
        promise->finish();
    };
    QPointer<ProviderScope> sc = &scope;
    QPointer<QWidget> ctx = context;
    whenDone(
        filePickers().chooseFolder(context, S::of(context).useForBackups(), startIn), &scope,
        [sc, ctx, give, fail](const std::optional<QString>& folder) {
            if (!folder) return give(std::nullopt);
            if (!sc || sc->disposed()) return give(folder);
            whenDataFolder(
                *sc, sc.data(),
                [sc, folder, give, fail](const QString& dataFolder) {
                    whenDone(
                        FolderAccess{}.createBookmark(*folder), sc.data(),
                        [sc, folder, dataFolder, give, fail](const std::optional<QString>& bookmark) {
                            try {
                                BackupSettings::Changes c;
                                c.folderPath = std::optional<QString>(*folder);
                                c.bookmark = bookmark;
                                c.lastExternalError = std::optional<QString>();
                                BackupSettings::load(dataFolder).copyWith(c).save(dataFolder);
                            } catch (...) {
                                return fail(std::current_exception());
                            }
                            sc->invalidate(backupSettingsProvider);
                            whenAutoBackup(
                                *sc, sc.data(),
                                [sc, folder, give, fail](std::shared_ptr<AutoBackup> backup) {
                                    whenDone(
                                        backup->run(true), sc.data(),
                                        [sc, folder, give](const BackupStatus&) {
                                            sc->invalidate(backupSettingsProvider);
                                            give(folder);
                                        },
                                        fail);
                                },
                                [folder, give] { give(folder); });
                        },
                        fail);
                },
                [fail] { fail(std::make_exception_ptr(std::runtime_error("The data folder is not ready."))); });
        },
        fail);
    return result;
}

} // namespace varnoke
