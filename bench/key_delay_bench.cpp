// A person's key on a widget that acts on each key it gets (a PIN pad, a calendar) waits in the
// kit until it is known not to be the first of a scan: from the key's arrival at the kit's filter
// until the widget has it, in ms. The keys come 120 ms apart by their stamps, a person's pace, and
// each is waited for before the next, so each goes when no next key came within the interval.
#include "bench_util.h"

#include "kolv_ui/kolv_burst.h"
#include "kolv_ui/kolv_focus.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

using namespace varnoke;

namespace {

class Pad : public QWidget {
public:
    Pad() { setFocusPolicy(Qt::StrongFocus); }
    QElapsedTimer* clock = nullptr;
    qint64 gotAt = -1;

protected:
    void keyPressEvent(QKeyEvent*) override { gotAt = clock->nsecsElapsed(); }
};

void BM_PersonsKeyToAWidgetThatActsOnIt(benchmark::State& state) {
    QWidget window;
    auto* pad = new Pad;
    auto* column = new QVBoxLayout(&window);
    column->addWidget(pad);
    window.resize(200, 200);
    window.show();
    KolvFocus::install();
    pad->setFocus();
    bench::spinUntil([&] { return QApplication::focusWidget() == pad; });
    QElapsedTimer clock;
    clock.start();
    pad->clock = &clock;
    quint64 stamp = 3'000'000'000;
    std::vector<double> samples;
    for (auto _ : state) {
        stamp += 120;
        pad->gotAt = -1;
        const qint64 sent = clock.nsecsElapsed();
        for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent e(type, Qt::Key_4, Qt::NoModifier, QStringLiteral("4"));
            e.setTimestamp(stamp);
            QCoreApplication::sendEvent(pad, &e);
        }
        bench::spinUntil([&] { return pad->gotAt >= 0; });
        samples.push_back(double(pad->gotAt - sent) / 1e6);
        state.SetIterationTime(samples.back() / 1000.0);
    }
    std::sort(samples.begin(), samples.end());
    state.counters["median_ms"] = samples[samples.size() / 2];
    state.counters["p95_ms"] = samples[std::min(samples.size() - 1, size_t(double(samples.size()) * 0.95))];
    state.counters["interval_ms"] = double(KolvBurst::kMaxGapMs);
}
BENCHMARK(BM_PersonsKeyToAWidgetThatActsOnIt)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

} // namespace
