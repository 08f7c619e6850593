/*
 * Drives the PIN dialog in a real window and checks both what askPin's future gives back and what
 * the dialog shows meanwhile. Each test opens it through the fixture's ask(), which stores the
 * result in the shared answer field, and then works the widgets by object name. Results come
 * through the event loop, so a test waits or pumps after a press before it judges.
 */
#include "features/pin_prompt.h"
#include "kolv_ui/kolv_dialog.h"
#include "support/test_util.h"

#include <QLabel>
#include <QLineEdit>
#include <QPromise>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace varnoke {
namespace {

struct PinDialogFixture : ::testing::Test {
    QWidget window;
    // The outer optional is empty while no result has come; the inner one is empty when the dialog
    // ended without a PIN. So EXPECT_FALSE(answer) means still waiting, and EXPECT_FALSE(*answer)
    // means ended with nothing.
    std::optional<std::optional<QString>> answer;
    void SetUp() override {
        window.resize(800, 600);
        window.show();
    }
    void ask(PinCheck check = {}) {
        continueOn(&window, askPin(&window, QStringLiteral("Type it."), QStringLiteral("Your PIN"), std::move(check)),
                   [this](const std::optional<QString>& pin) { answer = pin; });
    }
    template <class W> W* shown(const QString& name) { return test::shownIn<W>(&window, name); }
    QLineEdit* box() { return shown<QLineEdit>(QStringLiteral("pinBox")); }
    QPushButton* button(const char* name) { return shown<QPushButton>(QString::fromLatin1(name)); }
    // Passes over a label whose parent is hidden. With no label left it gives a null string, which
    // compares equal to "".
    QString error() {
        for (QLabel* l : window.findChildren<QLabel*>(QStringLiteral("pinError")))
            if (l->parentWidget()->isVisible()) return l->text();
        return {};
    }
};

TEST_F(PinDialogFixture, OnlyFourDigitsGetIn) {
    ask();
    QTest::keyClicks(box(), QStringLiteral("1a2b3"));
    EXPECT_EQ(box()->text(), "123");
    // Three digits and OK: nothing happens.
    QTest::mouseClick(button("pinOk"), Qt::LeftButton);
    // Gives a wrongly accepted PIN time to arrive; checked at once, the next line could pass too
    // early.
    test::pump(20);
    EXPECT_FALSE(answer);
    box()->clear();
    box()->insert(QStringLiteral("98765"));  // a paste of five keeps four
    EXPECT_EQ(box()->text(), "9876");
    QTest::mouseClick(button("pinOk"), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, QString("9876"));
}

TEST_F(PinDialogFixture, CancelAndAPressOutsideGiveNothing) {
    ask();
    QTest::mouseClick(button("pinCancel"), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return answer.has_value(); }));
    EXPECT_FALSE(*answer);
    // Without the reset, the second wait would end at once on the first dialog's result.
    answer.reset();
    test::pump(20);
    ask();
    auto* dialog = shown<KolvDialog>(QStringLiteral("pinDialog"));
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(3, 3));
    ASSERT_TRUE(test::waitUntil([&] { return answer.has_value(); }));
    EXPECT_FALSE(*answer);
}

TEST_F(PinDialogFixture, ARefusedPinKeepsTheDialogWithTheMessage) {
    int checks = 0;
    // The check's future holds nothing for an accepted PIN, or the message to show for a refused
    // one.
    ask([&checks](const QString& pin) -> QFuture<std::optional<QString>> {
        ++checks;
        if (pin == "4321") return QtFuture::makeReadyFuture(std::optional<QString>());
        return QtFuture::makeReadyFuture(std::optional<QString>(QStringLiteral("Wrong PIN. Try again.")));
    });
    QTest::keyClicks(box(), QStringLiteral("1111"));
    QTest::keyClick(box(), Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return error() == "Wrong PIN. Try again."; }));
    // The refusal empties the box, so "43" and "21" below add up to 4321 and are not cut off after
    // 1111.
    EXPECT_EQ(box()->text(), "");
    EXPECT_FALSE(answer);
    QTest::keyClicks(box(), QStringLiteral("43"));
    EXPECT_EQ(error(), "Wrong PIN. Try again.");  // typing does not clear it
    QTest::keyClicks(box(), QStringLiteral("21"));
    QTest::keyClick(box(), Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, QString("4321"));
    // One check for each Return: 1111, then 4321. Typing the fourth digit runs none.
    EXPECT_EQ(checks, 2);
}

TEST_F(PinDialogFixture, AFailingCheckSaysWhyAndCancelStillCloses) {
    // The exception travels inside the future; the call itself does not throw. The dialog must
    // turn it into its own words.
    ask([](const QString&) -> QFuture<std::optional<QString>> {
        return QtFuture::makeExceptionalFuture<std::optional<QString>>(
            std::make_exception_ptr(std::runtime_error("SqliteException(5): database is locked")));
    });
    QTest::keyClicks(box(), QStringLiteral("1111"));
    QTest::keyClick(box(), Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return error().startsWith("The shop's data is busy"); }));
    QTest::mouseClick(button("pinCancel"), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return answer.has_value(); }));
    EXPECT_FALSE(*answer);
}

TEST_F(PinDialogFixture, ClosingEveryDialogGivesNothing) {
    ask();
    KolvDialog::closeAll(&window);
    ASSERT_TRUE(test::waitUntil([&] { return answer.has_value(); }));
    EXPECT_FALSE(*answer);
}

TEST_F(PinDialogFixture, ACheckEndingAfterTheDialogWentIsDropped) {
    // QPromise cannot be copied, so the check and the test share one: the check hands out its
    // future, the test finishes it later.
    auto pending = std::make_shared<QPromise<std::optional<QString>>>();
    pending->start();
    ask([pending](const QString&) { return pending->future(); });
    QTest::keyClicks(box(), QStringLiteral("1111"));
    QTest::keyClick(box(), Qt::Key_Return);
    // Auto-lock takes the dialog away while the check still runs.
    KolvDialog::closeAll(&window);
    // Waits for the dialog object itself to be gone, so the result below arrives with no dialog
    // left to take it.
    ASSERT_TRUE(test::waitUntil([&] { return answer.has_value() && window.findChildren<KolvDialog*>().isEmpty(); }));
    EXPECT_FALSE(*answer);
    pending->addResult(std::optional<QString>());
    pending->finish();
    test::pump(30);
    EXPECT_TRUE(window.findChildren<KolvDialog*>().isEmpty());
}

} // namespace
} // namespace varnoke
