#pragma once

#include "support/shop_root.h"
#include "app_root.h"
#include "providers/providers.h"
#include "support/test_util.h"
#include "widgets/restart_scope.h"

#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace varnoke::test {

// The whole app over a database in a temporary folder, as the program builds it.
struct AppFixture {
    QTemporaryDir dir;
    std::unique_ptr<RestartScope> root;

    // `prepare` runs on the data folder before the app starts; `extra` gives the app further
    // overrides (a clock).
    explicit AppFixture(const std::function<void(const QString&)>& prepare = {},
                        std::function<QList<ProviderOverride>()> extra = {}) {
        const QString folder = dir.path();
        if (prepare) prepare(folder);
        root = shopRoot(folder, {1280, 800}, std::move(extra));
    }
    ~AppFixture() { root.reset(); }

    ProviderScope& scope() { return *root->scope(); }
    StartupGate* gate() { return root->findChild<StartupGate*>(); }
    // The shown one: screens and dialogs that went away may still wait for deletion.
    template <class W> W* find(const QString& name = {}) { return shownIn<W>(root.get(), name); }

    // Finishes first-run setup directly: owner named and given a PIN, shop named. The owner has
    // seen the tour, so it does not switch tabs under the tests.
    qint64 setUp(const QString& ownerName = QStringLiteral("Nimal"), const QString& pin = QStringLiteral("1234")) {
        return setUpShop(*scope().read(appDatabaseProvider), {ownerName, pin});
    }
    qint64 addUser(const QString& name, const QString& pin, UserRole role = UserRole::cashier) {
        return await(UserRepo(*scope().read(appDatabaseProvider)).addUser(name, pin, role));
    }
    bool shows(StartupGate::Shows what, int ms = 5000) {
        return waitUntil([&] { return gate() && gate()->shows() == what; }, ms);
    }
    void typeDigits(QWidget* w, const QString& digits) {
        for (QChar c : digits) QTest::keyClick(w, c.toLatin1());
    }
};

} // namespace varnoke::test
