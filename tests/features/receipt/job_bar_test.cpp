/*
 * Checks the work stages of a bill: first the plain functions that give a stage its words,
 * colours, lateness and date range, then the strip on the bill page that uses them. The page tests
 * make a bill for a customer, turn it into a job and move it along by button or menu, comparing
 * the strip with the stored sale. The strip needs both a customer on the bill and the jobs setting
 * switched on. It is rebuilt whenever the job changes, so its widgets are looked up anew and not
 * kept between steps.
 */
#include "features/receipt/bill_fixture.h"

#include <QStyle>

#include "features/job_status.h"
#include "features/receipt/receipt_screen.h"
#include "l10n/strings.h"

#include <QLabel>

using namespace varnoke;
using namespace varnoke::test;

namespace {

TEST(JobStatus, StageWordsAndColours) {
    // The colour functions take a widget to work from; a bare one is enough, with no app running.
    QWidget context;
    struct Case {
        JobStatus status;
        const char* label;
        std::optional<QString> next;
        // Empty for the delivered stage, which has no colour of its own; its chip still has a text
        // colour.
        std::optional<QRgb> colour;
        QRgb chipText;
    };
    // The chip's words have the stage's own colour except for pending, where they are lighter:
    // B3B3B3 against 808080.
    const Case cases[] = {
        {JobStatus::pending, "Pending", QStringLiteral("Start work"), 0xFF808080, 0xFFB3B3B3},
        {JobStatus::inProgress, "In progress", QStringLiteral("Mark ready"), 0xFFFDB913, 0xFFFDB913},
        {JobStatus::ready, "Ready", QStringLiteral("Mark delivered"), 0xFF4CAF7D, 0xFF4CAF7D},
        {JobStatus::delivered, "Delivered", std::nullopt, std::nullopt, 0xFF9E9E9A},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(jobStatusLabel(S::english(), c.status), QString::fromLatin1(c.label));
        EXPECT_EQ(jobNextLabel(S::english(), c.status), c.next);
        const std::optional<QColor> colour = jobStatusColor(&context, c.status);
        // Turned into a plain number while staying optional, so "no colour" can be compared with
        // the table as well.
        EXPECT_EQ(colour ? std::optional<QRgb>(colour->rgba()) : std::nullopt, c.colour);
        // With the last argument true the stage no longer matters: the same red comes back in each
        // row, even for delivered, which otherwise has none.
        EXPECT_EQ(jobStatusColor(&context, c.status, true)->rgba(), 0xFFFF6B6Bu);
        const JobChipLook look = jobChipLook(&context, c.status);
        EXPECT_EQ(look.text.rgba(), c.chipText);
        if (c.colour) {
            // `rgb()` leaves the alpha out, so this compares the colour alone; the strength of the
            // tint is checked on the next line. The small tolerance allows for alpha being stored
            // in steps.
            EXPECT_EQ(look.background.rgb(), QColor::fromRgba(*c.colour).rgb());
            EXPECT_NEAR(look.background.alphaF(), 0.22, 0.01);
        } else {
            // Delivered has no colour to tint with, so its background is only checked for its own,
            // stronger alpha.
            EXPECT_NEAR(look.background.alphaF(), 0.4, 0.01);
        }
    }
    EXPECT_NEAR(jobTint(Qt::red).alphaF(), 0.09, 0.01);
}

TEST(JobStatus, LateOnlyWhileWaitingOrWorkedOnPastItsDay) {
    // A fixed day, handed to the functions as an argument, so the result does not hang on when the
    // test runs.
    const QDate today(2026, 3, 10);
    const QDateTime yesterday(today.addDays(-1), QTime(0, 0)), todayAt(today, QTime(0, 0));
    struct Case {
        std::optional<JobStatus> status;
        std::optional<QDateTime> due;
        bool late;
    };
    // Lateness needs a due day before today and a stage that is still pending or in progress. Due
    // today is not late yet, and a bill without a stage or without a date is never late.
    const Case cases[] = {
        {JobStatus::pending, yesterday, true},   {JobStatus::inProgress, yesterday, true},
        {JobStatus::ready, yesterday, false},    {JobStatus::delivered, yesterday, false},
        {JobStatus::inProgress, todayAt, false}, {JobStatus::pending, std::nullopt, false},
        {std::nullopt, yesterday, false},
    };
    for (const Case& c : cases) EXPECT_EQ(jobIsLate(c.status, c.due, today), c.late);
}

TEST(JobStatus, ReadyByPickerRange) {
    const QDate today(2026, 3, 10);
    // With no date set the picker opens three days ahead, on 13 March, and allows 10 March up to
    // 365 days later.
    const ReadyByPick none = readyByPick(std::nullopt, today);
    EXPECT_EQ(none.opening, today.addDays(3));
    EXPECT_EQ(none.first, today);
    EXPECT_EQ(none.last, today.addDays(365));
    // A date already past, 8 March, stays allowed as the first day, but the picker still opens on
    // 13 March and not on the old day.
    const ReadyByPick old = readyByPick(QDateTime(today.addDays(-2), QTime(0, 0)), today);
    EXPECT_EQ(old.opening, today.addDays(3));
    EXPECT_EQ(old.first, today.addDays(-2));
    // A date still ahead, 19 March, is where the picker opens, and the first day is today again.
    const ReadyByPick ahead = readyByPick(QDateTime(today.addDays(9), QTime(0, 0)), today);
    EXPECT_EQ(ahead.opening, today.addDays(9));
    EXPECT_EQ(ahead.first, today);
}

struct JobBarTest : BillPagesTest {
    qint64 kamal = 0;
    void SetUp() override {
        BillPagesTest::SetUp();
        kamal = customer();
        await(SettingsRepo(app.db()).setJobsOn(true));
        // The setting reaches the pages through a provider a moment after it is stored. A page
        // opened before that would show no strip.
        ASSERT_TRUE(waitUntil([&] { return app.scope().read(jobsOnProvider); }));
    }
    // Passing no customer gives a bill that cannot become a job on its page.
    qint64 bill(std::optional<qint64> customerId) {
        CheckoutArgs a;
        a.lines = {line(std::nullopt, 250000, 1, QStringLiteral("Phone repair"))};
        a.customerId = customerId;
        return sell(a);
    }
    ReceiptScreen* open(qint64 id) {
        auto* page = new ReceiptScreen(id);
        pages()->push(page);
        EXPECT_TRUE(waitUntil([&] { return page->receipt().has_value() && page->preview() != nullptr; }));
        pump(50);
        return page;
    }
    QString text(const QString& name) {
        auto* l = shown<QLabel>(name);
        // A marker and not an empty text, so a label that is missing is told apart from one that
        // is there with nothing in it.
        return l ? l->text() : QStringLiteral("<none>");
    }
    QString chip() {
        auto* c = shown(QStringLiteral("jobStatusChip"));
        // The chip is not read as a QLabel; its words come from its "text" property.
        return c ? c->property("text").toString() : QStringLiteral("<none>");
    }
    QStringList menu() {
        QStringList out;
        // The strip is built anew when the job changes: between two builds there is no menu.
        auto* button = shown<QToolButton>(QStringLiteral("jobMenu"));
        if (!button || !button->menu()) return out;
        // Object names and not the words shown, so the list is the same in each language.
        // Separators are left out.
        for (QAction* a : button->menu()->actions())
            if (!a->isSeparator()) out << a->objectName();
        return out;
    }
    void choose(const QString& entry) {
        QToolButton* button = nullptr;
        // The condition also stores the button it found, so after the wait `button` is the one
        // whose menu was seen.
        ASSERT_TRUE(waitUntil([&] { return (button = shown<QToolButton>(QStringLiteral("jobMenu"))) && button->menu(); }));
        for (QAction* a : button->menu()->actions())
            if (a->objectName() == entry) return a->trigger();
        FAIL() << entry.toStdString();
    }
    std::optional<JobStatus> stored(qint64 id) { return sale(id).jobStatus; }
};

// The job strip's ⋮ shows its dots alone: no menu arrow drawn beside them.
TEST_F(JobBarTest, TheMoreButtonShowsNoMenuArrow) {
    const qint64 id = bill(kamal);
    open(id);
    click(QStringLiteral("makeJobButton"));
    QToolButton* button = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (button = shown<QToolButton>(QStringLiteral("jobMenu"))) && button->menu(); }));
    pump(50);
    const QImage image = button->grab().toImage();
    // A pixel just inside the corner stands for the button's background; everything else is
    // measured against it.
    const QColor paper = image.pixelColor(1, 1);
    // The dots stand in one narrow column in the middle of the icon; an arrow would be ink to
    // their right.
    const QRect icon = QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, button->iconSize(), image.rect());
    // A quarter of the icon's width past its middle: for an icon 24 wide, 6 pixels right of the
    // centre. The dots end before that, and an arrow would fall beyond it.
    const int rightOfDots = icon.center().x() + icon.width() / 4;
    int inkBeside = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = rightOfDots; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The three channel differences are added up. A pixel 20 off in each gives 60 and
            // still counts as background, so faint shading is not taken for ink.
            const int off = std::abs(c.red() - paper.red()) + std::abs(c.green() - paper.green()) + std::abs(c.blue() - paper.blue());
            if (off > 60) ++inkBeside;
        }
    EXPECT_EQ(inkBeside, 0) << button->width() << "x" << button->height();
}

TEST_F(JobBarTest, MakeAJobAndMoveItAlong) {
    const qint64 plain = bill(std::nullopt);
    open(plain);
    EXPECT_EQ(shown(QStringLiteral("makeJobButton")), nullptr);  // no customer, no strip
    EXPECT_EQ(shown(QStringLiteral("jobBar")), nullptr);
    // Takes the first bill's page away, so the lookups by name below can only find the second one.
    pages()->popToFirst();

    const qint64 id = bill(kamal);
    open(id);
    click(QStringLiteral("makeJobButton"));
    EXPECT_TRUE(snackIs(QStringLiteral("This bill is now a job (Pending).")));
    // The strip and its chip come after the job is stored, so both are waited for together before
    // the rest of the strip is read.
    ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("jobBar")) != nullptr && chip() == QStringLiteral("Pending"); }));
    EXPECT_EQ(text(QStringLiteral("jobDueText")), QStringLiteral("No ready-by date"));
    EXPECT_EQ(shown<QAbstractButton>(QStringLiteral("jobNextButton"))->text(), QStringLiteral("Start work"));
    // There is no "jobNoDate" entry yet, because there is no date to take away; it appears once
    // one is set further down.
    EXPECT_EQ(menu(), (QStringList{"jobStep-pending", "jobStep-inProgress", "jobStep-ready", "jobStep-delivered",
                                   "jobDate", "jobNotAJob"}));
    click(QStringLiteral("jobNextButton"));
    EXPECT_TRUE(snackIs(QStringLiteral("Job is now: In progress")));
    ASSERT_TRUE(waitUntil([&] { return chip() == QStringLiteral("In progress"); }));
    EXPECT_EQ(stored(id), JobStatus::inProgress);

    // The same stage again writes nothing yet still says so.
    const std::optional<QDateTime> at = sale(id).jobStatusAt;
    choose(QStringLiteral("jobStep-inProgress"));
    EXPECT_TRUE(snackIs(QStringLiteral("Job is now: In progress")) || snack() == QStringLiteral("Job is now: In progress"));
    // Leaves time for a write that should not come; comparing at once could pass before it had
    // landed.
    pump(200);
    EXPECT_EQ(sale(id).jobStatusAt, at);

    // The date picker: three days ahead, today to a year ahead.
    choose(QStringLiteral("jobDate"));
    QCalendarWidget* cal = calendar();
    ASSERT_NE(cal, nullptr);
    EXPECT_EQ(cal->selectedDate(), today().addDays(3));
    EXPECT_EQ(cal->minimumDate(), today());
    EXPECT_EQ(cal->maximumDate(), today().addDays(365));
    click(QStringLiteral("datePickerOk"));
    // OK closes the picker before the date is known to be stored, so the row itself is polled.
    ASSERT_TRUE(waitUntil([&] { return sale(id).jobDue.has_value(); }));
    EXPECT_EQ(sale(id).jobDue->date(), today().addDays(3));
    ASSERT_TRUE(waitUntil([&] { return menu().contains(QStringLiteral("jobNoDate")); }));

    // Not a job: asked first, then an ordinary bill again.
    choose(QStringLiteral("jobNotAJob"));
    click(QStringLiteral("notAJobDialogYes"));
    ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("makeJobButton")) != nullptr; }));
    // The stage is gone from the sale altogether, not put back to pending.
    EXPECT_EQ(stored(id), std::nullopt);
}

// In Sinhala every text of a job on its bill page calls it "වැඩ", as the menu and Sell do; none
// calls it employment.
TEST_F(JobBarTest, TheSinhalaJobTextsSayWork) {
    await(SettingsRepo(app.db()).setBothLanguages(QStringLiteral("si")));
    ASSERT_TRUE(waitUntil([&] { return S::of(pages()).isSinhala(); }));
    const qint64 id = bill(kamal);
    open(id);
    // Collects the texts in the order they appear and checks them together at the end. Index 1 is
    // the first snack message, used below to notice the second.
    QStringList seen;
    auto* make = shown<QAbstractButton>(QStringLiteral("makeJobButton"));
    ASSERT_TRUE(make);
    seen << make->text();
    click(QStringLiteral("makeJobButton"));
    ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("jobBar")) != nullptr && menu().size() > 1; }));
    seen << snack() << text(QStringLiteral("jobWord")) << shown<QToolButton>(QStringLiteral("jobMenu"))->toolTip();
    click(QStringLiteral("jobNextButton"));
    ASSERT_TRUE(waitUntil([&] { return stored(id) == JobStatus::inProgress; }));
    // The old message may still be showing after the stage is stored. Waiting for a different one
    // that is not empty keeps the first from being collected twice.
    ASSERT_TRUE(waitUntil([&] { return !snack().isEmpty() && snack() != seen.at(1); }));
    seen << snack();
    choose(QStringLiteral("jobNotAJob"));
    auto* dialog = waitShown(app.root.get(), QStringLiteral("notAJobDialog"));
    ASSERT_TRUE(dialog);
    // The dialog's visible labels are joined into one text, so the word has to occur somewhere in
    // the dialog and not in each label.
    QStringList dialogTexts;
    for (QLabel* l : dialog->findChildren<QLabel*>())
        if (l->isVisible() && !l->text().isEmpty()) dialogTexts << l->text();
    seen << dialogTexts.join(u' ') << shown<QAbstractButton>(QStringLiteral("notAJobDialogYes"))->text();
    for (const QString& t : seen) {
        SCOPED_TRACE(t.toStdString());
        EXPECT_TRUE(t.contains(QStringLiteral("වැඩ")));
        EXPECT_FALSE(t.contains(QStringLiteral("රැකියා")));
    }
}

TEST_F(JobBarTest, ALateJobACashiersMenuAndJobsOff) {
    const qint64 id = bill(kamal);
    JobRepo jobs(app.db(), clock);
    // The job is set up through the repository because a page starts without a date in the past.
    // It must be a job before it can have a stage and a due day, and both are needed for it to be
    // late.
    await(jobs.makeJob(id));
    await(jobs.setStatus(id, JobStatus::inProgress));
    await(jobs.setDue(id, QDateTime(today().addDays(-2), QTime(0, 0))));
    open(id);
    ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("jobBar")) != nullptr; }));
    // The strip also carries its lateness as a property, apart from the word "Late" in its label.
    EXPECT_TRUE(shown(QStringLiteral("jobBar"))->property("late").toBool());
    EXPECT_EQ(text(QStringLiteral("jobLate")), QStringLiteral("Late"));
    EXPECT_TRUE(text(QStringLiteral("jobDueText")).startsWith(QStringLiteral("Ready by ")));
    grab(QStringLiteral("bill-late-job"));
    choose(QStringLiteral("jobDate"));
    QCalendarWidget* cal = calendar();
    ASSERT_NE(cal, nullptr);
    // As in the range test above: the late day stays allowed as the first one, while the picker
    // opens three days from today.
    EXPECT_EQ(cal->selectedDate(), today().addDays(3));
    EXPECT_EQ(cal->minimumDate(), today().addDays(-2));
    // Cancelled, so the job is still late and unchanged for the cashier.
    click(QStringLiteral("datePickerCancel"));
    pages()->popToFirst();

    const qint64 cashier = addUser(QStringLiteral("Sunil"), QStringLiteral("5678"));
    logInAs(cashier);
    open(id);
    ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("jobMenu")) != nullptr; }));
    // The cashier still has the menu, only without the entry that turns the job back into an
    // ordinary bill.
    EXPECT_FALSE(menu().contains(QStringLiteral("jobNotAJob")));
    pages()->popToFirst();

    await(SettingsRepo(app.db()).setJobsOn(false));
    ASSERT_TRUE(waitUntil([&] { return !app.scope().read(jobsOnProvider); }));
    open(id);
    // The strip comes a moment after the page, so its absence means something only after this
    // pause. The bill is still a job in the database; the setting alone hides the strip.
    pump(200);
    EXPECT_EQ(shown(QStringLiteral("jobBar")), nullptr);
}

} // namespace
