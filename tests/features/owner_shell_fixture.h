#pragma once

#include "features/app_shell.h"
#include "features/settings/settings_screen.h"
#include "features/setup/shop_fixture.h"
#include "support/fake_pickers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace varnoke::test {

// A shop set up, its owner Nimal (PIN 1234) logged in with the tour seen, Settings as the real
// page, and the file pickers answered by the test, a stick folder at hand.
struct OwnerShell {
    ShopFixture app{QSize(1280, 900)};
    PickersGuard pickers;
    QTemporaryDir stick;
    qint64 owner = 0;

    OwnerShell() = default;
    // With further overrides for the app (a clock).
    explicit OwnerShell(std::function<QList<ProviderOverride>()> extra) : app{QSize(1280, 900), {}, std::move(extra)} {}

    void openShell() {
        AppShell::setSettingsPageFactory([] { return new SettingsScreen; });
        ASSERT_TRUE(app.shows(StartupGate::Shows::setup));
        owner = app.setUpAndLogIn(QStringLiteral("Nimal"), QStringLiteral("1234"), true);
        ASSERT_TRUE(app.shows(StartupGate::Shows::shell));
    }
    template <class W = QWidget> W* shown(const QString& name) { return shownIn<W>(app.root.get(), name); }
    // Types where the window's focus is, once the focus is in `field`.
    void typeInto(const QString& field, const QString& text) {
        ASSERT_TRUE(waitUntil([&] {
            QWidget* f = QApplication::focusWidget();
            return f && f->objectName() == field;
        })) << field.toStdString() << " never took the focus";
        QTest::keyClicks(QApplication::focusWidget(), text);
    }
    // Settings from the header, the owner's PIN typed at the focus, until the backup section shows.
    void openSettings() {
        QAbstractButton* header = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (header = shown<QAbstractButton>(QStringLiteral("headerSettings"))) && header->isEnabled(); }, 10000));
        QTest::mouseClick(header, Qt::LeftButton);
        typeInto(QStringLiteral("pinBox"), QStringLiteral("1234"));
        QAbstractButton* ok = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (ok = shown<QAbstractButton>(QStringLiteral("pinOk"))) != nullptr; }));
        QTest::mouseClick(ok, Qt::LeftButton);
        ASSERT_TRUE(waitShown(app.root.get(), QStringLiteral("backupSection"), 10000));
        pump(100);
    }
};

} // namespace varnoke::test
