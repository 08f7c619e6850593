#include <benchmark/benchmark.h>

#include <QCoreApplication>

// One main for every benchmark: the shop database needs a Qt application for its worker thread
// and for delivering its results.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
