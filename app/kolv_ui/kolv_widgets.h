#pragma once

#include "kolv_ui/kolv_theme.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QPushButton>
#include <QLabel>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

namespace varnoke {

// The two-coloured text logo: `first` white, `second` gold, one line, extra bold, set tight.
class KolvWordmark : public QWidget {
    Q_OBJECT
public:
    KolvWordmark(QString first, QString second, QString third, qreal size, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    QString text() const { return first_ + second_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QFont font() const;
    QString first_, second_, third_;
    qreal size_;
};

// The title over a group of navigation items: capitals, small, extra bold, spaced, grey, with a
// rule along its bottom edge.
class KolvSectionLabel : public QLabel {
    Q_OBJECT
public:
    explicit KolvSectionLabel(const QString& text, QWidget* parent = nullptr);
    void setSectionText(const QString& text);
};

// The framed button of the header: icon and label in capitals in a window at least 800 wide,
// the icon alone below that; the fill turns a step lighter under the pointer.
class KolvHeaderButton : public QAbstractButton {
    Q_OBJECT
public:
    KolvHeaderButton(KolvIcon icon, const QString& label, const QString& tooltip, std::function<void()> onTap,
                     QWidget* parent = nullptr);
    void setTexts(const QString& label, const QString& tooltip);
    bool showsLabel() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent*) override;

private:
    KolvIcon icon_;
    QString label_;
    QString tooltip_;
    qreal hover_ = 0;
    QVariantAnimation hoverAnim_;
    QPointer<QWidget> watchedWindow_;
};

// A text button whose words wrap onto more lines where the room is short, never cut; an optional
// icon stands before them. The kit's rule for every link-like button whose words may be long.
class KolvWrappingButton : public QPushButton {
    Q_OBJECT
public:
    explicit KolvWrappingButton(QWidget* parent = nullptr, Qt::Alignment align = Qt::AlignCenter);
    void setWrappedText(const QString& text);
    void setLeadingIcon(const QPixmap& icon);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QLabel* label() const { return label_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QLabel* icon_;
    QLabel* label_;
};

// The kit's one tick box: a square box with a one-pixel-wide look at every size, empty with a
// grey border when unticked, gold with an ink tick when ticked, dimmed when disabled. Every tick
// and every switch of the program shows this way, in a row or a list.
class KolvTickBox : public QCheckBox {
    Q_OBJECT
public:
    explicit KolvTickBox(const QString& text = {}, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    static constexpr int boxSize = 20;

protected:
    void paintEvent(QPaintEvent*) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};
// Draws the tick box into `box` (boxSize square), for painted lists.
void paintKolvTick(QPainter& p, const QRect& box, bool ticked, bool enabled = true);

// Keyboard focus is shown by a ring over the focused control (gold with an ink inner line, so it
// shows on gold and on dark): only when the focus came from the keyboard (Tab, Shift+Tab or a
// shortcut), never from a click. Fields keep their own focused border instead.
void installKolvFocusRings(QObject* app);
// Whether `w` shows the keyboard focus ring now.
bool showsKeyboardFocus(const QWidget* w);

// Data (a name, an address, a note, a file name) as the words of a button or an action, which
// read "&" as a shortcut mark: cut to `room` pixels of `metrics` first when a room is given, then
// each "&" doubled, so the words show whole and bind no Alt key. The program's own words are set
// as they are and keep their shortcuts.
QString dataButtonText(const QString& data, const QFontMetrics* metrics = nullptr, int room = 0);
// Sets `data` so on a button, cut to `room` pixels of its font when that is above 0; when cut,
// the whole words are its tooltip, as plain text.
void setDataText(QAbstractButton* button, const QString& data, int room = 0);
void setDataText(QAction* action, const QString& data);

// The width that decides the header's form: the window's.
int windowWidthOf(const QWidget* w);

} // namespace varnoke
