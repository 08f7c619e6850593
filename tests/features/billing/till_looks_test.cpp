#include "features/billing/till_fixture.h"

#include "kolv_ui/kolv_choice.h"
#include "l10n/strings.h"
#include "support/keys_at_pace.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QListWidget>
#include <QScrollArea>
#include <QWindow>

#include <cmath>

using namespace varnoke;
using namespace varnoke::test;

namespace {

// The till's panels and dialogs at the three widths in both languages, grabbed to /tmp to be
// looked at; what can be checked by rule is checked here.
class TillLooks : public TillTest {
protected:
    void toLanguage(const QString& code) {
        await(SettingsRepo(*db()).setAppLanguage(code));
        ASSERT_TRUE(waitUntil([&] { return S::of(screen()).languageCode() == code; }));
        pump(50);
    }
    // Every segment of the choice shows its whole label on one line.
    void expectLabelsFit(const QString& name) {
        auto* choice = w<KolvSegmented>(name);
        ASSERT_TRUE(choice) << name.toStdString();
        for (int i = 0; i < choice->count(); ++i) {
            QPushButton* b = choice->button(i);
            b->ensurePolished();
            int room = b->width() - 18;
            if (!b->icon().isNull()) room -= b->iconSize().width() + 4;
            EXPECT_LE(QFontMetricsF(b->font()).horizontalAdvance(b->text()), room)
                << name.toStdString() << " " << b->text().toStdString() << " at " << b->font().pixelSize() << " px";
        }
    }
    void grab(const QString& what, const QString& lang, int width) {
        pump(60);
        app.root->grab().save(test::picturePath(QStringLiteral("till-look-%1-%2-%3.png")).arg(lang).arg(width).arg(what));
    }
};

TEST_F(TillLooks, PayLaterHeldSalesAndQuotationAtEveryWidthInBothLanguages) {
    product(QStringLiteral("Cup"), 5000, QStringLiteral("c1"));
    product(QStringLiteral("Ceylon tea, BOPF grade, 400 g family pack"), 125000, QStringLiteral("t1"));
    scan(QStringLiteral("c1"));
    ASSERT_TRUE(waitCart([](const CartState& c) { return c.lines.size() == 1; }));
    click(QStringLiteral("holdButton"));
    ASSERT_TRUE(waitUntil([&] { return held().size() == 1; }));
    ASSERT_TRUE(waitCart([](const CartState& c) { return c.isEmpty(); }));

    for (const QString& lang : {QStringLiteral("en"), QStringLiteral("si")}) {
        toLanguage(lang);
        for (int width : {1280, 900, 700}) {
            SCOPED_TRACE(lang.toStdString() + " " + std::to_string(width));
            app.root->resize(width, 800);
            pump(50);
            cart().clear();
            scan(QStringLiteral("t1"));
            ASSERT_TRUE(waitCart([](const CartState& c) { return c.lines.size() == 1; }));
            scan(QStringLiteral("c1"));
            ASSERT_TRUE(waitCart([](const CartState& c) { return c.lines.size() == 2; }));
            if (!screen()->wideLayout()) click(QStringLiteral("cartBar"));
            ASSERT_TRUE(waitUntil([&] { return w(QStringLiteral("paymentMethod-3")) != nullptr; }));
            choosePayment(3);
            ASSERT_TRUE(waitCart([](const CartState& c) { return c.paymentMethod == PaymentMethod::payLater; }));
            setText(QStringLiteral("advanceBox"), QStringLiteral("100"));
            ASSERT_TRUE(waitCart([](const CartState& c) { return c.advance.cents() == 10000; }));
            EXPECT_TRUE(waitUntil([&] { return w(QStringLiteral("owedWarning")) != nullptr; }));
            expectLabelsFit(QStringLiteral("paymentMethod"));
            expectLabelsFit(QStringLiteral("advanceMethod"));
            // The warning is scrolled into view, as a cashier would.
            w<QScrollArea>(QStringLiteral("totalsScroll"))->ensureWidgetVisible(w(QStringLiteral("owedWarning")));
            grab(QStringLiteral("paylater"), lang, width);
            // The amounts under the panel stay clear of the buttons.
            const QWidget* owed = w(QStringLiteral("stillOwedRow"));
            ASSERT_TRUE(owed);
            EXPECT_LE(owed->mapTo(app.root.get(), QPoint(0, owed->height())).y(),
                      w(QStringLiteral("completeButton"))->mapTo(app.root.get(), QPoint(0, 0)).y());
            click(QStringLiteral("quotationButton"));
            ASSERT_TRUE(waitUntil([&] { return w(QStringLiteral("quotationDateDialog")) != nullptr; }));
            grab(QStringLiteral("quotation"), lang, width);
            click(QStringLiteral("quotationDateCancel"));
            ASSERT_TRUE(waitUntil([&] { return w(QStringLiteral("quotationDateDialog")) == nullptr; }));

            if (!screen()->wideLayout()) click(QStringLiteral("backToProducts"));
            click(QStringLiteral("heldButton"));
            ASSERT_TRUE(waitUntil([&] { return w(QStringLiteral("heldRow-%1").arg(held()[0].id)) != nullptr; }));
            grab(QStringLiteral("held"), lang, width);
            click(QStringLiteral("heldClose"));
            ASSERT_TRUE(waitUntil([&] { return w(QStringLiteral("heldSalesDialog")) == nullptr; }));
        }
    }
}

// Whole inside the window and inside every scrolled part it lies in.
// The contrast of two colours as the web's readability rules measure it.
double contrast(const QColor& a, const QColor& b) {
    auto luminance = [](const QColor& c) {
        auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

bool wholeInView(QWidget* widget, QWidget* window) {
    const QRect in(widget->mapTo(window, QPoint(0, 0)), widget->size());
    if (!window->rect().contains(in)) return false;
    for (QWidget* up = widget->parentWidget(); up && up != window; up = up->parentWidget())
        if (auto* area = qobject_cast<QAbstractScrollArea*>(up->parentWidget()); area && area->viewport() == up)
            if (!up->rect().contains(QRect(widget->mapTo(up, QPoint(0, 0)), widget->size()))) return false;
    return true;
}

// In the smallest window the scrolled part of the panel is short: the warning that a pay-later
// bill needs a customer and the button it names are in view together, and the button opens the
// picker.
TEST_F(TillLooks, ThePayLaterWarningAndTheCustomerButtonAreInViewTogetherInTheSmallestWindow) {
    product(QStringLiteral("Cup"), 5000, QStringLiteral("c1"));
    product(QStringLiteral("Plate"), 7500, QStringLiteral("p1"));
    app.root->resize(800, 680);
    for (const QString& lang : {QStringLiteral("en"), QStringLiteral("si")}) {
        SCOPED_TRACE(lang.toStdString());
        toLanguage(lang);
        cart().clear();
        scan(QStringLiteral("c1"));
        scan(QStringLiteral("p1"));
        ASSERT_TRUE(waitCart([](const CartState& c) { return c.lines.size() == 2; }));
        ASSERT_FALSE(screen()->wideLayout());
        click(QStringLiteral("cartBar"));
        ASSERT_TRUE(waitUntil([&] { return w(QStringLiteral("paymentMethod-3")) != nullptr; }));
        choosePayment(3);
        ASSERT_TRUE(waitUntil([&] { return w(QStringLiteral("owedWarning")) != nullptr; }));
        pump(100);
        grab(QStringLiteral("paylater-small"), lang, 800);
        for (const QString& name : {QStringLiteral("owedWarning"), QStringLiteral("customerButton")})
            EXPECT_TRUE(wholeInView(w(name), app.root.get())) << name.toStdString();
        auto* button = w<QPushButton>(QStringLiteral("customerButton"));
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        ASSERT_TRUE(waitUntil([&] { return w(QStringLiteral("customerPicker")) != nullptr; }));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return w(QStringLiteral("customerPicker")) == nullptr; }));
        click(QStringLiteral("backToProducts"));
    }
}

// At a laptop's size the scrolled part of the panel is short: what the keyboard is on, and the
// change it is typing the cash for, stay in view.
TEST_F(TillLooks, TheChangeDueAndTheNoteStayInViewAtALaptopsSize) {
    product(QStringLiteral("Cup"), 5000, QStringLiteral("c1"));
    app.root->resize(1366, 740);
    app.root->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(app.root.get()));
    scan(QStringLiteral("c1"));
    ASSERT_TRUE(waitCart([](const CartState& c) { return c.lines.size() == 1; }));
    choosePayment(0);
    QTest::mouseClick(w(QStringLiteral("cashGivenBox")), Qt::LeftButton);
    typeAtPace(app.root->windowHandle(), QStringLiteral("1000"), 120, false);
    pump(50);
    ASSERT_TRUE(wholeInView(w(QStringLiteral("changeRow")), app.root.get()));
    // A line appears above it: the "% off" of a discount typed meanwhile.
    click(QStringLiteral("discountMode-0"));
    QTest::mouseClick(w(QStringLiteral("discountBox")), Qt::LeftButton);
    typeAtPace(app.root->windowHandle(), QStringLiteral("10"), 120, false);
    ASSERT_TRUE(waitUntil([&] { return w(QStringLiteral("discountOff")) != nullptr; }));
    pump(50);
    grab(QStringLiteral("change-after-discount"), QStringLiteral("en"), 1366);
    EXPECT_TRUE(wholeInView(w(QStringLiteral("changeRow")), app.root.get()));

    // The note opened with a click takes the keyboard where it can be seen.
    QTest::mouseClick(w(QStringLiteral("addNoteButton")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return w(QStringLiteral("billNoteBox")) && w(QStringLiteral("billNoteBox"))->hasFocus(); }));
    pump(50);
    EXPECT_TRUE(wholeInView(w(QStringLiteral("billNoteBox")), app.root.get()));
}

// The customer picker's row reached with Down reads as well as any text of the till.
TEST_F(TillLooks, TheCustomerPickersHighlightedRowReadsClearly) {
    for (const char* name : {"Kamal", "Nimali"})
        await(CustomerRepo(*db()).create(CustomersCompanion::insert(QString::fromLatin1(name), QStringLiteral("+94771234567"))));
    click(QStringLiteral("customerButton"));
    QListWidget* list = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (list = w<QListWidget>(QStringLiteral("customerList"))) && list->count() == 2; }));
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == w(QStringLiteral("customerSearch")); }));
    // The list as its reads leave it: a second answer fills it anew.
    pump(300);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    ASSERT_EQ(QApplication::focusWidget(), list);
    pump(50);
    ASSERT_TRUE(list->currentItem());
    const QRect row = list->visualItemRect(list->currentItem());
    ASSERT_FALSE(row.isEmpty());
    const QImage image = list->viewport()->grab(row).toImage();
    const QColor ground = image.pixelColor(2, image.height() / 2);
    double best = 1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) best = std::max(best, contrast(image.pixelColor(x, y), ground));
    EXPECT_GE(best, 4.5) << ground.name().toStdString();
}

} // namespace

// The words of the empty cart keep their room: no letter's top (Sinhala's signs reach high) is
// cut by the top of the column.
TEST_F(TillLooks, TheEmptyCartsWordsKeepTheirRoomUnderTheColumnsTopInBothLanguages) {
    for (const QString& lang : {QStringLiteral("en"), QStringLiteral("si")}) {
        toLanguage(lang);
        for (int width : {1280, 900}) {
            SCOPED_TRACE(lang.toStdString() + " " + std::to_string(width));
            app.root->resize(width, 800);
            pump(50);
            auto* words = w<QLabel>(QStringLiteral("cartEmpty"));
            ASSERT_TRUE(words);
            // Light words on the dark column: the first row with ink.
            const QImage shot = words->grab().toImage();
            int top = -1;
            for (int y = 0; y < shot.height() && top < 0; ++y)
                for (int x = 0; x < shot.width() && top < 0; ++x)
                    if (shot.pixelColor(x, y).lightness() > 100) top = y;
            ASSERT_GE(top, 0) << "no words drawn";
            EXPECT_GE(top, 16);
        }
    }
}
