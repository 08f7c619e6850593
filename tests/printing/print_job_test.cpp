// Printing through a real print system: the private cupsd that scripts/print_server.sh starts for
// the test run (CUPS_SERVER), whose cups-pdf queues write what they receive into
// VARNOKE_PRINT_OUT. Without an answering server these tests are skipped, saying so.
#include "printing/fixtures.h"
#include "printing/pdf_preview.h"
#include "printing/pdf_tools.h"
#include "printing/print_facility.h"

#include "support/test_util.h"
#include "widgets/snack_bar.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

namespace varnoke {
namespace {

using namespace test;

struct PrintServer {
    QString out;

    static std::optional<PrintServer> find() {
        const QString out = qEnvironmentVariable("VARNOKE_PRINT_OUT");
        if (qEnvironmentVariableIsEmpty("CUPS_SERVER") || out.isEmpty() || !QDir(out).exists()) return std::nullopt;
        QProcess p;
        p.start(QStringLiteral("lpstat"), {QStringLiteral("-r")});
        if (!p.waitForFinished(10000) || p.exitCode() != 0) return std::nullopt;
        return PrintServer{out};
    }
    // cupsreject and cupsaccept live in /usr/sbin, which a user's PATH may leave out.
    static bool tool(const QString& name, const QString& queue) {
        QString program = QStandardPaths::findExecutable(name);
        if (program.isEmpty()) program = QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin")});
        QProcess p;
        p.start(program, {queue});
        return p.waitForFinished(10000) && p.exitCode() == 0;
    }
    // A job title of this run that names the file cups-pdf writes (it keeps letters and digits).
    static QString title(const char* tag) {
        static int n = 0;
        return QStringLiteral("vk%1n%2z%3").arg(QCoreApplication::applicationPid()).arg(++n).arg(QLatin1String(tag));
    }
    QStringList outputs(const QString& title) const {
        return QDir(out).entryList({title + QStringLiteral("*.pdf")}, QDir::Files);
    }
    // The document cups-pdf wrote for the job, once it is whole.
    QByteArray output(const QString& title) const {
        QByteArray whole;
        waitUntil(
            [&] {
                const QStringList names = outputs(title);
                if (names.size() != 1) return false;
                QFile f(QDir(out).filePath(names[0]));
                if (!f.open(QIODevice::ReadOnly)) return false;
                const QByteArray bytes = f.readAll();
                if (bytes.isEmpty() || !bytes.trimmed().endsWith("%%EOF") || bytes != whole) {
                    whole = bytes;
                    return false;
                }
                return true;
            },
            90000);
        return whole;
    }
};

#define NEED_PRINT_SERVER(server)                                                                                                  \
    const std::optional<PrintServer> server = PrintServer::find();                                                                \
    if (!server) GTEST_SKIP() << "No print server answers (CUPS_SERVER, VARNOKE_PRINT_OUT): scripts/test.sh starts one"

void expectSameSizes(const QList<QSizeF>& printed, const QList<QSizeF>& document) {
    ASSERT_EQ(printed.size(), document.size());
    // cups-pdf goes through PostScript, which keeps page sizes in whole points.
    for (qsizetype i = 0; i < printed.size(); ++i) {
        EXPECT_NEAR(printed[i].width(), document[i].width(), 1) << "page " << i + 1;
        EXPECT_NEAR(printed[i].height(), document[i].height(), 1) << "page " << i + 1;
    }
}

QByteArray threePageA4(const QString& language = QStringLiteral("en")) {
    return saleReceiptPdf(printShop(QStringLiteral("a4"), language), billOfLines(70), kPrintNow);
}

// A CUPS queue gets the document itself: its pages at their own sizes and its text as text,
// with the copies and pages the dialog gave.
TEST(PrintSystem, QueuesGetTheDocumentItselfAtItsSizes) {
    NEED_PRINT_SERVER(server);
    struct Case {
        const char* tag;
        const char* queue;
        QByteArray pdf;
    };
    for (const Case& c : {Case{"roll", "VarnokeRoll", saleReceiptPdf(printShop(), workedExample(), kPrintNow)},
                          Case{"rollsi", "VarnokeRoll", saleReceiptPdf(printShop(QStringLiteral("80mm"), QStringLiteral("si")),
                                                                       workedExample(), kPrintNow)},
                          Case{"afour", "VarnokeA4", threePageA4()}, Case{"afoursi", "VarnokeA4", threePageA4(QStringLiteral("si"))}}) {
        SCOPED_TRACE(c.tag);
        auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
        printer->setPrinterName(QString::fromLatin1(c.queue));
        const QString title = PrintServer::title(c.tag);
        printer->setDocName(title);
        ASSERT_NO_THROW(await(printOnWorker(printer, c.pdf), 60000));
        const PdfProbe document(c.pdf);
        const PdfProbe printed(server->output(title));
        expectSameSizes(printed.pages(), document.pages());
        EXPECT_EQ(printed.text(), document.text());
        EXPECT_TRUE(printed.text().contains(QStringLiteral("Powered by Ostrivane")));
    }

    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setPrinterName(QStringLiteral("VarnokeA4"));
    const QString title = PrintServer::title("copies");
    printer->setDocName(title);
    printer->setCopyCount(2);
    printer->setPrintRange(QPrinter::PageRange);
    printer->setFromTo(2, 3);
    ASSERT_NO_THROW(await(printOnWorker(printer, threePageA4()), 60000));
    const PdfProbe printed(server->output(title));
    const QString text = printed.text();
    EXPECT_EQ(printed.pages().size(), 4);
    EXPECT_EQ(text.count(QStringLiteral("Item 70\n")), 2);
    EXPECT_FALSE(text.contains(QStringLiteral("Item 1\n")));
}

struct DialogTest : ::testing::Test {
    QTemporaryDir dir;
    QString title = PrintServer::title("dialog");
    std::unique_ptr<PdfPreview> preview;
    QPushButton* print = nullptr;

    void SetUp() override {
        setPrintFacility(nullptr);
        const QByteArray pdf = threePageA4();
        preview = std::make_unique<PdfPreview>([pdf] { return QtFuture::makeReadyFuture(pdf); }, title);
        preview->resize(600, 800);
        preview->show();
        ASSERT_TRUE(waitUntil([&] { return preview->state() == PdfPreview::State::ready; }));
        print = preview->findChild<QPushButton*>(QStringLiteral("pdfPrint"));
        ASSERT_TRUE(print);
    }
    void TearDown() override {
        // A print still going belongs to the worker; it ends before the next test's.
        preview.reset();
        printPool().waitForDone();
    }
    // Presses Print and gives the print dialog it opens, on `printer` ("" for Print to File).
    QPrintDialog* openDialog(const QString& printer) {
        QTest::mouseClick(print, Qt::LeftButton);
        QPrintDialog* dialog = nullptr;
        if (!waitUntil([&] { return (dialog = preview->findChild<QPrintDialog*>()) && dialog->isVisible(); })) return nullptr;
        auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
        const int index = printer.isEmpty() ? printers->count() - 1 : printers->findText(printer);
        if (index < 0) return nullptr;
        printers->setCurrentIndex(index);
        return dialog;
    }
    static void press(QPrintDialog* dialog, QDialogButtonBox::StandardButton which) {
        QTest::mouseClick(dialog->findChild<QDialogButtonBox*>()->button(which), Qt::LeftButton);
    }
};

// The drawing goes on a worker: the Print button waits, the window keeps answering, and the
// pages come out at the printer's resolution, held to 600 dpi.
TEST_F(DialogTest, PrintButtonWaitsWhileTheWindowKeepsWorking) {
    QPrintDialog* dialog = openDialog({});
    ASSERT_TRUE(dialog);
    const QString path = dir.filePath("printed.pdf");
    dialog->findChild<QLineEdit*>(QStringLiteral("filename"))->setText(path);
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(10);
    press(dialog, QDialogButtonBox::Ok);
    EXPECT_TRUE(waitUntil([&] { return !print->isEnabled() && print->text() == "Printing…"; }));
    auto* spinner = preview->findChild<QWidget*>(QStringLiteral("pdfPrintSpinner"));
    EXPECT_TRUE(spinner && spinner->isVisible());
    const int ticksWhenAccepted = ticks;
    ASSERT_TRUE(waitUntil([&] { return print->isEnabled(); }, 90000));
    EXPECT_GT(ticks, ticksWhenAccepted + 2);
    EXPECT_EQ(print->text(), "Print");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const PdfProbe printed(f.readAll());
    EXPECT_EQ(printed.pages().size(), 3);
    ASSERT_FALSE(printed.images().isEmpty());
    EXPECT_NEAR(printed.images()[0].width, 595 * 600 / 72.0, 1);
    EXPECT_EQ(snackBarText(preview.get()), "");
}

// The dialog offers the document's pages; Cancel sends nothing.
TEST_F(DialogTest, OffersTheDocumentsPagesAndCancelSendsNothing) {
    NEED_PRINT_SERVER(server);
    QPrintDialog* dialog = openDialog(QStringLiteral("VarnokeA4"));
    ASSERT_TRUE(dialog);
    auto* to = dialog->findChild<QSpinBox*>(QStringLiteral("to"));
    EXPECT_EQ(to->maximum(), 3);
    EXPECT_EQ(to->value(), 3);
    EXPECT_EQ(dialog->findChild<QSpinBox*>(QStringLiteral("from"))->value(), 1);
    press(dialog, QDialogButtonBox::Cancel);
    EXPECT_TRUE(waitUntil([&] { return !preview->findChild<QPrintDialog*>(); }));
    EXPECT_TRUE(print->isEnabled());
    EXPECT_EQ(print->text(), "Print");

    // A job sent after it on the same queue comes out; the cancelled one never does.
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setPrinterName(QStringLiteral("VarnokeA4"));
    const QString after = PrintServer::title("after");
    printer->setDocName(after);
    ASSERT_NO_THROW(await(printOnWorker(printer, threePageA4()), 60000));
    EXPECT_FALSE(server->output(after).isEmpty());
    EXPECT_TRUE(server->outputs(title).isEmpty());
}

// A queue that refuses jobs gives the print-failed message with its reason; once it takes jobs
// again, printing again works.
TEST_F(DialogTest, RefusedJobIsToldAndCanBeTriedAgain) {
    NEED_PRINT_SERVER(server);
    const QString queue = QStringLiteral("VarnokeClosed");
    ASSERT_TRUE(PrintServer::tool(QStringLiteral("cupsreject"), queue));
    QPrintDialog* dialog = openDialog(queue);
    ASSERT_TRUE(dialog);
    press(dialog, QDialogButtonBox::Ok);
    const bool told = waitUntil([&] { return snackBarText(preview.get()).startsWith("Could not print: "); }, 60000);
    PrintServer::tool(QStringLiteral("cupsaccept"), queue);
    ASSERT_TRUE(told) << snackBarText(preview.get()).toStdString();
    EXPECT_TRUE(snackBarText(preview.get()).contains("not accepting jobs")) << snackBarText(preview.get()).toStdString();
    EXPECT_TRUE(waitUntil([&] { return print->isEnabled() && print->text() == "Print"; }));

    dialog = openDialog(queue);
    ASSERT_TRUE(dialog);
    press(dialog, QDialogButtonBox::Ok);
    EXPECT_EQ(PdfProbe(server->output(title)).pages().size(), 3);
}

} // namespace
} // namespace varnoke
