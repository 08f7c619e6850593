#pragma once

#include "app_root.h"
#include "kolv_ui/kolv_theme.h"
#include "providers/providers.h"
#include "support/shop_root.h"
#include "support/form_actions.h"
#include "support/test_util.h"
#include "widgets/form_field.h"
#include "widgets/restart_scope.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace varnoke::test {

// The whole app, as the program builds it, over a database in a data folder of its own.
struct ShopFixture : FormActions<ShopFixture> {
    QTemporaryDir dir;
    std::unique_ptr<RestartScope> root;

    // `prepare` writes to the shop's database before the app opens it.
    // `extra` gives the app further overrides (a clock).
    explicit ShopFixture(QSize size = {1280, 800}, std::function<void(AppDatabase&)> prepare = {},
                         std::function<QList<ProviderOverride>()> extra = {}) {
        if (auto* a = qobject_cast<QApplication*>(QCoreApplication::instance())) applyKolvTheme(*a);
        const QString folder = dir.path();
        if (prepare) {
            AppDatabase first(folder);
            prepare(first);
            await(first.close());
        }
        root = shopRoot(folder, size, std::move(extra));
    }
    ~ShopFixture() { root.reset(); }

    ProviderScope& scope() { return *root->scope(); }
    AppDatabase& db() { return *scope().read(appDatabaseProvider); }
    StartupGate* gate() { return root->findChild<StartupGate*>(); }
    template <class W = QWidget> W* find(const QString& name) { return root->findChild<W*>(name); }
    QLineEdit* edit(const QString& field) { return find<QLineEdit>(field + QStringLiteral("Edit")); }
    void type(const QString& field, const QString& text) {
        QLineEdit* e = edit(field);
        if (!e) throw std::runtime_error(("no field " + field).toStdString());
        e->clear();
        QTest::keyClicks(e, text);
    }
    bool shows(StartupGate::Shows what, int ms = 5000) {
        return waitUntil([&] { return gate() && gate()->shows() == what; }, ms);
    }
    Setting settings() { return await(db().run([](Executor& ex) { return AppDatabase::settingsRow(ex); })); }
    User user(qint64 id) { return await(UserRepo(db()).byId(id)); }

    // Setup done directly through the repositories, with the owner logged in. With `tourSeen` the
    // owner's first tour does not come up on arrival.
    qint64 setUpAndLogIn(const QString& owner = QStringLiteral("Nimal"), const QString& pin = QStringLiteral("1234"),
                         bool tourSeen = false) {
        return test::setUpAndLogIn(scope(), {owner, pin, tourSeen});
    }
    void shoot(QWidget* w, const QString& name) {
        pump(100);
        w->grab().save(QDir(QCoreApplication::applicationDirPath()).filePath(name + QStringLiteral(".png")));
    }
};

} // namespace varnoke::test
