// Printing a three-page A4 bill while the window keeps working: the job runs on the print worker
// and the longest gap of a 10 ms timer on the UI thread should stay under 50 ms. "drawn" prints
// to a PDF file as Print to File does (every page drawn at 600 dpi, the heavy path); "cups" hands
// the document to the CUPS queue VarnokeA4 of CUPS_SERVER (scripts/print_server.sh starts one).
#include "bench_util.h"

#include "printing/print_facility.h"
#include "printing/receipt_pdf.h"

#include <benchmark/benchmark.h>

#include <QPrinter>
#include <QTemporaryDir>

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
        auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
        printer->setDocName(QStringLiteral("benchbill"));
        if (cups) {
            printer->setPrinterName(QStringLiteral("VarnokeA4"));
        } else {
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(dir.filePath(QStringLiteral("printed.pdf")));
        }
        gap = std::max(gap, bench::longestGapMs(printOnWorker(printer, pdf)));
    }
    state.counters["max_ui_gap_ms"] = gap;
}

} // namespace

BENCHMARK(BM_PrintA4Bill)->ArgNames({"cups"})->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
