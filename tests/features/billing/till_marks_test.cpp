#include "features/billing/till_fixture.h"

#include "support/keys_at_pace.h"

#include <QApplication>
#include <QListWidget>

using namespace varnoke;
using namespace varnoke::test;

namespace {

class TillMarks : public TillTest {};

// A search that leaves one customer marks that row before Enter takes it; a search that leaves
// two marks neither, and Enter takes none.
TEST_F(TillMarks, TheOnlyRowLeftBySearchIsMarkedBeforeEnterTakesIt) {
    customer(QStringLiteral("Kamal Perera"));
    const qint64 nimali = customer(QStringLiteral("Nimali Silva"));
    customer(QStringLiteral("Nimal Fernando"));
    click(QStringLiteral("customerButton"));
    QListWidget* list = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (list = w<QListWidget>(QStringLiteral("customerList"))) && list->count() == 3; }));
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == w(QStringLiteral("customerSearch")); }));
    pump(300);
    const QColor ground = list->viewport()->grab().toImage().pixelColor(4, list->viewport()->height() - 4);

    typeAtPace(app.root->windowHandle(), QStringLiteral("Nimal"), 120, false);
    ASSERT_TRUE(waitUntil([&] { return list->count() == 2; }));
    pump(100);
    EXPECT_TRUE(list->selectedItems().isEmpty());

    typeAtPace(app.root->windowHandle(), QStringLiteral("i"), 120, false);
    ASSERT_TRUE(waitUntil([&] { return list->count() == 1; }));
    pump(100);
    ASSERT_EQ(list->selectedItems().size(), 1);
    EXPECT_EQ(list->currentRow(), 0);
    // Painted with the highlight: the row's ground is not the list's.
    const QRect row = list->visualItemRect(list->item(0));
    const QColor marked = list->viewport()->grab(row).toImage().pixelColor(2, row.height() / 2);
    EXPECT_NE(marked.rgb(), ground.rgb()) << marked.name().toStdString();

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(waitCart([&](const CartState& c) { return c.customer && c.customer->id == nimali; }));
}

} // namespace
