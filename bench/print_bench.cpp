// Printing a three-page A4 bill while the window keeps working: the job runs on the print worker
// and the longest gap of a 10 ms timer on the UI thread should stay under 50 ms. "drawn" prints
// to a PDF file as the system print dialog's Print to File does (every page drawn at 600 dpi, the
// heavy path); "cups" hands the document to the CUPS queue VarnokeA4 of CUPS_SERVER
// (scripts/print_server.sh starts one). BM_PrintStuckServer presses Print while that server is
// stopped with SIGSTOP: the window asks on a worker and says the printer is not answering; the gap
// stays under 50 ms and the message comes within the bound. BM_PrintStuckServerInTheChooser opens
// the printer chooser while the server answers, stops the server, then presses Print in the
// chooser: the job's questions wait on the print worker, the window keeps ticking and the failure
// is told within the job's bound. BM_PrintSilentAfterCreateJob does the same against the tests'
// stand-in print server, which lists its printer and creates the job, then never answers again:
// the job waits out its bounds on the print worker while the window keeps ticking.
// BM_PrintFollowedToItsEnd prints to the stand-in, which gives the job up a second after its
// document's answer: the window's longest gap until it reads that the bill did not print.
#include "bench_util.h"

#include "kolv_ui/kolv_dialog.h"
#include "printing/cups_job.h"
#include "printing/print_facility.h"
#include "printing/receipt_pdf.h"
#include "widgets/snack_bar.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QCoreApplication>
#include <QPrinter>
#include <QPromise>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWidget>

#ifdef VARNOKE_HAVE_CUPS
#include "support/ipp_stand_in.h"
#endif

#include <csignal>

#include <functional>
#include <memory>

using namespace varnoke;

namespace {

QByteArray threePageA4() {
    PrintValues v;
    v.shopName = QStringLiteral("Lanka Stores");
    v.receiptPaperSize = QStringLiteral("a4");
    ReceiptData r;
    r.receiptNo = 57;
    r.createdAt = QDateTime(QDate(2026, 3, 14), QTime(10, 30));
    r.cashierName = QStringLiteral("Nimal");
    for (int i = 0; i < 70; ++i) r.lines.append({QStringLiteral("Item %1").arg(i + 1), 1, 10000});
    r.totalCents = 70 * 10000;
    r.tillPaidCents = r.totalCents;
    r.paymentMethod = QStringLiteral("cash");
    return saleReceiptPdf(v, r, r.createdAt);
}

void BM_PrintA4Bill(benchmark::State& state) {
    const bool cups = state.range(0) == 1;
    if (cups && qEnvironmentVariableIsEmpty("CUPS_SERVER")) {
        state.SkipWithError("no CUPS_SERVER");
        return;
    }
    const QByteArray pdf = threePageA4();
    QTemporaryDir dir;
    double gap = 0;
    for (auto _ : state) {
        if (cups) {
            CupsJob job;
            job.destination = QStringLiteral("VarnokeA4");
            job.title = QStringLiteral("benchbill");
            job.pagePoints = QSizeF(595.28, 841.89);
            gap = std::max(gap, bench::longestGapMs(sendOnWorker(job, pdf)));
            continue;
        }
        auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
        printer->setDocName(QStringLiteral("benchbill"));
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(dir.filePath(QStringLiteral("printed.pdf")));
        gap = std::max(gap, bench::longestGapMs(printOnWorker(printer, pdf)));
    }
    state.counters["max_ui_gap_ms"] = gap;
}

// The private print server's running cupsd, from the folder scripts/print_server.sh keeps it in; 0 without one.
pid_t printServerPid() {
    const QString out = qEnvironmentVariable("VARNOKE_PRINT_OUT");
    if (out.isEmpty() || qEnvironmentVariableIsEmpty("CUPS_SERVER")) return 0;
    QFile f(QFileInfo(out).dir().filePath(QStringLiteral("cupsd.pid")));
    const pid_t pid = f.open(QIODevice::ReadOnly) ? pid_t(f.readAll().trimmed().toLongLong()) : 0;
    return pid > 0 && ::kill(pid, 0) == 0 ? pid : 0;  // 0 also when it is gone
}

// What both stuck-server cases print over: the three-page bill in a shown window, with the
// private server's cupsd to stop. Without a server the case is skipped (server 0).
struct StuckServerCase {
    pid_t server = printServerPid();
    QByteArray pdf = threePageA4();
    QWidget window;
    explicit StuckServerCase(benchmark::State& state) {
        if (!server) state.SkipWithError("no private print server (scripts/print_server.sh)");
        window.resize(800, 600);
        window.show();
    }
};

void BM_PrintStuckServer(benchmark::State& state) {
    StuckServerCase c(state);
    if (!c.server) return;
    double gap = 0, told = 0;
    ::kill(c.server, SIGSTOP);
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        gap = std::max(gap, bench::longestGapMs(printFacility().print(&c.window, c.pdf, PrintedDocument{QStringLiteral("benchbill")})));
        told = std::max(told, double(clock.elapsed()));
    }
    ::kill(c.server, SIGCONT);
    state.counters["max_ui_gap_ms"] = gap;
    state.counters["told_after_ms"] = told;
}

// Opens the printer chooser for the document in `window` and presses Print in it once `beforePress`
// ran; the window's longest gap and how long after the press the outcome came, or false when no
// chooser opened.
bool printInTheChooser(QWidget& window, const QByteArray& pdf, const std::function<void()>& beforePress, double& gap, double& told) {
    QFuture<void> printing = printFacility().print(&window, pdf, PrintedDocument{QStringLiteral("benchbill")});
    QPushButton* print = nullptr;
    QElapsedTimer opening;
    opening.start();
    while (!print && opening.elapsed() < 15000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        for (KolvDialog* d : KolvDialog::openDialogs(&window))
            if (d->objectName() == QLatin1String("printerChooser") && d->isVisible())
                print = d->findChild<QPushButton*>(QStringLiteral("printerChooserPrint"));
    }
    if (!print) return false;
    beforePress();
    QElapsedTimer clock;
    clock.start();
    print->click();
    // The print fails, as it should: only how long the window went without answering counts.
    gap = std::max(gap, bench::longestGapMs(continueOn(&window, printing, [] {}, [](std::exception_ptr) {})));
    told = std::max(told, double(clock.elapsed()));
    return true;
}

void BM_PrintStuckServerInTheChooser(benchmark::State& state) {
    StuckServerCase c(state);
    if (!c.server) return;
    double gap = 0, told = 0;
    for (auto _ : state) {
        // The server stopped in the last round answers again before this one asks it.
        for (int i = 0; i < 20 && listPrinters().found != PrintersFound::some; ++i) QThread::msleep(250);
        const bool printed = printInTheChooser(c.window, c.pdf, [&] { ::kill(c.server, SIGSTOP); }, gap, told);
        ::kill(c.server, SIGCONT);
        if (!printed) {
            state.SkipWithError("no printer chooser opened");
            return;
        }
    }
    state.counters["max_ui_gap_ms"] = gap;
    state.counters["told_after_ms"] = told;
}

#ifdef VARNOKE_HAVE_CUPS
// What the stand-in cases print over: the stand-in's one printer, the bill and a shown window.
struct StandInCase {
    PrinterEntry a4;
    QByteArray pdf = threePageA4();
    QWidget window;
    StandInCase() {
        a4.name = QStringLiteral("VarnokeA4");
        a4.isDefault = true;
        window.resize(800, 600);
        window.show();
    }
};

void BM_PrintSilentAfterCreateJob(benchmark::State& state) {
    StandInCase c;
    double gap = 0, told = 0;
    for (auto _ : state) {
        test::IppStandIn server({c.a4}, test::IppStandIn::Document::silent);
        if (!printInTheChooser(c.window, c.pdf, [] {}, gap, told)) {
            state.SkipWithError("no printer chooser opened");
            return;
        }
    }
    state.counters["max_ui_gap_ms"] = gap;
    state.counters["told_after_ms"] = told;
}
BENCHMARK(BM_PrintSilentAfterCreateJob)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// A job followed to its end: the stand-in takes the document, prints for a second and then gives
// the job up; from the press of Print until the window reads that the bill did not print, the
// window's longest gap (the follower reads the job every half second on its own worker).
void BM_PrintFollowedToItsEnd(benchmark::State& state) {
    StandInCase c;
    QWidget& window = c.window;
    double gap = 0, told = 0;
    for (auto _ : state) {
        showSnackBar(&window, {});
        test::IppStandIn server({c.a4});
        server.end = test::IppStandIn::End::aborted;
        QElapsedTimer clock;
        clock.start();
        double sent = 0;
        if (!printInTheChooser(window, c.pdf, [] {}, gap, sent)) {
            state.SkipWithError("no printer chooser opened");
            return;
        }
        // The outcome after "Sent to", awaited with the window's events running.
        auto gaveUp = std::make_shared<QPromise<void>>();
        gaveUp->start();
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            if (snackBarText(&window).contains(QLatin1String("did not print")) && !gaveUp->future().isFinished()) gaveUp->finish();
        });
        look.start(20);
        QTimer::singleShot(kFollowBoundMs + 5000, &window, [gaveUp] {
            if (!gaveUp->future().isFinished()) gaveUp->finish();
        });
        gap = std::max(gap, bench::longestGapMs(gaveUp->future()));
        if (!snackBarText(&window).contains(QLatin1String("did not print"))) {
            state.SkipWithError("the job given up was not told");
            return;
        }
        told = std::max(told, double(clock.elapsed()));
    }
    state.counters["max_ui_gap_ms"] = gap;
    state.counters["told_after_ms"] = told;
}
BENCHMARK(BM_PrintFollowedToItsEnd)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
#endif

} // namespace

BENCHMARK(BM_PrintStuckServerInTheChooser)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_PrintStuckServer)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_PrintA4Bill)->ArgNames({"cups"})->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
