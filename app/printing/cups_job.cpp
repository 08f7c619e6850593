#include "printing/cups_job.h"

#include "printing/print_failure.h"

#include <QPageSize>

#include <algorithm>
#include <stdexcept>

#if VARNOKE_HAVE_CUPS
#include <cups/cups.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#endif

namespace varnoke {

QString cupsMediaFor(const QSizeF& points) {
    const QPageSize named(points, QPageSize::Point, {}, QPageSize::ExactMatch);
    if (named.id() != QPageSize::Custom) return named.key();
    return QStringLiteral("Custom.%1x%2").arg(QString::number(points.width(), 'g', 7), QString::number(points.height(), 'g', 7));
}

#if VARNOKE_HAVE_CUPS

namespace {

// The job's data may take a while to go out; only a long silence ends it.
constexpr int kSendWaitMs = 20000;

// The print system's own reason for the last failure; on a connection that timed out, the
// system's word for that.
QString lastReason(http_t* http = nullptr) {
    if (const int error = http ? httpError(http) : 0) return QString::fromLocal8Bit(std::strerror(error));
    const char* text = cupsLastErrorString();
    // A wait that the timeout ended leaves "no error" behind.
    if (cupsLastError() <= IPP_STATUS_OK_CONFLICTING || !text || !*text || std::strcmp(text, std::strerror(0)) == 0)
        return QString::fromLocal8Bit(std::strerror(ETIMEDOUT));
    return QString::fromUtf8(text);
}

// Whether a connection to the server's place is refused at once (nothing listens there, no
// socket file) rather than left without answer. httpConnect2 leaves errno to its clean-up; the
// address layer says why.
bool refusedAt(const char* server, int port, int waitMs) {
    const QByteArray portText = QByteArray::number(port);
    http_addrlist_t* addresses = httpAddrGetList(server, AF_UNSPEC, portText.constData());
    if (!addresses) return false;
    int sock = -1;
    errno = 0;
    http_addrlist_t* reached = httpAddrConnect2(addresses, &sock, waitMs, nullptr);
    const int why = errno;
    if (reached) httpAddrClose(nullptr, sock);
    httpAddrFreeList(addresses);
    return !reached && (why == EHOSTDOWN || why == ECONNREFUSED || why == ENOENT);
}

// A connection to the print server in force now (CUPS_SERVER, client.conf: read afresh, so a
// server set up since the last print is found), each wait bounded by `waitMs`.
struct Connection {
    http_t* http = nullptr;
    // Nothing listens where the server would be: no print system runs.
    bool absent = false;
    explicit Connection(int waitMs) {
        cupsSetServer(nullptr);
        const char* server = cupsServer();
        const int port = ippPort();
        http = httpConnect2(server, port, nullptr, AF_UNSPEC, cupsEncryption(), 1, waitMs, nullptr);
        if (!http) {
            absent = refusedAt(server, port, waitMs);
            return;
        }
        // A timeout callback that says "stop" ends a request once nothing came for `waitMs`.
        httpSetTimeout(http, waitMs / 1000.0, [](http_t*, void*) { return 0; }, nullptr);
    }
    ~Connection() {
        if (http) httpClose(http);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    // Throws when there is no connection.
    void need() const {
        if (!http) throw PrintFailure(TextId::printSystemNoAnswer, lastReason());
    }
};

// Whether the last request failed because the server said nothing useful (no connection, a
// timeout, a broken reply) rather than answering "no such thing".
bool noAnswer() {
    const ipp_status_t status = cupsLastError();
    return status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE || status == IPP_STATUS_ERROR_INTERNAL ||
           status == IPP_STATUS_ERROR_TIMEOUT || status == IPP_STATUS_ERROR_DEVICE;
}

struct Destination {
    QByteArray name;
    QByteArray instance;
    std::unique_ptr<cups_dest_t, void (*)(cups_dest_t*)> dest{nullptr, [](cups_dest_t* d) { cupsFreeDests(1, d); }};
    Destination(http_t* http, const QString& queue) {
        const qsizetype slash = queue.indexOf(QLatin1Char('/'));
        name = (slash < 0 ? queue : queue.left(slash)).toUtf8();
        if (slash >= 0) instance = queue.mid(slash + 1).toUtf8();
        dest.reset(cupsGetNamedDest(http, name.constData(), instance.isEmpty() ? nullptr : instance.constData()));
    }
};

struct Options {
    int count = 0;
    cups_option_t* list = nullptr;
    ~Options() { cupsFreeOptions(count, list); }
    void set(const char* name, const QByteArray& value) { count = cupsAddOption(name, value.constData(), count, &list); }
    void drop(const char* name) { count = cupsRemoveOption(name, count, &list); }
};

[[noreturn]] void refused(TextId what) { throw PrintFailure(what, lastReason()); }

// The server's queues, asked with one request whose waits the connection bounds (the library's
// own look-up of a named queue retries without end on a server that does not answer). None when
// the server did not answer; empty when it has no queue.
std::optional<QStringList> queueNames(http_t* http) {
    ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "printer-name");
    ipp_t* response = cupsDoRequest(http, request, "/");
    const ipp_status_t status = cupsLastError();
    QStringList names;
    if (response) {
        for (ipp_attribute_t* a = ippFindAttribute(response, "printer-name", IPP_TAG_NAME); a;
             a = ippFindNextAttribute(response, "printer-name", IPP_TAG_NAME))
            names << QString::fromUtf8(ippGetString(a, 0, nullptr));
        ippDelete(response);
    }
    if (!names.isEmpty()) return names;
    // A server without queues answers "not found".
    if (status == IPP_STATUS_ERROR_NOT_FOUND || (response && status <= IPP_STATUS_OK_CONFLICTING)) return names;
    return std::nullopt;
}

} // namespace

bool isCupsDestination(const QString& name) {
    if (name.isEmpty()) return false;
    Connection c(kPrintSystemWaitMs);
    c.need();
    const std::optional<QStringList> names = queueNames(c.http);
    if (!names) throw PrintFailure(TextId::printSystemNoAnswer, lastReason(c.http));
    const qsizetype slash = name.indexOf(QLatin1Char('/'));
    return names->contains(slash < 0 ? name : name.left(slash), Qt::CaseInsensitive);
}

PrintersFound findPrinters(int waitMs) {
    Connection c(waitMs);
    if (!c.http) return c.absent ? PrintersFound::none : PrintersFound::noAnswer;
    const std::optional<QStringList> names = queueNames(c.http);
    if (!names) return PrintersFound::noAnswer;
    return names->isEmpty() ? PrintersFound::none : PrintersFound::some;
}

void sendToCups(const CupsJob& job, const QByteArray& pdf) {
    Connection c(kSendWaitMs);
    c.need();
    const Destination d(c.http, job.destination);
    if (!d.dest) refused(noAnswer() ? TextId::printSystemNoAnswer : TextId::printerNotFound);
    Options options;
    // The queue's own defaults first (as lp takes them), then what the dialog chose, then the
    // document's own: its copies, pages and page size.
    for (int i = 0; i < d.dest->num_options; ++i) options.set(d.dest->options[i].name, d.dest->options[i].value);
    for (qsizetype i = 0; i + 1 < job.dialogOptions.size(); i += 2)
        options.set(job.dialogOptions[i].toUtf8().constData(), job.dialogOptions[i + 1].toUtf8());
    for (const char* sized : {"PageSize", "PageRegion", "media", "page-ranges", "copies", "collate"}) options.drop(sized);
    options.set("copies", QByteArray::number(std::max(1, job.copies)));
    options.set("collate", job.collate ? "true" : "false");
    if (!job.pages.isEmpty()) {
        QStringList ranges;
        for (const auto& [from, to] : job.pages) ranges << (from == to ? QString::number(from) : QStringLiteral("%1-%2").arg(from).arg(to));
        options.set("page-ranges", ranges.join(QLatin1Char(',')).toUtf8());
    }
    options.set("media", cupsMediaFor(job.pagePoints).toUtf8());

    const QByteArray title = job.title.toUtf8();
    const int id = cupsCreateJob(c.http, d.name.constData(), title.constData(), options.count, options.list);
    if (id <= 0) refused(TextId::printerRefusedJob);
    bool sent = cupsStartDocument(c.http, d.name.constData(), id, title.constData(), CUPS_FORMAT_PDF, 1) == HTTP_STATUS_CONTINUE &&
                cupsWriteRequestData(c.http, pdf.constData(), size_t(pdf.size())) == HTTP_STATUS_CONTINUE;
    sent = cupsFinishDocument(c.http, d.name.constData()) <= IPP_STATUS_OK_CONFLICTING && sent;
    if (!sent) {
        const QString why = lastReason();
        cupsCancelJob2(c.http, d.name.constData(), id, 0);
        throw PrintFailure(TextId::printerRefusedDocument, why);
    }
}

#else

bool isCupsDestination(const QString&) { return false; }

void sendToCups(const CupsJob&, const QByteArray&) { throw PrintFailure(TextId::noCupsPrinting); }

PrintersFound findPrinters(int) { return PrintersFound::some; }

#endif

} // namespace varnoke
