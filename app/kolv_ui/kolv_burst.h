#pragma once

#include <QPersistentModelIndex>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class QKeyEvent;

namespace varnoke {

// A barcode scanner is a keyboard that types a whole code in one go and ends it with Enter,
// wherever the focus is. Each key still reaches the focused widget at once, so a person's key shows
// in the frame it is typed in (no key is held back); when an Enter ends a run of keys that came
// as fast as only a scanner types, the widgets the run typed into get back what they held before
// it, and the kit sends the code where a scan goes.
class KolvBurst {
public:
    // A scanner sends 20-100 keys a second, so 10-50 ms apart, and the slow ones are set to 30 ms
    // at most; a person typing fast is about 60 ms a key, with now and then a pair 20 ms apart but
    // never four in a row. Keys at most 40 ms apart, at least 4 of them before an Enter at most
    // 40 ms after the last, are a scanner's (no code on a shop's label is shorter).
    static constexpr quint64 kMaxGapMs = 40;
    static constexpr int kLeastLength = 4;

    // Looks at a key press the window system delivered, by its time stamp (a key sent straight to
    // a widget has none, and is a person's). Gives the code when it is the Enter that ends a burst.
    std::optional<QString> press(const QKeyEvent& e);
    // A key of the run is about to reach `w`: what it holds is kept, once a run.
    void keep(QWidget* w);
    // The widgets the run typed into get back what they held before it; with `keepCodes`, the ones
    // that take codes keep the code as typed.
    void restore(bool keepCodes);
    // Forgets the run.
    void reset();
    bool inRun() const { return running_; }

    // `box` takes a code as typed (a barcode field, a search that finds products by code): a burst
    // into it types the code and its Enter presses nothing.
    static void setTakesCodes(QWidget* box);
    static bool takesCodes(const QWidget* w);

private:
    struct Kept {
        QPointer<QWidget> widget;
        QString text;
        int cursor = 0;
        int index = -1;
        QPersistentModelIndex current;
    };
    QString code_;
    quint64 last_ = 0;
    bool running_ = false;
    std::vector<Kept> kept_;
};

} // namespace varnoke
