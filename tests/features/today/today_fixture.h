/*
 * Builds the whole app over a temporary data folder and brings it, logged in as the owner, to the
 * point where the Today tab shows its title. The constructor waits for the setup page, writes the
 * shop and the caller's rows, and logs in last, so the rows are there before the tab is. After
 * that a test moves the time through `now`, writes with sql() and reads visible widgets by object
 * name.
 */
#pragma once

#include "support/shop_root.h"
#include "app_root.h"
#include "data/repos/shop_rows.h"
#include "features/app_shell.h"
#include "features/today/today_screen.h"
#include "features/today/today_widgets.h"
#include "providers/providers.h"
#include "support/test_util.h"
#include "widgets/page_stack.h"
#include "widgets/restart_scope.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace varnoke::test {

// The whole app over a temporary shop with a clock the test moves, logged in as the owner on
// the Today tab.
struct TodayApp {
    QTemporaryDir dir;
    // The app's clock holds the same pointer and reads through it on each call, so assigning to
    // *now moves the app's time.
    std::shared_ptr<QDateTime> now;
    std::unique_ptr<RestartScope> root;
    qint64 owner = 0;

    explicit TodayApp(const QDateTime& at, const std::function<void(TodayApp&)>& fill = {}, int width = 1280,
                      int height = 800)
        : now(std::make_shared<QDateTime>(at)) {
        const QString folder = dir.path();
        auto clock = now;
        root = shopRoot(folder, {width, height}, [clock] {
            return QList<ProviderOverride>{clockProvider.overrideWith([clock](Ref&) { return Clock([clock] { return *clock; }); })};
        });
        // The setup page has to be up before setUpShop writes through the app's own database.
        waitUntil([&] { return root->findChild<StartupGate*>() && root->findChild<StartupGate*>()->shows() == StartupGate::Shows::setup; });
        owner = setUpShop(*db());
        if (fill) fill(*this);
        logIn(scope(), owner);
        // Only the title is awaited here; the figures may still be loading, so tests wait for
        // those themselves.
        waitUntil([&] { return screen() != nullptr && text(QStringLiteral("todayTitle")) != QStringLiteral("<none>"); });
    }
    // The app goes first, while the folder its database lies in still exists.
    ~TodayApp() { root.reset(); }

    ProviderScope& scope() { return *root->scope(); }
    AppDatabase* db() { return scope().read(appDatabaseProvider); }
    void sql(const std::function<void(Executor&)>& f) {
        // Returns only once the transaction has finished, so the rows can be read straight after.
        await(db()->transaction([f](Executor& ex) { f(ex); }));
    }
    QDateTime at(const QDate& d, int h, int m = 0) const { return QDateTime(d, QTime(h, m)); }

    template <class W> W* find(const QString& name = {}) { return shownIn<W>(root.get(), name); }
    TodayScreen* screen() { return find<TodayScreen>(); }
    PageStack* pages() { return root->findChild<PageStack*>(); }
    // The visible text of a label by name (inside `within` when given), "<none>" when not shown.
    QString text(const QString& name, QWidget* within = nullptr) {
        QWidget* host = within ? within : root.get();
        // Hidden labels of the same name are passed over.
        for (QLabel* l : host->findChildren<QLabel*>(name))
            if (l->isVisible()) return l->text();
        return QStringLiteral("<none>");
    }
    QWidget* place(const QString& name) { return find<QWidget>(name); }
    // The shown widget of a kind inside a place.
    template <class W> W* in(const QString& placeName, const QString& name = {}) {
        QWidget* p = place(placeName);
        if (!p) return nullptr;
        for (W* w : p->findChildren<W*>(name))
            if (w->isVisible()) return w;
        return nullptr;
    }
    // The figure shown in a place ("dashboardHero", "profitTile", ...), "<none>" when none.
    QString figure(const QString& placeName) {
        QWidget* p = place(placeName);
        if (!p) return QStringLiteral("<none>");
        for (FitText* f : p->findChildren<FitText*>())
            if (f->isVisible()) return f->text();
        return QStringLiteral("<none>");
    }
    bool waitText(const QString& name, const QString& expected, QWidget* within = nullptr, int ms = 5000) {
        return waitUntil([&] { return text(name, within) == expected; }, ms);
    }
};

} // namespace varnoke::test
