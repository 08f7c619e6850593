#include "features/products/products_screen.h"

#include "data/repos/product_repo.h"
#include "features/lists/list_fixture.h"
#include "features/record_pages.h"

#include <QApplication>
#include <QLineEdit>

#include <gtest/gtest.h>

using namespace varnoke;
using namespace varnoke::test;

namespace {

// The products list by keyboard: Down from the search marks the first row, the arrows move the
// mark one row a key, and Enter opens the marked row's product; Up on the first row goes back.
TEST(ProductsKeys, TheArrowsMoveAMarkedRowAndEnterOpensItsProduct) {
    ListFixture app;
    for (const char* name : {"Apples", "Bread", "Candles"}) {
        ProductsCompanion c = ProductsCompanion::insert(QString::fromLatin1(name));
        c.priceCents = 100;
        await(ProductRepo(app.db()).create(c));
    }
    app.start();
    auto* screen = qobject_cast<ProductsScreen*>(RecordPages::productsPage(false));
    app.pages()->push(screen);
    KolvListView* list = screen->list();
    ASSERT_TRUE(waitUntil([&] { return list->isVisible() && list->rows()->recordCount() == 3; }));
    ASSERT_TRUE(QTest::qWaitForWindowActive(app.root.get()));
    app.find<QLineEdit>(QStringLiteral("productSearch"))->setFocus(Qt::MouseFocusReason);
    auto* mark = list->viewport()->findChild<QWidget*>(QStringLiteral("kolvKeyboardRow"));
    ASSERT_TRUE(mark);
    EXPECT_FALSE(mark->isVisible());
    auto press = [&](Qt::Key key) {
        QTest::keyClick(QApplication::focusWidget(), key);
        pump(30);
    };
    auto markedName = [&] {
        if (!mark->isVisible()) return QString();
        const QModelIndex at = list->indexAt(mark->geometry().center());
        return at.data(kolvTextRole).toString().section(u'\n', 0, 0);
    };

    press(Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), list);
    EXPECT_EQ(markedName(), QStringLiteral("Apples"));
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    EXPECT_EQ(markedName(), QStringLiteral("Candles"));
    press(Qt::Key_Up);
    EXPECT_EQ(markedName(), QStringLiteral("Bread"));
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return app.dialog(QStringLiteral("productForm")) != nullptr; }));
    auto* name = app.find<QLineEdit>(QStringLiteral("productNameEdit"));
    ASSERT_TRUE(name);
    EXPECT_EQ(name->text(), QStringLiteral("Bread"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return app.dialog(QStringLiteral("productForm")) == nullptr; }));

    // Back from the form the mark is where it was; Up twice leaves the list for the search.
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == list; }));
    pump(30);
    EXPECT_EQ(markedName(), QStringLiteral("Bread"));
    press(Qt::Key_Up);
    press(Qt::Key_Up);
    EXPECT_EQ(QApplication::focusWidget(), app.find<QLineEdit>(QStringLiteral("productSearch")));
    EXPECT_FALSE(mark->isVisible());
}

} // namespace
