// Every control style of the kit shows its states: disabled, keyboard focus and, for ticks, ticked.
#include "kolv_ui/kolv_choice.h"
#include "kolv_ui/kolv_fab.h"
#include "kolv_ui/kolv_shell.h"
#include "kolv_ui/kolv_theme.h"
#include "kolv_ui/kolv_widgets.h"
#include "widgets/shared_controls.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

namespace varnoke {
namespace {

struct Style {
    const char* name;
    std::function<QWidget*(QWidget* host)> make;
    bool field = false;  // a field shows its focused border whatever moved the focus there
};

QPushButton* kindButton(QWidget* host, kolv::ButtonKind kind) {
    auto* b = new QPushButton(QStringLiteral("Quotation"), host);
    setButtonKind(b, kind);
    return b;
}

QImage shot(QWidget* w) {
    QCoreApplication::processEvents();
    return w->grab().toImage();
}

TEST(KolvLooks, EveryStyleShowsDisabledAndKeyboardFocusButNotAClickedFocus) {
    applyKolvTheme(*qApp);
    const QList<Style> styles = {
        {"filled", [](QWidget* h) { return kindButton(h, kolv::ButtonKind::filled); }},
        {"outlined", [](QWidget* h) { return kindButton(h, kolv::ButtonKind::outlined); }},
        {"text", [](QWidget* h) { return kindButton(h, kolv::ButtonKind::text); }},
        {"plain", [](QWidget* h) { return new QPushButton(QStringLiteral("Hold"), h); }},
        {"danger",
         [](QWidget* h) {
             auto* b = kindButton(h, kolv::ButtonKind::filled);
             applyDangerButtonStyle(b);
             return b;
         }},
        {"segment",
         [](QWidget* h) {
             auto* row = new KolvSegmented({QStringLiteral("Cash"), QStringLiteral("Card")}, h);
             row->setFixedWidth(240);
             return row->button(1);
         }},
        {"chosen segment",
         [](QWidget* h) {
             auto* row = new KolvSegmented({QStringLiteral("Cash"), QStringLiteral("Card")}, h);
             row->setFixedWidth(240);
             row->setCurrentIndex(0);
             return row->button(0);
         }},
        {"chip",
         [](QWidget* h) {
             auto* row = new KolvChoiceChips({QStringLiteral("Today"), QStringLiteral("This week")}, h);
             return row->button(0);
         }},
        {"toolbar", [](QWidget* h) { return toolbarButton(KolvIcon::add, QStringLiteral("Add"), [] {}, true, h); }},
        {"header", [](QWidget* h) { return new KolvHeaderButton(KolvIcon::lock, QStringLiteral("Lock"), {}, {}, h); }},
        {"fab", [](QWidget* h) { return new KolvExtendedFab(QStringLiteral("Add product"), {}, h); }},
        {"tick", [](QWidget* h) { return new KolvTickBox(QStringLiteral("Count stock for this product"), h); }},
        {"radio", [](QWidget* h) { return new QRadioButton(QStringLiteral("A4"), h); }},
        {"line", [](QWidget* h) { return new QLineEdit(QStringLiteral("Lanka Stores"), h); }, true},
        {"multi-line", [](QWidget* h) { return new QPlainTextEdit(QStringLiteral("Thank you"), h); }, true},
        {"drop-down",
         [](QWidget* h) {
             auto* c = new QComboBox(h);
             c->addItem(QStringLiteral("5 minutes"));
             return c;
         },
         true},
    };
    for (const Style& style : styles) {
        SCOPED_TRACE(style.name);
        QWidget window;
        window.resize(420, 320);
        auto* column = new QVBoxLayout(&window);
        auto* before = new QPushButton(QStringLiteral("Before"), &window);
        column->addWidget(before);
        QWidget* control = style.make(&window);
        if (control->parentWidget() == &window) column->addWidget(control);
        else column->addWidget(control->parentWidget());
        column->addStretch();
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        before->setFocus(Qt::OtherFocusReason);
        const QImage enabled = shot(control);

        control->setEnabled(false);
        EXPECT_NE(shot(control), enabled) << "disabled looks like enabled";
        control->setEnabled(true);

        // Tab from the button before it, as the keyboard moves there.
        for (int i = 0; i < 6 && !control->hasFocus(); ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_TRUE(control->hasFocus());
        EXPECT_NE(shot(control), enabled) << "keyboard focus does not show";
        if (!style.field) {
            // The mouse comes back: a press on the empty window, then a click's focus.
            QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(window.width() - 4, window.height() - 4));
            before->setFocus(Qt::OtherFocusReason);
            control->setFocus(Qt::MouseFocusReason);
            EXPECT_FALSE(showsKeyboardFocus(control));
            EXPECT_EQ(shot(control), enabled) << "a click shows focus";
        }
    }
}

TEST(KolvLooks, TheTickBoxShowsABoxUntickedAndATickTicked) {
    applyKolvTheme(*qApp);
    for (const QString& text : {QStringLiteral("This is a job"), QStringLiteral("මේක වැඩක්")}) {
        KolvTickBox box(text);
        box.resize(box.sizeHint());
        box.show();
        const QImage empty = shot(&box);
        // Unticked, the box is drawn: its border stands off the page.
        const QImage bare = [&] {
            QWidget blank;
            blank.resize(box.size());
            return blank.grab().toImage();
        }();
        EXPECT_NE(empty.copy(0, 0, KolvTickBox::boxSize, box.height()), bare.copy(0, 0, KolvTickBox::boxSize, box.height()));
        box.setChecked(true);
        const QImage ticked = shot(&box);
        EXPECT_NE(ticked, empty);
        box.setEnabled(false);
        EXPECT_NE(shot(&box), ticked);
        // A click anywhere on the row ticks it, the words too.
        box.setEnabled(true);
        QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(box.width() - 4, box.height() / 2));
        EXPECT_FALSE(box.isChecked());
    }
}

} // namespace
} // namespace varnoke

namespace varnoke {
namespace {

// Long words wrap in a narrow column: every word shows, none is cut off at either end.
TEST(KolvLooks, AWrappingButtonShowsAllItsWordsInANarrowColumn) {
    applyKolvTheme(*qApp);
    QWidget column;
    column.setFixedWidth(330);
    auto* layout = new QVBoxLayout(&column);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* button = new KolvWrappingButton(&column, Qt::AlignLeft);
    button->setLeadingIcon(kolvIconPixmap(KolvIcon::receipt, kolv::gold, 18));
    button->setWrappedText(QStringLiteral("නියැදි බිල්පත විවෘත කරන්න (මුද්රණය පරීක්ෂා කිරීමට)"));
    layout->addWidget(button);
    layout->addStretch();
    column.resize(330, 300);
    column.show();
    QCoreApplication::processEvents();
    QLabel* words = button->label();
    EXPECT_LE(button->geometry().right(), 330);
    const QRect needed = words->fontMetrics().boundingRect(QRect(0, 0, words->width(), 1000), Qt::TextWordWrap, words->text());
    EXPECT_LE(needed.width(), words->width());
    EXPECT_LE(needed.height(), words->height());
    EXPECT_GE(words->geometry().left(), 0);
}

// A help tip keeps its outline whatever name its screen gives it.
TEST(KolvLooks, AHelpTipIsOutlinedUnderAnyName) {
    applyKolvTheme(*qApp);
    QImage looks[2];
    const QString names[2] = {QStringLiteral("helpTip"), QStringLiteral("todayHelpTip")};
    for (int i = 0; i < 2; ++i) {
        HelpTip tip(QStringLiteral("Today's sales, money owed to you, and items running low."));
        tip.setObjectName(names[i]);
        tip.resize(400, 60);
        tip.setVisible(true);
        looks[i] = shot(&tip);
    }
    EXPECT_EQ(looks[0], looks[1]);
    // The outline stands at the tip's 16-pixel inset (logical pixels, at any screen scale).
    const qreal r = looks[1].devicePixelRatio();
    EXPECT_NE(looks[1].pixelColor(qRound(16 * r), qRound(30 * r)), looks[1].pixelColor(qRound(20 * r), qRound(30 * r)));
}

} // namespace
} // namespace varnoke

namespace varnoke {
namespace {

QStringList& heard() {
    static QStringList messages;
    return messages;
}

// Sinhala text reaches its font without Qt's note about Montserrat; other messages still pass.
TEST(KolvFonts, SinhalaTextIsDrawnWithoutTheNoteAndOtherMessagesPass) {
    heard().clear();
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) { heard() << m; });
    quietKolvFontNotes();
    loadKolvFonts();
    QImage image(400, 60, QImage::Format_ARGB32);
    image.fill(Qt::black);
    {
        QPainter p(&image);
        for (int px : {13, 17, 23}) {
            p.setFont(kolvFont(px, 600));  // sizes no other test draws, so the fonts load afresh
            p.drawText(4, 40, QStringLiteral("සැකසුම් Settings 123"));
        }
    }
    qWarning("another note");
    qInstallMessageHandler(nullptr);
    quietKolvFontNotes();
    EXPECT_EQ(heard(), QStringList{QStringLiteral("another note")});
}

} // namespace
} // namespace varnoke

namespace varnoke {
namespace {

// A drop-down shows the kit's own arrow on the field's own ground: no raised button beside it.
TEST(KolvLooks, ADropDownShowsTheKitsArrowAndNoBevel) {
    applyKolvTheme(*qApp);
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* combo = new QComboBox(&window);
    combo->addItems({QStringLiteral("5 minutes"), QStringLiteral("10 minutes")});
    combo->setFixedWidth(240);
    column->addWidget(combo);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const QImage image = shot(combo).convertToFormat(QImage::Format_RGB32);
    image.save(QCoreApplication::applicationDirPath() + QStringLiteral("/kolv_drop_down.png"));
    const qreal ratio = image.devicePixelRatio();
    const int w = image.width(), h = image.height();
    const QColor ground = image.pixelColor(int(12 * ratio), h / 2);
    // The right end inside the border: only the ground and the arrow's ink.
    int ink = 0, inkTop = h, inkBottom = -1, other = 0;
    std::vector<int> rowInk(h, 0);
    for (int y = int(3 * ratio); y < h - int(3 * ratio); ++y)
        for (int x = w - int(36 * ratio); x < w - int(3 * ratio); ++x) {
            const QColor c = image.pixelColor(x, y);
            const int off = std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green()) + std::abs(c.blue() - ground.blue());
            if (off < 12) continue;
            const QColor& kit = kolv::quiet;
            const bool kitTone = std::abs(c.red() - c.green()) < 12 && std::abs(c.green() - c.blue()) < 12 &&
                                 c.red() <= kit.red() + 12 && c.red() >= ground.red();
            if (!kitTone) {
                ++other;
                continue;
            }
            ++ink;
            ++rowInk[y];
            inkTop = std::min(inkTop, y);
            inkBottom = std::max(inkBottom, y);
        }
    EXPECT_EQ(other, 0) << "pixels of another colour beside the arrow (a bevel)";
    ASSERT_GT(ink, 8) << "no arrow drawn";
    // It points down: its widest row is at its top half, its narrowest at the bottom.
    EXPECT_GT(rowInk[inkTop], rowInk[inkBottom]);
    // And it is not a frame: no column of the drop-down area is inked from top to bottom.
    EXPECT_LT(inkBottom - inkTop, h / 2);
}

} // namespace
} // namespace varnoke
