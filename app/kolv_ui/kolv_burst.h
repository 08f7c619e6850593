#pragma once

#include <QKeyEvent>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

namespace varnoke {

// A barcode scanner is a keyboard that types a whole code in one go, ended with Enter, Tab or
// nothing as the shop set it, wherever the focus is. A key reaches a text box at once, so a
// person's key shows in the frame it is typed in; when a run of keys came as fast as only a scanner
// types, whatever ends it, the boxes the run typed into get back what they held before it, and the
// kit sends the code where a scan goes. Any other widget may act on a key in a way nothing can put
// back (a PIN checked, a date accepted), so a printable key for it is held until it is known whose
// it is: the run ends too short to be a scanner's, and the held keys are a person's, delivered in
// order; or it is a scanner's, and they are dropped.
class KolvBurst {
public:
    // A scanner sends 20-100 keys a second, so 10-50 ms apart, and the slow ones are set to 30 ms
    // at most; a person typing fast is about 60 ms a key, with now and then a pair 20 ms apart but
    // never four in a row. At least 4 keys, each at most 40 ms after the one before, are a
    // scanner's (no code on a shop's label is shorter).
    static constexpr quint64 kMaxGapMs = 40;
    static constexpr int kLeastLength = 4;

    // What a key press does to the run.
    struct Step {
        // The key ends a scanner's run not yet dealt with: its code, to send on before the key is
        // looked at again (`press` once more) or, for a suffix, instead of it.
        std::optional<QString> code;
        // The key is the Enter or Tab a scanner sends after its code: it acts on nothing.
        bool suffix = false;
    };
    // Looks at a key press the window system delivered, by its time stamp (a key sent straight to
    // a widget has none, and is a person's). A run ended by a key that is not a scanner's: its
    // held keys are a person's. A Shift, Caps Lock or other modifier pressed alone is no key of a
    // run and ends none.
    Step press(const QKeyEvent& e);
    // Whether `e`, about to be looked at, ends the run without being its suffix.
    bool ends(const QKeyEvent& e) const;
    // Something other than a key ends the run (a click): the code when it was a scanner's.
    std::optional<QString> end();
    // No key came within the interval: the code when the run was a scanner's (its held keys are
    // dropped), else its held keys are a person's. The run stays open for keys that continue it
    // by their stamps, with what it kept, so the tail of a code that came late is a scanner's too.
    std::optional<QString> cut();
    // A key of the run is about to reach `w`: what it holds is kept, once a run.
    void keep(QWidget* w);
    // The widgets the run typed into get back what they held before it; with `keepCodes`, the ones
    // that take codes keep the code as typed.
    void restore(bool keepCodes);
    // A run is open and not yet judged by the clock.
    bool inRun() const { return running_ && !judged_; }
    // A modifier pressed or let go alone: it types nothing.
    static bool loneModifier(const QKeyEvent& e);

    // A box whose text the kit puts back after a burst: the only widget a key of a run reaches
    // at once.
    static bool putsBack(const QWidget* w);
    // Whether the press `e` (the last one looked at) waits: it is printable and of a run, and
    // goes to `to`, which is not a box put back, or keys of the run are held already.
    bool holds(const QKeyEvent& e, const QWidget* to) const;
    // `e` waits with the keys held before it: a press of the run, or the release of a held press.
    void hold(const QKeyEvent& e);
    bool holding() const { return !held_.empty(); }
    // Where the release of a key goes: with its held press, nowhere (its press was a burst's), or
    // as the window system sends it.
    enum class Release { held, dropped, free };
    Release release(const QKeyEvent& e);
    // The press of `key` was taken by the kit: its release goes nowhere either.
    void dropRelease(int key) { dropped_.push_back(key); }
    // The keys known to be a person's since the last call, presses and releases in the order typed.
    std::vector<std::unique_ptr<QKeyEvent>> takeKnown();

    // `box` takes a code as typed (a barcode field, a search that finds products by code): a burst
    // into it types the code, and its Enter or Tab is the box's Enter (in a dialog, nothing).
    static void setTakesCodes(QWidget* box);
    static bool takesCodes(const QWidget* w);

private:
    struct Kept {
        QPointer<QWidget> widget;
        QString text;
        int cursor = 0;
    };
    // The keys held are a person's, or a burst's to drop.
    void letGo(bool drop);

    QString code_;
    quint64 last_ = 0;
    bool running_ = false;
    bool judged_ = false;  // cut by the clock, and no key of it came since
    std::vector<Kept> kept_;
    std::vector<std::unique_ptr<QKeyEvent>> held_;
    std::vector<int> awaiting_;  // held presses whose release has not come
    std::vector<int> dropped_;   // dropped presses whose release is to go nowhere
    std::vector<std::unique_ptr<QKeyEvent>> known_;
};

} // namespace varnoke
