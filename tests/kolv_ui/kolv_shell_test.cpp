/*
 * Checks how the shell lays itself out by width and when it builds its pages. A click on a
 * navigation button reaches the select handler, which records the index and hands it to
 * setSelectedIndex, and that in turn runs a page factory. The fixture counts factory runs, so a
 * page that is rebuilt can be told from one that is kept.
 */
#include "kolv_ui/kolv_shell.h"
#include "kolv_ui/kolv_widgets.h"
#include "support/test_util.h"

#include <QTest>

#include <gtest/gtest.h>

namespace varnoke {
namespace {

struct ShellFixture : ::testing::Test {
    QWidget window;
    KolvShell* shell = nullptr;
    QList<int> picked;
    int built = 0;
    void SetUp() override {
        shell = new KolvShell(&window);
        window.resize(1280, 800);
        shell->resize(window.size());
        shell->setOnSelect([this](int i) {
            picked.append(i);
            shell->setSelectedIndex(i);
        });
        QList<KolvShell::PageFactory> pages;
        for (int i = 0; i < 3; ++i)
            pages.append([this, i] {
                ++built;
                auto* p = new QWidget;
                p->setObjectName(QStringLiteral("page%1").arg(i));
                return p;
            });
        shell->setSections({KolvNavSection{"Menu", {{KolvIcon::today, "TODAY", std::nullopt},
                                                   {KolvIcon::sell, "SELL", std::nullopt},
                                                   {KolvIcon::jobs, "JOBS", 0}}}});
        shell->setPages(pages);
        shell->setSelectedIndex(0);
        window.show();
    }
    // No layout ties the shell to the window, so both are resized by hand before events are
    // handled.
    void widthTo(int w) {
        window.resize(w, 700);
        shell->resize(w, 700);
        test::pump(10);
    }
};

TEST_F(ShellFixture, ThreeFormsByWidth) {
    // Widths sit on both sides of each switch: 799 and 800, 1099 and 1100. A rail of 0 means there
    // is no rail width to check.
    const struct {
        int width;
        KolvShell::Form form;
        int header;
        int rail;
    } cases[] = {{700, KolvShell::Form::bottomBar, 56, 0},   {799, KolvShell::Form::bottomBar, 56, 0},
                 {800, KolvShell::Form::compactRail, 64, 88}, {1099, KolvShell::Form::compactRail, 64, 88},
                 {1100, KolvShell::Form::wideRail, 64, 264}};
    for (const auto& c : cases) {
        widthTo(c.width);
        EXPECT_EQ(shell->form(), c.form) << c.width;
        EXPECT_EQ(shell->header()->height(), c.header) << c.width;
        if (c.rail) {
            EXPECT_EQ(shell->navigation()->width(), c.rail) << c.width;
        }
        EXPECT_EQ(shell->navButtons().size(), 3) << c.width;
    }
    widthTo(1100);
    auto* label = shell->findChild<KolvSectionLabel*>();
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), "MENU");
    widthTo(900);
    // findChild also finds hidden widgets, so the label must be gone and not merely hidden.
    EXPECT_FALSE(shell->findChild<KolvSectionLabel*>());
}

TEST_F(ShellFixture, PickingBuildsThePageAfreshAndTheSameIndexKeepsIt) {
    EXPECT_EQ(shell->currentPage()->objectName(), "page0");
    // Counted from here, so pages built during set-up do not matter.
    const int before = built;
    QTest::mouseClick(shell->navButtons()[1], Qt::LeftButton);
    EXPECT_EQ(picked, QList<int>{1});
    EXPECT_EQ(shell->currentPage()->objectName(), "page1");
    EXPECT_EQ(built, before + 1);
    QTest::mouseClick(shell->navButtons()[1], Qt::LeftButton);
    // The second click is still reported, but the page stays as it was.
    EXPECT_EQ(picked, (QList<int>{1, 1}));
    EXPECT_EQ(built, before + 1);
    widthTo(700);
    // Buttons are fetched again after the change of form, as the old ones may not have survived
    // it.
    QTest::mouseClick(shell->navButtons()[2], Qt::LeftButton);
    EXPECT_EQ(shell->currentPage()->objectName(), "page2");
}

TEST(KolvHeaderButtonTest, LabelOnlyInWideWindows) {
    QWidget window;
    auto* b = new KolvHeaderButton(KolvIcon::lock, "Lock", "Lock Varnoke", {}, &window);
    window.resize(800, 600);
    window.show();
    EXPECT_TRUE(b->showsLabel());
    EXPECT_EQ(b->toolTip(), "Lock Varnoke");
    window.resize(799, 600);
    EXPECT_FALSE(b->showsLabel());
    b->setTexts("Settings", "");
    // With an empty tip, the label serves as the tooltip.
    EXPECT_EQ(b->toolTip(), "Settings");
}

} // namespace
} // namespace varnoke
