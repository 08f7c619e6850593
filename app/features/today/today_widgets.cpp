/*
 * Supplies the parts that cards are put together from: text that shrinks to fit, framed cards,
 * tiles, panels, bar rows, spinners and a container that changes its layout with its width. Tiles
 * and panels build on the plain card and add their content to its column once, in their
 * constructors. Widgets handed in, such as a change line, an action button or a body, are given
 * the new card as parent and so are owned by it. To show other content, a caller swaps whole
 * widgets through replaceContent.
 */
#include "features/today/today_widgets.h"

#include "data/db_errors.h"
#include "kolv_ui/kolv_theme.h"
#include "l10n/strings.h"
#include "theme/varnoke_theme.h"
#include "widgets/error_line.h"
#include "widgets/shared_controls.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace varnoke {

// The stored state starts at -1, which equals neither 0 nor 1, so the first call lays the cards
// out whatever the width. Later calls return early until the width class changes.
void WidthArranged::arrange(bool wide) {
    if (wide_ == int(wide)) return;
    wide_ = int(wide);
    // Deleting a layout does not delete the widgets in it, so the cards live on and can be placed
    // again. The old layout has to go first, because a widget that still has one does not take
    // another.
    delete layout();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    layOut(column, wide);
}

void WidthArranged::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // A width of 699 px gives the narrow arrangement and 700 px the wide one.
    arrange(e->size().width() >= 700);
}

// Works in whole numbers by doubling both sides, so no floating-point error creeps in. 5 / 2
// becomes (10 + 2) / 4 = 3, and -5 / 2 is turned positive, rounded the same way and negated to -3.
// A denominator of zero or less gives 0. Twice the numerator plus the denominator must fit in 64
// bits.
qint64 roundHalfAway(qint64 num, qint64 den) {
    if (den <= 0) return 0;
    if (num >= 0) return (2 * num + den) / (2 * den);
    return -((-2 * num + den) / (2 * den));
}

// The moment is converted to local time before its date is taken, so a UTC time late in the
// evening can already count as the next day.
bool isTodayDate(const QDate& day, const QDateTime& now) { return day == now.toLocalTime().date(); }

QString loadFailureText(const QObject* context, std::exception_ptr error) {
    const S& s = S::of(context);
    return fillText(s.todayCouldNotLoad(), {{"error", failureText(s, error)}});
}


QLabel* glyphLabel(char16_t glyph, const QColor& colour, int size, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setPixmap(kolvGlyphPixmap(glyph, colour, size));
    l->setFixedSize(size, size);
    return l;
}

// ---- FitText

FitText::FitText(int pixelSize, int weight, double lineHeight, QWidget* parent)
    : QWidget(parent), pixelSize_(pixelSize), weight_(weight), lineHeight_(lineHeight), colour_(kolv::text) {
    // The text's width is ignored by layouts, so a long figure shrinks instead of pushing its card
    // wider.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // The height follows from the full size and does not change when the text shrinks, which keeps
    // neighbouring cards level. 28 px at a line height of 1.2 is 33.6, rounded up to 34, plus 2
    // gives 36.
    setFixedHeight(int(std::ceil(pixelSize_ * lineHeight_)) + 2);
}

void FitText::setText(const QString& text) {
    text_ = text;
    setAccessibleName(text);
    update();
}

void FitText::setColour(const QColor& c) {
    colour_ = c;
    update();
}

// Scales the size by the ratio of the room to the text's width at full size. A 28 px text that
// needs 250 px but has 200 is painted at 28 * 200 / 250 = 22.4, rounded down to 22. Below 8 px it
// stops shrinking, and a very long text is then cut off.
int FitText::shownPixelSize() const {
    const QFontMetricsF fm(kolvFont(pixelSize_, weight_));
    const double w = fm.horizontalAdvance(text_);
    // Also catches empty text, whose width of 0 must not reach the division below.
    if (w <= width() || w <= 0) return pixelSize_;
    return std::max(8, int(std::floor(pixelSize_ * width() / w)));
}

QSize FitText::sizeHint() const {
    const QFontMetrics fm(kolvFont(pixelSize_, weight_));
    return {fm.horizontalAdvance(text_), height()};
}

QSize FitText::minimumSizeHint() const { return {20, height()}; }

void FitText::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(kolvFont(shownPixelSize(), weight_));
    p.setPen(colour_);
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text_);
}

// ---- cards

TodayCard::TodayCard(QWidget* parent, const QColor& colour) : QFrame(parent) {
    setAttribute(Qt::WA_StyledBackground);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(16, 16, 16, 16);
    column_->setSpacing(0);
    // The default argument is an invalid colour, which stands for the panel colour.
    setColour(colour.isValid() ? colour : kolv::panel);
}

// The sheet selects by the todayCard property, so labels and other children do not inherit the
// border and the background. The property is set before the sheet, which is matched against it
// when applied.
void TodayCard::setColour(const QColor& colour) {
    setProperty("todayCard", true);
    setProperty("cardColour", colour.name());
    setStyleSheet(QStringLiteral("*[todayCard=\"true\"] { background: %1; border: 1px solid %2; }")
                      .arg(colour.name(), kolv::rule.name()));
}

QWidget* loadingBox(int height, QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setFixedHeight(height);
    auto* l = new QVBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(new Spinner(28), 0, Qt::AlignCenter);
    box->setObjectName(QStringLiteral("todayLoading"));
    return box;
}

QWidget* loadingCard(int height, QWidget* parent) {
    auto* card = new TodayCard(parent);
    // The card's own margins are removed so that the given height is the height of its content.
    card->column()->setContentsMargins(0, 0, 0, 0);
    card->column()->addWidget(loadingBox(height));
    return card;
}

QLabel* failureLabel(const QString& text, QWidget* parent) {
    QLabel* l = errorText(QStringLiteral("todayFailure"), parent);
    l->setText(text);
    return l;
}

// ---- change line

DeltaLine::DeltaLine(std::optional<qint64> percent, const QString& against, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("deltaLine"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    // With no percentage the line takes no height and has no label, which is why text() tests for
    // one.
    if (!percent) {
        setFixedHeight(0);
        return;
    }
    const S& s = S::of(parent);
    QColor colour = kolv::quiet;
    char16_t icon = glyph::dash;
    QString text;
    if (*percent == 0) {
        text = fillText(s.todayDeltaSame(), {{"against", against}});
    } else if (*percent > 0) {
        colour = varnokeColorsOf(parent).success;
        icon = glyph::arrowUp;
        text = fillText(s.todayDeltaUp(), {{"n", QString::number(*percent)}, {"against", against}});
    } else {
        colour = kolv::error;
        icon = glyph::arrowDown;
        // The sign is dropped because the words and the arrow already say that the figure fell:
        // -12 is shown as 12.
        text = fillText(s.todayDeltaDown(), {{"n", QString::number(-*percent)}, {"against", against}});
    }
    // Aligned to the top so that the arrow stays beside the first line when the words wrap.
    row->addWidget(glyphLabel(icon, colour, 16), 0, Qt::AlignTop);
    label_ = new QLabel(text, this);
    label_->setObjectName(QStringLiteral("deltaText"));
    label_->setWordWrap(true);
    label_->setFont(kolvFont(14, 600));
    label_->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name()));
    // Leaves room for two lines of text at most; longer words are cut off rather than making the
    // tile taller.
    label_->setMaximumHeight(label_->fontMetrics().lineSpacing() * 2 + 2);
    row->addWidget(label_, 1);
}

QString DeltaLine::text() const { return label_ ? label_->text() : QString(); }

// ---- tile

TodayTile::TodayTile(const QString& title, char16_t icon, const QString& value, DeltaLine* delta,
                     const QString& footnote, const QColor& colour, std::function<void()> onTap, QWidget* parent)
    : TodayCard(parent, colour), onTap_(std::move(onTap)) {
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(glyphLabel(icon, kolv::quiet, 18));
    auto* t = new QLabel(title, this);
    t->setObjectName(QStringLiteral("tileTitle"));
    setTextStyle(t, kolv::TextStyle::titleMedium);
    t->setStyleSheet(QStringLiteral("color: %1;").arg(kolv::quiet.name()));
    // A long title gives way to the tile's width instead of stretching it.
    t->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    head->addWidget(t, 1);
    // Without an action the tile shows no chevron, keeps the normal cursor and takes no keyboard
    // focus.
    if (onTap_) {
        head->addWidget(glyphLabel(glyph::chevronRight, kolv::quiet, 18));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }
    column()->addLayout(head);
    column()->addSpacing(6);
    value_ = new FitText(28, 800, 1.2, this);
    value_->setObjectName(QStringLiteral("tileValue"));
    value_->setText(value);
    column()->addWidget(value_);
    if (delta) {
        column()->addSpacing(4);
        delta->setParent(this);
        column()->addWidget(delta);
    }
    if (!footnote.isEmpty()) {
        column()->addSpacing(4);
        footnote_ = new QLabel(footnote, this);
        footnote_->setObjectName(QStringLiteral("tileFootnote"));
        footnote_->setWordWrap(true);
        setTextStyle(footnote_, kolv::TextStyle::bodySmall);
        footnote_->setStyleSheet(QStringLiteral("color: %1;").arg(kolv::quiet.name()));
        footnote_->setMaximumHeight(footnote_->fontMetrics().lineSpacing() * 2 + 2);
        column()->addWidget(footnote_);
    }
    // The stretch takes up spare height, so the content stays at the top when a taller neighbour
    // stretches the tile.
    column()->addStretch(1);
}

void TodayTile::mouseReleaseEvent(QMouseEvent* e) {
    // The button must be let go inside the tile, so dragging off it before the release calls the
    // tap off.
    if (onTap_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) {
        // The action may replace the cards and destroy this tile, and its stored function with it.
        // Running a local copy and returning at once keeps the call from depending on a member
        // that is gone.
        auto tap = onTap_;
        tap();
        return;
    }
    TodayCard::mouseReleaseEvent(e);
}

void TodayTile::keyPressEvent(QKeyEvent* e) {
    if (onTap_ && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space)) {
        // Copied for the same reason as in the mouse handler.
        auto tap = onTap_;
        tap();
        return;
    }
    TodayCard::keyPressEvent(e);
}

// ---- panel

TodayPanel::TodayPanel(const QString& title, const QString& subtitle, QPushButton* action, QWidget* body, QWidget* parent)
    : TodayCard(parent) {
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    auto* words = new QVBoxLayout;
    words->setSpacing(2);
    auto* t = new QLabel(title, this);
    t->setObjectName(QStringLiteral("panelTitle"));
    setTextStyle(t, kolv::TextStyle::titleMedium);
    t->setWordWrap(true);
    words->addWidget(t);
    if (!subtitle.isEmpty()) {
        auto* sub = new QLabel(subtitle, this);
        sub->setObjectName(QStringLiteral("panelSubtitle"));
        sub->setWordWrap(true);
        setTextStyle(sub, kolv::TextStyle::bodySmall);
        sub->setStyleSheet(QStringLiteral("color: %1;").arg(kolv::quiet.name()));
        sub->setMaximumHeight(sub->fontMetrics().lineSpacing() * 2 + 2);
        words->addWidget(sub);
    }
    head->addLayout(words, 1);
    if (action) {
        action->setParent(this);
        setButtonKind(action, kolv::ButtonKind::text);
        head->addWidget(action, 0, Qt::AlignTop);
    }
    column()->addLayout(head);
    column()->addSpacing(12);
    if (body) {
        body->setParent(this);
        column()->addWidget(body);
    }
    column()->addStretch(1);
}

// ---- bar row

namespace {
class Bar : public QWidget {
public:
    Bar(const QColor& bar, const QColor& track, double fraction, QWidget* parent)
        : QWidget(parent), bar_(bar), track_(track), fraction_(std::clamp(fraction, 0.0, 1.0)) {
        // The fraction is held within 0 to 1, so the filled part cannot run past the track: 1.3
        // fills it fully and -0.2 leaves it empty. At 0.25, a bar 200 px wide is filled for 50 px.
        setFixedHeight(8);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setProperty("fraction", fraction_);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(track_);
        p.drawRoundedRect(QRectF(rect()), 4, 4);
        // Skipped at zero, so that an empty bar shows its bare track.
        if (fraction_ > 0) {
            p.setBrush(bar_);
            p.drawRoundedRect(QRectF(0, 0, width() * fraction_, height()), 4, 4);
        }
    }

private:
    QColor bar_, track_;
    double fraction_;
};
} // namespace

QWidget* barRow(const QColor& bar, const QString& name, const QColor& track, const QString& value, double fraction,
                QWidget* leading, QWidget* parent) {
    auto* w = new QWidget(parent);
    w->setObjectName(QStringLiteral("barRow"));
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    if (leading) {
        leading->setParent(w);
        row->addWidget(leading);
        row->addSpacing(6);
    }
    auto* n = new QLabel(w);
    n->setObjectName(QStringLiteral("barName"));
    setTextStyle(n, kolv::TextStyle::bodyLarge);
    // The name yields its width first, so the value at the right end stays readable in full.
    n->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    n->setText(n->fontMetrics().elidedText(name, Qt::ElideRight, 10000));
    // The tooltip and the property carry the whole name, since the label may be too narrow to show
    // it.
    n->setToolTip(name);
    n->setProperty("fullText", name);
    row->addWidget(n, 1);
    row->addSpacing(8);
    auto* v = new QLabel(value, w);
    v->setObjectName(QStringLiteral("barValue"));
    v->setFont(kolvFont(16, 700));
    row->addWidget(v);
    col->addLayout(row);
    col->addWidget(new Bar(bar, track, fraction, w));
    return w;
}

QLabel* sectionHeader(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QStringLiteral("sectionHeader"));
    QFont f = kolvFont(14, 600);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("color: %1;").arg(kolv::quiet.name()));
    return l;
}

// The host must already have a layout. Passing null for the child just empties it.
void replaceContent(QWidget* host, QWidget* child) {
    QLayout* layout = host->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Hidden before it is handed over for deletion, so the old content is not seen next to
            // the new.
            w->hide();
            deleteSoon(w);
        }
        // takeAt passes ownership of the layout item to the caller; deleting the item leaves its
        // widget alone.
        delete item;
    }
    if (child) {
        child->setParent(host);
        layout->addWidget(child);
        // Giving a widget a new parent hides it, so it has to be shown again.
        child->show();
    }
}

} // namespace varnoke
