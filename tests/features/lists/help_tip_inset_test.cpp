#include "features/lists/list_fixture.h"
#include "features/menu_tabs.h"
#include "widgets/shared_controls.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace varnoke;
using namespace varnoke::test;

namespace {

// Where a screen's help tip draws its frame, from the left of the page it is on: the first
// column of the tip's middle row in the tip's colour.
int frameInset(HelpTip* tip) {
    const QImage image = tip->grab().toImage();
    const int y = image.height() / 2;
    for (int x = 0; x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, y);
        if (c.red() > 60 && c.red() > c.blue() + 30) return x + tip->mapTo(tip->window(), QPoint()).x();
    }
    return -1;
}

// The help tips sit at one inset on every tab, the page's own: Today's as the lists'.
TEST(HelpTips, SitAtOneInsetOnEveryTab) {
    ListFixture app;
    app.start();
    QList<int> insets;
    for (MenuTab tab : {MenuTab::today, MenuTab::bills, MenuTab::customers, MenuTab::products}) {
        app.openTab(tab);
        HelpTip* tip = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            for (HelpTip* t : app.root->findChildren<HelpTip*>())
                if (t->isVisible()) tip = t;
            return tip != nullptr;
        })) << menuTabName(tab).toStdString();
        pump(50);
        insets << frameInset(tip);
    }
    EXPECT_GT(insets[0], 0);
    for (int i = 1; i < insets.size(); ++i) EXPECT_EQ(insets[i], insets[0]) << "tab " << i;
}

} // namespace
