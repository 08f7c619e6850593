/*
 * Builds the yes-or-no dialog of the record screens and formats their dates. askYesNo() doesn't
 * block: it opens the dialog and returns a future, which the buttons settle through reject() and
 * accept().
 */
#include "features/record_ui.h"

#include "kolv_ui/kolv_dialog.h"
#include "kolv_ui/kolv_theme.h"
#include "l10n/date_format.h"
#include "l10n/strings.h"
#include "widgets/busy_button.h"

#include <QBoxLayout>
#include <QDateTime>
#include <QLabel>
#include <QPushButton>

#include <memory>

namespace varnoke {

QFuture<bool> askYesNo(QWidget* context, const QString& name, const QString& title, const QString& text,
                       const QString& no, const QString& yes) {
    auto* dialog = new KolvDialog(context);
    dialog->setObjectName(name);
    dialog->setTitle(title);
    auto* label = new QLabel(text);
    // Child names derive from `name`: "remove" gives "removeText", "removeNo" and "removeYes".
    label->setObjectName(name + QStringLiteral("Text"));
    label->setWordWrap(true);
    dialog->body()->addWidget(label);
    auto* noButton = dialogButton(name + QStringLiteral("No"), no, kolv::ButtonKind::text);
    auto* yesButton = dialogButton(name + QStringLiteral("Yes"), yes, kolv::ButtonKind::filled);
    dialog->actions()->addWidget(noButton);
    dialog->actions()->addWidget(yesButton);
    QObject::connect(noButton, &QPushButton::clicked, dialog, &KolvDialog::reject);
    QObject::connect(yesButton, &QPushButton::clicked, dialog, &KolvDialog::accept);
    // Taken before open(), so the future is in place before the user can answer.
    QFuture<bool> future = dialogAnswer(dialog);
    dialog->open();
    return future;
}

QString screenDay(const QWidget* context, const QDateTime& t) {
    // The month's name follows the language found from `context`, while the order stays day,
    // month, year in every language.
    return formatDate(t, QStringLiteral("dd MMM yyyy"), languageLocale(S::of(context).languageCode()));
}

} // namespace varnoke
