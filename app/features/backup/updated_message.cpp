/*
 * Builds and opens the message shown after an update: the version now running, a heading and a
 * bulleted list of what is new, with one OK button. The list sits in a scroll area, and the call
 * returns while the dialog is still open.
 */
#include "app_version.h"
#include "features/backup/backup_runner.h"
#include "kolv_ui/kolv_dialog.h"
#include "kolv_ui/kolv_theme.h"
#include "l10n/strings.h"
#include "widgets/busy_button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace varnoke {

void showUpdatedMessage(QWidget* context) {
    const S& s = S::of(context);
    auto* dialog = new KolvDialog(context);
    dialog->setObjectName(QStringLiteral("updatedMessage"));
    dialog->setTitle(s.updatedTitle());

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    // The translated text marks the version's place with {version}, which is replaced by
    // versionLabel(); a text without the mark is shown as it is.
    auto* body = new QLabel(QString(s.updatedBodyTemplate()).replace(QStringLiteral("{version}"), versionLabel()));
    body->setObjectName(QStringLiteral("updatedBody"));
    body->setWordWrap(true);
    column->addWidget(body);
    column->addSpacing(10);
    auto* heading = new QLabel(s.whatsNew());
    heading->setObjectName(QStringLiteral("updatedHeading"));
    // font() gives a copy, so the change takes effect only through setFont.
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    column->addWidget(heading);
    for (const QString& line : {s.whatsNew1(), s.whatsNew2(), s.whatsNew3(), s.whatsNew4(), s.whatsNew5(), s.whatsNew6()}) {
        // The text wraps under itself, not under the bullet.
        auto* row = new QHBoxLayout;
        row->setSpacing(0);
        auto* bullet = new QLabel(QStringLiteral("•  "));
        bullet->setAlignment(Qt::AlignTop);
        auto* text = new QLabel(line);
        text->setWordWrap(true);
        row->addWidget(bullet, 0, Qt::AlignTop);
        // The stretch gives the text all the width beside the bullet.
        row->addWidget(text, 1);
        column->addLayout(row);
    }
    auto* scroll = new QScrollArea;
    // Lets the content follow the width of the area, which the wrapping labels need; longer text
    // then scrolls.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    scroll->setMinimumWidth(440);
    scroll->setMinimumHeight(300);
    dialog->body()->addWidget(scroll);

    auto* ok = dialogButton(QStringLiteral("updatedOk"), s.ok(), kolv::ButtonKind::filled);
    dialog->actions()->addStretch();
    dialog->actions()->addWidget(ok);
    QObject::connect(ok, &QPushButton::clicked, dialog, [dialog] { dialog->accept(); });
    dialog->open();
}

} // namespace varnoke
