#include "kolv_ui/kolv_dialog.h"
#include "support/test_util.h"
#include "widgets/file_pickers.h"
#include "widgets/restart_scope.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace varnoke;

namespace {

// A scope whose screen opens a kit dialog with words typed in it and a folder picker, as a person
// leaves them open when closing the window.
struct Opened {
    QPointer<KolvDialog> dialog;
    QPointer<QFileDialog> picker;
    QFuture<std::optional<QString>> answer;
};

Opened openInside(QMainWindow& window) {
    auto* scope = new RestartScope([](ProviderScope&, QWidget* parent) {
        auto* screen = new QWidget(parent);
        screen->setObjectName(QStringLiteral("screen"));
        return screen;
    });
    window.setCentralWidget(scope);
    window.resize(800, 600);
    window.show();
    Opened o;
    QWidget* screen = scope->findChild<QWidget*>(QStringLiteral("screen"));
    o.dialog = new KolvDialog(screen);
    auto* field = new QLineEdit(o.dialog);
    field->setText(QStringLiteral("Box"));
    o.dialog->body()->addWidget(field);
    o.dialog->open();
    o.answer = filePickers().chooseFolder(screen, QStringLiteral("Use for backups"));
    test::waitUntil([&] { return (o.picker = window.findChild<QFileDialog*>()) != nullptr; });
    return o;
}

} // namespace

// The window goes with its scope inside it, dialogs open: nothing reaches into the window's
// children while it takes them down.
TEST(RestartScopeEnd, AScopeDestroyedWithItsWindowClosesWhatWasAskedFromInside) {
    auto window = std::make_unique<QMainWindow>();
    Opened o = openInside(*window);
    ASSERT_TRUE(o.dialog && o.picker);
    bool finished = false;
    QObject::connect(o.dialog, &KolvDialog::finished, [&finished](bool) { finished = true; });
    window.reset();
    EXPECT_TRUE(finished);
    EXPECT_TRUE(o.dialog.isNull());
    EXPECT_TRUE(o.picker.isNull());
    EXPECT_EQ(test::await(o.answer), std::nullopt);
}

// As the runner ends: the scope is deleted first, with the window whole, and its dialogs and
// pickers go at once, since no event loop runs after it to delete them later.
TEST(RestartScopeEnd, AScopeDeletedBeforeItsWindowTakesItsDialogsAndPickersWithIt) {
    QMainWindow window;
    Opened o = openInside(window);
    ASSERT_TRUE(o.dialog && o.picker);
    delete window.takeCentralWidget();
    EXPECT_TRUE(o.dialog.isNull());
    EXPECT_TRUE(o.picker.isNull());
    EXPECT_TRUE(KolvDialog::openDialogs(&window).isEmpty());
    EXPECT_EQ(test::await(o.answer), std::nullopt);
}
