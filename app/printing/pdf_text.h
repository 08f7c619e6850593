#pragma once

#include "printing/pdf_layout.h"

#include <QColor>
#include <QFont>
#include <QString>

#include <optional>

namespace varnoke {

// The fonts of a printed document. The roll prints in Courier, A4 in Montserrat or, when its files
// cannot be read, in Helvetica; Courier and Helvetica are set in metric-compatible shipped fonts.
enum class PdfFontFace { courier, helvetica, montserrat };

struct PdfTextStyle {
    pdf::HAlign align = pdf::HAlign::left;
    QColor color = Qt::black;
    bool isBold = false;
    std::optional<int> maxLines;
    std::optional<qreal> maxWidth;  // points; used by pictures, which do not wrap to their slot
};

// Makes every text item of a document: text the document's font can show (isPlain) is real PDF
// text; any other text (Sinhala, symbols beyond Latin-1) is laid out with the Sinhala fallback and
// drawn into a picture at four pixels a point. Nothing is cached: each call makes its item afresh.
class PdfTextMaker {
public:
    explicit PdfTextMaker(PdfFontFace face);

    PdfFontFace face() const { return face_; }
    pdf::BlockPtr text(const QString& text, qreal size, const PdfTextStyle& style = {}) const;
    // The document font at a size, as text runs use it.
    QFont font(qreal size, bool bold) const;

    // The text as it prints: controls that draw nothing taken out, and names isolated inside it
    // (U+2068 ... U+2069) left bare where no letter of the text runs right to left.
    static QString printedText(const QString& text);
    // Tab, line feed, carriage return, 32 to 126 and 160 to 255 only; the empty text is plain.
    static bool isPlain(const QString& text);
    // The picture path of `text`: a picture W/4 by (H+2)/4 points, or nothing for an empty one.
    static pdf::BlockPtr drawn(const QString& text, qreal size, const PdfTextStyle& style);
    // The pixels of the picture path (transparent where there is no ink).
    static QImage drawnImage(const QString& text, qreal size, const PdfTextStyle& style);

private:
    PdfFontFace face_;
};

// Registers the shipped fonts once for every thread that prints.
void ensurePrintFonts();
// Where the A4 font files are read from; a test points them elsewhere to take Montserrat away.
void setMontserratFiles(const QString& regular, const QString& bold);
// Montserrat when both its files can be read, else Helvetica.
PdfFontFace a4FontFace();
// The family that stands for a face.
QString pdfFamily(PdfFontFace face);

} // namespace varnoke
