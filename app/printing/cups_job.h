#pragma once

#include <QByteArray>
#include <QList>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

namespace varnoke {

// One PDF handed to the CUPS print system as it stands: the queue prints the document itself.
struct CupsJob {
    QString destination;                // queue name, or "queue/instance"
    QString title;
    int copies = 1;
    bool collate = true;
    QList<std::pair<int, int>> pages;   // from-to, from 1; empty: all
    QSizeF pagePoints;                  // the document's page size
    QStringList dialogOptions;          // name, value, name, value... as a print dialog chose them
};

// How long a question to the print system may wait for its answer: the printing worker never
// hangs on a server that accepts connections and then says nothing.
inline constexpr int kPrintSystemWaitMs = 3000;

// Whether this build prints through CUPS (with the program's own printer chooser) rather than
// through the system's print dialog.
bool printsThroughCups();

// A queue of the print server as the printer chooser shows it.
struct PrinterEntry {
    enum class State { ready, printing, stopped };
    QString name;          // the queue, as a job names it
    QString description;   // the server's description; may be empty
    QString location;
    State state = State::ready;
    bool acceptingJobs = true;
    QString stateMessage;  // the server's own words, shown as they come
    bool isDefault = false;
    // What the chooser calls it: its description, else its queue name.
    QString shownName() const { return description.trimmed().isEmpty() ? name : description.trimmed(); }
};

// What the print system said when asked for its printers. `notRunning`: a print system is set up
// for this computer (a server named for it, or CUPS installed here) and nothing listens there;
// `none`: no print system is set up, or its server has no queue.
enum class PrintersFound { some, none, notRunning, noAnswer };
struct PrinterList {
    PrintersFound found = PrintersFound::noAnswer;
    QList<PrinterEntry> printers;  // the default first, then as the server lists them
};

// Asks the print server in force now for its queues with their states, on one connection whose
// every wait is bounded by `waitMs`; any thread but the window's. The default is the user's (LPDEST,
// PRINTER, lpoptions), else the server's.
PrinterList listPrinters(int waitMs = kPrintSystemWaitMs);
// What became of a job the print system took: whether it waits there, and the printer's own words.
struct SentJob {
    enum class Waits { no, printerStopped, held };
    Waits waits = Waits::no;
    QString printerMessage;  // the printer's state message, as it comes
    // The print system took the job and then gave it up (aborted or cancelled it).
    bool gaveUp = false;
    // Where the job is, to follow it: its server ("host:port", or a socket's path), queue and
    // number; no number for a job not to follow.
    QByteArray server;
    QByteArray queue;
    int id = 0;
};

// How long a job is followed after the print system took it, and how often it is read meanwhile.
inline constexpr int kFollowBoundMs = 15000;
inline constexpr int kFollowEveryMs = 500;

// Sends the job on its own bounded connection. It is sent only once the reply to its document
// says so; then the job is read once to tell whether it waits on a stopped printer. Throws
// PrintFailure when the print system does not answer (printSystemNoAnswer: no reply, a broken
// connection or a wait the bound ended), the queue is gone (printerNotFound) or it refuses the job.
// A job whose document did not go is cancelled; when the cancel is answered "not possible" the job
// is read, and one that completed or is printing counts as sent. A clean-up that got no answer is
// tried again before the next job to that server.
SentJob sendToCups(const CupsJob& job, const QByteArray& pdf);
// Reads a sent job every `everyMs` on one bounded connection to its server until it completed,
// was given up, waits (held, or on a stopped printer), `boundMs` passed or `stop` says so; any
// thread but the window's. What it came to when that contradicts "Sent to" (gaveUp, or waits);
// none when it completed, still prints at the bound, or a read got no answer.
std::optional<SentJob> followSentJob(const SentJob& sent, const std::function<bool()>& stop, int boundMs = kFollowBoundMs,
                                     int everyMs = kFollowEveryMs);
// The media name the print system gets for a page: a standard size by its name, else its points.
QString cupsMediaFor(const QSizeF& points);

} // namespace varnoke
