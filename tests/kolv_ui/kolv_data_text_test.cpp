// Data on buttons and actions: shown whole, never read as a shortcut mark.
#include "kolv_ui/kolv_widgets.h"

#include <QAction>
#include <QFontMetrics>
#include <QKeySequence>
#include <QPushButton>

#include <gtest/gtest.h>

namespace varnoke {
namespace {

// The cut has to come before the doubling: cutting doubled text could split a pair and leave a
// single ampersand, which Qt reads as a shortcut mark.
TEST(KolvDataText, EveryAmpersandIsDoubledAfterTheCut) {
    QPushButton probe;
    const QFontMetrics metrics = probe.fontMetrics();
    const QString longName = QStringLiteral("Perera & Perera Hardware & Paint Suppliers of Colombo & Kandy");
    // Room for the first 20 characters, "Perera & Perera Hard", so the whole name cannot fit.
    const int room = metrics.horizontalAdvance(longName.left(20));
    const QString cut = metrics.elidedText(longName, Qt::ElideRight, room);
    // Without a real cut, the last case would check nothing beyond the others.
    ASSERT_NE(cut, longName);
    struct Case {
        QString data;
        int room;
        QString text;
    } const cases[] = {
        {QStringLiteral("A & B"), 0, QStringLiteral("A && B")},
        {QStringLiteral("&&"), 0, QStringLiteral("&&&&")},
        {QStringLiteral("Silva &"), 0, QStringLiteral("Silva &&")},
        {QStringLiteral("Plain"), 0, QStringLiteral("Plain")},
        {longName, room, QString(cut).replace(QStringLiteral("&"), QStringLiteral("&&"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data.toStdString());
        const QString text = dataButtonText(c.data, &metrics, c.room);
        EXPECT_EQ(text, c.text);
        EXPECT_TRUE(QKeySequence::mnemonic(text).isEmpty());
        QPushButton button;
        setDataText(&button, c.data, c.room);
        EXPECT_EQ(button.text(), c.text);
        // Room 0 means no cut and so no tooltip; a cut name must have one.
        EXPECT_EQ(button.toolTip().isEmpty(), c.room == 0);
        QAction action;
        setDataText(&action, c.data);
        EXPECT_TRUE(QKeySequence::mnemonic(action.text()).isEmpty());
    }
    // A tooltip of a cut name reads as plain text.
    QPushButton button;
    // Markup in the name has to be escaped, as Qt shows a tooltip that looks like HTML as rich
    // text.
    setDataText(&button, QStringLiteral("<b>Kamal</b> & Sons ") + longName, room);
    EXPECT_TRUE(button.toolTip().contains(QStringLiteral("&lt;b&gt;Kamal&lt;/b&gt; &amp; Sons")));
}

} // namespace
} // namespace varnoke
