#include "printing/print_facility.h"

#include "data/db/database.h"
#include "data/db_errors.h"
#include "l10n/strings.h"
#include "printing/cups_job.h"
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
#include <QSaveFile>
#include <QThreadPool>

#include <cmath>
#include <stdexcept>

namespace varnoke {

namespace {

// Pages are drawn in bands so a page at a printer's resolution never needs one huge picture.
constexpr int kBandHeight = 1024;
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
            throw std::runtime_error("The document could not be read.");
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

class SystemFacility final : public PrintFacility {
public:
    PrintAbilities abilities() const override { return {true, true, true}; }

    QFuture<void> print(QWidget* context, const QByteArray& pdf, const QString& fileName) override {
        // Started when the dialog is accepted, finished at once on Cancel.
        auto promise = std::make_shared<QPromise<void>>();
        int pages = 1;
        try {
            pages = LoadedPdf(pdf).document.pageCount();
        } catch (const std::exception&) {
        }
        auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
        printer->setDocName(fileName);
        auto* dialog = new QPrintDialog(printer.get(), context);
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
            whenDone(
                printOnWorker(printer, pdf), owner, [promise] { promise->finish(); },
                [promise, where](std::exception_ptr e) {
                    if (where) {
                        QString why;
                        try {
                            std::rethrow_exception(e);
                        } catch (const std::exception& failure) {
                            why = QString::fromUtf8(failure.what());
                        } catch (...) {
                            why = friendlyDbError(e);
                        }
                        showSnackBar(where, S::of(where).printFailedTemplate().replace(QLatin1String("{error}"), why));
                    }
                    promise->setException(e);
                    promise->finish();
                });
        });
        dialog->open();
        return promise->future();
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
            [notSaved](std::exception_ptr e) { notSaved(friendlyDbError(e)); });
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
    if (index < 0 || index >= loaded.document.pageCount()) throw std::runtime_error("The document has no such page.");
    const QSizeF points = loaded.document.pagePointSize(index);
    const QSize pixels(int(std::ceil(points.width() * dpi / 72)), int(std::ceil(points.height() * dpi / 72)));
    const QImage ink = loaded.document.render(index, pixels);
    if (ink.isNull()) throw std::runtime_error("The page could not be drawn.");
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
    if (pages.isEmpty()) throw std::runtime_error("The document has none of the chosen pages.");
    if (printer.resolution() > kMaxDrawnDpi) printer.setResolution(kMaxDrawnDpi);
    QPainter painter;
    for (int i : pages) {
        const QSizeF points = loaded.document.pagePointSize(i);
        printer.setFullPage(true);
        printer.setPageSize(QPageSize(points, QPageSize::Point, {}, QPageSize::ExactMatch));
        printer.setPageOrientation(QPageLayout::Portrait);
        printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
        if (!painter.isActive()) {
            if (!painter.begin(&printer)) throw std::runtime_error("The printer did not start.");
            // Bands go out as they are, not as JPEG.
            painter.setRenderHint(QPainter::LosslessImageRendering);
        } else if (!printer.newPage()) {
            throw std::runtime_error("The printer did not take the next page.");
        }
        const QRect page = printer.pageLayout().fullRectPixels(printer.resolution());
        const QSize full = page.size();
        for (int top = 0; top < full.height(); top += kBandHeight) {
            const int band = std::min(kBandHeight, full.height() - top);
            QPdfDocumentRenderOptions options;
            options.setScaledSize(full);
            options.setScaledClipRect(QRect(0, top, full.width(), band));
            const QImage ink = loaded.document.render(i, QSize(full.width(), band), options);
            if (ink.isNull()) throw std::runtime_error("The page could not be drawn.");
            painter.drawImage(QPoint(0, top), onWhitePaper(ink));
        }
    }
    if (!painter.end() || printer.printerState() == QPrinter::Error || printer.printerState() == QPrinter::Aborted)
        throw std::runtime_error("The printer did not take the job.");
}

} // namespace varnoke
