/*
 * Turns strings into layout blocks for printed documents. Text is first stripped of characters
 * that draw nothing; if the rest is plain it becomes a text run in the document's font, otherwise
 * it is laid out with a Sinhala fallback and painted into a picture. The A4 face depends on two
 * font file paths, shared between threads under one mutex.
 */
#include "printing/pdf_text.h"

#include "kolv_ui/kolv_theme.h"

#include <QFile>
#include <QMutex>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace varnoke {

namespace {

// Four pixels a point makes 288 pixels an inch.
constexpr qreal kPixelsPerPoint = 4;
constexpr qreal kLineHeight = 1.3;
// In points, for pictures without a maxWidth: lines then wrap at 2000 * 4 = 8000 pixels.
constexpr qreal kUnboundedWidth = 2000;

QMutex& filesMutex() {
    static QMutex m;
    return m;
}
// Gives a reference to the shared path, so hold filesMutex() while reading or writing through it;
// the same goes for boldFile().
QString& regularFile() {
    static QString f = QStringLiteral(":/assets/fonts/Montserrat-Regular.ttf");
    return f;
}
QString& boldFile() {
    static QString f = QStringLiteral(":/assets/fonts/Montserrat-Bold.ttf");
    return f;
}

bool readable(const QString& path) {
    // An empty file counts as unreadable; whether the content is a font is not checked.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.size() > 0;
}

Qt::Alignment qtAlign(pdf::HAlign a) {
    return a == pdf::HAlign::left ? Qt::AlignLeft : a == pdf::HAlign::centre ? Qt::AlignHCenter : Qt::AlignRight;
}

// Lines of the picture path stand 1.3 font sizes apart, each glyph line centred in its band.
qreal layLines(QTextLayout& layout, qreal width, qreal lineHeight, std::optional<int> maxLines) {
    // Starting a layout again discards the earlier lines, which lets drawnImage() lay the same
    // text twice. A maxLines of 0 gives no line and a height of 0.
    layout.beginLayout();
    int n = 0;
    while (!maxLines || n < *maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, n * lineHeight + (lineHeight - line.height()) / 2));
        ++n;
    }
    layout.endLayout();
    return n * lineHeight;
}

} // namespace

QString pdfFamily(PdfFontFace face) {
    switch (face) {
    case PdfFontFace::courier: return QStringLiteral("Liberation Mono");
    case PdfFontFace::helvetica: return QStringLiteral("Liberation Sans");
    case PdfFontFace::montserrat: return kolv::fontFamily;
    }
    // Reached only by a value outside the enum.
    return QStringLiteral("Liberation Sans");
}

void ensurePrintFonts() { loadKolvFonts(); }

void setMontserratFiles(const QString& regular, const QString& bold) {
    // Both paths change under one lock, so a4FontFace() cannot pair an old regular with a new
    // bold.
    QMutexLocker lock(&filesMutex());
    regularFile() = regular;
    boldFile() = bold;
}

PdfFontFace a4FontFace() {
    QString regular, bold;
    {
        // Only the copying is locked; the files are opened after the lock is released.
        QMutexLocker lock(&filesMutex());
        regular = regularFile();
        bold = boldFile();
    }
    return readable(regular) && readable(bold) ? PdfFontFace::montserrat : PdfFontFace::helvetica;
}

// The document fonts are the shipped ones: without them the system's stand-ins would be measured
// and embedded instead.
PdfTextMaker::PdfTextMaker(PdfFontFace face) : face_(face) { ensurePrintFonts(); }

QFont PdfTextMaker::font(qreal size, bool bold) const {
    QFont f(pdfFamily(face_));
    f.setFamilies({pdfFamily(face_)});
    f.setPointSizeF(size);
    f.setWeight(bold ? QFont::Bold : QFont::Normal);
    f.setHintingPreference(QFont::PreferNoHinting);
    // Without merging, a missing glyph is not borrowed from another font, which is why text()
    // sends only plain text this way.
    f.setStyleStrategy(QFont::StyleStrategy(QFont::NoFontMerging | QFont::PreferOutline));
    f.setKerning(false);
    return f;
}

bool PdfTextMaker::isPlain(const QString& text) {
    for (QChar c : text) {
        const char16_t u = c.unicode();
        // For example 233 (é) is plain, while 8364 (the euro sign) sends the whole text to the
        // picture path.
        if (u == 9 || u == 10 || u == 13 || (u >= 32 && u <= 126) || (u >= 160 && u <= 255)) continue;
        return false;  // surrogates, paired or lone, land here too
    }
    return true;
}

QString PdfTextMaker::printedText(const QString& text) {
    QString out;
    out.reserve(text.size());
    bool isolates = false;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if ((u < 32 && u != 9 && u != 10 && u != 13) || (u >= 127 && u <= 159)) continue;  // draws nothing
        isolates = isolates || u == 0x2068 || u == 0x2069;
        out += c;
    }
    // A name isolated from the words around it keeps its place by itself when nothing in the
    // text runs right to left: then it is plain text without the marks.
    if (isolates) {
        QString bare = out;
        bare.remove(QChar(0x2068)).remove(QChar(0x2069));
        // The test is plainness, not direction alone: Sinhala text keeps its isolate marks too.
        if (isPlain(bare)) return bare;
    }
    return out;
}

pdf::BlockPtr PdfTextMaker::text(const QString& given, qreal size, const PdfTextStyle& style) const {
    // Cleaned before the choice, as one stray control character would otherwise turn a plain text
    // into a picture.
    const QString text = printedText(given);
    if (text.isEmpty()) return pdf::nothing();
    pdf::BlockPtr item = isPlain(text) ? pdf::textRun(text, font(size, style.isBold), style.color, style.align, style.maxLines)
                                       : drawn(text, size, style);
    return pdf::align(std::move(item), style.align);
}

QImage PdfTextMaker::drawnImage(const QString& text, qreal size, const PdfTextStyle& style) {
    if (text.isEmpty()) return {};
    const int pixelSize = int(std::lround(size * kPixelsPerPoint));
    QFont f(kolv::fontFamily);
    f.setFamilies({kolv::fontFamily, kolv::sinhalaFamily});
    f.setPixelSize(pixelSize);
    f.setWeight(style.isBold ? QFont::Bold : QFont::Normal);
    const QColor colour = QColor::fromRgb(style.color.red(), style.color.green(), style.color.blue());

    QString laidText = text;
    // QTextLayout breaks a line at the line separator, not at a line feed.
    laidText.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(laidText, f);
    QTextOption option(qtAlign(style.align));
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    const qreal lineHeight = kLineHeight * pixelSize;
    // A first pass at the widest allowed width finds the longest line; the second, at the
    // picture's own width, aligns the lines within it.
    layLines(layout, style.maxWidth.value_or(kUnboundedWidth) * kPixelsPerPoint, lineHeight, style.maxLines);
    qreal longest = 0;
    for (int i = 0; i < layout.lineCount(); ++i) longest = std::max(longest, layout.lineAt(i).naturalTextWidth());
    // A longest line of 310.4 pixels gives 311 + 6 = 317.
    const qreal width = std::ceil(longest) + 0.15 * pixelSize;
    const qreal height = layLines(layout, width, lineHeight, style.maxLines);
    const int w = int(std::ceil(width));
    const int h = int(std::ceil(height)) + 2;
    // A height of 2 is the two spare rows alone, meaning no line was laid.
    if (w <= 0 || h <= 2) return {};
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(colour);
    layout.draw(&p, QPointF(0, 0));
    p.end();
    return image;
}

pdf::BlockPtr PdfTextMaker::drawn(const QString& text, qreal size, const PdfTextStyle& style) {
    QImage image = drawnImage(text, size, style);
    if (image.isNull()) return pdf::nothing();
    // Back to points: one line in a picture of 317 by 54 pixels takes 79.25 by 13.5 points. Read
    // before the image is moved away.
    const qreal w = image.width() / kPixelsPerPoint;
    const qreal h = image.height() / kPixelsPerPoint;
    return pdf::picture(std::move(image), w, h);
}

} // namespace varnoke
