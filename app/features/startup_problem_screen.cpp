/*
 * Lays out one page in its constructor: an icon, the wrapped problem text and a button, held in a
 * narrow panel that stretches keep at mid-height. Pressing the button hands control to the
 * caller's callback or, when none was given, ends the process.
 */
#include "features/startup_problem_screen.h"

#include "kolv_ui/kolv_theme.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdlib>

namespace varnoke {

StartupProblemApp::StartupProblemApp(const QString& problem, std::function<void()> onClose, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("startupProblem"));
    setWindowTitle(QStringLiteral("Varnoke"));
    setAutoFillBackground(true);

    auto* icon = new QLabel(this);
    icon->setPixmap(kolvIconPixmap(KolvIcon::info, kolv::gold, 48));
    icon->setAlignment(Qt::AlignCenter);

    auto* text = new QLabel(problem, this);
    text->setObjectName(QStringLiteral("problemText"));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    setTextStyle(text, kolv::TextStyle::titleMedium);
    // Settles the label's style and font now, because the height below is measured from them
    // before the widget has ever been shown.
    text->ensurePolished();
    text->setFixedWidth(416);
    text->setMinimumHeight(text->heightForWidth(416));

    auto* close = new QPushButton(QStringLiteral("Close Varnoke"), this);
    setButtonKind(close, kolv::ButtonKind::filled);
    close->setObjectName(QStringLiteral("closeButton"));
    // The callback is copied into the lambda, so the caller's own may go away; it is tested first
    // because calling an empty std::function throws.
    connect(close, &QPushButton::clicked, this, [onClose] {
        if (onClose) onClose();
        else std::exit(0);
    });

    // A narrow centred column; wrapped text needs a fixed width to measure its height.
    auto* panel = new QWidget(this);
    // Leaves 24 pixels beyond the text's 416 for the column's side margins.
    panel->setFixedWidth(440);
    auto* column = new QVBoxLayout(panel);
    column->addWidget(icon);
    column->addSpacing(16);
    column->addWidget(text);
    column->addSpacing(24);
    column->addWidget(close, 0, Qt::AlignHCenter);

    auto* outer = new QVBoxLayout(this);
    outer->addStretch();
    outer->addWidget(panel, 0, Qt::AlignHCenter);
    outer->addStretch();
}

} // namespace varnoke
