/*
 * Shows a row of checkable buttons of which at most one is picked, either as chips that wrap onto
 * further lines or as equal segments across the width. A click goes through setCurrentIndex and
 * then emits changed, while setting the index from code stays silent. Whenever labels or width
 * change, place runs before fitLabels, because the text is fitted to the width each button has
 * just been given. px_ remembers the font size written into each button's style sheet.
 */
#include "kolv_ui/kolv_choice.h"

#include "kolv_ui/kolv_theme.h"

#include <QFontMetricsF>
#include <QPushButton>

#include <algorithm>

namespace varnoke {

namespace {

constexpr int kChipGap = 8;
constexpr int kHeight = 40;
constexpr int kChipPad = 16;
constexpr int kFontPx = 13;
// Used both in the style sheet and in the room fitLabels works out; the two must agree or labels
// are cut off.
constexpr int kSegmentPad = 8;

} // namespace

KolvChoiceRow::KolvChoiceRow(Look look, const QStringList& labels, QWidget* parent) : QWidget(parent), look_(look) {
    QSizePolicy policy(QSizePolicy::Preferred, look == Look::chips ? QSizePolicy::Preferred : QSizePolicy::Fixed);
    // Chips grow taller as they wrap, so the layout has to ask heightForWidth; segments keep one
    // fixed height.
    policy.setHeightForWidth(look == Look::chips);
    setSizePolicy(policy);
    // The buttons' names derive from the row's, which may be set or changed after construction.
    connect(this, &QObject::objectNameChanged, this, [this] { nameButtons(); });
    setLabels(labels);
}

// Identical labels change nothing. With an equal count the buttons are kept and only their text
// changes, so the pick, the icons and the keyboard focus survive. Any other count builds new
// buttons.
void KolvChoiceRow::setLabels(const QStringList& labels) {
    if (labels == labels_ && !buttons_.isEmpty()) return;
    const bool sameCount = labels.size() == labels_.size() && !buttons_.isEmpty();
    labels_ = labels;
    if (sameCount) {
        for (int i = 0; i < buttons_.size(); ++i) buttons_[i]->setText(labels_[i]);
        // New words take new room: place the buttons again.
        int h = 0;
        place(width(), &h);
        fitLabels();
        updateGeometry();
        return;
    }
    rebuild();
}

// The pick is kept if its index still exists and is otherwise cleared. New buttons start without
// icons, so setIcons has to follow again.
void KolvChoiceRow::rebuild() {
    qDeleteAll(buttons_);
    buttons_.clear();
    if (current_ >= labels_.size()) current_ = -1;
    for (int i = 0; i < labels_.size(); ++i) {
        auto* b = new QPushButton(labels_[i], this);
        b->setCheckable(true);
        // A press picks without taking the keyboard from the box being typed in; Tab still reaches it.
        b->setFocusPolicy(Qt::TabFocus);
        b->setCursor(Qt::PointingHandCursor);
        b->setFont(kolvFont(kFontPx, 700));
        connect(b, &QPushButton::clicked, this, [this, i] {
            // A checkable button has already toggled itself when clicked arrives, so pressing the
            // picked entry would switch it off. It is checked again, and changed is not emitted.
            if (i == current_) {
                buttons_[i]->setChecked(true);
                return;
            }
            setCurrentIndex(i);
            emit changed(i);
        });
        // A child created after its parent became visible stays hidden until it is shown.
        b->show();
        // Tab reaches the entries where the row stands, also when the labels come after the
        // widgets that follow it were made.
        if (QWidget* before = buttons_.isEmpty() ? previousInFocusChain() : buttons_.last(); before && before != b)
            QWidget::setTabOrder(before, b);
        buttons_.append(b);
    }
    nameButtons();
    // Must wait until the loop has finished: sheetFor recognises the last segment by the number of
    // buttons.
    restyle();
    setCurrentIndex(current_);
    int h = 0;
    place(width(), &h);
    fitLabels();
    updateGeometry();
}

// An index out of range clears the pick. This loop is what keeps the choice exclusive; setChecked
// does not emit clicked, so the handler in rebuild does not run again.
void KolvChoiceRow::setCurrentIndex(int index) {
    current_ = index >= 0 && index < buttons_.size() ? index : -1;
    for (int i = 0; i < buttons_.size(); ++i) buttons_[i]->setChecked(i == current_);
}

QPushButton* KolvChoiceRow::button(int index) const {
    return index >= 0 && index < buttons_.size() ? buttons_[index] : nullptr;
}

// A row named "mode" gets buttons "mode-0", "mode-1" and so on; a row without a name clears
// theirs.
void KolvChoiceRow::nameButtons() {
    for (int i = 0; i < buttons_.size(); ++i)
        buttons_[i]->setObjectName(objectName().isEmpty() ? QString() : objectName() + u'-' + QString::number(i));
}

QString KolvChoiceRow::sheetFor(int i, int px) const {
    const QString gold = kolv::gold.name();
    QString radius;
    if (look_ == Look::chips) {
        radius = QStringLiteral("border-radius: 8px;");
    } else {
        // Only the outer ends of the row are rounded; a lone segment is both first and last and is
        // rounded on all corners.
        const bool first = i == 0, last = i == buttons_.size() - 1;
        radius = QStringLiteral("border-radius: 0px; border-top-left-radius: %1px; border-bottom-left-radius: %1px;"
                                "border-top-right-radius: %2px; border-bottom-right-radius: %2px;")
                     .arg(first ? 20 : 0)
                     .arg(last ? 20 : 0);
    }
    // The size is part of the sheet: the theme's sheet would win over a font set on the button.
    return QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; padding: 0 %4px; "
                          "min-height: %5px; max-height: %5px; %13 %6 }"
                          "QPushButton:hover { background: %7; }"
                          "QPushButton:checked { background: %8; color: %9; border-color: %10; }"
                          "QPushButton:disabled { background: transparent; color: %11; }"
                          "QPushButton:checked:disabled { background: %12; color: %2; }")
        .arg(kolv::panel.name(), kolv::text.name(), kolv::rule.name())
        .arg(look_ == Look::chips ? kChipPad : kSegmentPad)
        .arg(kHeight - 2)
        .arg(radius, kolv::panelHover.name(), look_ == Look::chips ? kolv::goldAt(0.2).name(QColor::HexArgb) : gold,
             look_ == Look::chips ? gold : kolv::ink.name(), gold, kolv::quiet.name(),
             kolv::goldAt(0.2).name(QColor::HexArgb))
        .arg(look_ == Look::segments ? QStringLiteral("font-size: %1px;").arg(px) : QString());
}

void KolvChoiceRow::restyle() {
    px_.clear();
    for (int i = 0; i < buttons_.size(); ++i) {
        px_.append(kFontPx);
        buttons_[i]->setStyleSheet(sheetFor(i, kFontPx));
    }
}

void KolvChoiceRow::setIcons(const QList<QIcon>& icons) {
    // Buttons beyond the end of the list lose their icon.
    for (int i = 0; i < buttons_.size(); ++i) buttons_[i]->setIcon(i < icons.size() ? icons[i] : QIcon());
    fitLabels();
}

void KolvChoiceRow::place(int width, int* height) const {
    if (buttons_.isEmpty()) {
        *height = 0;
        return;
    }
    if (look_ == Look::segments) {
        // Equal segments across the whole width.
        const int n = int(buttons_.size());
        for (int i = 0; i < n; ++i) {
            // Multiplying before dividing spreads the leftover pixels, and each segment ends where
            // the next begins: 100 px over 3 buttons gives edges at 0, 33, 66 and 100.
            const int x0 = width * i / n, x1 = width * (i + 1) / n;
            buttons_[i]->setGeometry(x0, 0, x1 - x0, kHeight);
        }
        *height = kHeight;
        return;
    }
    int x = 0, y = 0;
    for (QPushButton* b : buttons_) {
        const int w = std::min(width, b->sizeHint().width());
        // The first chip of a line does not wrap, however wide. At a width of 200, chips of 90, 80
        // and 60 px put the third at 186, where it does not fit, so it starts a second line at y
        // 48 and the height comes to 88.
        if (x > 0 && x + w > width) {
            x = 0;
            y += kHeight + kChipGap;
        }
        b->setGeometry(x, y, w, kHeight);
        x += w + kChipGap;
    }
    *height = y + kHeight;
}

// Walks through the same wrapping as place without moving the buttons; the two must stay in step,
// or the layout reserves the wrong height.
int KolvChoiceRow::heightForWidth(int width) const {
    if (look_ == Look::segments) return kHeight;
    int x = 0, y = 0;
    for (QPushButton* b : buttons_) {
        const int w = std::min(width, b->sizeHint().width());
        if (x > 0 && x + w > width) {
            x = 0;
            y += kHeight + kChipGap;
        }
        x += w + kChipGap;
    }
    return y + kHeight;
}

// Asks for the room to show everything on one line: chips of 90, 80 and 60 px with two gaps make
// 246.
QSize KolvChoiceRow::sizeHint() const {
    int w = 0;
    for (QPushButton* b : buttons_) w += b->sizeHint().width() + (look_ == Look::chips ? kChipGap : 0);
    if (look_ == Look::chips && w > 0) w -= kChipGap;
    return {w, kHeight};
}

// Segments ask for 48 px apiece. Chips need only the widest one, capped at 120, since place
// narrows a chip to the width available.
QSize KolvChoiceRow::minimumSizeHint() const {
    if (look_ == Look::segments) return {int(buttons_.size()) * 48, kHeight};
    int w = 0;
    for (QPushButton* b : buttons_) w = std::max(w, b->sizeHint().width());
    return {std::min(w, 120), kHeight};
}

void KolvChoiceRow::fitLabels() {
    if (look_ != Look::segments) return;
    // A label wider than its segment is set smaller, down to 8 px, and stays on one line.
    for (int i = 0; i < buttons_.size(); ++i) {
        QPushButton* b = buttons_[i];
        // Takes off the padding and the two border pixels: a segment 60 px wide leaves 42 for the
        // text, and an icon takes its width plus 4 more.
        int room = b->width() - 2 * kSegmentPad - 2;
        if (!b->icon().isNull()) room -= b->iconSize().width() + 4;
        room = std::max(1, room);
        // Starting from the full size each time lets a label grow back when its segment widens.
        int px = kFontPx;
        while (px > 8 && QFontMetricsF(kolvFont(px, 700)).horizontalAdvance(b->text()) > room) --px;
        b->setFont(kolvFont(px, 700));
        // Setting a style sheet makes Qt style the button anew, so it is done only when the size
        // differs from the one already in the sheet.
        if (i < px_.size() && px_[i] != px) {
            px_[i] = px;
            b->setStyleSheet(sheetFor(i, px));
        }
    }
}

void KolvChoiceRow::resizeEvent(QResizeEvent*) {
    int h = 0;
    place(width(), &h);
    fitLabels();
}

} // namespace varnoke
