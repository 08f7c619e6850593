#pragma once

#include <QWidget>

#include <functional>

class QKeyEvent;

namespace varnoke {

// The keyboard rule of the kit, kept by one filter on the application:
// - An open focus scope (a kit dialog, a sheet, the tour) holds the keyboard of its window: Tab
//   and Shift+Tab cycle inside the top-most one, and a key meant for a widget behind it goes to
//   it instead. Closing it gives the focus back to the widget that had it before it opened (to
//   the scope beneath when that widget is gone).
// - Enter on a focused button presses it; on a tick, a radio button or a choice chip in a scope it
//   presses the scope's main button instead (Space toggles it).
// - A key taker (the Sell screen) sees the keys of its window first while no scope is open.
// - A scanner's burst (KolvBurst) types nothing and presses nothing, whatever ends it: the boxes
//   it typed into get back what they held, a key for any other widget is held until it is known to
//   be a person's, and the code goes to the window's scan taker while no scope is open. Its Enter
//   or Tab presses nothing and moves no focus. A box that takes codes keeps it as typed (outside a
//   scope the Enter or Tab is its Enter); anywhere else the person is told the scan was not taken.
// - Whether the keyboard was used since the last press of the pointer (the focus ring's rule).
namespace KolvFocus {

void install();

// `scope` starts holding the keyboard: the widget focused now is remembered.
void openScope(QWidget* scope);
// `scope` lets the keyboard go; the focus goes back when it was inside the scope. Call it before
// hiding the scope, so the focus does not wander to the page behind first.
void closeScope(QWidget* scope);
// The top-most open scope in the window of `w`, or none.
QWidget* topScope(const QWidget* w);
// Moves the focus to the next (or previous) control inside `scope`, round.
void cycle(QWidget* scope, bool next);

// `taker` sees each key of the window of `owner` (sent to the focused widget) while `owner` is
// shown and no scope is open there; true takes the key. It goes with `owner`.
using KeyTaker = std::function<bool(QKeyEvent*)>;
void addKeyTaker(QWidget* owner, KeyTaker taker);

// `taker` is given the code of each scanner's burst typed in the window of `owner` while no scope
// is open there, and says whether it took it. It goes with `owner`.
using ScanTaker = std::function<bool(const QString& code)>;
void addScanTaker(QWidget* owner, ScanTaker taker);
// How the person is told that a burst was not taken; `where` had the keyboard. A beep until set.
void onScanRefused(std::function<void(QWidget* where)> tell);

// Whether a key was pressed since the last press of the mouse or a touch.
bool keyboardInUse();
// Whether keys are held until it is known whose they are (at most one burst interval).
bool keysHeld();
// Whether a run of keys is still to be judged by the clock (at most one burst interval).
bool judging();

} // namespace KolvFocus

} // namespace varnoke
