#include "kolv_ui/kolv_choice.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace varnoke {

TEST(KolvChoice, ChoosingAnotherEntrySignalsOnceAndTheSelectedOneNothing) {
    KolvSegmented seg({QStringLiteral("Cash"), QStringLiteral("Card"), QStringLiteral("Bank")});
    seg.setObjectName(QStringLiteral("method"));
    seg.resize(300, 40);
    seg.show();
    seg.setCurrentIndex(0);
    QSignalSpy spy(&seg, &KolvChoiceRow::changed);
    ASSERT_NE(seg.findChild<QPushButton*>(QStringLiteral("method-2")), nullptr);
    QTest::mouseClick(seg.button(0), Qt::LeftButton);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_TRUE(seg.button(0)->isChecked());
    QTest::mouseClick(seg.button(2), Qt::LeftButton);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 2);
    EXPECT_EQ(seg.currentIndex(), 2);
    EXPECT_FALSE(seg.button(0)->isChecked());
}

TEST(KolvChoice, ChipsWrapWhenNarrowAndKeepTheirChoiceOverNewLabels) {
    KolvChoiceChips chips({QStringLiteral("This week"), QStringLiteral("This month"), QStringLiteral("This year")});
    chips.setCurrentIndex(1);
    const int wide = chips.heightForWidth(1000);
    EXPECT_GT(chips.heightForWidth(120), wide);
    chips.setLabels({QStringLiteral("සතිය"), QStringLiteral("මාසය"), QStringLiteral("අවුරුද්ද")});
    EXPECT_EQ(chips.currentIndex(), 1);
    EXPECT_EQ(chips.button(0)->text(), QStringLiteral("සතිය"));
}

} // namespace varnoke
