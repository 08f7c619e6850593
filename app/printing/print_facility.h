#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QPrinter;
class QWidget;

namespace varnoke {

struct PrintAbilities {
    bool canPrint = false;
    bool canShare = false;   // here: save a copy where the user picks
    bool canRaster = false;  // draw a page into pixels
};

// What the computer offers for finished PDFs: printing, handing a copy on, and drawing a page.
// The program uses the one printFacility() gives; tests put their own in its place.
class PrintFacility {
public:
    virtual ~PrintFacility() = default;
    virtual PrintAbilities abilities() const = 0;
    // Asks for a printer (no nested event loop) and prints every page at its own size.
    virtual void print(QWidget* context, const QByteArray& pdf, const QString& fileName) = 0;
    // "Save a copy": the user picks where (filePickers()), the file is written whole or not at all.
    virtual void share(QWidget* context, const QByteArray& pdf, const QString& fileName) = 0;
    // Page `index` (from 0) drawn at `dpi`; any thread. Throws when it cannot.
    virtual QImage rasterise(const QByteArray& pdf, int index, qreal dpi) const = 0;
};

PrintFacility& printFacility();
// None puts the system's facility back.
void setPrintFacility(std::shared_ptr<PrintFacility> facility);

// Writes the bytes whole through a temporary file renamed over the target; the reason on failure.
std::optional<QString> writeWhole(const QString& path, const QByteArray& bytes);
// Prints every page of the PDF onto `printer`, each page the size of the PDF's, drawn at the
// printer's resolution. Throws when the document cannot be read or the printer refuses.
void printPdfTo(QPrinter& printer, const QByteArray& pdf);
// A drawn page as PNG, compressed lightly: it is shown at once, not stored.
QByteArray encodePng(const QImage& image);
// The page of a PDF as pixels at `dpi`.
QImage rasterisePdfPage(const QByteArray& pdf, int index, qreal dpi);

} // namespace varnoke
