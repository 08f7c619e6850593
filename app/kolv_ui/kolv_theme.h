#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPalette>
#include <QString>

class QApplication;
class QWidget;
class QAbstractButton;
class QLabel;

namespace varnoke {

// The kit's one dark look: gold on near-black, square corners, one-pixel rules, Montserrat with
// the Sinhala fallback. Colours that carry a role are fixed; the greys are the kit's own.
namespace kolv {
inline const QColor gold = QColor::fromRgba(0xFFFDB913);
inline const QColor goldHover = QColor::fromRgba(0xFFE5A600);
inline const QColor ink = QColor::fromRgba(0xFF0D0D0D);
inline const QColor error = QColor::fromRgba(0xFFFF6B6B);
inline const QColor page = QColor::fromRgba(0xFF0E0E0E);
inline const QColor chrome = QColor::fromRgba(0xFF151515);
inline const QColor panel = QColor::fromRgba(0xFF1D1D1D);
inline const QColor panelHover = QColor::fromRgba(0xFF262626);
inline const QColor rule = QColor::fromRgba(0xFF2C2C2A);
inline const QColor text = QColor::fromRgba(0xFFF2F2F0);
inline const QColor quiet = QColor::fromRgba(0xFF9E9E9A);
inline const QColor navIdle = QColor::fromRgba(0xFF8C96A3);
// Gold at a given opacity (0..1).
QColor goldAt(double opacity);

inline const QString fontFamily = QStringLiteral("Montserrat");
inline const QString sinhalaFamily = QStringLiteral("Noto Sans Sinhala");
inline const QString iconFamily = QStringLiteral("Material Icons");

// Text styles of the theme.
enum class TextStyle { headlineLarge, titleLarge, titleMedium, bodyLarge, bodyMedium, bodySmall, labelLarge };
// Button kinds of the theme.
enum class ButtonKind { filled, outlined, text };
} // namespace kolv

// Drops Qt's note that Montserrat cannot shape Sinhala, printed on the way to the Sinhala
// fallback; put in front of the message handler in force (once), passing every other message on.
void quietKolvFontNotes();
// Registers the shipped fonts (Montserrat, Noto Sans Sinhala, the icon font). Safe to call again.
void loadKolvFonts();
// The theme's font: Montserrat at `pixelSize` and `weight`, with the Sinhala fallback.
QFont kolvFont(int pixelSize, int weight = QFont::Normal);
// The whole theme as one style sheet and palette.
QString kolvStyleSheet();
QPalette kolvPalette();
// Applies theme, palette and fonts to the application (always dark), and shows every label's
// and tooltip's words as plain text unless the label was set to Qt::RichText.
void applyKolvTheme(QApplication& app);

// Marks a label with a text style of the theme (its words plain text), a button with a kind.
void setTextStyle(QLabel* label, kolv::TextStyle style);
void setButtonKind(QAbstractButton* button, kolv::ButtonKind kind);

// Icons are glyphs of the shipped icon font, named by what they show.
enum class KolvIcon {
    today, sell, jobs, bills, customers, products, lock, settings, help, backspace, info, error, refresh,
    lightbulb, close, personAdd, arrowBack, checkCircle, warning, photo, brokenImage, search, dropDown, upload, remove,
    person, add, minus, calendar, cash, card, bank, schedule, scanner, edit, assignmentReturn, cancel, done, receipt,
    eventBusy, clipboard, arrowForward, moreVert, check
};
QIcon kolvIcon(KolvIcon icon, const QColor& colour, int size = 24);
QPixmap kolvIconPixmap(KolvIcon icon, const QColor& colour, int size = 24);
// One character of the icon font, drawn at the screen's pixel ratio.
QPixmap kolvGlyphPixmap(char16_t glyph, const QColor& colour, int size = 24);

} // namespace varnoke
