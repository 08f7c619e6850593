#include "features/today/today_screen.h"

#include "features/today/today_charts.h"
#include "features/today/today_dashboard.h"
#include "features/today/today_widgets.h"
#include "kolv_ui/kolv_theme.h"
#include "l10n/date_format.h"
#include "l10n/strings.h"
#include "providers/providers.h"
#include "widgets/shared_controls.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QScrollEvent>
#include <QScroller>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace varnoke {

namespace {

constexpr int kColumnWidth = 1200;
// How far the page must be pulled past its top to refresh.
constexpr double kPullDistance = 56;

// The day the person picked; none while the tab shows today, whatever day that is now.
const StateProvider<std::optional<QDate>> selectedDayProvider("_selectedDayProvider",
                                                               [](Ref&) { return std::optional<QDate>(); });

QString languageOf(const QObject* context) { return languageLocale(S::of(context).languageCode()); }

// Every figure of the tab is read again at its next watch. A figure the page that was left still
// holds is dropped (its release waits for the event loop, so a quick return would find it with
// what it read before); one still watched is read again.
void readFiguresAgain(ProviderScope& scope) {
    refreshDashboard(scope);
    scope.invalidate(trendBucketsProvider);
    scope.invalidate(paymentSplitProvider);
}

} // namespace

TodayScreen::TodayScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("page-today"));
    auto* shortcut = new QShortcut(QKeySequence(Qt::Key_F5), this);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, [this] { refresh(); });
}

void TodayScreen::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (!scope_) build();
    else followCalendar();
}

QDate TodayScreen::today() const { return scope_->read(clockProvider)().toLocalTime().date(); }

QDate TodayScreen::shownDay() const { return scope_->read(selectedDayProvider).value_or(today()); }

void TodayScreen::followCalendar() {
    if (!scope_ || scope_->disposed()) return;
    if (shownDay() != builtDay_) rebuild();
    else retitle();
}

void TodayScreen::armMidnight() {
    // Woken just past the next midnight by the program's clock, and once a minute besides, so a
    // clock set anew or a computer woken from sleep is noticed too.
    const QDateTime now = scope_->read(clockProvider)().toLocalTime();
    const qint64 toMidnight = now.msecsTo(QDateTime(now.date().addDays(1), QTime(0, 0)));
    midnight_.start(int(std::clamp<qint64>(toMidnight + 200, 200, 60'000)));
}

void TodayScreen::build() {
    scope_ = ProviderScope::of(this);
    if (!scope_) return;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("todayBar"));
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(16, 12, 16, 4);
    title_ = new QLabel(bar);
    title_->setObjectName(QStringLiteral("todayTitle"));
    setTextStyle(title_, kolv::TextStyle::titleLarge);
    barRow->addWidget(title_, 1);
    layout->addWidget(bar);

    helpPlace_ = new QWidget(this);
    auto* helpRow = new QHBoxLayout(helpPlace_);
    helpRow->setContentsMargins(0, 0, 0, 0);  // the tip keeps its own inset, as on every screen
    layout->addWidget(helpPlace_);
    placeHelp();

    auto* picker = new QHBoxLayout;
    picker->setContentsMargins(16, 4, 16, 4);
    picker->setSpacing(8);
    previous_ = new QPushButton(this);
    previous_->setObjectName(QStringLiteral("todayPreviousDay"));
    previous_->setIcon(QIcon(kolvGlyphPixmap(glyph::chevronLeft, kolv::text, 24)));
    setButtonKind(previous_, kolv::ButtonKind::text);
    next_ = new QPushButton(this);
    next_->setObjectName(QStringLiteral("todayNextDay"));
    QIcon nextIcon;
    nextIcon.addPixmap(kolvGlyphPixmap(glyph::chevronRight, kolv::text, 24), QIcon::Normal);
    nextIcon.addPixmap(kolvGlyphPixmap(glyph::chevronRight, kolv::rule, 24), QIcon::Disabled);
    next_->setIcon(nextIcon);
    setButtonKind(next_, kolv::ButtonKind::text);
    dayLabel_ = new QLabel(this);
    dayLabel_->setObjectName(QStringLiteral("todayDayLabel"));
    setTextStyle(dayLabel_, kolv::TextStyle::titleMedium);
    dayLabel_->setAlignment(Qt::AlignCenter);
    picker->addStretch(1);
    picker->addWidget(previous_);
    picker->addWidget(dayLabel_);
    picker->addWidget(next_);
    picker->addStretch(1);
    layout->addLayout(picker);
    connect(previous_, &QPushButton::clicked, this, [this] { step(-1); });
    connect(next_, &QPushButton::clicked, this, [this] { step(1); });

    pull_ = new Spinner(24, this);
    pull_->setObjectName(QStringLiteral("todayPullIndicator"));
    pull_->hide();
    layout->addWidget(pull_, 0, Qt::AlignHCenter);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("todayScroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column_ = new QWidget;
    column_->setObjectName(QStringLiteral("todayColumn"));
    columnLayout_ = new QVBoxLayout(column_);
    columnLayout_->setSpacing(0);
    scroll_->setWidget(column_);
    layout->addWidget(scroll_, 1);

    // Dragging the page with the mouse or a finger scrolls it; past its top it pulls.
    QScroller::grabGesture(scroll_->viewport(), QScroller::LeftMouseButtonGesture);
    QScrollerProperties props = QScroller::scroller(scroll_->viewport())->scrollerProperties();
    props.setScrollMetric(QScrollerProperties::VerticalOvershootPolicy, QScrollerProperties::OvershootAlwaysOn);
    props.setScrollMetric(QScrollerProperties::HorizontalOvershootPolicy, QScrollerProperties::OvershootAlwaysOff);
    // A press reaches the buttons on the page at once; only a drag scrolls.
    props.setScrollMetric(QScrollerProperties::MousePressEventDelay, 0);
    QScroller::scroller(scroll_->viewport())->setScrollerProperties(props);
    scroll_->viewport()->installEventFilter(this);
    connect(QScroller::scroller(scroll_->viewport()), &QScroller::stateChanged, this, [this](QScroller::State s) {
        if (s != QScroller::Inactive) return;
        if (overshoot_ >= kPullDistance) refresh();
        overshoot_ = 0;
    });

    const auto row = scope_->read(settingsStreamProvider);
    symbol_ = row.hasValue() ? row.value().currencySymbol : QStringLiteral("Rs");
    subs_.push_back(scope_->listen(settingsStreamProvider, [this](const AsyncValue<Setting>& v) {
        const QString symbol = v.hasValue() ? v.value().currencySymbol : QStringLiteral("Rs");
        if (symbol == symbol_) return;
        symbol_ = symbol;
        rebuild();
    }));
    subs_.push_back(scope_->listen(selectedDayProvider, [this](const std::optional<QDate>&) { rebuild(); }));
    midnight_.setSingleShot(true);
    connect(&midnight_, &QTimer::timeout, this, [this] {
        if (!scope_ || scope_->disposed()) return;
        if (isVisible()) followCalendar();
        armMidnight();
    });
    // Coming back to the tab shows what the shop holds now, whatever was written meanwhile.
    readFiguresAgain(*scope_);
    rebuild();
}

void TodayScreen::rebuild() {
    if (!scope_) return;
    const QDate day = shownDay();
    builtDay_ = day;
    armMidnight();
    const int scrolled = scroll_->verticalScrollBar() ? scroll_->verticalScrollBar()->value() : 0;
    // The day cards of the new day first, so the providers of the others stay watched meanwhile.
    auto* dashboard = new TodayDashboard(day, symbol_, column_);
    auto* charts = new TodayCharts(column_);
    auto* header = sectionHeader(S::of(this).todayTrends(), column_);
    header->setObjectName(QStringLiteral("todayTrendsHeader"));
    while (QLayoutItem* item = columnLayout_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            deleteSoon(w);
        }
        delete item;
    }
    dashboard_ = dashboard;
    charts_ = charts;
    trendsHeader_ = header;
    columnLayout_->addWidget(dashboard_);
    columnLayout_->addSpacing(24);
    columnLayout_->addWidget(trendsHeader_);
    columnLayout_->addSpacing(8);
    columnLayout_->addWidget(charts_);
    columnLayout_->addStretch(1);
    columnLayout_->setContentsMargins(centredColumnPadding(scroll_->viewport()->width(), kColumnWidth));
    retitle();
    QTimer::singleShot(0, scroll_, [bar = scroll_->verticalScrollBar(), scrolled] { bar->setValue(scrolled); });
}

void TodayScreen::placeHelp() {
    // The tip takes its text when built: a new language builds it afresh.
    if (help_) {
        help_->hide();
        deleteSoon(help_);
    }
    help_ = new HelpTip(S::of(this).todayHelp(), helpPlace_);
    help_->setObjectName(QStringLiteral("todayHelpTip"));
    helpPlace_->layout()->addWidget(help_);
}

void TodayScreen::retitle() {
    const S& s = S::of(this);
    const QDate day = builtDay_;
    const QDate now = today();
    const QString language = languageOf(this);
    title_->setText(day == now ? s.todayTitle() : formatDate(day, QStringLiteral("EEEE, d MMM"), language));
    dayLabel_->setText(formatDate(day, QStringLiteral("d MMMM yyyy"), language));
    previous_->setToolTip(s.todayPreviousDay());
    previous_->setAccessibleName(s.todayPreviousDay());
    next_->setToolTip(s.todayNextDay());
    next_->setAccessibleName(s.todayNextDay());
    next_->setEnabled(day < now);
}

void TodayScreen::step(int days) {
    const QDate day = shownDay();
    // Built from the calendar date, so month ends, year ends and clock changes never shift it.
    QDate to = day.addDays(days);
    if (to > today()) to = today();
    // Back on today the tab follows the calendar again.
    scope_->set(selectedDayProvider, to == today() ? std::optional<QDate>() : std::optional<QDate>(to));
    followCalendar();
}

void TodayScreen::refresh() {
    if (!scope_ || scope_->disposed()) return;
    readFiguresAgain(*scope_);
    // The frame asks for "today" again (a screen left open past midnight).
    followCalendar();
    pull_->show();
    QTimer::singleShot(700, pull_, [p = pull_] { p->hide(); });
}

bool TodayScreen::pullIndicatorShown() const { return pull_ && !pull_->isHidden(); }

bool TodayScreen::eventFilter(QObject* watched, QEvent* e) {
    if (scroll_ && watched == scroll_->viewport() && e->type() == QEvent::Scroll) {
        const auto* se = static_cast<QScrollEvent*>(e);
        // A negative overshoot is the page pulled down past its top.
        overshoot_ = std::max(overshoot_, -se->overshootDistance().y());
        if (se->scrollState() == QScrollEvent::ScrollFinished) {
            if (overshoot_ >= kPullDistance) refresh();
            overshoot_ = 0;
        }
    }
    return QWidget::eventFilter(watched, e);
}

void TodayScreen::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    if (columnLayout_) columnLayout_->setContentsMargins(centredColumnPadding(scroll_->viewport()->width(), kColumnWidth));
}

void TodayScreen::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::LanguageChange && scope_) {
        // Texts are built with the cards; the figures stay (the providers keep them).
        placeHelp();
        rebuild();
    }
}

} // namespace varnoke
