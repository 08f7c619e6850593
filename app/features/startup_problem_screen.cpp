#include "features/startup_problem_screen.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <cstdlib>

namespace varnoke {

StartupProblemApp::StartupProblemApp(const QString& problem, std::function<void()> onClose, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("startupProblem"));
    setWindowTitle(QStringLiteral("Varnoke"));
    setAutoFillBackground(true);
    setStyleSheet(QStringLiteral(
        "#startupProblem { background: #121417; }"
        "QLabel { color: #e8eaed; }"
        "QPushButton { background: #4f8cff; color: white; border: none; border-radius: 8px;"
        "  padding: 10px 24px; font-size: 14px; font-weight: 600; }"
        "QPushButton:hover { background: #6b9fff; }"));

    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(48, 48));
    icon->setAlignment(Qt::AlignCenter);

    auto* text = new QLabel(problem, this);
    text->setObjectName(QStringLiteral("problemText"));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    QFont titleFont = text->font();
    titleFont.setPixelSize(16);
    text->setFont(titleFont);
    text->setFixedWidth(416);
    text->setMinimumHeight(text->heightForWidth(416));

    auto* close = new QPushButton(QStringLiteral("Close Varnoke"), this);
    close->setObjectName(QStringLiteral("closeButton"));
    connect(close, &QPushButton::clicked, this, [onClose] {
        if (onClose) onClose();
        else std::exit(0);
    });

    // A narrow centred column; wrapped text needs a fixed width to measure its height.
    auto* panel = new QWidget(this);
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
