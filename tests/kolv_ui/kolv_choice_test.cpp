/*
 * Drives the kit's segmented row and chip row through mouse clicks, Tab presses and their setters,
 * then reads the outcome back from the row or from the buttons it hands out by index. Choosing is
 * checked through the signal, the index and the checked state, while layout is checked through
 * heights and the font size the buttons end up with. Each test builds its own widgets, and the
 * label-fitting test loads the kit's fonts and style sheet before it makes the row, because its
 * sizes depend on both.
 */
#include "kolv_ui/kolv_choice.h"
#include "kolv_ui/kolv_theme.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QVBoxLayout>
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
    // Attached after the first selection, so the count covers the clicks below and nothing from
    // setCurrentIndex(0).
    QSignalSpy spy(&seg, &KolvChoiceRow::changed);
    ASSERT_NE(seg.findChild<QPushButton*>(QStringLiteral("method-2")), nullptr);
    // A checkable button could switch itself off on a second click; the row has to keep its choice
    // checked and stay silent.
    QTest::mouseClick(seg.button(0), Qt::LeftButton);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_TRUE(seg.button(0)->isChecked());
    QTest::mouseClick(seg.button(2), Qt::LeftButton);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 2);
    EXPECT_EQ(seg.currentIndex(), 2);
    EXPECT_FALSE(seg.button(0)->isChecked());
}

// A row given its labels after the boxes under it were made is still reached by Tab in its place.
TEST(KolvChoice, TabReachesTheEntriesWhereTheRowStands) {
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* above = new QLineEdit(&window);
    auto* seg = new KolvSegmented({}, &window);
    auto* below = new QLineEdit(&window);
    for (QWidget* w : {static_cast<QWidget*>(above), static_cast<QWidget*>(seg), static_cast<QWidget*>(below)}) column->addWidget(w);
    // Qt puts a new widget last in the tab order, so buttons made here would come after the lower
    // field unless the row moves them: above, below, Cash, Card.
    seg->setLabels({QStringLiteral("Cash"), QStringLiteral("Card")});
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    above->setFocus();
    // Read only after setLabels, since the row started with no entries.
    const QList<QWidget*> expected{seg->button(0), seg->button(1), below};
    for (QWidget* next : expected) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next);
    }
}

TEST(KolvChoice, ChipsWrapWhenNarrowAndKeepTheirChoiceOverNewLabels) {
    KolvChoiceChips chips({QStringLiteral("This week"), QStringLiteral("This month"), QStringLiteral("This year")});
    chips.setCurrentIndex(1);
    const int wide = chips.heightForWidth(1000);
    EXPECT_GT(chips.heightForWidth(120), wide);
    // The count stays at three, so index 1 is still valid and now stands for the second new label.
    chips.setLabels({QStringLiteral("සතිය"), QStringLiteral("මාසය"), QStringLiteral("අවුරුද්ද")});
    EXPECT_EQ(chips.currentIndex(), 1);
    EXPECT_EQ(chips.button(0)->text(), QStringLiteral("සතිය"));
}

// Under the theme's style sheet, as in the program: the sheet sets a font size on every button.
TEST(KolvChoice, SegmentLabelsThatDoNotFitAreShownSmallerOnOneLine) {
    loadKolvFonts();
    QWidget host;
    host.setStyleSheet(kolvStyleSheet());
    auto* seg = new KolvSegmented({QStringLiteral("Cash"), QStringLiteral("Card"), QStringLiteral("Bank"),
                                   QStringLiteral("Pay later")},
                                  &host);
    host.resize(600, 60);
    seg->setGeometry(0, 0, 600, 40);
    host.show();
    auto shownPx = [&](int i) {
        // A style sheet's font reaches a widget when it is polished; read earlier, font() could
        // still hold the old size.
        seg->button(i)->ensurePolished();
        return seg->button(i)->font().pixelSize();
    };
    auto fits = [&](int i) {
        QPushButton* b = seg->button(i);
        // Width left for the text: a 100 px button with an 18 px icon size has 100 - 18 - 18 - 4 =
        // 60 px.
        int room = b->width() - 18;
        if (!b->icon().isNull()) room -= b->iconSize().width() + 4;
        return QFontMetricsF(b->font()).horizontalAdvance(b->text()) <= room;
    };
    // Room enough: the kit's size everywhere.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(shownPx(i), 13) << i;

    struct Case {
        QStringList labels;
        int width;
        bool icons;
    };
    const QList<Case> cases{
        {{QStringLiteral("Cash"), QStringLiteral("Card"), QStringLiteral("Bank"), QStringLiteral("Pay later")}, 240, false},
        {{QStringLiteral("මුදල්"), QStringLiteral("කාඩ්පත"), QStringLiteral("බැංකුව"), QStringLiteral("පසුව ගෙවීම")}, 300, false},
        {{QStringLiteral("මුදල්"), QStringLiteral("කාඩ්පත"), QStringLiteral("බැංකුව"), QStringLiteral("පසුව ගෙවීම")}, 400, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.labels.join(u' ').toStdString() + " at " + std::to_string(c.width));
        seg->setLabels(c.labels);
        seg->setGeometry(0, 0, c.width, 40);
        QList<QIcon> icons;
        if (c.icons)
            for (int i = 0; i < 4; ++i) icons << kolvIcon(KolvIcon::cash, kolv::quiet, 18);
        // Set after the geometry, so the labels must be fitted again when icons change, without
        // another resize.
        seg->setIcons(icons);
        // Entry 3 has the longest label and must shrink, though not below 8 px; the others need
        // only fit.
        const int last = shownPx(3);
        EXPECT_LT(last, 13);
        EXPECT_GE(last, 8);
        for (int i = 0; i < 4; ++i) {
            // A style sheet's font size wins over setFont, so the size the row reports is compared
            // with the one the button really has.
            EXPECT_EQ(shownPx(i), seg->labelPixelSize(i)) << i;
            EXPECT_TRUE(fits(i)) << i << " at " << shownPx(i) << " px";
        }
    }
    // Wide again: back to the kit's size.
    seg->setIcons({});
    seg->setGeometry(0, 0, 900, 40);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(shownPx(i), 13) << i;
}

} // namespace varnoke
