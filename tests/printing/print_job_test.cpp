// Printing through the print system and the system's print dialog. The print system is the
// private cupsd that scripts/print_server.sh starts for the test run (CUPS_SERVER), whose cups-pdf
// queues write what they receive into VARNOKE_PRINT_OUT; tests that need it are skipped without
// it, saying so. Stand-ins in the test play a print server that stopped, hangs, or answers once
// and then hangs.
#include "printing/fixtures.h"
#include "printing/pdf_preview.h"
#include "printing/pdf_tools.h"
#include "printing/print_facility.h"
#include "printing/print_failure.h"
#include "printing/cups_job.h"

#include "kolv_ui/kolv_choice.h"
#include "kolv_ui/kolv_dialog.h"
#include "kolv_ui/kolv_theme.h"
#include "l10n/strings.h"
#include "support/keys_at_pace.h"
#include "support/test_util.h"
#include "widgets/snack_bar.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#ifdef VARNOKE_HAVE_CUPS
#include "support/ipp_stand_in.h"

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
    // cupsreject, cupsaccept and lpadmin live in /usr/sbin, which a user's PATH may leave out.
    static bool tool(const QString& name, const QStringList& args) {
        QString program = QStandardPaths::findExecutable(name);
        if (program.isEmpty()) program = QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin")});
        QProcess p;
        p.start(program, args);
        return p.waitForFinished(10000) && p.exitCode() == 0;
    }
    // Where a queue sends what it gets ("cups-pdf:/..."), as lpstat tells it.
    static QString deviceOf(const QString& queue) {
        QProcess p;
        p.start(QStringLiteral("lpstat"), {QStringLiteral("-v"), queue});
        if (!p.waitForFinished(10000) || p.exitCode() != 0) return {};
        return QString::fromUtf8(p.readAllStandardOutput()).section(QStringLiteral(": "), 1).trimmed();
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

CupsJob jobFor(const QString& queue, const QString& title, const QByteArray& pdf) {
    CupsJob job;
    job.destination = queue;
    job.title = title;
    job.pagePoints = PdfProbe(pdf).pages().value(0);
    return job;
}

// The environment variables the print system is found by, set for one scope and put back after.
struct EnvironmentFor {
    struct Was {
        QByteArray name;
        std::optional<QByteArray> value;
    };
    QList<Was> was;
    void set(const char* name, std::optional<QByteArray> value) {
        was.append({name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt});
        if (value) qputenv(name, *value);
        else qunsetenv(name);
        followServer();
    }
    // This thread's print system connection follows the server too: Qt's dialog uses it.
    static void followServer() {
#ifdef VARNOKE_HAVE_CUPS
        cupsSetServer(nullptr);
#endif
    }
    ~EnvironmentFor() {
        for (auto it = was.rbegin(); it != was.rend(); ++it) {
            if (it->value) qputenv(it->name.constData(), *it->value);
            else qunsetenv(it->name.constData());
        }
        followServer();
    }
};

// Where the print system would be. `gone`: nothing listens (a server that stopped, or none at
// all). `stuck`: connections are taken and never answered, as a stopped (SIGSTOP) or hung server
// does. The questions of the printing workers read CUPS_SERVER afresh each time.
struct ServerPlace {
    enum Kind { gone, stuck };
    QTcpServer listener;
    EnvironmentFor env;

    explicit ServerPlace(Kind kind) {
        listener.listen(QHostAddress::LocalHost);
        const quint16 port = listener.serverPort();
        if (kind == gone) listener.close();
        else listener.pauseAccepting();  // the kernel still takes the connections
        env.set("CUPS_SERVER", "127.0.0.1:" + QByteArray::number(port));
    }
};

// The longest pause between ticks of a 10 ms timer on this thread while it runs.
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

const char* const kLanguages[] = {"en", "si"};
const char* const kNotAnswering[] = {"The printer is not answering. Check that it is switched on and connected, then press Print again.",
                                     "ප්රින්ටර් එක උත්තර දෙන්නේ නැහැ. ඒක ඔන් කරලා සම්බන්ධ කරලාද කියලා බලලා ආයෙත් මුද්රණය කරන්න ඔබන්න."};
const char* const kNotRunning[] = {"The print system is not running. Start the print service (CUPS) on this computer, or on the computer that "
                                   "shares the printers, then press Print again.",
                                   "මුද්රණ පද්ධතිය වැඩ කරන්නේ නැහැ. මේ පරිගණකයේ, නැත්නම් ප්රින්ටර් බෙදාදෙන පරිගණකයේ මුද්රණ සේවාව (CUPS) පටන් "
                                   "අරගෙන ආයෙත් මුද්රණය කරන්න ඔබන්න."};
const char* const kCouldNotPrint[] = {"Could not print: ", "මුද්රණය කළ නොහැකි විය: "};
const char* const kMayNotHavePrinted[] = {
    "The print system did not answer; the bill may not have printed. Press Print again.",
    "මුද්රණ පද්ධතිය උත්තර දුන්නේ නැහැ; බිල්පත මුද්රණය නොවුණා වෙන්න පුළුවන්. ආයෙත් මුද්රණය කරන්න ඔබන්න."};

QString tableText(const char* text) { return joinSinhalaConjuncts(QString::fromUtf8(text)); }

// A shown preview of a three-page A4 bill with its Print button, printing through the facility
// the program uses unless the test sets another.
struct PreviewFixture : ::testing::Test {
    QTemporaryDir dir;
    QString title = PrintServer::title("shown");
    std::unique_ptr<PdfPreview> preview;
    QPushButton* print = nullptr;

    void SetUp() override {
        setPrintFacility(nullptr);
        const QByteArray pdf = threePageA4();
        preview = std::make_unique<PdfPreview>([pdf] { return QtFuture::makeReadyFuture(pdf); },
                                               PrintedDocument{title, PrintedDocument::Kind::bill, QStringLiteral("1042")});
        preview->resize(600, 800);
        preview->show();
        QApplication::setActiveWindow(preview.get());
        ASSERT_TRUE(waitUntil([&] { return preview->state() == PdfPreview::State::ready; }));
        print = preview->findChild<QPushButton*>(QStringLiteral("pdfPrint"));
        ASSERT_TRUE(print);
    }
    void TearDown() override {
        // A print still going belongs to the worker; it ends before the next test's.
        preview.reset();
        printPool().waitForDone();
        printCheckPool().waitForDone();
        setPrintFacility(nullptr);
    }
    void speak(int language) {
        S::setLanguageOf(preview.get(), QString::fromLatin1(kLanguages[language]));
        showSnackBar(preview.get(), {});
    }
    QString told() const { return snackBarText(preview.get()); }
    bool waitTold(int timeoutMs = 15000) const {
        return waitUntil([&] { return !told().isEmpty(); }, timeoutMs);
    }
    bool printIsBack() const {
        return waitUntil([&] { return print->isEnabled() && print->text() == S::of(preview.get()).printDocument(); });
    }
};

// --- The system's print dialog (the way of the builds without CUPS) and the drawn path ---

struct DialogTest : PreviewFixture {
    void SetUp() override {
        PreviewFixture::SetUp();
        setPrintFacility(systemPrintDialogFacility());
    }
    QPrintDialog* openDialog() {
        QTest::mouseClick(print, Qt::LeftButton);
        QPrintDialog* dialog = nullptr;
        if (!waitUntil([&] { return (dialog = preview->findChild<QPrintDialog*>()) && dialog->isVisible(); })) return nullptr;
        return dialog;
    }
    static void press(QPrintDialog* dialog, QDialogButtonBox::StandardButton which) {
        QTest::mouseClick(dialog->findChild<QDialogButtonBox*>()->button(which), Qt::LeftButton);
    }
};

// Print to File draws every page on a worker without any print server: the Print button waits,
// the window keeps answering, the copies and pages asked for come out at 600 dpi, and the person
// is told where the file went.
TEST_F(DialogTest, PrintButtonWaitsWhileTheWindowKeepsWorking) {
    ServerPlace place(ServerPlace::gone);
    QPrintDialog* dialog = openDialog();
    ASSERT_TRUE(dialog);
    auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
    ASSERT_TRUE(printers);
    printers->setCurrentIndex(printers->count() - 1);
    const QString path = dir.filePath("printed.pdf");
    dialog->findChild<QLineEdit*>(QStringLiteral("filename"))->setText(path);
    auto* copies = dialog->findChild<QSpinBox*>(QStringLiteral("copies"));
    auto* range = dialog->findChild<QRadioButton*>(QStringLiteral("printRange"));
    auto* from = dialog->findChild<QSpinBox*>(QStringLiteral("from"));
    auto* to = dialog->findChild<QSpinBox*>(QStringLiteral("to"));
    ASSERT_TRUE(copies && range && from && to);
    EXPECT_EQ(to->maximum(), 3);
    copies->setValue(2);
    range->setChecked(true);
    from->setValue(2);
    to->setValue(3);
    TickWatch ticks;
    press(dialog, QDialogButtonBox::Ok);
    EXPECT_TRUE(waitUntil([&] { return !print->isEnabled() && print->text() == "Printing…"; }));
    auto* spinner = preview->findChild<QWidget*>(QStringLiteral("pdfPrintSpinner"));
    EXPECT_TRUE(spinner && spinner->isVisible());
    ASSERT_TRUE(waitUntil([&] { return print->isEnabled(); }, 90000));
    EXPECT_LT(ticks.longest, 1000);
    EXPECT_EQ(print->text(), "Print");
    EXPECT_EQ(told(), "Saved to " + QDir::toNativeSeparators(path));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const PdfProbe printed(f.readAll());
    // Two copies of pages 2 and 3, in sets.
    ASSERT_EQ(printed.pages().size(), 4);
    const PdfProbe document(preview->bytes());
    for (int page = 1; page <= 4; ++page)
        EXPECT_LT(differingShare(printed.render(page, 50), document.render(page % 2 == 1 ? 2 : 3, 50)), 0.01) << "page " << page;
    ASSERT_FALSE(printed.images().isEmpty());
    EXPECT_NEAR(printed.images()[0].width, 595 * 600 / 72.0, 1);
}

// Uncollated copies of a file come page by page.
TEST(PrintPdf, UncollatedCopiesOfAFileComePageByPage) {
    QTemporaryDir dir;
    const QByteArray pdf = threePageA4();
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setResolution(100);
    printer.setOutputFileName(dir.filePath("printed.pdf"));
    printer.setCopyCount(2);
    printer.setCollateCopies(false);
    printer.setPrintRange(QPrinter::PageRange);
    printer.setPageRanges(QPageRanges::fromString(QStringLiteral("1-2")));
    printPdfTo(printer, pdf);
    QFile f(dir.filePath("printed.pdf"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const PdfProbe printed(f.readAll()), document(pdf);
    ASSERT_EQ(printed.pages().size(), 4);
    for (int page = 1; page <= 4; ++page)
        EXPECT_LT(differingShare(printed.render(page, 50), document.render((page + 1) / 2, 50)), 0.01) << "page " << page;
}

// Every failure kind: in English the program's sentence with the print system's reason after it,
// in Sinhala the sentence alone; the reason stays for the log.
TEST(PrintFailureText, SinhalaHoldsNoWordsOfThePrintSystem) {
#define VK_FAILURE_ID(id, en, si) TextId::id,
    const TextId kinds[] = {VK_TEXTS_PRINT_FAILURES(VK_FAILURE_ID)};
#undef VK_FAILURE_ID
    const QString reason = QStringLiteral("Destination \"VarnokeA4\" is not accepting jobs.");
    for (TextId kind : kinds) {
        SCOPED_TRACE(S::idName(kind));
        const auto failure = std::make_exception_ptr(PrintFailure(kind, reason));
        EXPECT_EQ(printFailureText(S::sinhala(), failure), S::sinhala().text(kind));
        EXPECT_EQ(printFailureText(S::english(), failure), S::english().text(kind) + QStringLiteral(": ") + reason);
        try {
            std::rethrow_exception(failure);
        } catch (const PrintFailure& f) {
            EXPECT_TRUE(QString::fromStdString(f.what()).endsWith(reason));
        }
    }
}

// A print's outcome stays its full time: a later outcome of another print shows under it, any
// other message beside it (a newer message replacing the older), and only a later word on the
// same print takes its place. Each line goes when its own time is up.
TEST(PrintOutcomes, NoOutcomeIsReplacedUnseen) {
    QWidget window;
    window.resize(800, 600);
    window.show();
    auto lines = [&] { return snackBarText(&window).split(QLatin1Char('\n'), Qt::SkipEmptyParts); };
    showPrintOutcome(&window, 1, QStringLiteral("Bill #1003 may not have printed: the print system did not answer."), 1500);
    showPrintOutcome(&window, 2, QStringLiteral("Bill #1001: Sent to VarnokeRoll"), 3000);
    showSnackBar(&window, QStringLiteral("Product not found"), 3000);
    showSnackBar(&window, QStringLiteral("Cart cleared"), 3000);
    EXPECT_EQ(lines(), (QStringList{"Bill #1003 may not have printed: the print system did not answer.", "Bill #1001: Sent to VarnokeRoll",
                                    "Cart cleared"}));
    showPrintOutcome(&window, 2, QStringLiteral("Bill #1001 did not print: the printer gave it up. Press Print again."), 3000);
    EXPECT_EQ(lines(), (QStringList{"Bill #1003 may not have printed: the print system did not answer.",
                                    "Bill #1001 did not print: the printer gave it up. Press Print again.", "Cart cleared"}));
    pump(1000);
    EXPECT_EQ(lines().size(), 3);
    EXPECT_TRUE(waitUntil([&] { return lines().size() == 2; }, 1500));
    EXPECT_EQ(lines().value(0), "Bill #1001 did not print: the printer gave it up. Press Print again.");
    EXPECT_TRUE(waitUntil([&] { return lines().isEmpty(); }, 3000));
    auto* bar = window.findChild<QLabel*>(QStringLiteral("snackBar"));
    EXPECT_TRUE(!bar || !bar->isVisible());
}

#ifdef VARNOKE_HAVE_CUPS

// --- Printing through CUPS with the program's own chooser ---

// A CUPS queue gets the document itself: its pages at their own sizes and its text as text,
// with the copies and pages asked for.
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
        const QString title = PrintServer::title(c.tag);
        ASSERT_NO_THROW(await(sendOnWorker(jobFor(QString::fromLatin1(c.queue), title, c.pdf), c.pdf), 60000));
        const PdfProbe document(c.pdf);
        const PdfProbe printed(server->output(title));
        expectSameSizes(printed.pages(), document.pages());
        EXPECT_EQ(printed.text(), document.text());
        EXPECT_TRUE(printed.text().contains(QStringLiteral("Powered by Ostrivane")));
    }
}

// A roll document wider than tall (a short payment receipt) arrives upright at its own width,
// its text as the document's.
TEST(PrintSystem, AShortRollDocumentArrivesUpright) {
    NEED_PRINT_SERVER(server);
    const QByteArray pdf = paymentReceiptPdf(printShop(), paymentOf(70000, {12}), kPrintNow);
    const PdfProbe document(pdf);
    ASSERT_GT(document.pages().value(0).width(), document.pages().value(0).height());
    const QString title = PrintServer::title("short");
    ASSERT_NO_THROW(await(sendOnWorker(jobFor(QStringLiteral("VarnokeRoll"), title, pdf), pdf), 60000));
    const PdfProbe printed(server->output(title));
    EXPECT_EQ(printed.rotations(), QList<int>{0});
    ASSERT_EQ(printed.pages().size(), 1);
    EXPECT_NEAR(printed.pages()[0].width(), document.pages()[0].width(), 1);
    EXPECT_EQ(printed.drawnText(), document.drawnText());
}

// A queue of the test server that this test adds, printing where VarnokeA4 does; removed at the
// latest when the test ends.
struct TemporaryQueue {
    QString name;
    bool made = false;
    explicit TemporaryQueue(const QString& queue) : name(queue) {
        const QString device = PrintServer::deviceOf(QStringLiteral("VarnokeA4"));
        made = !device.isEmpty() && PrintServer::tool(QStringLiteral("lpadmin"), {"-p", name, "-E", "-v", device});
    }
    bool remove() { return !std::exchange(made, false) || PrintServer::tool(QStringLiteral("lpadmin"), {"-x", name}); }
    ~TemporaryQueue() { remove(); }
};

// A queue removed from the server after it was chosen is told as not found, whichever way the job
// came; it is never drawn into Qt's own printing, which dropped the failure and called it printed.
TEST(PrintSystem, AQueueNoLongerOnTheServerIsNotFound) {
    NEED_PRINT_SERVER(server);
    const QByteArray pdf = threePageA4();
    auto notFound = [](QFuture<SentJob> job) {
        try {
            await(job, 30000);
        } catch (const PrintFailure& f) {
            return f.sentence() == TextId::printerNotFound;
        }
        return false;
    };
    TemporaryQueue queue(QStringLiteral("VarnokeLeaving"));
    ASSERT_TRUE(queue.made);
    // Chosen in the system's dialog while it was there.
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setPrinterName(queue.name);
    ASSERT_EQ(printer->printerName(), queue.name);
    const QString title = PrintServer::title("gone");
    printer->setDocName(title);
    ASSERT_TRUE(queue.remove());
    EXPECT_TRUE(notFound(printOnWorker(printer, pdf)));
    EXPECT_TRUE(notFound(sendOnWorker(jobFor(queue.name, title, pdf), pdf)));
    QTest::qWait(1000);
    EXPECT_TRUE(server->outputs(title).isEmpty());
}

// A print server that answers the first request and then holds every other, as one that stops
// answering after it listed its printers: the printers it gave, then silence.
struct AnswersOnceServer {
    QTcpServer listener;
    QByteArray answer;
    int connections = 0;
    bool answered = false;
    EnvironmentFor env;

    explicit AnswersOnceServer(const QList<PrinterEntry>& printers) {
        ipp_t* ipp = answerTo(1, IPP_STATUS_OK);
        addPrinters(ipp, printers);
        answer = bytesOf(ipp);
        ippDelete(ipp);
        listener.listen(QHostAddress::LocalHost);
        QObject::connect(&listener, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = listener.nextPendingConnection()) {
                ++connections;
                auto got = std::make_shared<QByteArray>();
                auto continued = std::make_shared<bool>(false);
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, got, continued] {
                    *got += s->readAll();
                    if (answered || headEnd(*got) < 0) return;
                    if (got->toLower().contains("expect: 100-continue") && !std::exchange(*continued, true)) s->write("HTTP/1.1 100 Continue\r\n\r\n");
                    if (!takeRequest(*got)) return;
                    answered = true;
                    s->write("HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: " + QByteArray::number(answer.size()) +
                             "\r\n\r\n" + answer);
                });
            }
        });
        env.set("CUPS_SERVER", "127.0.0.1:" + QByteArray::number(listener.serverPort()));
    }
};

// Two printers as a shop's server might list them: the roll first, the A4 one its default,
// stopped with a jam.
QList<PrinterEntry> shopPrinters() {
    PrinterEntry roll;
    roll.name = QStringLiteral("CounterRoll");
    roll.description = QStringLiteral("Counter roll");
    roll.location = QStringLiteral("Front counter");
    PrinterEntry a4;
    a4.name = QStringLiteral("OfficeA4");
    a4.state = PrinterEntry::State::stopped;
    a4.acceptingJobs = false;
    a4.stateMessage = QStringLiteral("Paper jam");
    a4.isDefault = true;
    return {roll, a4};
}

struct ChooserTest : PreviewFixture {
    KolvDialog* chooser() const {
        for (KolvDialog* d : KolvDialog::openDialogs(preview.get()))
            if (d->objectName() == QLatin1String("printerChooser") && d->isVisible()) return d;
        return nullptr;
    }
    KolvDialog* waitChooser(int timeoutMs = 15000) const {
        KolvDialog* d = nullptr;
        waitUntil([&] { return (d = chooser()) != nullptr; }, timeoutMs);
        return d;
    }
    KolvDialog* openChooser() {
        QTest::mouseClick(print, Qt::LeftButton);
        return waitChooser();
    }
    static void key(Qt::Key k) { QTest::keyClick(QApplication::focusWidget(), k); }
    template <class W> static W* part(KolvDialog* d, const char* name) { return d->findChild<W*>(QString::fromLatin1(name)); }
    // Chooses the queue named `queue` in the chooser; false when it lists none of that name.
    static bool choose(KolvDialog* d, const QString& queue) {
        auto* printers = part<QComboBox>(d, "printerChoice");
        const int index = printers ? printers->findText(queue) : -1;
        if (index < 0) return false;
        printers->setCurrentIndex(index);
        return true;
    }
    static void pressPrint(KolvDialog* d) { QTest::mouseClick(part<QPushButton>(d, "printerChooserPrint"), Qt::LeftButton); }
};

// The chooser lists what the print worker read, in the shop's language: the default first and
// chosen, each printer's state in words, copies, and the pages of a longer document; the keys
// start in the printer list and Escape cancels with nothing sent.
TEST_F(ChooserTest, ListsThePrintersWithTheDefaultFirstInTheShopsLanguage) {
    struct Words {
        const char* title;
        const char* printer;
        const char* copies;
        const char* pages;
        const char* all;
        const char* some;
        const char* from;
        const char* to;
        const char* defaultAbout;
        const char* rollAbout;
        const char* cancel;
    };
    const Words words[] = {
        {"Print", "Printer", "Copies", "Pages", "All pages", "Some pages", "From page", "to",
         "Default · Stopped · Not taking jobs · Paper jam", "Ready · Front counter", "Cancel"},
        {"මුද්රණය කරන්න", "ප්රින්ටර් එක", "පිටපත් ගණන", "පිටු", "සියලුම පිටු", "පිටු කිහිපයක්", "පිටු", "සිට",
         "පෙරනිමි · නවත්වලා · වැඩ භාරගන්නේ නැහැ · Paper jam", "සූදානම් · Front counter", "අවලංගු කරන්න"},
    };
    for (int language = 0; language < 2; ++language) {
        SCOPED_TRACE(kLanguages[language]);
        speak(language);
        const Words& w = words[language];
        AnswersOnceServer server(shopPrinters());
        KolvDialog* d = openChooser();
        ASSERT_TRUE(d);
        QStringList labels;
        for (QLabel* l : d->findChildren<QLabel*>())
            if (l->isVisible()) labels << l->text();
        for (const char* text : {w.title, w.printer, w.copies, w.pages, w.from, w.to})
            EXPECT_TRUE(labels.contains(tableText(text))) << text << " in " << labels.join(" | ").toStdString();
        auto* printers = part<QComboBox>(d, "printerChoice");
        ASSERT_TRUE(printers);
        ASSERT_EQ(printers->count(), 2);
        EXPECT_EQ(printers->itemText(0), "OfficeA4");
        EXPECT_EQ(printers->itemText(1), "Counter roll");
        EXPECT_EQ(printers->currentIndex(), 0);
        EXPECT_EQ(part<QLabel>(d, "printerAbout")->text(), tableText(w.defaultAbout));
        EXPECT_EQ(QApplication::focusWidget(), printers);
        key(Qt::Key_Down);
        EXPECT_EQ(printers->currentIndex(), 1);
        EXPECT_EQ(part<QLabel>(d, "printerAbout")->text(), tableText(w.rollAbout));
        auto* copies = part<QSpinBox>(d, "printCopies");
        ASSERT_TRUE(copies);
        EXPECT_EQ(copies->value(), 1);
        auto* pages = part<KolvSegmented>(d, "printPages");
        ASSERT_TRUE(pages);
        EXPECT_EQ(pages->labels(), (QStringList{tableText(w.all), tableText(w.some)}));
        EXPECT_EQ(pages->currentIndex(), 0);
        EXPECT_FALSE(part<QWidget>(d, "printRange")->isEnabled());
        EXPECT_EQ(part<QSpinBox>(d, "printFrom")->value(), 1);
        EXPECT_EQ(part<QSpinBox>(d, "printTo")->value(), 3);
        EXPECT_EQ(part<QSpinBox>(d, "printTo")->maximum(), 3);
        EXPECT_EQ(part<QPushButton>(d, "printerChooserCancel")->text(), tableText(w.cancel));
        EXPECT_EQ(part<QPushButton>(d, "printerChooserPrint")->text(), tableText(w.title));
        key(Qt::Key_Escape);
        EXPECT_TRUE(waitUntil([&] { return !chooser(); }));
        EXPECT_TRUE(printIsBack());
        pump(200);
        EXPECT_EQ(server.connections, 1);
        EXPECT_TRUE(told().isEmpty()) << told().toStdString();
    }
}

// The chooser's number boxes show their arrows in the kit's style, light on the field's dark
// ground at its right: up where the number can go up, down where it can go down.
TEST_F(ChooserTest, TheNumberBoxesShowTheirArrows) {
    preview->setStyleSheet(kolvStyleSheet());
    AnswersOnceServer server(shopPrinters());
    KolvDialog* d = openChooser();
    ASSERT_TRUE(d);
    QTest::mouseClick(part<KolvSegmented>(d, "printPages")->button(1), Qt::LeftButton);
    // Whether the box shows a light mark (an arrow) in its right-hand end, in its upper or lower half.
    auto arrowShown = [](QSpinBox* box, bool upper) {
        const QImage shown = box->grab().toImage();
        const int top = upper ? 0 : shown.height() / 2;
        for (int y = top; y < top + shown.height() / 2; ++y)
            for (int x = shown.width() - 28; x < shown.width(); ++x)
                if (QColor(shown.pixel(x, y)).lightness() >= 100) return true;
        return false;
    };
    for (const char* name : {"printCopies", "printFrom"}) {
        SCOPED_TRACE(name);
        auto* box = part<QSpinBox>(d, name);
        ASSERT_TRUE(box);
        EXPECT_TRUE(arrowShown(box, true));
    }
    auto* to = part<QSpinBox>(d, "printTo");
    ASSERT_TRUE(to);
    EXPECT_TRUE(arrowShown(to, false));
    d->reject();
}

// A one-page document (the roll) has no pages to choose.
TEST_F(ChooserTest, AOnePageDocumentOffersNoPages) {
    const QByteArray roll = saleReceiptPdf(printShop(), workedExample(), kPrintNow);
    preview->setDocument([roll] { return QtFuture::makeReadyFuture(roll); }, PrintedDocument{title});
    ASSERT_TRUE(waitUntil([&] { return preview->state() == PdfPreview::State::ready; }));
    AnswersOnceServer server(shopPrinters());
    KolvDialog* d = openChooser();
    ASSERT_TRUE(d);
    EXPECT_TRUE(part<QSpinBox>(d, "printCopies"));
    EXPECT_FALSE(part<KolvSegmented>(d, "printPages"));
    EXPECT_FALSE(part<QLabel>(d, "printPagesLabel"));
    d->reject();
}

// A server that answered for its printers and then holds: Print in the chooser sends the job on
// the print worker, which gives up within its bound; the window keeps ticking meanwhile, and the
// person hears that the print system did not answer, in the shop's language.
TEST_F(ChooserTest, AServerThatStopsAnsweringAfterTheListIsToldWhileTheWindowKeepsWorking) {
    for (int language = 0; language < 2; ++language) {
        SCOPED_TRACE(kLanguages[language]);
        speak(language);
        AnswersOnceServer server(shopPrinters());
        KolvDialog* d = openChooser();
        ASSERT_TRUE(d);
        TickWatch ticks;
        // Enter in the printer list prints.
        key(Qt::Key_Return);
        EXPECT_TRUE(waitUntil([&] { return !chooser() && !print->isEnabled(); }));
        ASSERT_TRUE(waitTold(20000));
        EXPECT_EQ(told(), tableText(kMayNotHavePrinted[language]));
        EXPECT_LT(ticks.clock.elapsed(), 12000);
        EXPECT_LT(ticks.longest, 1000);
        EXPECT_TRUE(printIsBack());
        EXPECT_GE(server.connections, 2);
    }
}

// A print server that takes the connection and never answers: the window keeps ticking, no
// chooser opens, and "The printer is not answering" comes within the bound.
TEST_F(ChooserTest, StuckServerIsToldWhileTheWindowKeepsWorking) {
    for (int language = 0; language < 2; ++language) {
        SCOPED_TRACE(kLanguages[language]);
        speak(language);
        ServerPlace place(ServerPlace::stuck);
        TickWatch ticks;
        QTest::mouseClick(print, Qt::LeftButton);
        ASSERT_TRUE(waitTold());
        EXPECT_EQ(told(), tableText(kNotAnswering[language]));
        EXPECT_LT(ticks.clock.elapsed(), 8000);
        EXPECT_LT(ticks.longest, 1000);
        EXPECT_FALSE(chooser());
        EXPECT_TRUE(printIsBack());
    }
}

// A print system that is set up and not running is told so, with what to do: not that no printer
// is set up.
TEST_F(ChooserTest, AStoppedPrintSystemSaysToStartIt) {
    ServerPlace place(ServerPlace::gone);
    for (int language = 0; language < 2; ++language) {
        SCOPED_TRACE(kLanguages[language]);
        speak(language);
        TickWatch ticks;
        QTest::mouseClick(print, Qt::LeftButton);
        ASSERT_TRUE(waitTold());
        EXPECT_EQ(told(), tableText(kNotRunning[language]));
        EXPECT_LT(ticks.longest, 1000);
        EXPECT_FALSE(chooser());
        EXPECT_TRUE(printIsBack());
    }
}

// No print system set up on the computer: what to do, in the shop's language.
TEST_F(ChooserTest, NoPrintSystemSaysWhatToDo) {
    QTemporaryDir nowhere;
    EnvironmentFor env;
    env.set("CUPS_SERVER", std::nullopt);
    env.set("CUPS_SERVERROOT", nowhere.path().toUtf8());
    env.set("HOME", nowhere.path().toUtf8());
    if (listPrinters().found == PrintersFound::some) GTEST_SKIP() << "A print system runs where this computer's own would be";
    const char* const told_[] = {"No printer is set up on this computer. Add one in the computer's printer settings, or press "
                                 "\"Save a copy\" to keep the document as a PDF file.",
                                 "මේ පරිගණකයේ ප්රින්ටර් එකක් සකසලා නැහැ. පරිගණකයේ ප්රින්ටර් සැකසුම් වලින් එකක් එකතු කරන්න, නැත්නම් ලේඛනය PDF "
                                 "ෆයිල් එකක් විදිහට තියාගන්න \"පිටපතක් සුරකින්න\" ඔබන්න."};
    for (int language = 0; language < 2; ++language) {
        SCOPED_TRACE(kLanguages[language]);
        speak(language);
        QTest::mouseClick(print, Qt::LeftButton);
        ASSERT_TRUE(waitTold());
        EXPECT_EQ(told(), tableText(told_[language]));
        EXPECT_FALSE(chooser());
        EXPECT_TRUE(printIsBack());
    }
}

// With the test server: the chooser lists its queues with the default first; the queue, copies
// and pages chosen are what the queue gets, at the document's page size; the person is told
// where it went.
TEST_F(ChooserTest, PrintsTheChosenCopiesAndPagesOnTheChosenQueue) {
    NEED_PRINT_SERVER(server);
    KolvDialog* d = openChooser();
    ASSERT_TRUE(d);
    auto* printers = part<QComboBox>(d, "printerChoice");
    ASSERT_TRUE(printers);
    EXPECT_EQ(printers->itemText(0), "VarnokeRoll");
    // The test server's queues are shared with the tests running beside this one: the default
    // may be printing another test's job.
    const QString about = part<QLabel>(d, "printerAbout")->text();
    EXPECT_TRUE(about.startsWith("Default · Ready") || about.startsWith("Default · Printing")) << about.toStdString();
    ASSERT_TRUE(choose(d, QStringLiteral("VarnokeA4")));
    part<QSpinBox>(d, "printCopies")->setValue(2);
    QTest::mouseClick(part<KolvSegmented>(d, "printPages")->button(1), Qt::LeftButton);
    EXPECT_TRUE(part<QWidget>(d, "printRange")->isEnabled());
    part<QSpinBox>(d, "printFrom")->setValue(2);
    pressPrint(d);
    ASSERT_TRUE(waitTold(60000));
    EXPECT_EQ(told(), "Sent to VarnokeA4");
    EXPECT_TRUE(printIsBack());
    const PdfProbe printed(server->output(title));
    const QString text = printed.text();
    ASSERT_EQ(printed.pages().size(), 4);
    expectSameSizes(printed.pages().mid(0, 1), PdfProbe(preview->bytes()).pages().mid(0, 1));
    EXPECT_EQ(text.count(QStringLiteral("Item 70\n")), 2);
    EXPECT_FALSE(text.contains(QStringLiteral("Item 1\n")));
}

// A queue that refuses jobs is shown so in the chooser and gives the print-failed message with
// its reason; once it takes jobs again, printing again works.
TEST_F(ChooserTest, RefusedJobIsToldAndCanBeTriedAgain) {
    NEED_PRINT_SERVER(server);
    const QString queue = QStringLiteral("VarnokeClosed");
    ASSERT_TRUE(PrintServer::tool(QStringLiteral("cupsreject"), {queue}));
    KolvDialog* d = openChooser();
    bool refused = false;
    if (d && choose(d, queue)) {
        EXPECT_TRUE(part<QLabel>(d, "printerAbout")->text().contains("Not taking jobs")) << part<QLabel>(d, "printerAbout")->text().toStdString();
        pressPrint(d);
        refused = waitUntil([&] { return told().startsWith("Could not print: "); }, 60000);
    }
    PrintServer::tool(QStringLiteral("cupsaccept"), {queue});
    ASSERT_TRUE(refused) << told().toStdString();
    EXPECT_TRUE(told().contains("not accepting jobs")) << told().toStdString();
    EXPECT_TRUE(printIsBack());

    showSnackBar(preview.get(), {});
    d = openChooser();
    ASSERT_TRUE(d && choose(d, queue));
    pressPrint(d);
    EXPECT_EQ(PdfProbe(server->output(title)).pages().size(), 3);
}

// A queue removed while the chooser is open: "The printer was not found", nothing printed.
TEST_F(ChooserTest, AQueueRemovedWhileChoosingIsNotFound) {
    NEED_PRINT_SERVER(server);
    TemporaryQueue queue(QStringLiteral("VarnokeGoing"));
    ASSERT_TRUE(queue.made);
    KolvDialog* d = openChooser();
    ASSERT_TRUE(d && choose(d, queue.name));
    ASSERT_TRUE(queue.remove());
    pressPrint(d);
    ASSERT_TRUE(waitTold(30000));
    EXPECT_TRUE(told().startsWith("Could not print: The printer was not found")) << told().toStdString();
    EXPECT_TRUE(printIsBack());
    QTest::qWait(1000);
    EXPECT_TRUE(server->outputs(title).isEmpty());
}

// A server that stopped while the chooser was open fails the print, saying the print system is
// not running, in the shop's language; nothing is drawn into Qt's printing instead.
TEST_F(ChooserTest, ServerGoneWhileChoosingFailsThePrint) {
    NEED_PRINT_SERVER(server);
    for (int language = 0; language < 2; ++language) {
        SCOPED_TRACE(kLanguages[language]);
        speak(language);
        KolvDialog* d = openChooser();
        ASSERT_TRUE(d);
        ServerPlace place(ServerPlace::gone);
        TickWatch ticks;
        pressPrint(d);
        ASSERT_TRUE(waitTold(30000));
        EXPECT_EQ(told(), tableText(kCouldNotPrint[language]) + tableText(kNotRunning[language]));
        EXPECT_LT(ticks.longest, 1000);
        EXPECT_TRUE(printIsBack());
    }
    QTest::qWait(2000);
    EXPECT_TRUE(server->outputs(title).isEmpty());
}

// Queues of the test server whose printer is unplugged a second into each job: one gives the job
// up, one stops. After "Sent to", the person reads that the bill did not print, or that the
// printer stopped with the server's reason.
TEST_F(ChooserTest, AJobThePrinterDropsIsNotToldAsSent) {
    NEED_PRINT_SERVER(server);
    struct Case {
        const char* queue;
        const char* told;
    };
    const Case cases[] = {{"VarnokeDrops", "Bill #1042 did not print: the printer gave it up. Press Print again."},
                          {"VarnokeStops", "Sent to VarnokeStops, but it is stopped: "}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.queue);
        const QString queue = QString::fromLatin1(c.queue);
        showSnackBar(preview.get(), {});
        KolvDialog* d = openChooser();
        ASSERT_TRUE(d);
        ASSERT_TRUE(choose(d, queue));
        TickWatch ticks;
        pressPrint(d);
        ASSERT_TRUE(waitTold(30000));
        EXPECT_EQ(told(), "Sent to " + queue);
        const bool changed = waitUntil([&] { return told().startsWith(QLatin1String(c.told)); }, 15000);
        PrintServer::tool(QStringLiteral("cancel"), {QStringLiteral("-a"), queue});
        PrintServer::tool(QStringLiteral("cupsenable"), {queue});
        EXPECT_TRUE(changed) << told().toStdString();
        EXPECT_LT(ticks.longest, 1000);
    }
}

// The program ends promptly once its window closed while its question for the printers is stuck
// in a name look-up that never ends.
TEST(PrintSystem, TheProgramEndsWhileAPrinterQuestionIsStuck) {
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("CUPS_SERVER"), QStringLiteral("stuck.invalid:631"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    probe.setProcessEnvironment(env);
    probe.start(QStringLiteral(VARNOKE_PRINT_EXIT_PROBE), {});
    ASSERT_TRUE(probe.waitForStarted());
    QByteArray said;
    ASSERT_TRUE(waitUntil(
        [&] {
            probe.waitForReadyRead(20);
            said += probe.readAllStandardOutput();
            return said.contains("closed");
        },
        30000));
    QElapsedTimer clock;
    clock.start();
    const bool ended = probe.waitForFinished(10000);
    if (!ended) probe.kill();
    EXPECT_TRUE(ended);
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_EQ(probe.exitCode(), 0);
}

PrinterEntry a4Printer() {
    PrinterEntry a4;
    a4.name = QStringLiteral("VarnokeA4");
    a4.isDefault = true;
    return a4;
}

// The reply to the job's document decides what is told: sent only when the print system said so;
// no reply, or a connection closed before it, may not have printed; a refusal in the program's
// words (in Sinhala without the server's English); a job that waits on a stopped printer with the
// printer's own words. A job whose document did not go is cancelled, and so is the empty job a
// Create-Job whose answer was lost made. The window keeps ticking.
TEST_F(ChooserTest, TheReplyToTheDocumentDecidesWhatIsTold) {
    using D = IppStandIn::Document;
    struct Case {
        const char* name;
        D document;
        const char* const* told;
        bool cancelled;
    };
    const char* const sent[] = {"Sent to VarnokeA4", "VarnokeA4 වෙත යැව්වා"};
    const char* const refused[] = {"Could not print: The printer did not take the document: Unable to read the document.",
                                   "මුද්රණය කළ නොහැකි විය: ප්රින්ටර් එක ලේඛනය භාරගත්තේ නැහැ"};
    const char* const stopped[] = {"Sent to VarnokeA4, but it is stopped: Out of paper. Start it to print.",
                                   "VarnokeA4 වෙත යැව්වා, නමුත් එය නවත්වලා. මුද්රණය වෙන්න එය පටන් ගන්න."};
    const Case cases[] = {
        {"answered", D::answered, sent, false},      {"silent", D::silent, kMayNotHavePrinted, true},
        {"closed", D::closed, kMayNotHavePrinted, true}, {"refused", D::refused, refused, true},
        {"stopped", D::printerStopped, stopped, false},      {"job lost", D::jobLost, kMayNotHavePrinted, true},
    };
    for (const Case& c : cases) {
        for (int language = 0; language < 2; ++language) {
            SCOPED_TRACE(std::string(c.name) + " " + kLanguages[language]);
            speak(language);
            IppStandIn server({a4Printer()}, c.document);
            KolvDialog* d = openChooser();
            ASSERT_TRUE(d);
            TickWatch ticks;
            key(Qt::Key_Return);
            ASSERT_TRUE(waitTold(40000));
            EXPECT_EQ(told(), tableText(c.told[language]));
            EXPECT_LT(ticks.longest, 1000);
            EXPECT_TRUE(printIsBack());
            EXPECT_EQ(server.wasAsked(IPP_OP_CANCEL_JOB), c.cancelled);
            // Only the job without its document, never another of the user's.
            for (int job : server.cancelled) EXPECT_EQ(job, IppStandIn::kJob);
        }
    }
}

// A job the print system took is followed to its end: given up a second after the answer, or
// then waiting on a printer that stopped or as held, it is told so in place of "Sent to", on the
// page while it is shown; one that completes stays "Sent to". Sinhala has the program's sentence
// only. The window keeps ticking meanwhile.
TEST_F(ChooserTest, WhatTheJobEndsAsIsToldInPlaceOfSentTo) {
    using E = IppStandIn::End;
    struct Case {
        const char* name;
        E end;
        const char* const* told;
    };
    const char* const sent[] = {"Sent to VarnokeA4", "VarnokeA4 වෙත යැව්වා"};
    const char* const gaveUp[] = {"Bill #1042 did not print: the printer gave it up. Press Print again.",
                                  "බිල්පත #1042 මුද්රණය වුණේ නැහැ: ප්රින්ටර් එක ඒක අත්හැරියා. ආයෙත් මුද්රණය කරන්න ඔබන්න."};
    const char* const stopped[] = {"Sent to VarnokeA4, but it is stopped: printer not connected. Start it to print.",
                                   "VarnokeA4 වෙත යැව්වා, නමුත් එය නවත්වලා. මුද්රණය වෙන්න එය පටන් ගන්න."};
    const char* const held[] = {"Sent to VarnokeA4, but the job is held there. Release it to print.",
                                "VarnokeA4 වෙත යැව්වා, නමුත් වැඩේ එහි රඳවලා. මුද්රණය වෙන්න එය නිදහස් කරන්න."};
    const Case cases[] = {
        {"completed", E::completed, sent},  {"aborted", E::aborted, gaveUp}, {"cancelled", E::cancelled, gaveUp},
        {"stopped", E::printerStopped, stopped}, {"held", E::held, held},
    };
    for (const Case& c : cases) {
        for (int language = 0; language < 2; ++language) {
            SCOPED_TRACE(std::string(c.name) + " " + kLanguages[language]);
            speak(language);
            IppStandIn server({a4Printer()});
            server.end = c.end;
            KolvDialog* d = openChooser();
            ASSERT_TRUE(d);
            TickWatch ticks;
            key(Qt::Key_Return);
            ASSERT_TRUE(waitTold());
            EXPECT_EQ(told(), tableText(sent[language]));
            EXPECT_TRUE(printIsBack());
            if (c.told == sent) {
                pump(2500);
                EXPECT_EQ(told(), tableText(sent[language]));
            } else {
                EXPECT_TRUE(waitUntil([&] { return told() == tableText(c.told[language]); }, 5000)) << told().toStdString();
            }
            EXPECT_LT(ticks.longest, 1000);
        }
    }
}

// The page inside the program's window, as the bill page is: the word that contradicts "Sent to"
// once the page has gone takes its place on the same bar, and no second bar opens over it.
TEST_F(ChooserTest, ALaterWordOnceThePageHasGoneTakesItsPlaceOnTheSameBar) {
    QWidget top;
    top.resize(800, 900);
    auto* host = new QWidget(&top);
    markDialogHost(host);
    host->setGeometry(0, 0, 800, 900);
    preview->setParent(host);
    preview->setGeometry(0, 0, 600, 800);
    top.show();
    QApplication::setActiveWindow(&top);
    IppStandIn server({a4Printer()});
    server.end = IppStandIn::End::aborted;
    KolvDialog* d = openChooser();
    if (d) {
        key(Qt::Key_Return);
        EXPECT_TRUE(waitUntil([&] { return snackBarText(host) == "Sent to VarnokeA4"; })) << snackBarText(host).toStdString();
        preview->hide();
        EXPECT_TRUE(waitUntil([&] { return snackBarText(host) == "Bill #1042 did not print: the printer gave it up. Press Print again."; }, 5000))
            << snackBarText(host).toStdString();
        EXPECT_FALSE(top.findChild<QLabel*>(QStringLiteral("snackBar"), Qt::FindDirectChildrenOnly));
    }
    preview->setParent(nullptr);
    ASSERT_TRUE(d);
}

// The document's answer never comes while the job prints and completes: the cancel is answered
// "already completed", so the bill printed, and it is told "Sent to", not "Press Print again".
TEST_F(ChooserTest, AJobThatCompletedBeforeItsCancelIsSent) {
    IppStandIn server({a4Printer()}, IppStandIn::Document::unanswered);
    server.end = IppStandIn::End::completed;
    server.endsAfterMs = 500;
    KolvDialog* d = openChooser();
    ASSERT_TRUE(d);
    key(Qt::Key_Return);
    ASSERT_TRUE(waitTold(40000));
    EXPECT_EQ(told(), "Sent to VarnokeA4");
    EXPECT_TRUE(server.wasAsked(IPP_OP_CANCEL_JOB));
    EXPECT_TRUE(server.cancelled.isEmpty());
    EXPECT_TRUE(printIsBack());
}

// A Create-Job whose answer was lost, and whose clean-up got no answer either, leaves an empty job;
// the next print to that server cancels it, and none of the user's other jobs: not one with a
// document, not one of another title, not the new one.
TEST_F(ChooserTest, TheNextPrintCancelsTheEmptyJobALostCreateJobLeft) {
    IppStandIn server({a4Printer()});
    server.documents = {IppStandIn::Document::jobLost};
    server.getJobsLost = 1;
    server.others = {{100, title.toUtf8(), 1}, {101, "another document", 0}};
    KolvDialog* d = openChooser();
    ASSERT_TRUE(d);
    key(Qt::Key_Return);
    ASSERT_TRUE(waitTold(20000));
    EXPECT_EQ(told(), tableText(kMayNotHavePrinted[0]));
    EXPECT_TRUE(printIsBack());
    EXPECT_TRUE(server.cancelled.isEmpty());

    showSnackBar(preview.get(), {});
    d = openChooser();
    ASSERT_TRUE(d);
    key(Qt::Key_Return);
    ASSERT_TRUE(waitTold(20000));
    EXPECT_EQ(told(), "Sent to VarnokeA4");
    ASSERT_EQ(server.jobs.size(), 2);
    EXPECT_EQ(server.cancelled, QList<int>{IppStandIn::kJob});
    EXPECT_FALSE(server.jobs[1].cancelled);
}

// A document of `count` A4 pages.
QByteArray pagesPdf(int count) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    QPainter painter(&writer);
    for (int page = 1; page <= count; ++page) {
        if (page > 1) writer.newPage();
        painter.drawText(200, 200, QString::number(page));
    }
    painter.end();
    return bytes;
}

// Pages typed at a person's pace are the pages asked for: From 60 then To 66 of 67 pages, and To
// first; a number on its way ("6" of "60") never pulls the other box.
TEST_F(ChooserTest, TheRangeTypedIsTheRangePrinted) {
    const QByteArray pdf = pagesPdf(67);
    preview->setDocument([pdf] { return QtFuture::makeReadyFuture(pdf); }, PrintedDocument{title});
    ASSERT_TRUE(waitUntil([&] { return preview->state() == PdfPreview::State::ready; }));
    struct Case {
        const char* name;
        const char* first;
        const char* firstNumber;
        const char* second;
        const char* secondNumber;
    };
    const Case cases[] = {{"from first", "printFrom", "60", "printTo", "66"}, {"to first", "printTo", "66", "printFrom", "60"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IppStandIn server({a4Printer()});
        KolvDialog* d = openChooser();
        ASSERT_TRUE(d);
        QTest::mouseClick(part<KolvSegmented>(d, "printPages")->button(1), Qt::LeftButton);
        for (const auto& [box, number] : {std::pair{c.first, c.firstNumber}, std::pair{c.second, c.secondNumber}}) {
            auto* spin = part<QSpinBox>(d, box);
            ASSERT_TRUE(spin);
            QTest::mouseClick(spin->findChild<QLineEdit*>(), Qt::LeftButton);
            ASSERT_EQ(QApplication::focusWidget(), spin);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
            typeAtPace(QApplication::activeWindow()->windowHandle(), QString::fromLatin1(number), 120, false);
        }
        EXPECT_EQ(part<QSpinBox>(d, "printFrom")->text(), "60");
        EXPECT_EQ(part<QSpinBox>(d, "printTo")->text(), "66");
        pressPrint(d);
        ASSERT_TRUE(waitTold());
        EXPECT_EQ(told(), "Sent to VarnokeA4");
        EXPECT_EQ(server.pageRanges, (std::pair{60, 66}));
        EXPECT_TRUE(printIsBack());
        showSnackBar(preview.get(), {});
    }
}

#endif

} // namespace
} // namespace varnoke
