/*
 * Provides the kit's small controls, the helpers that put data on buttons, and the ring that marks
 * keyboard focus. The controls measure and paint themselves with the theme's fonts and colours, so
 * each sizeHint and the painting that goes with it must use the same numbers. The ring works
 * through one filter on the application: focus that arrives by keyboard puts a FocusRing over the
 * control as its child, and losing focus or a mouse press hides it. installKolvFocusRings has to
 * run before rings can appear.
 */
#include "kolv_ui/kolv_widgets.h"

#include "kolv_ui/kolv_focus.h"

#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTextDocument>
#include <QFontMetrics>
#include <QPainter>
#include <QTabBar>

namespace varnoke {

// Cuts the text to the room, then doubles each &, which a button would otherwise take as the mark
// of a shortcut key: "R&D" becomes "R&&D" and shows as "R&D". Cutting comes first so that the
// width is measured on what is seen and no pair is split. Without metrics or with no positive room
// the text stays whole.
QString dataButtonText(const QString& data, const QFontMetrics* metrics, int room) {
    QString words = metrics && room > 0 ? metrics->elidedText(data, Qt::ElideRight, room) : data;
    return words.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// The cut is made here, not in dataButtonText, because the comparison below needs it before the &
// is doubled. The tooltip is set on each call; a text that fits clears it, so a reused button does
// not keep the tip of an earlier name.
void setDataText(QAbstractButton* button, const QString& data, int room) {
    const QFontMetrics metrics = button->fontMetrics();
    const QString cut = room > 0 ? metrics.elidedText(data, Qt::ElideRight, room) : data;
    button->setText(dataButtonText(cut));
    button->setToolTip(cut == data ? QString() : Qt::convertFromPlainText(data, Qt::WhiteSpaceNormal));
}

void setDataText(QAction* action, const QString& data) { action->setText(dataButtonText(data)); }

// Gives the width of the whole window, so a control can follow the window's layout and not its own
// size. A widget without a parent is its own window.
int windowWidthOf(const QWidget* w) {
    const QWidget* top = w->window();
    return top ? top->width() : w->width();
}

KolvWordmark::KolvWordmark(QString first, QString second, QString third, qreal size, QWidget* parent)
    : QWidget(parent), first_(std::move(first)), second_(std::move(second)), third_(std::move(third)), size_(size) {
    setObjectName(QStringLiteral("wordmark"));
    setAccessibleName(first_ + second_);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Takes the place of QWidget::font() in this class, so that sizeHint and paintEvent measure and
// draw with the same font. A fractional size is cut to whole pixels; the spacing of 96 percent
// sets the letters slightly closer.
QFont KolvWordmark::font() const {
    QFont f = kolvFont(int(size_), 800);
    f.setLetterSpacing(QFont::PercentageSpacing, 96);
    return f;
}

QSize KolvWordmark::sizeHint() const {
    const QFontMetrics fm(font());
    return {fm.horizontalAdvance(first_ + second_) + 2, fm.height()};
}

void KolvWordmark::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font());
    const QFontMetrics fm(font());
    // drawText takes the baseline, not the top. With a height of 40, a font height of 30 and an
    // ascent of 24, the line is centred with its baseline at 29.
    const int y = (height() - fm.height()) / 2 + fm.ascent();
    p.setPen(Qt::white);
    p.drawText(0, y, first_);
    p.setPen(kolv::gold);
    p.drawText(fm.horizontalAdvance(first_), y, second_);
}

KolvSectionLabel::KolvSectionLabel(const QString& text, QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("sectionLabel"));
    QFont f = kolvFont(11, 800);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.6);
    setFont(f);
    setStyleSheet(QStringLiteral("color: %1; border-bottom: 1px solid %2; padding: 6px 4px 8px 4px;")
                      .arg(kolv::quiet.name(), kolv::rule.name()));
    setSectionText(text);
}

// The capitals are stored, so text() returns them and not the words as given.
void KolvSectionLabel::setSectionText(const QString& text) { setText(text.toUpper()); }

KolvHeaderButton::KolvHeaderButton(KolvIcon icon, const QString& label, const QString& tooltip,
                                   std::function<void()> onTap, QWidget* parent)
    : QAbstractButton(parent), icon_(icon) {
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the button, but a click on it does not take the keyboard from the page.
    setFocusPolicy(Qt::TabFocus);
    setTexts(label, tooltip);
    hoverAnim_.setDuration(150);
    connect(&hoverAnim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        hover_ = v.toReal();
        update();
    });
    connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] {
        // Calling an empty std::function throws, so a button without an action is allowed.
        if (onTap) onTap();
    });
}

// Also serves to change the words later. With an empty tooltip the label is used, so the button
// can still be read when only its icon shows. The new label may need another width, hence
// updateGeometry.
void KolvHeaderButton::setTexts(const QString& label, const QString& tooltip) {
    label_ = label;
    tooltip_ = tooltip;
    setText(label);
    setAccessibleName(label);
    setToolTip(tooltip.isEmpty() ? label : tooltip);
    updateGeometry();
    update();
}

bool KolvHeaderButton::showsLabel() const { return windowWidthOf(this) >= 800; }

// The sum is left margin, icon, gap, text and right margin. The first three make 40, which is
// where paintEvent starts the words, so the two must change together.
QSize KolvHeaderButton::sizeHint() const {
    if (!showsLabel()) return {40, 40};
    const QFontMetrics fm(kolvFont(12, 700));
    return {12 + 20 + 8 + fm.horizontalAdvance(label_.toUpper()) + 14, 40};
}

void KolvHeaderButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Blends each channel by hover_, from panel at 0 to panelHover at 1.
    const QColor fill = QColor::fromRgbF(kolv::panel.redF() + (kolv::panelHover.redF() - kolv::panel.redF()) * float(hover_),
                                         kolv::panel.greenF() + (kolv::panelHover.greenF() - kolv::panel.greenF()) * float(hover_),
                                         kolv::panel.blueF() + (kolv::panelHover.blueF() - kolv::panel.blueF()) * float(hover_));
    p.fillRect(rect(), fill);
    p.setPen(kolv::rule);
    // A one-pixel outline reaches one pixel past the rectangle's width and height; without the
    // adjustment the right and bottom edges would be clipped.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    const QColor ink = isEnabled() ? kolv::text : kolv::quiet;
    const QPixmap icon = kolvIconPixmap(icon_, ink, 20);
    if (!showsLabel()) {
        p.drawPixmap((width() - 20) / 2, (height() - 20) / 2, icon);
        return;
    }
    p.drawPixmap(12, (height() - 20) / 2, icon);
    p.setFont(kolvFont(12, 700));
    p.setPen(ink);
    p.drawText(QRect(40, 0, width() - 46, height()), Qt::AlignVCenter | Qt::AlignLeft, label_.toUpper());
}

void KolvHeaderButton::enterEvent(QEnterEvent*) {
    hoverAnim_.stop();
    // Starts from the present value, so a pointer that leaves and returns midway causes no jump in
    // colour.
    hoverAnim_.setStartValue(hover_);
    hoverAnim_.setEndValue(1.0);
    hoverAnim_.start();
}

void KolvHeaderButton::leaveEvent(QEvent*) {
    hoverAnim_.stop();
    hoverAnim_.setStartValue(hover_);
    hoverAnim_.setEndValue(0.0);
    hoverAnim_.start();
}

void KolvHeaderButton::showEvent(QShowEvent*) {
    QWidget* w = window();
    // The window is looked up on each show, because the button may have been given a new parent
    // since. The filter moves along with it. A button that is its own window needs no filter on
    // itself.
    if (w != watchedWindow_) {
        if (watchedWindow_) watchedWindow_->removeEventFilter(this);
        watchedWindow_ = w;
        if (w && w != this) w->installEventFilter(this);
    }
    updateGeometry();
}

bool KolvHeaderButton::eventFilter(QObject* watched, QEvent* event) {
    // The label depends on the window's width, and the window can change without this button being
    // resized. The layout therefore has to be told to ask for sizeHint again.
    if (watched == watchedWindow_ && event->type() == QEvent::Resize) {
        updateGeometry();
        update();
    }
    return false;
}

// QPushButton draws its text without wrapping, so the words are put in a child label that can
// wrap, with a layout to measure them. Both labels let the mouse through, or clicks on the words
// would not reach the button.
KolvWrappingButton::KolvWrappingButton(QWidget* parent, Qt::Alignment align) : QPushButton(parent) {
    setButtonKind(this, kolv::ButtonKind::text);
    // The words first: they are the button's first label.
    label_ = new QLabel(this);
    label_->setWordWrap(true);
    label_->setAlignment(align | Qt::AlignVCenter);
    label_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The application's sheet gives every widget the plain text colour, so the label needs its own
    // gold and its own disabled grey.
    label_->setStyleSheet(QStringLiteral("QLabel { color: %1; font-weight: 700; } QLabel:disabled { color: %2; }")
                              .arg(kolv::gold.name(), kolv::quiet.name()));
    icon_ = new QLabel(this);
    icon_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A hidden widget takes no room in the layout, so the words start at the left margin until
    // setLeadingIcon shows a picture.
    icon_->hide();
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(12, 8, 12, 8);
    l->setSpacing(6);
    l->addWidget(icon_, 0, Qt::AlignTop);
    l->addWidget(label_, 1);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag a parent layout would not ask heightForWidth, and wrapped lines could be
    // cut off.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// The button keeps the text as well, for code that reads text(); paintEvent clears its copy so
// that the words are not drawn twice.
void KolvWrappingButton::setWrappedText(const QString& text) {
    setText(text);
    setAccessibleName(text);
    label_->setText(text);
    updateGeometry();
}

void KolvWrappingButton::setLeadingIcon(const QPixmap& icon) {
    icon_->setPixmap(icon);
    icon_->setVisible(!icon.isNull());
    updateGeometry();
}

// These three ask the layout, since the button's own hint would measure one unwrapped line.
QSize KolvWrappingButton::sizeHint() const { return layout()->totalSizeHint(); }
QSize KolvWrappingButton::minimumSizeHint() const { return layout()->totalMinimumSize(); }
int KolvWrappingButton::heightForWidth(int w) const { return layout()->totalHeightForWidth(w); }

void KolvWrappingButton::paintEvent(QPaintEvent*) {
    // The frame and hover only: the labels draw the icon and the words.
    QStylePainter p(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    option.icon = QIcon();
    p.drawControl(QStyle::CE_PushButton, option);
}

KolvTickBox::KolvTickBox(const QString& text, QWidget* parent) : QCheckBox(text, parent) {
    setCursor(Qt::PointingHandCursor);
}

QSize KolvTickBox::sizeHint() const {
    const QFontMetrics fm(font());
    // The 8 is the gap that paintEvent leaves after the box, and the 2 is spare room against
    // eliding. With no text the control is only as wide as its box.
    const int textWidth = text().isEmpty() ? 0 : 8 + fm.horizontalAdvance(text()) + 2;
    return {boxSize + textWidth, std::max(boxSize + 4, fm.height() + 4)};
}

void KolvTickBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintKolvTick(p, QRect(0, (height() - boxSize) / 2, boxSize, boxSize), isChecked(), isEnabled());
    if (text().isEmpty()) return;
    p.setFont(font());
    p.setPen(isEnabled() ? kolv::text : kolv::quiet);
    const QRect textRect(boxSize + 8, 0, width() - boxSize - 8, height());
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, p.fontMetrics().elidedText(text(), Qt::ElideRight, textRect.width()));
}

void paintKolvTick(QPainter& p, const QRect& box, bool ticked, bool enabled) {
    // The caller's pen, brush and hints come back at the end.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (ticked) {
        p.fillRect(box, enabled ? kolv::gold : kolv::goldAt(0.2));
        // The tick is designed on a square of 20 and scaled: a box 40 wide gives k = 2, so the
        // stroke is 4.8 wide and starts 10 from the left and 21 from the top.
        const qreal k = box.width() / 20.0;
        p.setPen(QPen(enabled ? kolv::ink : kolv::quiet, 2.4 * k, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(box.left() + 5 * k, box.top() + 10.5 * k),
                                  QPointF(box.left() + 8.5 * k, box.top() + 14 * k),
                                  QPointF(box.left() + 15 * k, box.top() + 6.5 * k)}));
    } else {
        p.setPen(QPen(enabled ? kolv::quiet : kolv::rule, 2));
        p.setBrush(Qt::NoBrush);
        // The pen is 2 wide and centred on its path; moving the path in by 1 keeps the stroke
        // inside the box.
        p.drawRect(QRectF(box).adjusted(1, 1, -1, -1));
    }
    p.restore();
}

namespace {

// The ring lies over its control as a child, so it moves, clips and scrolls with it.
class FocusRing : public QWidget {
public:
    // The target owns the ring, so the ring is deleted with it. Filtering the target's events lets
    // the ring follow its size.
    explicit FocusRing(QWidget* target) : QWidget(target) {
        setObjectName(QStringLiteral("kolvFocusRing"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        target->installEventFilter(this);
        hide();
    }
    void showOver() {
        setGeometry(parentWidget()->rect());
        // Brings the ring above the control's other children, such as the labels of a
        // KolvWrappingButton.
        raise();
        show();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QRect r = rect();
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::NoBrush);
        // Fills four strips just inside the rectangle. QRect::bottom() is the last row inside,
        // hence the + 1: for rows 0 to 39 and a width of 2, the lower strip starts at 38.
        const auto band = [&](const QRect& outer, int width, const QColor& colour) {
            p.fillRect(QRect(outer.left(), outer.top(), outer.width(), width), colour);
            p.fillRect(QRect(outer.left(), outer.bottom() - width + 1, outer.width(), width), colour);
            p.fillRect(QRect(outer.left(), outer.top(), width, outer.height()), colour);
            p.fillRect(QRect(outer.right() - width + 1, outer.top(), width, outer.height()), colour);
        };
        // The dark inner line keeps the gold ring apart from a control that is itself gold, such
        // as a filled button.
        band(r, 2, kolv::gold);
        band(r.adjusted(2, 2, -2, -2), 1, kolv::ink);
    }
    bool eventFilter(QObject* watched, QEvent* e) override {
        // A hidden ring need not follow, because showOver sets the geometry again.
        if (watched == parentWidget() && e->type() == QEvent::Resize && isVisible()) setGeometry(parentWidget()->rect());
        return false;
    }
};

// The cast rests on the object name alone, so no other direct child of a control may use it.
// Looking at direct children only keeps a nested control's ring from being taken for this one's.
FocusRing* ringOf(const QWidget* w) {
    return static_cast<FocusRing*>(w->findChild<QWidget*>(QStringLiteral("kolvFocusRing"), Qt::FindDirectChildrenOnly));
}

// Any other widget can opt in by setting the property kolvFocusRing to true; an unset property
// counts as false.
bool takesRing(const QWidget* w) {
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QAbstractItemView*>(w) ||
           qobject_cast<const QAbstractSlider*>(w) || qobject_cast<const QTabBar*>(w) ||
           w->property("kolvFocusRing").toBool();
}

class FocusRings : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        const QEvent::Type t = e->type();
        // This filter sees the events of the whole application, so the cheap test on the type
        // comes before the casts.
        if (t != QEvent::FocusIn && t != QEvent::FocusOut && t != QEvent::MouseButtonPress) return false;
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w || !takesRing(w)) return false;
        FocusRing* ring = ringOf(w);
        if (t == QEvent::FocusIn) {
            const Qt::FocusReason why = static_cast<QFocusEvent*>(e)->reason();
            // A focus moved by a hidden widget or given back by a dialog comes with the same reasons:
            // the ring shows only while the keyboard is in use.
            const bool keyed = why == Qt::TabFocusReason || why == Qt::BacktabFocusReason || why == Qt::ShortcutFocusReason;
            if (keyed && KolvFocus::keyboardInUse()) {
                // Made on the first keyboard focus and then reused, so controls never reached by
                // key carry no ring.
                if (!ring) ring = new FocusRing(w);
                ring->showOver();
            }
        } else if (ring) {
            ring->hide();
        }
        return false;
    }
};

} // namespace

void installKolvFocusRings(QObject* app) {
    KolvFocus::install();
    // The name marks the filter as installed, so a second call adds none. The filter reaches all
    // widgets only when the object passed in is the application.
    if (app->findChild<QObject*>(QStringLiteral("kolvFocusRings"), Qt::FindDirectChildrenOnly)) return;
    auto* rings = new FocusRings(app);
    rings->setObjectName(QStringLiteral("kolvFocusRings"));
    app->installEventFilter(rings);
}

bool showsKeyboardFocus(const QWidget* w) {
    const FocusRing* ring = ringOf(w);
    // isHidden speaks of the ring's own state, so a ring that was shown still counts while its
    // window is hidden.
    return ring && !ring->isHidden();
}

} // namespace varnoke
