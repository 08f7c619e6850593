// Printing through a real print system: the private cupsd that scripts/print_server.sh starts for
// the test run (CUPS_SERVER), whose cups-pdf queues write what they receive into
// VARNOKE_PRINT_OUT. Without an answering server these tests are skipped, saying so.
#include "printing/fixtures.h"
#include "printing/pdf_preview.h"
#include "printing/pdf_tools.h"
#include "printing/print_facility.h"

#include "l10n/strings.h"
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
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTimer>

#ifdef VARNOKE_HAVE_CUPS
#include <cups/cups.h>
#endif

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
        // Another printer is taken once the print system has answered about it.
        if (!waitUntil([&] { return dialog->isEnabled(); }, 10000)) return nullptr;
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
    // A file is told where it went, as a saved copy is.
    EXPECT_EQ(snackBarText(preview.get()), "Saved to " + QDir::toNativeSeparators(path));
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

// Where the print system would be. `gone`: nothing listens (a server that stopped, or none at
// all). `stuck`: connections are taken and never answered, as a stopped (SIGSTOP) or hung server
// does. The questions of the printing workers read CUPS_SERVER afresh each time.
struct ServerPlace {
    enum Kind { gone, stuck };
    QTcpServer listener;
    QByteArray before = qgetenv("CUPS_SERVER");
    bool hadBefore = qEnvironmentVariableIsSet("CUPS_SERVER");

    explicit ServerPlace(Kind kind) {
        listener.listen(QHostAddress::LocalHost);
        const quint16 port = listener.serverPort();
        if (kind == gone) listener.close();
        else listener.pauseAccepting();  // the kernel still takes the connections
        qputenv("CUPS_SERVER", "127.0.0.1:" + QByteArray::number(port));
        followServer();
    }
    // This thread's print system connection follows the server too: Qt's dialog uses it.
    static void followServer() {
#ifdef VARNOKE_HAVE_CUPS
        cupsSetServer(nullptr);
#endif
    }
    ~ServerPlace() {
        if (hadBefore) qputenv("CUPS_SERVER", before);
        else qunsetenv("CUPS_SERVER");
        followServer();
    }
};

// The longest pause between ticks of a 10 ms timer on this thread while `done` is awaited.
struct TickWatch {
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    QTimer timer;
    TickWatch() {
        clock.start();
        QObject::connect(&timer, &QTimer::timeout, [this] {
            longest = std::max(longest, clock.elapsed() - last);
            last = clock.elapsed();
        });
        timer.start(10);
    }
};

const char* const kNotAnswering[] = {"The printer is not answering. Check that it is switched on and connected, then press Print again.",
                                     "ප්රින්ටර් එක උත්තර දෙන්නේ නැහැ. ඒක ඔන් කරලා සම්බන්ධ කරලාද කියලා බලලා ආයෙත් මුද්රණය කරන්න ඔබන්න."};
const char* const kLanguages[] = {"en", "si"};

QString tableText(const char* text) { return joinSinhalaConjuncts(QString::fromUtf8(text)); }

// A server that stopped between the dialog and Print fails the print, saying so with the print
// system's own reason, in the shop's language; nothing is drawn into Qt's printing instead.
TEST_F(DialogTest, ServerGoneAfterTheDialogOpenedFailsThePrint) {
    NEED_PRINT_SERVER(server);
    const char* const prefix[] = {"Could not print: The print system did not answer: ",
                                  "මුද්රණය කළ නොහැකි විය: මුද්රණ පද්ධතිය උත්තර දුන්නේ නැහැ: "};
    for (int language = 0; language < 2; ++language) {
        SCOPED_TRACE(kLanguages[language]);
        S::setLanguageOf(preview.get(), QString::fromLatin1(kLanguages[language]));
        QPrintDialog* dialog = openDialog(QStringLiteral("VarnokeA4"));
        ASSERT_TRUE(dialog);
        {
            ServerPlace place(ServerPlace::gone);
            press(dialog, QDialogButtonBox::Ok);
            ASSERT_TRUE(waitUntil([&] { return snackBarText(preview.get()).startsWith(tableText(prefix[language])); }, 30000))
                << snackBarText(preview.get()).toStdString();
            // The reason after the sentence is the print system's own, in its words.
            const QString reason = snackBarText(preview.get()).mid(tableText(prefix[language]).size());
            EXPECT_FALSE(reason.isEmpty());
            for (QChar c : reason) EXPECT_FALSE(c.unicode() >= 0x0D80 && c.unicode() <= 0x0DFF);
            EXPECT_TRUE(waitUntil([&] { return print->isEnabled(); }));
            printPool().waitForDone();
        }
        showSnackBar(preview.get(), {});
    }
    QTest::qWait(2000);
    EXPECT_TRUE(server->outputs(title).isEmpty());
}

// A print server that takes the connection and never answers: the window keeps ticking, no
// dialog opens to hang on it, and "The printer is not answering" comes within the bound; the
// same when it stops answering while the dialog is open.
TEST_F(DialogTest, StuckServerIsToldWhileTheWindowKeepsWorking) {
    for (int language = 0; language < 2; ++language) {
        SCOPED_TRACE(kLanguages[language]);
        S::setLanguageOf(preview.get(), QString::fromLatin1(kLanguages[language]));
        ServerPlace place(ServerPlace::stuck);
        TickWatch ticks;
        QTest::mouseClick(print, Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return !snackBarText(preview.get()).isEmpty(); }, 15000));
        EXPECT_EQ(snackBarText(preview.get()), tableText(kNotAnswering[language]));
        EXPECT_LT(ticks.clock.elapsed(), 8000);
        EXPECT_LT(ticks.longest, 1000);
        EXPECT_FALSE(preview->findChild<QPrintDialog*>());
        EXPECT_TRUE(waitUntil([&] { return print->isEnabled(); }));
        showSnackBar(preview.get(), {});
    }

    NEED_PRINT_SERVER(server);
    S::setLanguageOf(preview.get(), QStringLiteral("en"));
    QPrintDialog* dialog = openDialog(QStringLiteral("VarnokeA4"));
    ASSERT_TRUE(dialog);
    ServerPlace place(ServerPlace::stuck);
    TickWatch ticks;
    press(dialog, QDialogButtonBox::Ok);
    ASSERT_TRUE(waitUntil([&] { return !snackBarText(preview.get()).isEmpty(); }, 15000));
    EXPECT_EQ(snackBarText(preview.get()), tableText(kNotAnswering[0]));
    EXPECT_LT(ticks.longest, 1000);
    EXPECT_TRUE(waitUntil([&] { return !preview->findChild<QPrintDialog*>() && print->isEnabled(); }));
    QTest::qWait(1000);
    EXPECT_TRUE(server->outputs(title).isEmpty());
}

// Choosing another printer inside the open dialog, as the print server stops answering: Qt would
// ask the server for that printer on this thread and hang the window with it. The window keeps
// ticking, and the cashier hears "The printer is not answering" in the shop's language.
TEST_F(DialogTest, ChoosingAnotherPrinterOnAStuckServerIsToldWhileTheWindowKeepsWorking) {
    NEED_PRINT_SERVER(server);
    for (int language = 0; language < 2; ++language) {
        SCOPED_TRACE(kLanguages[language]);
        S::setLanguageOf(preview.get(), QString::fromLatin1(kLanguages[language]));
        QPrintDialog* dialog = openDialog(QStringLiteral("VarnokeA4"));
        ASSERT_TRUE(dialog);
        auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
        // The dialog opens with the keys in its printer list: another printer is one key away.
        auto chooseAnother = [&] {
            const int before = printers->currentIndex();
            if (!waitUntil([&] { return QApplication::focusWidget() == printers; })) return false;
            QTest::keyClick(QApplication::focusWidget(), before > 0 ? Qt::Key_Up : Qt::Key_Down);
            return printers->currentIndex() != before;
        };
        // While the server answers, the choice is taken and the keys stay in the list.
        ASSERT_TRUE(chooseAnother());
        ASSERT_TRUE(waitUntil([&] { return dialog->isEnabled(); }));
        EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == printers; }));
        EXPECT_TRUE(snackBarText(preview.get()).isEmpty());
        ServerPlace place(ServerPlace::stuck);
        TickWatch ticks;
        ASSERT_TRUE(chooseAnother());
        ASSERT_TRUE(waitUntil([&] { return !snackBarText(preview.get()).isEmpty(); }, 15000));
        EXPECT_EQ(snackBarText(preview.get()), tableText(kNotAnswering[language]));
        EXPECT_LT(ticks.clock.elapsed(), 8000);
        EXPECT_LT(ticks.longest, 1000);
        EXPECT_TRUE(waitUntil([&] { return !preview->findChild<QPrintDialog*>() && print->isEnabled(); }));
        showSnackBar(preview.get(), {});
    }
    QTest::qWait(1000);
    EXPECT_TRUE(server->outputs(title).isEmpty());
}

// No print system on the computer: no dialog offering only a file in the home folder, but what
// to do, in the shop's language.
TEST_F(DialogTest, NoPrintServerSaysWhatToDo) {
    const char* const told[] = {"No printer is set up on this computer. Add one in the computer's printer settings, or press "
                                "\"Save a copy\" to keep the document as a PDF file.",
                                "මේ පරිගණකයේ ප්රින්ටර් එකක් සකසලා නැහැ. පරිගණකයේ ප්රින්ටර් සැකසුම් වලින් එකක් එකතු කරන්න, නැත්නම් ලේඛනය PDF "
                                "ෆයිල් එකක් විදිහට තියාගන්න \"පිටපතක් සුරකින්න\" ඔබන්න."};
    ServerPlace place(ServerPlace::gone);
    for (int language = 0; language < 2; ++language) {
        SCOPED_TRACE(kLanguages[language]);
        S::setLanguageOf(preview.get(), QString::fromLatin1(kLanguages[language]));
        QTest::mouseClick(print, Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return !snackBarText(preview.get()).isEmpty() || preview->findChild<QPrintDialog*>(); }, 15000));
        EXPECT_FALSE(preview->findChild<QPrintDialog*>());
        EXPECT_EQ(snackBarText(preview.get()), tableText(told[language]));
        EXPECT_TRUE(waitUntil([&] { return print->isEnabled(); }));
        showSnackBar(preview.get(), {});
        if (auto* d = preview->findChild<QPrintDialog*>()) d->reject();
    }
}

} // namespace
} // namespace varnoke
