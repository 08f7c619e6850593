// One main for all benchmarks: the database layer needs a Qt application for its worker and
// its announcements.
#include "application.h"

#include <benchmark/benchmark.h>

#include <QApplication>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Times are read as the program reads them.
    QApplication app(varnoke::readLocalZoneOnce(argc), argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
