/*
 * Runs the guided tour as a widget laid over its host. Each step goes through enter, which shows
 * the card in the middle, then switches the tab through onStep_ and starts remeasure. That polls
 * the target's rectangle for a short while, and each change of rect_ moves the card and repaints
 * the hole. Buttons and keys lead to go, next or finish, and once finished_ is set the pending
 * timers do nothing.
 */
#include "features/guide/guide_overlay.h"

#include "features/guide_target.h"
#include "kolv_ui/kolv_focus.h"
#include "kolv_ui/kolv_theme.h"
#include "l10n/strings.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace varnoke {

namespace {
constexpr int kCardWidth = 340;
constexpr int kFrameMs = 16;
} // namespace

// Without a target the card is centred. In a window wider than 700 px, a target that ends in the
// left 30 percent gets the card on its right. For example, with a window of 1000 by 800 and a
// target at (0, 300) sized 200 by 40, right is 200, below 300, and the card goes to (216, 220).
QPoint GuideOverlay::cardPosition(int W, int H, const std::optional<QRect>& R, int w, int h) {
    const QPoint centred((W - w) / 2, (H - h) / 2);
    if (!R) return centred;
    const int right = R->x() + R->width();
    const int bottom = R->y() + R->height();
    if (W > 700 && right < 0.3 * W) {
        const int top = std::clamp(R->y() + R->height() / 2 - 100, 12, std::max(12, H - 212));
        return {right + 16, top};
    }
    // The card is centred on the target but kept 12 px from the edges. The inner max keeps the
    // upper bound from falling below 12 in a narrow window, as std::clamp needs ordered bounds.
    const int left = std::clamp(R->x() + R->width() / 2 - w / 2, 12, std::max(12, W - w - 12));
    // Below is tried first, then above, then the centre. With H 800, a target bottom of 500 gives
    // 716, so the card goes to y 516. A target from 660 to 700 gives 916, so a card 200 high goes
    // above it, to y 444.
    if (bottom + 216 < H) return {left, bottom + 16};
    if (R->y() - 216 > 0) return {left, R->y() - 16 - h};
    return centred;
}

GuideOverlay::GuideOverlay(QWidget* host, std::vector<GuideStep> steps, bool canManage,
                           std::function<void(MenuTab)> onStep, std::function<void()> onDone)
    : QWidget(host), steps_(std::move(steps)), canManage_(canManage), onStep_(std::move(onStep)), onDone_(std::move(onDone)) {
    setObjectName(QStringLiteral("guide"));
    setFocusPolicy(Qt::StrongFocus);
    setGeometry(host->rect());
    // The host's resize and child events are watched so that the overlay keeps covering it.
    host->installEventFilter(this);

    card_ = new QWidget(this);
    card_->setObjectName(QStringLiteral("guideCard"));
    card_->setAttribute(Qt::WA_StyledBackground);
    card_->setStyleSheet(QStringLiteral("#guideCard { background: %1; border: 1.5px solid %2; }")
                             .arg(kolv::panel.name(), kolv::gold.name()));
    auto* column = new QVBoxLayout(card_);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    counter_ = new QLabel(card_);
    counter_->setObjectName(QStringLiteral("guideCounter"));
    counter_->setStyleSheet(QStringLiteral("color: %1; font-weight: 700; font-size: 12px;").arg(kolv::gold.name()));
    column->addWidget(counter_);
    title_ = new QLabel(card_);
    title_->setObjectName(QStringLiteral("guideTitle"));
    title_->setWordWrap(true);
    setTextStyle(title_, kolv::TextStyle::titleMedium);
    column->addWidget(title_);
    body_ = new QLabel(card_);
    body_->setObjectName(QStringLiteral("guideBody"));
    body_->setWordWrap(true);
    column->addWidget(body_);
    auto* row = new QHBoxLayout;
    skip_ = new QPushButton(card_);
    skip_->setObjectName(QStringLiteral("guideSkip"));
    setButtonKind(skip_, kolv::ButtonKind::text);
    connect(skip_, &QPushButton::clicked, this, [this] { finish(); });
    row->addWidget(skip_);
    row->addStretch();
    back_ = new QPushButton(card_);
    back_->setObjectName(QStringLiteral("guideBack"));
    setButtonKind(back_, kolv::ButtonKind::text);
    connect(back_, &QPushButton::clicked, this, [this] { go(index_ - 1); });
    row->addWidget(back_);
    next_ = new QPushButton(card_);
    next_->setObjectName(QStringLiteral("guideNext"));
    setButtonKind(next_, kolv::ButtonKind::filled);
    connect(next_, &QPushButton::clicked, this, [this] { next(); });
    row->addWidget(next_);
    column->addLayout(row);
    // The buttons take no focus, so after a click the keys still reach keyPressEvent here.
    for (QPushButton* b : {skip_, back_, next_}) b->setFocusPolicy(Qt::NoFocus);

    // The tour holds the keyboard as a kit dialog does: Tab stays in it.
    KolvFocus::openScope(this);
    raise();
    show();
    setFocus();
    // This comes last because enter fills the labels and buttons made above. It reads the first
    // step unchecked, so the list of steps must not be empty.
    enter(0);
}

// An index outside the steps is ignored, so Left on the first step does nothing.
void GuideOverlay::go(int i) {
    if (i < 0 || i >= count() || finished_) return;
    enter(i);
}

void GuideOverlay::next() {
    if (index_ >= count() - 1) finish();
    else go(index_ + 1);
}

void GuideOverlay::finish() {
    if (finished_) return;
    // Set before the callback, so onDone_ runs once even if finish is called again from within it.
    // The overlay does not hide or delete itself here.
    finished_ = true;
    KolvFocus::closeScope(this);
    if (onDone_) onDone_();
}

void GuideOverlay::enter(int i) {
    index_ = i;
    // The old step's hole is dropped at once, so the new text never stands beside the old target.
    rect_.reset();
    rebuildCard();
    update();
    const MenuTab tab = steps_[size_t(i)].tab;
    QPointer<GuideOverlay> self = this;
    // The tab switch waits for the event loop, so onStep_ is not called from inside the
    // constructor, which enters step 0.
    QTimer::singleShot(0, this, [self, tab] {
        if (!self || self->finished_) return;
        if (self->onStep_) self->onStep_(tab);
        self->remeasure();
    });
}

// Looks at the target once per frame, 14 times by default, about 224 ms in all, so the hole
// follows a page that is still being laid out or scrolled.
void GuideOverlay::remeasure(bool first, int frames) {
    if (frames <= 0) return;
    // A first call takes a new run number and later frames carry it on. If a resize moves run_
    // from 3 to 4, a timer still holding 3 stops, so two chains never measure side by side.
    const int run = first ? ++run_ : run_;
    QPointer<GuideOverlay> self = this;
    QTimer::singleShot(kFrameMs, this, [self, first, frames, run] {
        if (!self || self->finished_ || run != self->run_) return;
        const GuideStep& step = self->steps_[size_t(self->index_)];
        std::optional<QRect> r;
        if (step.targetId) {
            ProviderScope* scope = ProviderScope::of(self);
            if (scope && !scope->disposed()) {
                auto registry = scope->read(guideRegistryProvider);
                // Scrolling happens only in the first frame of a run; the later ones just measure.
                if (first) registry->reveal(*step.targetId, self->parentWidget());
                r = registry->rectOf(*step.targetId, self->parentWidget());
            }
        }
        if (r != self->rect_) {
            self->rect_ = r;
            self->rebuildCard();
            self->update();
        }
        self->remeasure(false, frames - 1);
    });
}

void GuideOverlay::rebuildCard() {
    const S& s = S::of(this);
    const GuideStep& step = steps_[size_t(index_)];
    counter_->setText(s.stepCounter(index_ + 1, count()));
    title_->setText(step.title(s));
    body_->setText(step.body(s, canManage_));
    skip_->setText(s.tourSkip());
    back_->setText(s.tourBack());
    back_->setVisible(index_ > 0);
    next_->setText(index_ == count() - 1 ? s.tourDone() : s.tourNext());
    // Leaves 12 px on each side in a narrow window: a width of 300 gives a card of 276. The max
    // below keeps the width positive.
    const int w = std::min(kCardWidth, width() - 24);
    card_->setFixedWidth(std::max(w, 1));
    // The wrapped texts' height at the card's real width, not at their wider preferred width.
    QLayout* l = card_->layout();
    card_->resize(card_->width(), l->hasHeightForWidth() ? l->totalHeightForWidth(card_->width()) : l->totalSizeHint().height());
    // The move comes after the resize because the position depends on the card's final size.
    card_->move(cardPosition(width(), height(), rect_, card_->width(), card_->height()));
}

void GuideOverlay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath scrim;
    scrim.addRect(rect());
    QPainterPath hole;
    if (rect_) {
        hole.addRoundedRect(QRectF(rect_->adjusted(-6, -6, 6, 6)), 4, 4);
        // The target with a 6 px margin is cut out of the scrim, so it shows undimmed.
        scrim = scrim.subtracted(hole);
    }
    p.fillPath(scrim, QColor::fromRgba(0xB8000000));
    if (rect_) {
        p.setPen(QPen(kolv::gold, 2.5));
        p.drawPath(hole);
    }
}

void GuideOverlay::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Escape: finish(); return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Right: next(); return;
    case Qt::Key_Left: go(index_ - 1); return;
    default: QWidget::keyPressEvent(e);
    }
}

void GuideOverlay::mousePressEvent(QMouseEvent* e) {
    // The scrim takes every press and does nothing with it.
    e->accept();
}

bool GuideOverlay::eventFilter(QObject* watched, QEvent* e) {
    if (watched == parentWidget() && e->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        rebuildCard();
        // The host's new size may have moved the target, so a fresh run of measuring starts.
        remeasure();
    }
    // A part the shell adds later stays under the tour.
    if (watched == parentWidget() && e->type() == QEvent::ChildAdded && static_cast<QChildEvent*>(e)->child() != this)
        raise();
    // The events are only observed; the host still handles them itself.
    return false;
}

void GuideOverlay::changeEvent(QEvent* e) {
    // New texts can change the card's height, so it is rebuilt and placed again, not just
    // relabelled.
    if (e->type() == QEvent::LanguageChange) rebuildCard();
    QWidget::changeEvent(e);
}

} // namespace varnoke
