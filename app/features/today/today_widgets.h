#pragma once

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QFrame>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <initializer_list>
#include <optional>
#include <utility>

class QLabel;
class QPushButton;
class QResizeEvent;
class QVBoxLayout;

namespace varnoke {

// The building blocks that the cards of the Today tab share.

// Cards laid out one way from 700 px wide and another below: each crossing of that width lays
// them out afresh in a new column.
class WidthArranged : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    // Lays the cards out for `wide` unless they already are; called once they are made.
    void arrange(bool wide);
    virtual void layOut(QVBoxLayout* column, bool wide) = 0;
    void resizeEvent(QResizeEvent* e) override;

private:
    int wide_ = -1;
};

// num / den rounded to a whole number, halves away from zero; den must be above 0.
qint64 roundHalfAway(qint64 num, qint64 den);
// True when `day` is the local date of `now`.
bool isTodayDate(const QDate& day, const QDateTime& now);
// "Could not load this: <error text>".
QString loadFailureText(const QObject* context, std::exception_ptr error);

// Material icon glyphs the cards use.
namespace glyph {
inline constexpr char16_t chevronLeft = 0xe5cb;
inline constexpr char16_t chevronRight = 0xe5cc;
inline constexpr char16_t arrowUp = 0xe5d8;
inline constexpr char16_t arrowDown = 0xe5db;
inline constexpr char16_t dash = 0xe15b;
inline constexpr char16_t trendingUp = 0xe8e5;
inline constexpr char16_t wallet = 0xe850;
inline constexpr char16_t receipt = 0xe8b0;
inline constexpr char16_t warning = 0xe002;
inline constexpr char16_t errorCircle = 0xe000;
inline constexpr char16_t checkCircle = 0xe86c;
} // namespace glyph
QLabel* glyphLabel(char16_t glyph, const QColor& colour, int size, QWidget* parent = nullptr);

// One line of text at a given size that scales down to fit its width.
class FitText : public QWidget {
    Q_OBJECT
public:
    FitText(int pixelSize, int weight, double lineHeight = 1.2, QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return text_; }
    // The size the text is painted at, at the current width.
    int shownPixelSize() const;
    void setColour(const QColor& c);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString text_;
    int pixelSize_;
    int weight_;
    double lineHeight_;
    QColor colour_;
};

// A card of the tab: the panel colour with a one-pixel rule.
class TodayCard : public QFrame {
    Q_OBJECT
public:
    explicit TodayCard(QWidget* parent = nullptr, const QColor& colour = QColor());
    QVBoxLayout* column() const { return column_; }
    void setColour(const QColor& colour);

private:
    QVBoxLayout* column_;
};

// A card holding a centred spinner in a box of the given height.
QWidget* loadingCard(int height, QWidget* parent = nullptr);
// A centred spinner in a box of the given height, without a card.
QWidget* loadingBox(int height, QWidget* parent = nullptr);
// The failure text of a card's place.
QLabel* failureLabel(const QString& text, QWidget* parent = nullptr);

// The change line: nothing without a percentage; a dash, an up or a down arrow and the words.
class DeltaLine : public QWidget {
    Q_OBJECT
public:
    DeltaLine(std::optional<qint64> percent, const QString& against, QWidget* parent = nullptr);
    QString text() const;

private:
    QLabel* label_ = nullptr;
};

// A figure tile: icon and title, the value (28 px, shrinking to fit), an optional change line and
// footnote; tappable when given an action.
class TodayTile : public TodayCard {
    Q_OBJECT
public:
    TodayTile(const QString& title, char16_t icon, const QString& value, DeltaLine* delta, const QString& footnote,
              const QColor& colour, std::function<void()> onTap, QWidget* parent = nullptr);
    FitText* value() const { return value_; }
    QLabel* footnote() const { return footnote_; }
    bool tappable() const { return bool(onTap_); }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    FitText* value_;
    QLabel* footnote_ = nullptr;
    std::function<void()> onTap_;
};

// A panel: title, optional subtitle and action button, 12 px, the body.
class TodayPanel : public TodayCard {
    Q_OBJECT
public:
    TodayPanel(const QString& title, const QString& subtitle, QPushButton* action, QWidget* body,
               QWidget* parent = nullptr);
};

// One bar row: leading part, name, value, and under them an 8 px bar on its track.
QWidget* barRow(const QColor& bar, const QString& name, const QColor& track, const QString& value, double fraction,
                QWidget* leading = nullptr, QWidget* parent = nullptr);

// A section heading of the tab.
QLabel* sectionHeader(const QString& text, QWidget* parent = nullptr);

// Replaces the only child of `host`'s layout with `child`.
void replaceContent(QWidget* host, QWidget* child);

} // namespace varnoke
