/*
 * Small widgets and helpers for use across screens, each standing mostly on its own. Those with
 * translated words of their own take them again in changeEvent, while LanguageDropdown gets its
 * label and helper text from its owner through setTexts. HelpTip follows the settings stream: its
 * close button writes the setting, and the listener made in bind decides whether it shows. The
 * last helpers deal with timing and focus: deletion put off to the event loop, a mark for
 * auto-lock, and disabling a control without losing the keyboard's place.
 */
#include "widgets/shared_controls.h"

#include "kolv_ui/kolv_widgets.h"
#include "l10n/strings.h"
#include "providers/providers.h"
#include "widgets/wrapping_label.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace varnoke {

LoadError::LoadError(const QString& message, std::function<void()> onRetry, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("loadError"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addStretch();
    auto* icon = new QLabel(this);
    icon->setPixmap(kolvIconPixmap(KolvIcon::error, kolv::error, 40));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    auto* text = new QLabel(message, this);
    text->setObjectName(QStringLiteral("loadErrorMessage"));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text);
    retry_ = new QPushButton(kolvIcon(KolvIcon::refresh, kolv::ink, 18), S::of(this).tryAgain(), this);
    retry_->setObjectName(QStringLiteral("tryAgain"));
    setButtonKind(retry_, kolv::ButtonKind::filled);
    connect(retry_, &QPushButton::clicked, this, [onRetry = std::move(onRetry)] {
        if (onRetry) onRetry();
    });
    layout->addWidget(retry_, 0, Qt::AlignHCenter);
    layout->addStretch();
}

void LoadError::changeEvent(QEvent* e) {
    // A block may be built before it has a parent, so the words are taken again when it is placed
    // as well as when the language changes.
    if (e->type() == QEvent::LanguageChange || e->type() == QEvent::ParentChange) retry_->setText(S::of(this).tryAgain());
    QWidget::changeEvent(e);
}

bool roomForToolbarWords(const QWidget* context) { return windowWidthOf(context) >= 700; }

QToolButton* toolbarButton(KolvIcon icon, const QString& label, std::function<void()> action, bool roomForWords,
                           QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setIcon(kolvIcon(icon, roomForWords ? kolv::gold : kolv::text, 20));
    b->setText(label);
    // With the icon alone no words are drawn, so the accessible name still gives screen readers
    // the label.
    b->setAccessibleName(label);
    b->setToolButtonStyle(roomForWords ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
    if (!roomForWords) b->setToolTip(label);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; color: %1; font-weight: 700;"
                                    " padding: 6px 10px; } QToolButton:hover { background: rgba(255,255,255,0.05); }"
                                    " QToolButton:disabled { color: %2; }")
                         .arg(kolv::gold.name(), kolv::quiet.name()));
    // Read before the connect below moves action away. An empty action is not connected, as
    // calling an empty std::function throws.
    b->setEnabled(bool(action));
    if (action) QObject::connect(b, &QToolButton::clicked, b, [action = std::move(action)] { action(); });
    return b;
}

QLabel* fieldLabel(const QString& fieldName, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(fieldName + QStringLiteral("Label"));
    setTextStyle(label, kolv::TextStyle::labelLarge);
    return label;
}

QString dangerButtonStyle() {
    return QStringLiteral("QPushButton { background: #C62828; color: white; border: none; }"
                          " QPushButton:hover { background: #B71C1C; }"
                          " QPushButton:disabled { background: rgba(198,40,40,0.2); color: rgba(255,255,255,0.5); }");
}

void applyDangerButtonStyle(QPushButton* button) { button->setStyleSheet(dangerButtonStyle()); }

LanguageDropdown::LanguageDropdown(const QString& label, const QString& helperText, const QString& value,
                                   std::function<void(const QString&)> onChanged, QWidget* parent)
    : QWidget(parent), onChanged_(std::move(onChanged)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    label_ = new QLabel(this);
    setTextStyle(label_, kolv::TextStyle::labelLarge);
    combo_ = new QComboBox(this);
    combo_->setObjectName(QStringLiteral("languageCombo"));
    // The order matters: setValue picks by index, 0 for "en" and 1 for "si".
    combo_->addItem(S::english().languageEnglish(), QStringLiteral("en"));
    combo_->addItem(S::english().languageSinhala(), QStringLiteral("si"));
    helper_ = new QLabel(this);
    helper_->setWordWrap(true);
    setTextStyle(helper_, kolv::TextStyle::bodySmall);
    layout->addWidget(label_);
    layout->addWidget(combo_);
    layout->addWidget(helper_);
    setTexts(label, helperText);
    setValue(value);
    // activated comes only from the user's choice, so setValue does not call onChanged_.
    connect(combo_, &QComboBox::activated, this, [this](int i) {
        if (onChanged_) onChanged_(combo_->itemData(i).toString());
    });
}

void LanguageDropdown::setValue(const QString& code) {
    combo_->setCurrentIndex(code == QLatin1String("si") ? 1 : 0);
}

QString LanguageDropdown::value() const { return combo_->currentData().toString(); }

void LanguageDropdown::setTexts(const QString& label, const QString& helperText) {
    label_->setText(label);
    helper_->setText(helperText);
}

// With 1000 available and a column of 600, each side gets 200. With 500 the half difference is
// -50, so side is used instead. The bottom takes side too, not top.
QMargins centredColumnPadding(int availableWidth, int columnWidth, int side, int top) {
    const int h = std::max(side, (availableWidth - columnWidth) / 2);
    return QMargins(h, top, h, side);
}

Spinner::Spinner(int size, QWidget* parent) : QWidget(parent), size_(size) {
    setObjectName(QStringLiteral("spinner"));
    setFixedSize(size, size);
}

// The timer runs only between show and hide, so a hidden spinner causes no wakeups. timer_ is 0
// when none runs, which keeps a second show event from starting another.
void Spinner::showEvent(QShowEvent*) {
    if (!timer_) timer_ = startTimer(16);
}

void Spinner::hideEvent(QHideEvent*) {
    if (timer_) killTimer(timer_);
    timer_ = 0;
}

void Spinner::timerEvent(QTimerEvent*) {
    // Eight degrees every 16 ms make a full turn in 45 ticks, about 0.7 seconds.
    angle_ = (angle_ + 8) % 360;
    update();
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(kolv::gold, 3);
    pen.setCapStyle(Qt::FlatCap);
    p.setPen(pen);
    // The inset leaves room for the 3 px pen, which reaches 1.5 px outside the rectangle. drawArc
    // counts in sixteenths of a degree, and the negated start makes the 270 degree arc turn
    // clockwise.
    const QRectF r(3, 3, size_ - 6, size_ - 6);
    p.drawArc(r, -angle_ * 16, 270 * 16);
}

HelpTip::HelpTip(const QString& text, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("helpTip"));
    setAttribute(Qt::WA_StyledBackground);
    // By class, not by name: screens give their tips names of their own.
    // One inset on every screen, the page's own 16 px at the sides.
    setStyleSheet(QStringLiteral("varnoke--HelpTip { border: 1px solid %1; background: transparent; margin: 4px 16px; }")
                      .arg(kolv::goldAt(0.5).name(QColor::HexArgb)));
    auto* row = new QHBoxLayout(this);
    // Inside the style sheet's margin and border.
    row->setContentsMargins(16 + 12, 4 + 10, 16 + 6, 4 + 10);
    auto* bulb = new QLabel(this);
    bulb->setPixmap(kolvIconPixmap(KolvIcon::lightbulb, kolv::gold, 20));
    row->addWidget(bulb, 0, Qt::AlignTop);
    text_ = new WrappingLabel(text, this);
    setTextStyle(text_, kolv::TextStyle::bodyMedium);
    row->addWidget(text_, 1);
    close_ = new QToolButton(this);
    close_->setObjectName(QStringLiteral("hideHelpTips"));
    close_->setIcon(kolvIcon(KolvIcon::close, kolv::text, 16));
    close_->setAutoRaise(true);
    close_->setToolTip(S::of(this).hideHelpTips());
    row->addWidget(close_, 0, Qt::AlignTop);
    // Only writes the setting; the tip is not hidden here but by the listener in bind.
    connect(close_, &QToolButton::clicked, this, [this] {
        if (ProviderScope* scope = ProviderScope::of(this)) scope->read(settingsRepoProvider)->setShowHelpTips(false);
    });
    // Hidden until a settings row says otherwise, so bind cannot wait for a show event. It is
    // queued instead, which lets the caller finish placing the tip under its scope first.
    setVisible(false);
    QMetaObject::invokeMethod(this, [this] { bind(); }, Qt::QueuedConnection);
}

// Does nothing once subscribed, so it may be called from both the queue and showEvent. Without a
// scope it gives up quietly, and a later show tries again. A stream without a value keeps the tip
// hidden.
void HelpTip::bind() {
    if (sub_.active()) return;
    ProviderScope* scope = ProviderScope::of(this);
    if (!scope) return;
    sub_ = scope->listenNow(settingsStreamProvider, [this](const AsyncValue<Setting>& row) {
        setVisible(row.hasValue() && row.value().showHelpTips);
    });
}

void HelpTip::showEvent(QShowEvent*) { bind(); }

void HelpTip::changeEvent(QEvent* e) {
    if (e->type() == QEvent::LanguageChange) close_->setToolTip(S::of(this).hideHelpTips());
    QWidget::changeEvent(e);
}

// Passing o as the timer's context drops the call if o is deleted earlier, so it is not deleted
// twice.
void deleteSoon(QObject* o) {
    QTimer::singleShot(0, o, [o] { delete o; });
}

void setHoldsAutoLock(QWidget* w, bool holds) { w->setProperty("vkHoldsAutoLock", holds); }

// A widget never marked has no such property, which reads as false. The name must match the one in
// setHoldsAutoLock.
bool holdsAutoLock(const QWidget* w) { return w->property("vkHoldsAutoLock").toBool(); }

// The focus must leave before the control is disabled, or Qt would already have moved it on.
// Coming back, the control is enabled first, since a disabled widget cannot take focus. If the
// user has gone elsewhere meanwhile, the holder no longer has the focus and it stays where it is.
void setEnabledInPlace(QWidget* control, bool enabled, QWidget* holder) {
    if (!enabled && control->hasFocus()) holder->setFocus(Qt::OtherFocusReason);
    control->setEnabled(enabled);
    if (enabled && holder->hasFocus()) control->setFocus(Qt::OtherFocusReason);
}

} // namespace varnoke
