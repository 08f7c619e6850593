/*
 * Runs the whole app in a temporary folder and gives tests short ways to log in, open tabs and
 * read or click list rows. The constructor builds the root widget with its clock overridden;
 * start() or logInAs() must then bring it to the shell before tabs and lists can be used. Helpers
 * look widgets up afresh in the root's tree, and those that wait return false on timeout, while
 * the login steps throw.
 */
#pragma once

#include <QScrollBar>

#include "support/shop_root.h"
#include "app_root.h"
#include "features/app_shell.h"
#include "kolv_ui/kolv_theme.h"
#include "providers/providers.h"
#include "support/form_actions.h"
#include "support/test_util.h"
#include "widgets/restart_scope.h"
#include "kolv_ui/kolv_dialog.h"
#include "kolv_ui/kolv_list.h"
#include "widgets/page_stack.h"
#include "widgets/snack_bar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>

namespace varnoke::test {

// The shop's app with a logged-in user and a clock the test may set, for the record lists.
struct ListFixture : FormActions<ListFixture> {
    // Declared before `root`, so the folder is removed only after the app in it is gone.
    QTemporaryDir dir;
    std::unique_ptr<RestartScope> root;
    std::optional<QDateTime> now;  // none: the real time
    qint64 owner = 0;

    // `before` makes the shop in the folder before the app opens it (the app then shows its PIN
    // screen: logInAs).
    explicit ListFixture(QSize size = {1280, 800}, const std::function<void(const QString&)>& before = {}) {
        if (auto* a = qobject_cast<QApplication*>(QCoreApplication::instance())) applyKolvTheme(*a);
        const QString folder = dir.path();
        if (before) before(folder);
        root = shopRoot(folder, size, [this] {
            return QList<ProviderOverride>{clockProvider.overrideWith([this](Ref&) {
                // `now` is read at every call of the clock, so a test can move time while the app
                // runs. The captured `this` ties the app to this fixture's address.
                return Clock([this] { return now ? *now : QDateTime::currentDateTime(); });
            })};
        });
    }
    // Members are destroyed in reverse order, which would end `now` before `root`; closing the app
    // here keeps the clock readable until it is gone.
    ~ListFixture() { root.reset(); }

    ProviderScope& scope() { return *root->scope(); }
    AppDatabase& db() { return *scope().read(appDatabaseProvider); }
    StartupGate* gate() { return root->findChild<StartupGate*>(); }
    // Prefers a visible widget, as several may share a name; otherwise it returns a hidden one, or
    // null.
    template <class W = QWidget> W* find(const QString& name) {
        for (W* w : root->findChildren<W*>(name))
            if (w->isVisible()) return w;
        return root->findChild<W*>(name);
    }
    bool shows(StartupGate::Shows what, int ms = 5000) {
        return waitUntil([&] { return gate() && gate()->shows() == what; }, ms);
    }
    // Needs a new shop, one that opens on setup. `owner` keeps the id of the user made there, even
    // when another role is logged in afterwards.
    void start(UserRole role = UserRole::owner) {
        if (!shows(StartupGate::Shows::setup)) throw std::runtime_error("no setup");
        owner = setUpAndLogIn(scope());
        if (role != UserRole::owner) {
            const qint64 id = await(UserRepo(db()).addUser(QStringLiteral("Kamal"), QStringLiteral("5678"), role));
            await(UserRepo(db()).markGuideSeen(id));
            logIn(scope(), id);
        }
        if (!shows(StartupGate::Shows::shell)) throw std::runtime_error("no shell");
        pump(50);
    }
    // For a shop filled through `before`. `owner` becomes the given user, whatever their role.
    void logInAs(qint64 user) {
        if (!shows(StartupGate::Shows::pin)) throw std::runtime_error("no PIN screen");
        owner = user;
        logIn(scope(), user);
        if (!shows(StartupGate::Shows::shell)) throw std::runtime_error("no shell");
        pump(50);
    }
    // The provider holds a position among the current tabs, not the tab itself. A tab that is
    // absent gives -1, so wait for it first.
    void openTab(MenuTab tab) {
        auto* shell = root->findChild<AppShell*>();
        scope().set(shellTabProvider, int(shell->tabs().indexOf(tab)));
        pump(50);
    }
    PageStack* pages() { return root->findChild<PageStack*>(); }
    KolvDialog* dialog(const QString& name) {
        for (KolvDialog* d : root->findChildren<KolvDialog*>(name))
            if (d->isVisible() && !d->isFinished()) return d;
        return nullptr;
    }
    QString snack() { return snackBarText(pages()); }
    // Waits for the list to show a row named `key`.
    bool hasRow(KolvListView* list, const QString& key, int ms = 5000) {
        // The list is looked up once, by the caller: passing null waits out the full time and
        // returns false.
        return waitUntil([&] { return list && list->isVisible() && list->rows()->findKey(key) >= 0; }, ms);
    }
    QStringList keys(KolvListView* list) {
        QStringList out;
        // Covers the records loaded so far, in view or not.
        for (int i = 0; i < list->rows()->recordCount(); ++i) out << list->rows()->rowAt(i).key;
        return out;
    }
    // Scrolls `list` to its end until it holds `rows`, waiting for each window as it comes.
    bool scrollToEnd(KolvListView* list, int rows, int msEachWindow = 10000) {
        // Each round waits for growth beyond the count it began with. The result is false if none
        // comes in time, or if the list ends up with more than `rows`.
        for (int shown = list->rows()->recordCount(); shown < rows; shown = list->rows()->recordCount())
            if (!waitUntil([&] {
                    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
                    pump(10);
                    return list->rows()->recordCount() > shown;
                }, msEachWindow))
                return false;
        return list->rows()->recordCount() == rows;
    }
    QString rowText(KolvListView* list, const QString& key) {
        const int row = list->rows()->findKey(key);
        // A missing row gives an empty text, so a check that some words are absent needs the row's
        // presence checked separately.
        return row < 0 ? QString() : list->rows()->data(list->rows()->index(row), kolvTextRole).toString();
    }
    void tapRow(KolvListView* list, const QString& key) {
        // The click goes to a point in the viewport, so the row is scrolled into view and given
        // time to settle first.
        list->scrollTo(list->rows()->index(list->rows()->findKey(key)));
        pump(20);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->rowRect(key).center());
    }
    void tapRowButton(KolvListView* list, const QString& key, const QString& id) {
        // Does not scroll, so the row must already be in view.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->buttonRect(key, id).center());
    }
    // Saves a picture of `w` to /tmp when VARNOKE_SHOTS is set (for looking at, never committed).
    void shot(QWidget* w, const QString& name) {
        if (!std::getenv("VARNOKE_SHOTS")) return;
        // Lets pending painting finish; runs without the variable skip this delay.
        pump(150);
        w->grab().save(test::picturePath(QStringLiteral("%1.png")).arg(name));
    }
};

} // namespace varnoke::test
