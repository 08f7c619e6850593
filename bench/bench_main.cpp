// One main for all benchmarks: the database layer needs a Qt application for its worker and
// its announcements.
//
// --cpus=LIST (or VARNOKE_BENCH_CPUS=LIST), LIST as "3" or "0,2-3": the program and every thread
// it starts run on those processors only, as on a small till of that many cores.
#include "application.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <sched.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// False when the list does not read as processor numbers and ranges.
bool parseCpus(const std::string& list, cpu_set_t& set) {
    CPU_ZERO(&set);
    size_t at = 0;
    int count = 0;
    while (at < list.size()) {
        const size_t comma = std::min(list.find(',', at), list.size());
        const std::string part = list.substr(at, comma - at);
        const size_t dash = part.find('-');
        char* end = nullptr;
        const long from = std::strtol(part.c_str(), &end, 10);
        if (end == part.c_str() || from < 0) return false;
        long to = from;
        if (dash != std::string::npos) {
            const char* second = part.c_str() + dash + 1;
            to = std::strtol(second, &end, 10);
            if (end == second || to < from) return false;
        }
        if (*end != '\0' || to >= CPU_SETSIZE) return false;
        for (long c = from; c <= to; ++c, ++count) CPU_SET(int(c), &set);
        at = comma + 1;
    }
    return count > 0;
}

// Takes --cpus=LIST out of the arguments; the environment's list when there is none.
std::string takeCpus(int& argc, char** argv) {
    std::string list;
    if (const char* env = std::getenv("VARNOKE_BENCH_CPUS")) list = env;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--cpus=", 7) == 0) list = argv[i] + 7;
        else argv[kept++] = argv[i];
    }
    argc = kept;
    argv[argc] = nullptr;
    return list;
}

} // namespace

int main(int argc, char** argv) {
    // Before any thread starts: they take the affinity of the thread that starts them.
    const std::string cpus = takeCpus(argc, argv);
    if (!cpus.empty()) {
        cpu_set_t set;
        if (!parseCpus(cpus, set)) {
            std::fprintf(stderr, "--cpus: not a processor list: %s\n", cpus.c_str());
            return 1;
        }
        if (sched_setaffinity(0, sizeof set, &set) != 0) {
            std::perror("--cpus");
            return 1;
        }
        std::fprintf(stderr, "Pinned to processors %s (%d)\n", cpus.c_str(), CPU_COUNT(&set));
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Times are read as the program reads them.
    QApplication app(varnoke::readLocalZoneOnce(argc), argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (!cpus.empty()) benchmark::AddCustomContext("cpus", cpus);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
