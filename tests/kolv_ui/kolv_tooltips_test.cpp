/*
 * Puts the application-wide tip wrapping through real tips: each text is shown over an exposed
 * window, and the label Qt puts up is measured against the screen, its own font and the text
 * handed in.
 */
#include "kolv_ui/kolv_tooltips.h"

#include "support/core_util.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QToolTip>
#include <QWidget>

#include <gtest/gtest.h>

using namespace varnoke;

namespace {

// QTipLabel is private to Qt, so the tip is looked up by class name among the top-level widgets;
// it derives from QLabel, which gives the test its text and font. Null means no tip is visible
// yet, and the caller polls on that.
QLabel* shownTip() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("QTipLabel") && w->isVisible()) return qobject_cast<QLabel*>(w);
    return nullptr;
}

// A tooltip wider than a readable line wraps at that width, breaks a word longer than a line,
// stays inside its screen and keeps its text's start; a short one is left as it is.
TEST(KolvToolTips, ALongTipWrapsAtAReadableWidthInsideItsScreen) {
    installWrappingToolTips(*qApp);
    QWidget owner;
    owner.resize(400, 300);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    const QString word = QStringLiteral("Ceylon tea, BOPF grade, family pack ");
    const struct {
        const char* what;
        QString text;
    } cases[] = {
        {"words", word.repeated(140)},
        {"one word", QString(5000, u'x')},
        {"short", QStringLiteral("Remove the note")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QToolTip::hideText();
        test::pump(20);
        QToolTip::showText(owner.mapToGlobal(QPoint(20, 20)), c.text, &owner);
        QLabel* tip = nullptr;
        ASSERT_TRUE(test::waitUntil([&] { return (tip = shownTip()) != nullptr; }));
        test::pump(20);
        const QFontMetrics fm(tip->font());
        const QRect screen = tip->screen()->availableGeometry();
        EXPECT_LE(tip->height(), screen.height());
        EXPECT_LE(tip->width(), screen.width());
        // Separates the 15-character tip from the two of 5,000 characters or more; the short one
        // must come back without an inserted break.
        if (c.text.size() < 100) {
            EXPECT_EQ(tip->text(), c.text);
            continue;
        }
        // Sixty average characters plus 40 pixels of allowance: at 7 pixels a character the limit
        // is 460.
        EXPECT_LE(tip->width(), fm.averageCharWidth() * 60 + 40);
        const QStringList lines = tip->text().split(u'\n');
        EXPECT_GT(lines.size(), 3);
        for (const QString& line : lines) EXPECT_LE(fm.horizontalAdvance(line), tip->contentsRect().width());
        EXPECT_TRUE(c.text.startsWith(lines.first()));
    }
    QToolTip::hideText();
}

} // namespace
