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

// Whether this build can talk to CUPS and `name` is a queue of the server it talks to.
bool isCupsDestination(const QString& name);
// Sends the job; throws std::runtime_error with the print system's reason when it is refused.
void sendToCups(const CupsJob& job, const QByteArray& pdf);
// The media name the print system gets for a page: a standard size by its name, else its points.
QString cupsMediaFor(const QSizeF& points);

} // namespace varnoke
