#include "printing/print_facility.h"

#include "data/db/database.h"
#include "data/db_errors.h"
#include "l10n/strings.h"
#include "printing/cups_job.h"
#include "printing/print_failure.h"
#include "widgets/file_pickers.h"
#include "widgets/snack_bar.h"

#include <QBuffer>
#include <QComboBox>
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
#include <QSaveFile>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent>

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

// How long the window waits for the print system's first answer before it says the printer is
// not answering; the question itself gives up a little earlier (kPrintSystemWaitMs).
constexpr int kPrinterCheckBoundMs = kPrintSystemWaitMs + 2000;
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

void tell(QWidget* where, const QString& text) {
    if (where) showSnackBar(where, text, 8000);
}

// Asks the print system for its printers on the check worker; `answer` runs on `context` with
// the answer, or with noAnswer once kPrinterCheckBoundMs passed without one (a later answer is
// dropped). The window never waits for the print system.
void checkPrinters(QObject* context, std::function<void(PrintersFound)> answer) {
    auto decided = std::make_shared<bool>(false);
    auto once = [decided, answer = std::move(answer)](PrintersFound found) {
        if (std::exchange(*decided, true)) return;
        answer(found);
    };
    QTimer::singleShot(kPrinterCheckBoundMs, context, [once] { once(PrintersFound::noAnswer); });
    whenDone(
        QtConcurrent::run(&printCheckPool(), [] { return findPrinters(); }), context, [once](PrintersFound found) { once(found); },
        [once](std::exception_ptr) { once(PrintersFound::noAnswer); });
}

// Qt's print dialog asks the print system for the chosen printer on the user-interface thread
// when Print is pressed and when another printer is chosen in it, and waits up to a minute for a
// server that has stopped answering. The question goes to the check worker first; a server that
// does not answer closes the dialog with the not-answering message. Print to File needs no server.
class CheckedPrintDialog final : public QPrintDialog {
public:
    CheckedPrintDialog(QPrinter* printer, QWidget* parent) : QPrintDialog(printer, parent) {
        // Qt also reads a printer chosen inside the dialog from the print system on this thread
        // (its details, its PPD): the choice reaches Qt only once the check worker has heard the
        // print system answer. Without Qt's printer list as known, Qt's own handling stays.
        printers_ = findChild<QComboBox*>(QStringLiteral("printers"));
        for (QObject* o = printers_; o && !choiceHandler_; o = o->parent())
            if (o->metaObject()->indexOfMethod("_q_printerChanged(int)") >= 0) choiceHandler_ = o;
        if (!printers_ || !choiceHandler_ ||
            !disconnect(printers_, SIGNAL(currentIndexChanged(int)), choiceHandler_, SLOT(_q_printerChanged(int))))
            return;
        shown_ = printers_->currentIndex();
        connect(printers_, &QComboBox::currentIndexChanged, this, [this](int index) { printerChosen(index); });
    }

    void accept() override {
        if (checking_) return;
        if (toFile()) {
            QPrintDialog::accept();
            return;
        }
        askPrintSystem([this] { QPrintDialog::accept(); });
    }

private:
    // Runs `answered` once the print system answered the check worker; a print system that does
    // not answer closes the dialog with the not-answering message. A server that went away since
    // the dialog opened fails the print on the worker.
    void askPrintSystem(std::function<void()> answered) {
        checking_ = true;
        // The focus goes back where it was once the dialog takes keys again.
        QPointer<QWidget> focus = focusWidget();
        setEnabled(false);
        QPointer<CheckedPrintDialog> self = this;
        checkPrinters(this, [self, focus, answered = std::move(answered)](PrintersFound found) {
            if (!self) return;
            self->checking_ = false;
            self->setEnabled(true);
            if (focus) focus->setFocus();
            if (found == PrintersFound::noAnswer) {
                QPointer<QWidget> where = self->parentWidget();
                self->reject();
                tell(where, S::of(where).printerNotAnswering());
                return;
            }
            answered();
        });
    }

    void printerChosen(int index) {
        if (index == shown_) return;
        if (isFileEntry(index)) return handToQt(index);
        askPrintSystem([this, index] { handToQt(index); });
    }

    void handToQt(int index) {
        shown_ = index;
        QMetaObject::invokeMethod(choiceHandler_, "_q_printerChanged", Qt::DirectConnection, Q_ARG(int, index));
    }

    // The last entry of Qt's list is its Print to File entry.
    bool isFileEntry(int index) const { return printers_ && printers_->count() > 0 && index == printers_->count() - 1; }
    bool toFile() const {
        const auto* printers = findChild<QComboBox*>(QStringLiteral("printers"));
        return printers && printers->count() > 0 && printers->currentIndex() == printers->count() - 1 &&
               printer()->outputFormat() == QPrinter::PdfFormat;
    }

    QComboBox* printers_ = nullptr;
    QObject* choiceHandler_ = nullptr;
    int shown_ = -1;
    bool checking_ = false;
};

class SystemFacility final : public PrintFacility {
public:
    PrintAbilities abilities() const override { return {true, true, true}; }

    QFuture<void> print(QWidget* context, const QByteArray& pdf, const QString& fileName) override {
        // Started when the dialog is accepted, finished at once on Cancel.
        auto promise = std::make_shared<QPromise<void>>();
        QFuture<void> future = promise->future();
        QPointer<QWidget> where = context;
        if (!context) {
            promise->finish();
            return future;
        }
        // The dialog lists the printers on this thread: it opens only once the print system has
        // answered, and when it has no printer the cashier is told what to do instead.
        checkPrinters(context, [where, pdf, fileName, promise](PrintersFound found) {
            if (!where || found != PrintersFound::some) {
                if (where)
                    tell(where, found == PrintersFound::none ? S::of(where).noPrinterSetUp() : S::of(where).printerNotAnswering());
                promise->finish();
                return;
            }
            openDialog(where, pdf, fileName, promise);
        });
        return future;
    }

    static void openDialog(QWidget* context, const QByteArray& pdf, const QString& fileName,
                           std::shared_ptr<QPromise<void>> promise) {
        int pages = 1;
        try {
            pages = LoadedPdf(pdf).document.pageCount();
        } catch (const std::exception&) {
        }
        auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
        printer->setDocName(fileName);
        auto* dialog = new CheckedPrintDialog(printer.get(), context);
        // Pages keep the document's own size: no paper or orientation to choose.
        dialog->setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintPageRange |
                           QAbstractPrintDialog::PrintCollateCopies);
        dialog->setMinMax(1, pages);
        dialog->setFromTo(1, pages);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<QWidget> where = context;
        QObject::connect(dialog, &QDialog::finished, dialog, [printer, pdf, where, promise](int result) {
            if (result != QDialog::Accepted) {
                promise->finish();
                return;
            }
            promise->start();
            QObject* owner = where ? static_cast<QObject*>(where.data()) : QCoreApplication::instance();
            // A file is told where it went, as a saved copy is.
            const QString file = printer->outputFormat() == QPrinter::PdfFormat ? printer->outputFileName() : QString();
            whenDone(
                printOnWorker(printer, pdf), owner,
                [promise, where, file] {
                    if (where && !file.isEmpty())
                        tell(where, S::of(where).copySavedTemplate().replace(QLatin1String("{path}"), QDir::toNativeSeparators(file)));
                    promise->finish();
                },
                [promise, where](std::exception_ptr e) {
                    if (where)
                        tell(where, S::of(where).printFailedTemplate().replace(QLatin1String("{error}"), printFailureText(S::of(where), e)));
                    promise->setException(e);
                    promise->finish();
                });
        });
        dialog->open();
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
    if (!currentFacility()) currentFacility() = std::make_shared<SystemFacility>();
    return *currentFacility();
}

void setPrintFacility(std::shared_ptr<PrintFacility> facility) {
    QMutexLocker lock(&seamMutex());
    currentFacility() = std::move(facility);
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
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return file.errorString();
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

QThreadPool& printPool() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(1);
        p->setExpiryTimeout(30000);
        return p;
    }();
    return *pool;
}

QThreadPool& printCheckPool() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(2);
        p->setExpiryTimeout(30000);
        return p;
    }();
    return *pool;
}

namespace {

void printNow(QPrinter& printer, const QByteArray& pdf) {
    const QString queue = printer.printerName();
    if (printer.outputFormat() == QPrinter::NativeFormat && isCupsDestination(queue)) {
        LoadedPdf loaded(pdf);
        CupsJob job;
        job.destination = queue;
        job.title = printer.docName();
        job.copies = printer.copyCount();
        job.collate = printer.collateCopies();
        if (printer.printRange() == QPrinter::PageRange)
            for (const QPageRanges::Range& r : printer.pageRanges().toRangeList()) job.pages.push_back({r.from, r.to});
        job.pagePoints = loaded.document.pagePointSize(0);
        job.dialogOptions = printer.printEngine()->property(kCupsOptions).toStringList();
        qInfo().noquote() << "Printing" << job.title << "on" << queue << "as the PDF itself, through CUPS";
        sendToCups(job, pdf);
        return;
    }
    qInfo().noquote() << "Printing" << printer.docName() << "on"
                      << (printer.outputFormat() == QPrinter::PdfFormat ? printer.outputFileName() : queue) << "as pages drawn at"
                      << std::min(printer.resolution(), kMaxDrawnDpi) << "dpi";
    printPdfTo(printer, pdf);
}

} // namespace

QFuture<void> printOnWorker(std::shared_ptr<QPrinter> printer, const QByteArray& pdf) {
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    printPool().start([promise, printer = std::move(printer), pdf] {
        try {
            printNow(*printer, pdf);
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

void printPdfTo(QPrinter& printer, const QByteArray& pdf) {
    LoadedPdf loaded(pdf);
    const int count = loaded.document.pageCount();
    QList<int> pages;
    const QPageRanges ranges = printer.printRange() == QPrinter::PageRange ? printer.pageRanges() : QPageRanges();
    for (int i = 0; i < count; ++i)
        if (ranges.isEmpty() || ranges.contains(i + 1)) pages << i;
    if (pages.isEmpty()) throw PrintFailure(TextId::noChosenPages);
    if (printer.resolution() > kMaxDrawnDpi) printer.setResolution(kMaxDrawnDpi);
    QPainter painter;
    for (int i : pages) {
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
