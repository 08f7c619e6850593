// A 200 MB update package from a loopback HTTPS server: the download (hashed and written to its
// partial file on the way) against receiving the same bytes and dropping them, and how much the
// process's memory grows meanwhile.

#include "bench_util.h"

#include "data/update/update_service.h"
#include "support/https_test_server.h"

#include <benchmark/benchmark.h>

#include <QCryptographicHash>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QTemporaryDir>

#include <fstream>
#include <string>

namespace {

using varnoke::test::HttpsTestServer;
// A whole number of 1 MiB steps (200 of them, 209,715,200 bytes), so the fixture's hashing loop
// ends exactly at the package's end. A size that is not such a multiple would hash bytes past it
// and give the wrong digest.
constexpr qint64 kPackageBytes = 200ll * 1024 * 1024;

// The resident set's peak since the last reset, in bytes (Linux).
qint64 peakResident() {
    // The kernel writes the figure in kB after a six-character label: "VmHWM:   51200 kB" gives
    // 51200, times 1024 is 52,428,800 bytes. Without the file or the line the result is 0.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6)) * 1024;
    return 0;
}
qint64 resident() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stoll(line.substr(6)) * 1024;
    return 0;
}
// Writing 5 here sets the kernel's peak back to the current resident set, so a later peak belongs
// to what ran since.
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Built once, at the first get(), and shared by both benchmarks. Each calls get() before its loop,
// so hashing the package is not in the measured time.
struct Fixture {
    HttpsTestServer server;
    QString sha256;
    Fixture() {
        HttpsTestServer::Route route;
        route.generatedSize = kPackageBytes;
        server.setRoute(QStringLiteral("/p.zip"), route);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        for (qint64 at = 0; at < kPackageBytes; at += 1 << 20) hash.addData(HttpsTestServer::generatedBytes(at, 1 << 20));
        sha256 = QString::fromLatin1(hash.result().toHex());
    }
    static Fixture& get() {
        static Fixture f;
        return f;
    }
};

void BM_UpdateDownload200MB(benchmark::State& state) {
    Fixture& f = Fixture::get();
    varnoke::UpdateConfig config;
    config.extraTrustedCertificates = {f.server.certificate()};
    varnoke::UpdateService service(config);
    QTemporaryDir dir;
    qint64 growth = 0;
    for (auto _ : state) {
        // The baseline is taken before the peak is reset and the download starts: 60 MB before and
        // a peak of 75 MB count as 15 MB. The largest growth of the iterations is reported.
        const qint64 before = resident();
        resetPeak();
        const QString file = varnoke::bench::await(service.download(
            {f.server.url(QStringLiteral("/p.zip")), f.sha256, kPackageBytes}, dir.path(), QStringLiteral("p.zip"), {}, {}));
        growth = std::max(growth, peakResident() - before);
        // Deleting 200 MB is kept off the clock, and the next iteration starts without the
        // finished file.
        state.PauseTiming();
        QFile::remove(file);
        state.ResumeTiming();
    }
    state.counters["memory_growth_MB"] = double(growth) / (1024.0 * 1024.0);
    state.SetBytesProcessed(state.iterations() * kPackageBytes);
}
BENCHMARK(BM_UpdateDownload200MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The same bytes received over the same kind of client and dropped.
void BM_ReceiveOnly200MB(benchmark::State& state) {
    Fixture& f = Fixture::get();
    for (auto _ : state) {
        // A new manager for each iteration brings no open connection along, so each one pays for
        // its own TLS handshake.
        QNetworkAccessManager nam;
        QNetworkRequest request(f.server.url(QStringLiteral("/p.zip")));
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.addCaCertificates({f.server.certificate()});
        request.setSslConfiguration(ssl);
        QNetworkReply* reply = nam.get(request);
        // Qt stops reading from the socket once this much is waiting, so the handler below must
        // keep draining the reply.
        reply->setReadBufferSize(1 << 20);
        qint64 total = 0;
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [&] { total += reply->readAll().size(); });
        varnoke::bench::spinUntil([&] { return reply->isFinished(); });
        // Takes what arrived after the last readyRead. A failed transfer also counts as finished,
        // so the total tells whether the body came whole.
        total += reply->readAll().size();
        if (total != kPackageBytes) state.SkipWithError("short body");
        delete reply;
    }
    state.SetBytesProcessed(state.iterations() * kPackageBytes);
}
BENCHMARK(BM_ReceiveOnly200MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
