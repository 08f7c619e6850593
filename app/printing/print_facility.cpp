#include "printing/print_facility.h"

#include "data/db/database.h"
#include "data/db_errors.h"
#include "l10n/strings.h"
#include "widgets/file_pickers.h"
#include "widgets/snack_bar.h"

#include <QBuffer>
#include <QDir>
#include <QMutex>
#include <QPainter>
#include <QPdfDocument>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QSaveFile>

#include <cmath>
#include <stdexcept>

namespace varnoke {

namespace {

// Pages are drawn in bands so a page at a printer's resolution never needs one huge picture.
constexpr int kBandHeight = 1024;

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

class SystemFacility final : public PrintFacility {
public:
    PrintAbilities abilities() const override { return {true, true, true}; }

    void print(QWidget* context, const QByteArray& pdf, const QString& fileName) override {
        auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
        printer->setDocName(fileName);
        auto* dialog = new QPrintDialog(printer.get(), context);
        // Pages keep the document's own size: no paper or orientation to choose.
        dialog->setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintCollateCopies);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<QWidget> where = context;
        QObject::connect(dialog, &QDialog::accepted, dialog, [printer, pdf, where] {
            try {
                printPdfTo(*printer, pdf);
            } catch (const std::exception& e) {
                if (where)
                    showSnackBar(where, S::of(where).printFailedTemplate().replace(QLatin1String("{error}"), QString::fromUtf8(e.what())));
            }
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
    // The page is drawn on transparent pixels; a page on screen or in a PNG is white paper.
    QImage page(ink.size(), QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter p(&page);
    p.drawImage(0, 0, ink);
    p.end();
    return page;
}

void printPdfTo(QPrinter& printer, const QByteArray& pdf) {
    LoadedPdf loaded(pdf);
    QPainter painter;
    for (int i = 0; i < loaded.document.pageCount(); ++i) {
        const QSizeF points = loaded.document.pagePointSize(i);
        printer.setFullPage(true);
        printer.setPageSize(QPageSize(points, QPageSize::Point, {}, QPageSize::ExactMatch));
        printer.setPageOrientation(QPageLayout::Portrait);
        printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
        if (i == 0) {
            if (!painter.begin(&printer)) throw std::runtime_error("The printer did not start.");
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
            const QImage part = loaded.document.render(i, QSize(full.width(), band), options);
            if (part.isNull()) throw std::runtime_error("The page could not be drawn.");
            painter.drawImage(QPoint(0, top), part);
        }
    }
    if (!painter.end()) throw std::runtime_error("The printer did not finish.");
}

} // namespace varnoke
