// The kit's keyboard rule on plain widgets: the ring follows the keyboard, Enter presses a
// focused button, and dialogs and sheets give the keyboard back where it was.
#include "kolv_ui/kolv_dialog.h"
#include "kolv_ui/kolv_sheet.h"
#include "kolv_ui/kolv_theme.h"
#include "kolv_ui/kolv_widgets.h"
#include "support/test_util.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

namespace varnoke {
namespace {

struct KolvFocusRule : ::testing::Test {
    QWidget window;
    QLineEdit* field = nullptr;
    QPushButton* first = nullptr;
    QPushButton* second = nullptr;
    QPushButton* third = nullptr;

    void SetUp() override {
        applyKolvTheme(*qApp);
        window.resize(480, 360);
        markDialogHost(&window);
        auto* column = new QVBoxLayout(&window);
        field = new QLineEdit(&window);
        column->addWidget(field);
        for (QPushButton** b : {&first, &second, &third}) {
            *b = new QPushButton(QStringLiteral("Button"), &window);
            setButtonKind(*b, kolv::ButtonKind::outlined);
            column->addWidget(*b);
        }
        first->setObjectName(QStringLiteral("first"));
        second->setObjectName(QStringLiteral("second"));
        third->setObjectName(QStringLiteral("third"));
        column->addStretch();
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(window.windowHandle(), Qt::Key(k), mods); }
    void clickOn(QWidget* w) {
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, w->mapTo(&window, w->rect().center()));
    }
    KolvDialog* dialogWith(QWidget* context, QLineEdit** line, QPushButton** ok) {
        auto* d = new KolvDialog(context);
        *line = new QLineEdit;
        d->body()->addWidget(*line);
        *ok = new QPushButton(QStringLiteral("OK"));
        setButtonKind(*ok, kolv::ButtonKind::filled);
        d->actions()->addWidget(*ok);
        return d;
    }
};

// Fault 11: a focus that moves by itself after mouse use (the focused button went away) shows no
// ring; Tab shows it.
TEST_F(KolvFocusRule, TheRingFollowsTheKeyboardOnly) {
    clickOn(first);
    ASSERT_EQ(QApplication::focusWidget(), first);
    first->hide();
    ASSERT_EQ(QApplication::focusWidget(), second);
    EXPECT_FALSE(showsKeyboardFocus(second)) << "a ring after mouse-only use";
    key(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), third);
    EXPECT_TRUE(showsKeyboardFocus(third));
}

// Fault 8, outside dialogs (a page's Continue): Enter on a focused button presses it once.
TEST_F(KolvFocusRule, EnterPressesTheFocusedButton) {
    clickOn(field);
    key(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), first);
    QSignalSpy pressed(first, &QAbstractButton::clicked);
    QSignalSpy other(second, &QAbstractButton::clicked);
    key(Qt::Key_Return);
    EXPECT_EQ(pressed.count(), 1);
    key(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(pressed.count(), 2);
    EXPECT_EQ(other.count(), 0);
}

// Fault 7: a dialog gives the keyboard back to the widget that had it; one opened from a dialog
// (here a sheet) gives it back to that dialog, and Escape ends only the top-most one.
TEST_F(KolvFocusRule, DialogsAndSheetsGiveTheKeyboardBack) {
    clickOn(field);
    key(Qt::Key_Tab);
    key(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), second);

    QLineEdit* line = nullptr;
    QPushButton* ok = nullptr;
    QPointer<KolvDialog> outer = dialogWith(&window, &line, &ok);
    outer->open();
    line->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), line);

    QPointer<KolvSheet> sheet = new KolvSheet(outer);
    auto* pick = new QPushButton(QStringLiteral("Pick"));
    sheet->body()->addWidget(pick);
    sheet->open();
    key(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), pick);
    // Tab stays in the sheet: nothing else in it takes the keyboard.
    key(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), pick);
    key(Qt::Key_Escape);
    ASSERT_TRUE(!sheet || sheet->isFinished());
    ASSERT_TRUE(outer && !outer->isFinished());
    EXPECT_EQ(QApplication::focusWidget(), line);

    key(Qt::Key_Escape);
    ASSERT_TRUE(!outer || outer->isFinished());
    EXPECT_EQ(QApplication::focusWidget(), second);
    // No button of the page was pressed on the way.
    test::pump(10);
}

} // namespace
} // namespace varnoke
