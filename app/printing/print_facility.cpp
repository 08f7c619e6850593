#include "printing/print_facility.h"

#include "data/db/database.h"
#include "data/db_errors.h"
#include "kolv_ui/kolv_dialog.h"
#include "l10n/strings.h"
#include "printing/cups_job.h"
#include "printing/print_failure.h"
#include "printing/printer_chooser.h"
#include "widgets/file_pickers.h"
#include "widgets/snack_bar.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QMutex>
#include <QPainter>
#include <QPdfDocument>
#include <QPointer>
#include <QPrintDialog>
#include <QPrintEngine>
#include <QPrinter>
#include <QPromise>
#include <QFileInfo>
#include <QSaveFile>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent>

#include <atomic>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace varnoke {

namespace {

// Pages are drawn in bands so a page at a printer's resolution never needs one huge picture.
constexpr int kBandHeight = 1024;
// A reader drawing the printed pictures at another scale places each band's edge at a fraction
// of its own pixel and loses that fraction of whatever lies there: a thin white line across
// text. So a band ends where the page is the same for some rows above and below (between lines
// of text, or across rules that run down the page), looked for in its last rows.
constexpr int kSeamSearchRows = 320;
// Rows the same on each side of a band's end, per 100 dpi: 8 at 600 dpi, about one screen pixel
// when the page is looked at from 75 dpi up.
constexpr int kQuietRowsPer100Dpi = 4;

// The row of `band` (from 0) before which to end it: the lowest c <= wanted, no further up than
// kSeamSearchRows, with rows c - quiet .. c + quiet - 1 alike; `wanted` when there is none.
// `band` holds at least wanted + quiet rows.
int quietEnd(const QImage& band, int wanted, int quiet) {
    const size_t bytes = size_t(band.bytesPerLine());
    int run = 0;  // rows r, r + 1, ... each alike the row above it
    for (int r = wanted + quiet - 1; r > 0 && r + quiet - 1 > wanted - kSeamSearchRows; --r) {
        run = std::memcmp(band.constScanLine(r), band.constScanLine(r - 1), bytes) == 0 ? run + 1 : 0;
        if (run >= 2 * quiet - 1) return r + quiet - 1;
    }
    return wanted;
}

// How long the window waits for the printers before it says the printer is not answering; the
// questions themselves give up a little earlier (kPrintSystemWaitMs).
constexpr int kPrinterListBoundMs = kPrintSystemWaitMs + 2000;
// Finer drawing only costs time: text and rules are already sharp at 600 dpi.
constexpr int kMaxDrawnDpi = 600;
// The print dialog's CUPS choices (page set, pages per sheet...), kept on Qt's print engine.
const auto kCupsOptions = QPrintEngine::PrintEnginePropertyKey(0xfe00);

struct LoadedPdf {
    QByteArray bytes;
    QBuffer buffer;
    QPdfDocument document;
    explicit LoadedPdf(const QByteArray& pdf) : bytes(pdf) {
        buffer.setBuffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        document.load(&buffer);
        if (document.status() != QPdfDocument::Status::Ready || document.pageCount() < 1)
            throw PrintFailure(TextId::documentUnreadable);
    }
};

// PDF pages are drawn on transparent pixels; paper is opaque white, on screen, in a PNG and on a
// printer or reader that ignores transparency.
QImage onWhitePaper(const QImage& ink) {
    QImage paper(ink.size(), QImage::Format_RGB32);
    paper.fill(Qt::white);
    QPainter p(&paper);
    p.drawImage(0, 0, ink);
    p.end();
    return paper;
}

// Where a print's outcome is told: on the page that started it while it is shown, else on the
// main window, naming the document. The window is the page's dialog host, whose message bar the
// page's own messages use too: one bar, so a later word on the same print takes the place of the
// one told before, and no two bars lie over each other. Every outcome goes to the log in English.
struct TellPlace {
    QPointer<QWidget> page;
    QPointer<QWidget> window;
    PrintedDocument document;
    quint64 print;
    TellPlace(QWidget* context, PrintedDocument printed)
        : page(context), window(context ? dialogHostOf(context) : nullptr), document(std::move(printed)), print(nextPrint()) {}

    using Text = std::function<QString(const S&)>;
    // `onPage` in the page's language; on the window `onWindow`, else the same named.
    void tell(const Text& onPage, const Text& onWindow = {}) const {
        qInfo().noquote() << "Print of" << document.fileName + QStringLiteral(":") << onPage(S::english());
        if (page && page->isVisible()) {
            showPrintOutcome(page, print, onPage(S::of(page)));
            return;
        }
        if (!window) return;
        const S& s = S::of(window);
        showPrintOutcome(window, print,
                         onWindow ? onWindow(s) : fillText(s.printOutcomeOfTemplate(), {{"document", document.name(s)}, {"outcome", onPage(s)}}));
    }

    static quint64 nextPrint() {
        static std::atomic<quint64> n{0};
        return ++n;
    }

    void tellFailure(std::exception_ptr e) const {
        bool unanswered = false;
        try {
            std::rethrow_exception(e);
        } catch (const PrintFailure& f) {
            unanswered = f.sentence() == TextId::printSystemNoAnswer;
            qWarning().noquote() << "Print of" << document.fileName << "failed:" << f.what();
        } catch (...) {
        }
        if (!unanswered) {
            tell([e](const S& s) { return fillText(s.printFailedTemplate(), "error", printFailureText(s, e)); });
            return;
        }
        const PrintedDocument d = document;
        tell([d](const S& s) { return fillText(s.printNoAnswerTemplate(), "document", d.word(s)); },
             [d](const S& s) { return fillText(s.printMayNotHavePrintedTemplate(), "document", d.name(s)); });
    }
};

// Asks the print system for its printers on the check worker; `answer` runs on `context` with
// the answer, or with noAnswer once kPrinterListBoundMs passed without one (a later answer is
// dropped). The window never waits for the print system.
void askPrinters(QObject* context, std::function<void(const PrinterList&)> answer) {
    auto decided = std::make_shared<bool>(false);
    auto once = [decided, answer = std::move(answer)](const PrinterList& list) {
        if (std::exchange(*decided, true)) return;
        answer(list);
    };
    QTimer::singleShot(kPrinterListBoundMs, context, [once] { once({}); });
    whenDone(
        QtConcurrent::run(&printCheckPool(), [] { return listPrinters(); }), context, [once](const PrinterList& list) { once(list); },
        [once](std::exception_ptr) { once({}); });
}

// What the person is told of a job the print system took.
using SentText = std::function<QString(const S&, const SentJob&)>;

// "Sent to" the printer, and whether the job waits there. The printer's words are English: in
// Sinhala only the program's sentence (the log has them).
SentText sentTo(const QString& printer) {
    return [printer](const S& s, const SentJob& sent) {
        QString reason = sent.printerMessage;
        while (reason.endsWith(QLatin1Char('.'))) reason.chop(1);
        switch (sent.waits) {
        case SentJob::Waits::printerStopped:
            return reason.isEmpty() || s.isSinhala() ? fillText(s.printSentStoppedPlainTemplate(), "printer", printer)
                                                     : fillText(s.printSentStoppedTemplate(), {{"printer", printer}, {"reason", reason}});
        case SentJob::Waits::held: return fillText(s.printSentHeldTemplate(), "printer", printer);
        case SentJob::Waits::no: break;
        }
        return fillText(s.printSentTemplate(), "printer", printer);
    };
}

// Whether the followers should stop: the program is ending.
std::atomic<bool>& followersStop() {
    static std::atomic<bool> stop{false};
    return stop;
}

// Follows a job the print system took to its end on the follow workers, never on the print worker,
// which goes on with the next job; a word that contradicts "Sent to" is told in its place.
void followToItsEnd(const SentJob& answer, const TellPlace& place, const SentText& sent) {
    if (answer.id <= 0 || answer.waits != SentJob::Waits::no) return;
    static const bool stopsAtQuit = [] {
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] { followersStop() = true; });
        return true;
    }();
    (void)stopsAtQuit;
    whenDone(
        QtConcurrent::run(&printFollowPool(), [answer] { return followSentJob(answer, [] { return followersStop().load(); }); }),
        QCoreApplication::instance(),
        [place, sent](const std::optional<SentJob>& later) {
            if (!later) return;
            if (!later->gaveUp) {
                place.tell([sent, ended = *later](const S& s) { return sent(s, ended); });
                return;
            }
            const PrintedDocument d = place.document;
            const TellPlace::Text gaveUp = [d](const S& s) { return fillText(s.printGivenUpTemplate(), "document", d.name(s)); };
            place.tell(gaveUp, gaveUp);
        },
        [](std::exception_ptr) {});
}

// Ends `promise` with the job once the print system answered for it, and tells what became of it
// wherever the person is; then follows it to its end.
void followJob(QFuture<SentJob> job, TellPlace place, std::shared_ptr<QPromise<void>> promise, SentText sent) {
    whenDone(
        job, QCoreApplication::instance(),
        [promise, place, sent](const SentJob& answer) {
            place.tell([sent, answer](const S& s) { return sent(s, answer); });
            promise->finish();
            followToItsEnd(answer, place, sent);
        },
        [promise, place](std::exception_ptr e) {
            place.tellFailure(e);
            promise->setException(e);
            promise->finish();
        });
}

// What a print needs to know of the document: its pages and the size of the first.
struct PdfShape {
    int pages = 1;
    QSizeF size;
};

// Save a copy, drawing a page: the same wherever the program runs; how a print is asked for is
// the subclass's.
class SystemFacility : public PrintFacility {
public:
    PrintAbilities abilities() const override { return {true, true, true}; }

    // Started when the choice is made, finished at once on Cancel or without a context.
    QFuture<void> print(QWidget* context, const QByteArray& pdf, const PrintedDocument& document) final {
        auto promise = std::make_shared<QPromise<void>>();
        QFuture<void> future = promise->future();
        if (!context) {
            promise->finish();
            return future;
        }
        PdfShape shape;
        try {
            const LoadedPdf loaded(pdf);
            shape = {loaded.document.pageCount(), loaded.document.pagePointSize(0)};
        } catch (const std::exception&) {
        }
        ask(context, pdf, document, shape, std::move(promise));
        return future;
    }

    void share(QWidget* context, const QByteArray& pdf, const QString& fileName) override {
        if (!context) return;
        QPointer<QWidget> where = context;
        const S& s = S::of(context);
        auto notSaved = [where](const QString& why) {
            if (where) showSnackBar(where, S::of(where).copyNotSavedTemplate().replace(QLatin1String("{error}"), why));
        };
        whenDone(
            filePickers().saveFile(context, s.saveCopy(), fileName, {FileTypeGroup{s.pdfDocuments(), {QStringLiteral("pdf")}}}),
            context,
            [where, pdf, notSaved](const std::optional<QString>& path) {
                if (!path || !where) return;
                if (const std::optional<QString> failure = writeWhole(*path, pdf)) {
                    notSaved(*failure);
                    return;
                }
                showSnackBar(where, S::of(where).copySavedTemplate().replace(QLatin1String("{path}"), QDir::toNativeSeparators(*path)));
            },
            [where, notSaved](std::exception_ptr e) { notSaved(failureText(where, e)); });
    }

    QImage rasterise(const QByteArray& pdf, int index, qreal dpi) const override { return rasterisePdfPage(pdf, index, dpi); }

protected:
    virtual void ask(QWidget* context, const QByteArray& pdf, const PrintedDocument& document, PdfShape shape,
                     std::shared_ptr<QPromise<void>> promise) = 0;
};

// Printing through CUPS: the printers are read on the check worker, chosen in the program's own
// chooser and sent to on the print worker. Nothing here asks the print system on this thread;
// neither QPrinter nor Qt's print dialog is used, as both ask it on the thread they run on.
class ChooserFacility final : public SystemFacility {
protected:
    void ask(QWidget* context, const QByteArray& pdf, const PrintedDocument& document, PdfShape shape,
             std::shared_ptr<QPromise<void>> promise) override {
        const int pages = shape.pages;
        const QSizeF size = shape.size;
        QPointer<QWidget> where = context;
        const TellPlace place(context, document);
        // The answer is awaited on the program, not the page: it is told even once the page has gone.
        askPrinters(QCoreApplication::instance(), [where, pdf, place, promise, pages, size](const PrinterList& list) {
            if (list.found != PrintersFound::some) {
                const PrintersFound found = list.found;
                place.tell([found](const S& s) { return notPrintingText(s, found); });
                promise->finish();
                return;
            }
            // Gone before a printer was chosen: nothing was asked of a printer.
            if (!where) {
                promise->finish();
                return;
            }
            const QList<PrinterEntry> printers = list.printers;
            showPrinterChooser(where, printers, pages, [where, pdf, place, promise, size, printers](std::optional<PrintChoice> choice) {
                if (!choice || !where) {
                    promise->finish();
                    return;
                }
                promise->start();
                CupsJob job;
                job.destination = choice->queue;
                job.title = place.document.fileName;
                job.copies = choice->copies;
                if (choice->pages) job.pages.push_back(*choice->pages);
                job.pagePoints = size;
                QString name = choice->queue;
                for (const PrinterEntry& p : printers)
                    if (p.name == choice->queue) name = p.shownName();
                followJob(sendOnWorker(job, pdf), place, promise, sentTo(name));
            });
        });
    }

private:
    static QString notPrintingText(const S& s, PrintersFound found) {
        switch (found) {
        case PrintersFound::none: return s.noPrinterSetUp();
        case PrintersFound::notRunning: return s.printSystemNotRunning();
        default: return s.printerNotAnswering();
        }
    }
};

// The system's print dialog: the printers, copies and pages as the system offers them.
class DialogFacility final : public SystemFacility {
protected:
    void ask(QWidget* context, const QByteArray& pdf, const PrintedDocument& document, PdfShape shape,
             std::shared_ptr<QPromise<void>> promise) override {
        const int pages = shape.pages;
        auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
        printer->setDocName(document.fileName);
        auto* dialog = new QPrintDialog(printer.get(), context);
        // Pages keep the document's own size: no paper or orientation to choose.
        dialog->setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintPageRange |
                           QAbstractPrintDialog::PrintCollateCopies);
        dialog->setMinMax(1, pages);
        dialog->setFromTo(1, pages);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        KolvDialog::registerWindow(dialog, context);
        const TellPlace place(context, document);
        QObject::connect(dialog, &QDialog::finished, dialog, [printer, pdf, place, promise](int result) {
            if (result != QDialog::Accepted) {
                promise->finish();
                return;
            }
            promise->start();
            // A file is told where it went, as a saved copy is; a printer that it has the job.
            SentText wentTo = sentTo(printer->printerName());
            if (printer->outputFormat() == QPrinter::PdfFormat) {
                const QString path = QDir::toNativeSeparators(printer->outputFileName());
                wentTo = [path](const S& s, const SentJob&) { return fillText(s.copySavedTemplate(), "path", path); };
            }
            followJob(printOnWorker(printer, pdf), place, promise, wentTo);
        });
        dialog->open();
    }
};

QMutex& seamMutex() {
    static QMutex m;
    return m;
}
std::shared_ptr<PrintFacility>& currentFacility() {
    static std::shared_ptr<PrintFacility> f;
    return f;
}

} // namespace

PrintFacility& printFacility() {
    QMutexLocker lock(&seamMutex());
    if (!currentFacility())
        currentFacility() = printsThroughCups() ? std::shared_ptr<PrintFacility>(std::make_shared<ChooserFacility>())
                                                : systemPrintDialogFacility();
    return *currentFacility();
}

std::shared_ptr<PrintFacility> systemPrintDialogFacility() { return std::make_shared<DialogFacility>(); }

void setPrintFacility(std::shared_ptr<PrintFacility> facility) {
    QMutexLocker lock(&seamMutex());
    currentFacility() = std::move(facility);
}

QString PrintedDocument::word(const S& s) const {
    switch (kind) {
    case Kind::bill: return s.printedBill();
    case Kind::paymentReceipt: return s.printedPaymentReceipt();
    case Kind::quotation: return s.printedQuotation();
    case Kind::sampleBill: return s.printedSampleBill();
    case Kind::document: break;
    }
    return s.printedDocument();
}

QString PrintedDocument::name(const S& s) const {
    switch (kind) {
    case Kind::bill: return fillText(s.printedBillTemplate(), "n", number);
    case Kind::paymentReceipt: return fillText(s.printedPaymentReceiptTemplate(), "n", number);
    case Kind::quotation: return fillText(s.printedQuotationTemplate(), "n", number);
    case Kind::sampleBill: return s.printedSampleBillName();
    case Kind::document: break;
    }
    return s.printedDocumentName();
}

QString printFailureText(const S& s, std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const PrintFailure& failure) {
        return failure.text(s);
    } catch (...) {
        return failureText(s, e);
    }
}

std::optional<QString> writeWhole(const QString& path, const QByteArray& bytes) {
    // A new copy holds a customer's name, number and address: the account's alone. A file the
    // person chose to replace keeps its own rights; a stick without Unix rights keeps its own.
    const bool isNew = !QFileInfo::exists(path);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return file.errorString();
    if (isNew) file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(bytes) != bytes.size()) {
        const QString why = file.errorString();
        file.cancelWriting();
        return why;
    }
    if (!file.commit()) return file.errorString();
    return std::nullopt;
}

QByteArray encodePng(const QImage& image) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (image.isNull() || !image.save(&buffer, "PNG", 80)) return {};
    return png;
}

QImage rasterisePdfPage(const QByteArray& pdf, int index, qreal dpi) {
    LoadedPdf loaded(pdf);
    if (index < 0 || index >= loaded.document.pageCount()) throw PrintFailure(TextId::noSuchPage);
    const QSizeF points = loaded.document.pagePointSize(index);
    const QSize pixels(int(std::ceil(points.width() * dpi / 72)), int(std::ceil(points.height() * dpi / 72)));
    const QImage ink = loaded.document.render(index, pixels);
    if (ink.isNull()) throw PrintFailure(TextId::pageNotDrawn);
    return onWhitePaper(ink);
}

namespace {

// A pool whose idle threads end after half a minute; never deleted, as work may outlive main.
QThreadPool* workerPool(int threads) {
    auto* p = new QThreadPool;
    p->setMaxThreadCount(threads);
    p->setExpiryTimeout(30000);
    return p;
}

} // namespace

QThreadPool& printPool() {
    static QThreadPool* pool = workerPool(1);
    return *pool;
}

QThreadPool& printFollowPool() {
    static QThreadPool* pool = workerPool(4);
    return *pool;
}

QThreadPool& printCheckPool() {
    static QThreadPool* pool = workerPool(2);
    return *pool;
}

namespace {

// Runs `work` on the print worker; the future carries its answer or its failure.
QFuture<SentJob> onPrintWorker(std::function<SentJob()> work) {
    auto promise = std::make_shared<QPromise<SentJob>>();
    QFuture<SentJob> future = promise->future();
    promise->start();
    printPool().start([promise, work = std::move(work)] {
        try {
            promise->addResult(work());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

SentJob printNow(QPrinter& printer, const QByteArray& pdf) {
    // Where the program prints through CUPS, Qt's printers are its queues: one that is gone is
    // not found, never drawn into Qt's own printing, which would drop the failure.
    if (printer.outputFormat() == QPrinter::NativeFormat && printsThroughCups()) {
        LoadedPdf loaded(pdf);
        CupsJob job;
        job.destination = printer.printerName();
        job.title = printer.docName();
        job.copies = printer.copyCount();
        job.collate = printer.collateCopies();
        if (printer.printRange() == QPrinter::PageRange)
            for (const QPageRanges::Range& r : printer.pageRanges().toRangeList()) job.pages.push_back({r.from, r.to});
        job.pagePoints = loaded.document.pagePointSize(0);
        job.dialogOptions = printer.printEngine()->property(kCupsOptions).toStringList();
        qInfo().noquote() << "Printing" << job.title << "on" << job.destination << "as the PDF itself, through CUPS";
        return sendToCups(job, pdf);
    }
    qInfo().noquote() << "Printing" << printer.docName() << "on"
                      << (printer.outputFormat() == QPrinter::PdfFormat ? printer.outputFileName() : printer.printerName())
                      << "as pages drawn at" << std::min(printer.resolution(), kMaxDrawnDpi) << "dpi";
    printPdfTo(printer, pdf);
    return {};
}

} // namespace

QFuture<SentJob> printOnWorker(std::shared_ptr<QPrinter> printer, const QByteArray& pdf) {
    return onPrintWorker([printer = std::move(printer), pdf] { return printNow(*printer, pdf); });
}

QFuture<SentJob> sendOnWorker(const CupsJob& job, const QByteArray& pdf) {
    return onPrintWorker([job, pdf] {
        qInfo().noquote() << "Printing" << job.title << "on" << job.destination << "as the PDF itself, through CUPS";
        return sendToCups(job, pdf);
    });
}

void printPdfTo(QPrinter& printer, const QByteArray& pdf) {
    LoadedPdf loaded(pdf);
    const int count = loaded.document.pageCount();
    QList<int> pages;
    const QPageRanges ranges = printer.printRange() == QPrinter::PageRange ? printer.pageRanges() : QPageRanges();
    for (int i = 0; i < count; ++i)
        if (ranges.isEmpty() || ranges.contains(i + 1)) pages << i;
    if (pages.isEmpty()) throw PrintFailure(TextId::noChosenPages);
    // A printer that makes no copies itself (a PDF file) gets each one drawn: whole sets when
    // collated, else each page its number of times.
    const int copies = printer.supportsMultipleCopies() ? 1 : std::max(1, printer.copyCount());
    QList<int> drawn;
    for (int n = 0; n < copies * pages.size(); ++n)
        drawn << (printer.collateCopies() ? pages[n % pages.size()] : pages[n / copies]);
    if (printer.resolution() > kMaxDrawnDpi) printer.setResolution(kMaxDrawnDpi);
    QPainter painter;
    for (int i : drawn) {
        const QSizeF points = loaded.document.pagePointSize(i);
        printer.setFullPage(true);
        printer.setPageSize(QPageSize(points, QPageSize::Point, {}, QPageSize::ExactMatch));
        printer.setPageOrientation(QPageLayout::Portrait);
        printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
        if (!painter.isActive()) {
            if (!painter.begin(&printer)) throw PrintFailure(TextId::printerDidNotStart);
            // Bands go out as they are, not as JPEG.
            painter.setRenderHint(QPainter::LosslessImageRendering);
        } else if (!printer.newPage()) {
            throw PrintFailure(TextId::printerRefusedPage);
        }
        const QRect page = printer.pageLayout().fullRectPixels(printer.resolution());
        const QSize full = page.size();
        const int quiet = std::max(2, printer.resolution() * kQuietRowsPer100Dpi / 100);
        // Every band is drawn at the same height, the last one too: the page's place in a band
        // depends on the band's height, so bands of other heights would not meet exactly.
        const int rows = kBandHeight + quiet;
        for (int top = 0; top < full.height();) {
            QPdfDocumentRenderOptions options;
            options.setScaledSize(full);
            options.setScaledClipRect(QRect(0, top, full.width(), rows));
            const QImage ink = loaded.document.render(i, QSize(full.width(), rows), options);
            if (ink.isNull()) throw PrintFailure(TextId::pageNotDrawn);
            const QImage paper = onWhitePaper(ink);
            const int left = full.height() - top;
            const int end = left <= kBandHeight ? left : quietEnd(paper, kBandHeight, quiet);
            painter.drawImage(QPoint(0, top), paper.copy(0, 0, paper.width(), end));
            top += end;
        }
    }
    if (!painter.end() || printer.printerState() == QPrinter::Error || printer.printerState() == QPrinter::Aborted)
        throw PrintFailure(TextId::printerRefusedJob);
}

} // namespace varnoke
