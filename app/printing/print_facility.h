#pragma once

#include "printing/cups_job.h"

#include <QByteArray>
#include <QFuture>
#include <QImage>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QPrinter;
class QThreadPool;
class QWidget;

namespace varnoke {

class S;

// What is printed, as the person is told of it: the file it is shared as, its kind and its number.
struct PrintedDocument {
    enum class Kind { document, bill, paymentReceipt, quotation, sampleBill };
    QString fileName;
    Kind kind = Kind::document;
    QString number;  // as the shop reads it: "1042", "Q-1001"
    // As a sentence names it ("bill"), and by its number ("Bill #1042").
    QString word(const S& s) const;
    QString name(const S& s) const;
};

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
    // Asks where to print (no nested event loop) and prints every page at its own size, off the
    // user-interface thread. The outcome is told on `context` while it is shown, else on its
    // window naming the document. The future starts when the choice is made and ends when the
    // print system has answered for the job; on Cancel, and when there is no printer or the print
    // system does not answer (told as the outcome is), it ends unstarted.
    virtual QFuture<void> print(QWidget* context, const QByteArray& pdf, const PrintedDocument& document) = 0;
    // "Save a copy": the user picks where (filePickers()), the file is written whole or not at all.
    virtual void share(QWidget* context, const QByteArray& pdf, const QString& fileName) = 0;
    // Page `index` (from 0) drawn at `dpi`; any thread. Throws when it cannot.
    virtual QImage rasterise(const QByteArray& pdf, int index, qreal dpi) const = 0;
};

// The program's facility: where it prints through CUPS, the printers are read on the print worker
// and chosen in the program's own chooser, and the window never waits on the print system;
// elsewhere (Windows) the system's print dialog asks.
PrintFacility& printFacility();
// None puts the system's facility back.
void setPrintFacility(std::shared_ptr<PrintFacility> facility);
// The facility that asks with the system's print dialog, which the builds without CUPS use. Qt's
// dialog asks the print system on the thread that opens it.
std::shared_ptr<PrintFacility> systemPrintDialogFacility();

// What a failed print or document says in the language of `s`: the program's own sentence from
// the table with the print system's reason as it stands (PrintFailure), else failureText.
QString printFailureText(const S& s, std::exception_ptr failure);
// Writes the bytes whole through a temporary file renamed over the target; the reason on failure.
std::optional<QString> writeWhole(const QString& path, const QByteArray& bytes);
// Prints the PDF as `printer` is set up (by the print dialog) on the printing worker: where the
// program prints through CUPS a printer is a CUPS queue and gets the document itself; a file, and
// every printer elsewhere, gets the pages drawn by printPdfTo. Fails with the reason when the
// document cannot be read, the queue is gone or the printer refuses the job.
QFuture<SentJob> printOnWorker(std::shared_ptr<QPrinter> printer, const QByteArray& pdf);
// Sends the document to a CUPS queue on the printing worker (sendToCups).
QFuture<SentJob> sendOnWorker(const CupsJob& job, const QByteArray& pdf);
// Prints the pages of the PDF in the printer's page range onto `printer`, each page the size of
// the PDF's, drawn on white at the printer's resolution (at most 600 dpi), without loss; a printer
// that makes no copies itself (a PDF file) gets every copy drawn. Any thread. Throws when the
// document cannot be read or the printer refuses.
void printPdfTo(QPrinter& printer, const QByteArray& pdf);
// The worker that prints; the application waits for it at exit (every question of a job to the
// print system is bounded).
QThreadPool& printPool();
// The workers that follow a job the print system took to its end, a read each half second bounded
// to a few seconds; their work owns nothing the program ends, and they stop when it quits.
QThreadPool& printFollowPool();
// The worker that asks the print system for its printers, each question bounded to a few
// seconds. Its work owns nothing the program ends, so the program's end waits for none of it.
QThreadPool& printCheckPool();
// A drawn page as PNG, compressed lightly: it is shown at once, not stored.
QByteArray encodePng(const QImage& image);
// The page of a PDF as pixels at `dpi`.
QImage rasterisePdfPage(const QByteArray& pdf, int index, qreal dpi);

} // namespace varnoke
