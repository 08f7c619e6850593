// One main for all benchmarks: the database layer needs a Qt application for its worker and
// its announcements.
//
// --cpus=LIST (or VARNOKE_BENCH_CPUS=LIST), LIST as "3" or "0,2-3": the program and every thread
// it starts run on those processors only, as on a small till of that many cores.
// --years=N (or VARNOKE_BENCH_YEARS=N): the large shop is a busy shop after N years (3 unless
// asked; 1, 3 and 10 are the sizes the figures are kept for). Each size is generated once.
// --products=N (or VARNOKE_BENCH_PRODUCTS=N): the large shop's catalogue (10,000 unless asked), as
// a hardware store's 50,000.
// --trade-customer=N (or VARNOKE_BENCH_TRADE_CUSTOMER=N): the large shop has a trade customer with
// N of its bills over the years, every other one still owed.
#include "application.h"
#include "shop_generator.h"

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

// Takes --NAME=VALUE out of the arguments; the environment's `env` when there is none.
std::string takeOption(int& argc, char** argv, const char* name, const char* env) {
    std::string value;
    if (const char* e = std::getenv(env)) value = e;
    const std::string prefix = std::string("--") + name + "=";
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], prefix.c_str(), prefix.size()) == 0) value = argv[i] + prefix.size();
        else argv[kept++] = argv[i];
    }
    argc = kept;
    argv[argc] = nullptr;
    return value;
}

} // namespace

int main(int argc, char** argv) {
    // Before any thread starts: they take the affinity of the thread that starts them.
    const std::string cpus = takeOption(argc, argv, "cpus", "VARNOKE_BENCH_CPUS");
    const std::string years = takeOption(argc, argv, "years", "VARNOKE_BENCH_YEARS");
    if (!years.empty()) {
        char* end = nullptr;
        const long n = std::strtol(years.c_str(), &end, 10);
        if (end == years.c_str() || *end != '\0' || n < 1 || n > 30) {
            std::fprintf(stderr, "--years: a whole number of years, 1 to 30: %s\n", years.c_str());
            return 1;
        }
        varnoke::bench::setLargeShopYears(int(n));
    }
    const auto number = [](const std::string& text, const char* option, long most, long& out) {
        char* end = nullptr;
        out = std::strtol(text.c_str(), &end, 10);
        if (end == text.c_str() || *end != '\0' || out < 0 || out > most) {
            std::fprintf(stderr, "--%s: a whole number, 0 to %ld: %s\n", option, most, text.c_str());
            return false;
        }
        return true;
    };
    const std::string products = takeOption(argc, argv, "products", "VARNOKE_BENCH_PRODUCTS");
    const std::string trade = takeOption(argc, argv, "trade-customer", "VARNOKE_BENCH_TRADE_CUSTOMER");
    long n = 0;
    if (!products.empty()) {
        if (!number(products, "products", 1000000, n) || n < 1) return 1;
        varnoke::bench::setLargeShopProducts(int(n));
    }
    if (!trade.empty()) {
        if (!number(trade, "trade-customer", 1000000, n)) return 1;
        varnoke::bench::setTradeCustomerBills(int(n));
    }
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
    benchmark::AddCustomContext("shop_years", std::to_string(varnoke::bench::largeShopYears()));
    benchmark::AddCustomContext("shop_products", std::to_string(varnoke::bench::largeShopSize().products));
    benchmark::AddCustomContext("trade_customer_bills", std::to_string(varnoke::bench::largeShopSize().tradeBills));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
