#pragma once

#include <QByteArray>
#include <QList>
#include <QSizeF>
#include <QString>
#include <QStringList>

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
    QStringList dialogOptions;          // name, value, name, value... as the print dialog chose them
};

// How long a question to the print system may wait for its answer: the printing worker never
// hangs on a server that accepts connections and then says nothing.
inline constexpr int kPrintSystemWaitMs = 3000;

// Whether this build can talk to CUPS and `name` is a queue of the server it talks to. A server
// that does not answer is not "no queue": it throws PrintFailure (printSystemNoAnswer).
bool isCupsDestination(const QString& name);
// Sends the job; throws PrintFailure with the print system's reason when it is refused.
void sendToCups(const CupsJob& job, const QByteArray& pdf);

// What the print system said when asked for its printers.
enum class PrintersFound { some, none, noAnswer };
// Asks for the printers, waiting at most `waitMs` for each answer; any thread. No print system
// on this computer (nothing listens where it would) is `none`; a build without CUPS says `some`
// and leaves the choice to the print dialog.
PrintersFound findPrinters(int waitMs = kPrintSystemWaitMs);
// The media name the print system gets for a page: a standard size by its name, else its points.
QString cupsMediaFor(const QSizeF& points);

} // namespace varnoke
