#include "features/billing/till_fixture.h"

#include "data/repos/settings_repo.h"
#include "features/billing/product_grid.h"

#include <QFontMetrics>
#include <QImage>

using namespace varnoke;
using namespace varnoke::test;

namespace {

class TillNames : public TillTest {};

// A line break typed into a product's name shows on its tile as a space: the tile looks as the
// name with a space does, its first line not pushed up out of sight.
TEST_F(TillNames, ALineBreakInANameShowsAsASpaceOnItsTile) {
    product(QStringLiteral("White sugar 1 kg"), 32000);
    product(QStringLiteral("White\nsugar\r\n1 kg"), 32000);
    ProductGrid* grid = w<ProductGrid>(QStringLiteral("productGrid"));
    ASSERT_TRUE(grid);
    ASSERT_TRUE(waitUntil([&] { return grid->products().size() == 2; }));
    pump(100);
    QImage tiles[2];
    for (int i = 0; i < 2; ++i) {
        const QRect at = grid->view()->visualRect(grid->view()->model()->index(i, 0));
        ASSERT_FALSE(at.isEmpty());
        tiles[i] = grid->view()->viewport()->grab(at).toImage();
    }
    EXPECT_EQ(tiles[0], tiles[1]);
}

// A shop name longer than the PIN screen's column wraps inside it; a word too long for it is
// broken, and past two lines the name is cut at its end only.
TEST_F(TillNames, ThePinScreensShopNameWrapsOrIsCutAtItsEnd) {
    const QString words = QStringLiteral("Perera and Sons General Merchants, Hardware and Electrical Goods of Kandy");
    const QString oneWord = QString(300, u'W');
    for (const QString& name : {words, oneWord}) {
        SCOPED_TRACE(name.left(20).toStdString());
        on([name](Executor& ex) {
            SettingsCompanion c;
            c.shopName = name;
            SettingsRepo::write(ex, c);
        });
        click(QStringLiteral("headerLock"));
        ASSERT_TRUE(app.shows(StartupGate::Shows::pin));
        QLabel* shop = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (shop = w<QLabel>(QStringLiteral("pinShopName"))) && shop->text().startsWith(name.left(8)); }));
        pump(50);
        const QStringList lines = shop->text().split(u'\n');
        EXPECT_LE(lines.size(), 2);
        const QFontMetrics fm(shop->font());
        for (const QString& line : lines) EXPECT_LE(fm.horizontalAdvance(line), shop->contentsRect().width()) << line.toStdString();
        EXPECT_TRUE(app.root->rect().contains(QRect(shop->mapTo(app.root.get(), QPoint(0, 0)), shop->size())));
        // Cut at the end only: what shows is the name's start, then an ellipsis.
        QString shown = lines.join(u' ');
        if (shown.endsWith(QChar(0x2026))) {
            shown.chop(1);
            EXPECT_TRUE(QString(name).remove(u' ').startsWith(QString(shown).remove(u' '))) << shown.toStdString();
        } else {
            EXPECT_EQ(shown, name);
        }
        logIn(owner);
    }
}

} // namespace
