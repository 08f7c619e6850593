/*
 * Arranges a header, a side rail or bottom bar of destinations, and one page at a time, with the
 * form chosen by the shell's width. Items are numbered straight through all sections, and that
 * number is also the index into the page factories. A click passes through choose to the owner's
 * callback, and the selection moves when the owner sets it, which rebuilds the navigation and
 * swaps the page. Resizes and header changes meet in relayout, which rebuilds the navigation only
 * when the form differs.
 */
#include "kolv_ui/kolv_shell.h"

#include "kolv_ui/kolv_widgets.h"

#include <QApplication>
#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace varnoke {

namespace {

// Shows an icon with its badge; clicks go through to the button below.
class BadgedIcon : public QWidget {
public:
    BadgedIcon(const KolvNavItem& item, QColor colour, int size, QWidget* parent = nullptr)
        : QWidget(parent), item_(item), colour_(std::move(colour)), size_(size) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(size + 12, size + 4);
    }
    void setColour(const QColor& c) {
        colour_ = c;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The icon sits 2 pixels down because its badge starts 2 pixels above the icon's top and
        // would otherwise be cut off.
        paintBadgedIcon(p, QPoint((width() - size_) / 2, 2), item_, colour_, size_);
    }

private:
    KolvNavItem item_;
    QColor colour_;
    int size_;
};

// A destination of the bottom navigation bar: the (wrapped) icon over a small bold label.
class BottomDestination : public QAbstractButton {
public:
    BottomDestination(const KolvNavItem& item, bool selected, const KolvShell::WrapNavItem& wrap, int index,
                      QWidget* parent)
        : QAbstractButton(parent), selected_(selected) {
        setCursor(Qt::PointingHandCursor);
        // Like the rail's buttons: only Tab reaches it, a press leaves the keyboard in the page.
        setFocusPolicy(Qt::TabFocus);
        setCheckable(false);
        setText(item.label);
        setAccessibleName(item.label);
        const QColor colour = selected ? kolv::gold : kolv::navIdle;
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(2, 6, 2, 6);
        layout->setSpacing(2);
        icon_ = new BadgedIcon(item, colour, 22);
        // Here the wrapper receives just the icon, while in the rail it receives the whole button.
        // Whatever it returns must let the mouse through, or presses on the icon would miss the
        // destination.
        QWidget* shown = wrap ? wrap(index, icon_) : icon_;
        shown->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(shown, 0, Qt::AlignHCenter);
        auto* label = new QLabel(item.label);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        label->setFont(kolvFont(10, 700));
        label->setAlignment(Qt::AlignCenter);
        label->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name()));
        layout->addWidget(label);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    QSize sizeHint() const override { return {72, 60}; }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!selected_) return;
        QPainter p(this);
        // A parent paints before its children, so this highlight ends up behind the icon.
        const QRect r(width() / 2 - 28, 4, 56, 28);
        p.fillRect(r, kolv::goldAt(0.15));
    }

private:
    bool selected_;
    BadgedIcon* icon_;
};

void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        // A layout item does not own its widget, so deleting the item alone would leave the old
        // button alive as a child of the bar.
        if (QWidget* w = item->widget()) delete w;
        else if (QLayout* l = item->layout()) {
            clearLayout(l);
            delete l;
        }
        delete item;
    }
}

// Follows Qt's switch for general interface effects; with it off, a new page appears at once.
bool animationsOff() { return !QApplication::isEffectEnabled(Qt::UI_General); }

} // namespace

// Draws the icon and, for a count above zero, a badge over its top right corner. A missing, zero
// or negative count draws no badge. With a badge the painter comes back with another font, pen and
// brush, so callers set their own before drawing text.
void paintBadgedIcon(QPainter& p, const QPoint& topLeft, const KolvNavItem& item, const QColor& colour, int size) {
    p.drawPixmap(topLeft, kolvIconPixmap(item.icon, colour, size));
    if (!item.badge || *item.badge <= 0) return;
    const QString label = QString::number(*item.badge);
    QFont f = kolvFont(10, 700);
    p.setFont(f);
    // The badge is at least as wide as it is high, which makes it a circle for narrow numbers:
    // text 6 wide gives 14, raised to 16, while text 20 wide gives a pill of 28.
    const int w = std::max(16, QFontMetrics(f).horizontalAdvance(label) + 8);
    const QRect r(topLeft.x() + size - 8, topLeft.y() - 2, w, 16);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kolv::error);
    p.drawRoundedRect(r, 8, 8);
    p.setPen(kolv::ink);
    p.drawText(r, Qt::AlignCenter, label);
}

// The lower bound of each form is inclusive: 799 gives the bottom bar, 800 and 1099 the compact
// rail, 1100 the wide rail.
KolvShell::Form KolvShell::formFor(int width) {
    if (width < 800) return Form::bottomBar;
    if (width < 1100) return Form::compactRail;
    return Form::wideRail;
}

KolvShell::KolvShell(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("kolvShell"));
    // A QWidget subclass does not paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#kolvShell { background: %1; }").arg(kolv::page.name()));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    header_ = new QWidget(this);
    header_->setProperty(kolvChromeProperty, true);
    header_->setObjectName(QStringLiteral("shellHeader"));
    header_->setAttribute(Qt::WA_StyledBackground);
    header_->setStyleSheet(QStringLiteral("#shellHeader { background: %1; border-bottom: 1px solid %2; }")
                               .arg(kolv::chrome.name(), kolv::rule.name()));
    headerLayout_ = new QHBoxLayout(header_);
    headerLayout_->setSpacing(8);
    root->addWidget(header_);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    root->addLayout(body, 1);

    rail_ = new QWidget(this);
    rail_->setProperty(kolvChromeProperty, true);
    rail_->setObjectName(QStringLiteral("shellRail"));
    rail_->setAttribute(Qt::WA_StyledBackground);
    rail_->setStyleSheet(QStringLiteral("#shellRail { background: %1; border-right: 1px solid %2; }")
                             .arg(kolv::chrome.name(), kolv::rule.name()));
    railLayout_ = new QVBoxLayout(rail_);
    // The free pixel on the right keeps the scroll area from covering the rail's border line.
    railLayout_->setContentsMargins(0, 0, 1, 0);
    railLayout_->setSpacing(0);
    railScroll_ = new QScrollArea(rail_);
    railScroll_->setWidgetResizable(true);
    railScroll_->setFrameShape(QFrame::NoFrame);
    railScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A press on a rail button would give the keyboard to the scroll area around it.
    railScroll_->setFocusPolicy(Qt::NoFocus);
    railLayout_->addWidget(railScroll_, 1);
    body->addWidget(rail_);

    content_ = new QWidget(this);
    content_->setObjectName(QStringLiteral("shellContent"));
    contentLayout_ = new QVBoxLayout(content_);
    contentLayout_->setContentsMargins(0, 0, 0, 0);
    contentLayout_->setSpacing(0);
    pageHost_ = new QWidget(content_);
    pageHost_->setObjectName(QStringLiteral("pageHost"));
    pageLayout_ = new QVBoxLayout(pageHost_);
    pageLayout_->setContentsMargins(0, 0, 0, 0);
    contentLayout_->addWidget(pageHost_, 1);
    body->addWidget(content_, 1);

    bottomBar_ = new QWidget(this);
    bottomBar_->setProperty(kolvChromeProperty, true);
    bottomBar_->setObjectName(QStringLiteral("shellBottomBar"));
    bottomBar_->setAttribute(Qt::WA_StyledBackground);
    bottomBar_->setStyleSheet(QStringLiteral("#shellBottomBar { background: %1; border-top: 1px solid %2; }")
                                  .arg(kolv::chrome.name(), kolv::rule.name()));
    // rebuildNav fetches this layout back with a static cast, so it must stay a QHBoxLayout.
    new QHBoxLayout(bottomBar_);
    root->addWidget(bottomBar_);
    // Must come last: relayout uses the header, rail and bottom bar created above.
    relayout(true);
}

void KolvShell::setBrand(QWidget* brand) {
    if (brand_) brand_->deleteLater();
    brand_ = brand;
    relayout(true);
}

// Widgets in both the old and the new list are kept; the others are deleted once control returns
// to the event loop.
void KolvShell::setActions(const QList<QWidget*>& actions) {
    for (const auto& a : actions_)
        if (a && !actions.contains(a.data())) a->deleteLater();
    actions_.clear();
    for (QWidget* a : actions) actions_.append(a);
    relayout(true);
}

void KolvShell::setSections(const QList<KolvNavSection>& sections) {
    sections_ = sections;
    rebuildNav();
}

// Does not replace a page already shown for the selected index, because showPage returns early for
// it. The new factories take effect at the next change of page.
void KolvShell::setPages(const QList<PageFactory>& pages) {
    pages_ = pages;
    showPage(false);
}

void KolvShell::setPagesAndSelection(const QList<PageFactory>& pages, int index) {
    pages_ = pages;
    selected_ = index;
    // Forgetting the shown index makes showPage build the page anew even when the selected index
    // stays the same.
    shownPage_ = -1;
    rebuildNav();
    showPage(true);
}

void KolvShell::setSelectedIndex(int index) {
    if (index == selected_) return;
    selected_ = index;
    rebuildNav();
    showPage(true);
}

// Leaves selected_ alone, so a click has no visible effect until the owner answers with a new
// selection. Choosing the current destination emits the signal and still calls the callback.
void KolvShell::choose(int index) {
    if (index == selected_ && page_) emit currentChosenAgain();
    if (onSelect_) onSelect_(index);
}

void KolvShell::setFooter(QWidget* footer) {
    if (footer_) footer_->deleteLater();
    footer_ = footer;
    if (footer_) railLayout_->addWidget(footer_);
    relayout(true);
}

void KolvShell::setBanner(QWidget* banner) {
    if (banner_) banner_->deleteLater();
    banner_ = banner;
    // Index 0 puts the banner above the page host, so it stays in place while pages are swapped.
    if (banner_) contentLayout_->insertWidget(0, banner_);
}

void KolvShell::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    relayout(false);
}

// Most resizes stay within one form and return early; going from 1200 to 1000 crosses a limit and
// narrows the rail from 264 to 88. With `force` the header is filled again even if the form is
// unchanged, which the setters need after replacing a widget.
void KolvShell::relayout(bool force) {
    const Form f = formFor(width());
    const bool changed = !formKnown_ || f != form_;
    form_ = f;
    formKnown_ = true;
    if (!changed && !force) return;
    const bool compactHeader = f == Form::bottomBar;
    header_->setFixedHeight(compactHeader ? 56 : 64);
    while (headerLayout_->count() > 0) delete headerLayout_->takeAt(0);
    headerLayout_->setContentsMargins(compactHeader ? 12 : 20, 0, compactHeader ? 12 : 20, 0);
    // Emptying the layout dropped only its items, so the brand and actions still exist and are
    // added again in order.
    if (brand_) {
        brand_->setParent(header_);
        headerLayout_->addWidget(brand_, 0, Qt::AlignVCenter);
        brand_->show();
    }
    headerLayout_->addStretch(1);
    for (const auto& a : actions_) {
        if (!a) continue;
        a->setParent(header_);
        headerLayout_->addWidget(a, 0, Qt::AlignVCenter);
        a->show();
        a->updateGeometry();
    }
    rail_->setVisible(f != Form::bottomBar);
    rail_->setFixedWidth(f == Form::wideRail ? 264 : 88);
    bottomBar_->setVisible(f == Form::bottomBar);
    if (footer_) footer_->setVisible(f != Form::bottomBar);
    if (changed) rebuildNav();
}

// Builds the buttons of the current form from scratch, since their selected look is set here. The
// list of buttons is emptied first because the widgets it refers to are about to be deleted.
void KolvShell::rebuildNav() {
    buttons_.clear();
    int index = 0;
    if (form_ == Form::bottomBar) {
        clearLayout(bottomBar_->layout());
        auto* row = static_cast<QHBoxLayout*>(bottomBar_->layout());
        row->setContentsMargins(4, 0, 4, 0);
        row->setSpacing(0);
        for (const auto& section : sections_) {
            for (const auto& item : section.items) {
                // Each handler needs its own copy, as `index` keeps counting. With sections of
                // three and two items, the second section starts at 3.
                const int i = index++;
                auto* d = new BottomDestination(item, i == selected_, wrap_, i, bottomBar_);
                connect(d, &QAbstractButton::clicked, this, [this, i] {
                    choose(i);
                });
                row->addWidget(d);
                buttons_.append(d);
            }
        }
        return;
    }
    const bool wide = form_ == Form::wideRail;
    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("navColumn"));
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(wide ? 16 : 8, 16, wide ? 16 : 8, 16);
    layout->setSpacing(4);
    for (const auto& section : sections_) {
        if (wide) {
            layout->addWidget(new KolvSectionLabel(section.title, column));
            layout->addSpacing(8);
        }
        for (const auto& item : section.items) {
            const int i = index++;
            auto* b = new KolvNavButton(item, wide, column);
            b->setSelected(i == selected_);
            connect(b, &QAbstractButton::clicked, this, [this, i] {
                choose(i);
            });
            buttons_.append(b);
            layout->addWidget(wrap_ ? wrap_(i, b) : b);
        }
    }
    layout->addStretch(1);
    // takeWidget hands the old column to the caller, who must delete it; the first time it returns
    // null, which delete accepts.
    delete railScroll_->takeWidget();
    railScroll_->setWidget(column);
}

// Shows the page of the selected index, or none if the index is out of range. The old page is
// deleted before the new one is built, so widget state is lost on a switch. An empty factory gives
// a blank page.
void KolvShell::showPage(bool fade) {
    if (selected_ < 0 || selected_ >= pages_.size()) {
        if (page_) delete page_;
        shownPage_ = -1;
        return;
    }
    if (page_ && shownPage_ == selected_) return;
    if (page_) delete page_;
    shownPage_ = selected_;
    QWidget* page = pages_[selected_] ? pages_[selected_]() : new QWidget;
    page->setParent(pageHost_);
    page_ = page;
    pageLayout_->addWidget(page);
    page->show();
    if (!fade || animationsOff()) return;
    // The new page fades in and rises 5 pixels into place over 250 ms.
    auto* effect = new QGraphicsOpacityEffect(page);
    effect->setOpacity(0);
    page->setGraphicsEffect(effect);
    // As a child of the page, the animation goes away with it if another page is chosen during the
    // fade.
    auto* anim = new QVariantAnimation(page);
    anim->setDuration(250);
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // The curve rises fast and settles slowly; its last point must be (1, 1) to end on the full
    // value.
    curve.addCubicBezierSegment(QPointF(0.22, 1.0), QPointF(0.36, 1.0), QPointF(1.0, 1.0));
    anim->setEasingCurve(curve);
    anim->setStartValue(0.0);
    anim->setEndValue(1.0);
    QPointer<QWidget> guard = page;
    connect(anim, &QVariantAnimation::valueChanged, page, [this, effect, guard](const QVariant& v) {
        if (!guard) return;
        const qreal t = v.toReal();
        effect->setOpacity(t);
        // The rise is made with the host's top margin: 5 pixels at t = 0, 2 at t = 0.5 and 0 at
        // the end.
        pageLayout_->setContentsMargins(0, int((1 - t) * 5), 0, 0);
    });
    connect(anim, &QVariantAnimation::finished, page, [this, guard] {
        if (!guard) return;
        // This deletes the effect, so the page paints directly again. The last value change has
        // passed by then, so its handler no longer uses the pointer.
        guard->setGraphicsEffect(nullptr);
        pageLayout_->setContentsMargins(0, 0, 0, 0);
    });
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

KolvNavButton::KolvNavButton(const KolvNavItem& item, bool wide, QWidget* parent)
    : QAbstractButton(parent), item_(item), wide_(wide) {
    setCursor(Qt::PointingHandCursor);
    setText(item.label);
    setAccessibleName(item.label);
    setCheckable(true);
    setFocusPolicy(Qt::TabFocus);
    anim_.setDuration(150);
    connect(&anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        hover_ = v.toReal();
        update();
    });
}

// Being checkable, the button toggles its checked state on a click, but painting reads selected_,
// so the look changes only through this call.
void KolvNavButton::setSelected(bool selected) {
    selected_ = selected;
    setChecked(selected);
    update();
}

QSize KolvNavButton::sizeHint() const { return wide_ ? QSize(232, 44) : QSize(72, 60); }

void KolvNavButton::enterEvent(QEnterEvent*) {
    if (!wide_) return;
    anim_.stop();
    // Starting from the current value avoids a jump when the pointer returns halfway through a
    // fade: at 0.4 it continues from 0.4 to 1. leaveEvent does the same towards 0.
    anim_.setStartValue(hover_);
    anim_.setEndValue(1.0);
    anim_.start();
}

void KolvNavButton::leaveEvent(QEvent*) {
    if (!wide_) return;
    anim_.stop();
    anim_.setStartValue(hover_);
    anim_.setEndValue(0.0);
    anim_.start();
}

void KolvNavButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QColor fg = kolv::navIdle;
    if (selected_) {
        p.fillRect(rect(), kolv::goldAt(0.15));
        p.setPen(kolv::goldAt(0.4));
        // A one pixel pen draws the right and bottom edges just outside the given rectangle, so it
        // is shrunk by one to keep them visible.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        fg = kolv::gold;
    } else if (wide_ && hover_ > 0) {
        QColor fill = kolv::panel;
        fill.setAlphaF(float(hover_));
        p.fillRect(rect(), fill);
        // Each channel moves towards white with the hover value: 0.6 at half hover becomes 0.6 +
        // 0.4 * 0.5 = 0.8.
        fg = QColor::fromRgbF(kolv::navIdle.redF() + (1 - kolv::navIdle.redF()) * float(hover_),
                              kolv::navIdle.greenF() + (1 - kolv::navIdle.greenF()) * float(hover_),
                              kolv::navIdle.blueF() + (1 - kolv::navIdle.blueF()) * float(hover_));
    }
    if (wide_) {
        paintBadgedIcon(p, QPoint(14, (height() - 22) / 2), item_, fg, 22);
        p.setFont(kolvFont(13, 700));
        p.setPen(fg);
        // The text starts 14 pixels after the icon, which ends at 36, and stops 10 short of the
        // right edge; a button 232 wide leaves 172 before eliding.
        const QRect textRect(50, 0, width() - 60, height());
        p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                   p.fontMetrics().elidedText(item_.label, Qt::ElideRight, textRect.width()));
    } else {
        paintBadgedIcon(p, QPoint((width() - 22) / 2, 8), item_, fg, 22);
        p.setFont(kolvFont(10, 700));
        p.setPen(fg);
        const QRect textRect(2, 34, width() - 4, 18);
        p.drawText(textRect, Qt::AlignCenter, p.fontMetrics().elidedText(item_.label, Qt::ElideRight, textRect.width()));
    }
}

// The widget is returned without a parent, so the caller must place it in a layout or delete it.
QWidget* KolvShell::badged(const KolvNavItem& item, const QColor& colour, int size) {
    return new BadgedIcon(item, colour, size);
}

} // namespace varnoke
