#include "printing/cups_job.h"

#include "printing/print_failure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageSize>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#if VARNOKE_HAVE_CUPS
#include <cups/cups.h>

#include <cerrno>
#include <iterator>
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

// The folder of the print system's configuration, as libcups reads it.
QString serverRoot() {
    const QString root = qEnvironmentVariable("CUPS_SERVERROOT");
    return root.isEmpty() ? QStringLiteral("/etc/cups") : root;
}

// The lines of a configuration file that start with `key` (any case), without the key.
QStringList settingsOf(const QString& path, QLatin1String key) {
    QStringList found;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return found;
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (line.size() > key.size() && line.startsWith(key, Qt::CaseInsensitive) && line[key.size()].isSpace())
            found << line.mid(key.size()).trimmed();
    }
    return found;
}

// Whether this computer is set up to print through a print system: a server named for the
// program or the user (CUPS_SERVER, client.conf), or CUPS installed here (its cupsd.conf).
bool printSystemSetUp() {
    if (!qEnvironmentVariableIsEmpty("CUPS_SERVER")) return true;
    const QString root = serverRoot();
    if (QFileInfo::exists(root + QStringLiteral("/cupsd.conf"))) return true;
    for (const QString& conf : {root + QStringLiteral("/client.conf"), QDir::homePath() + QStringLiteral("/.cups/client.conf")})
        if (!settingsOf(conf, QLatin1String("ServerName")).isEmpty()) return true;
    return false;
}

// The user's own default queue, as lp takes it: LPDEST, PRINTER (but "lp"), then the user's and
// the computer's lpoptions. Empty when none is set.
QString userDefault() {
    for (const char* name : {"LPDEST", "PRINTER"}) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty() && !(value == QLatin1String("lp") && std::strcmp(name, "PRINTER") == 0)) return value;
    }
    for (const QString& file : {QDir::homePath() + QStringLiteral("/.cups/lpoptions"), serverRoot() + QStringLiteral("/lpoptions")}) {
        const QStringList set = settingsOf(file, QLatin1String("Default"));
        if (!set.isEmpty()) return set.last().section(QLatin1Char(' '), 0, 0);
    }
    return {};
}

QString queueOf(const QString& destination) {
    const qsizetype slash = destination.indexOf(QLatin1Char('/'));
    return slash < 0 ? destination : destination.left(slash);
}

// A connection to the print server in force now (CUPS_SERVER, client.conf: read afresh, so a
// server set up since the last print is found), each wait bounded by `waitMs`. Every request goes
// on it: libcups's own default connection waits without end on a server that stopped answering.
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
        setWait(waitMs);
    }
    ~Connection() {
        if (http) httpClose(http);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    // A timeout callback that says "stop" ends a request once nothing came for `waitMs`.
    void setWait(int waitMs) { httpSetTimeout(http, waitMs / 1000.0, [](http_t*, void*) { return 0; }, nullptr); }
    // Throws when there is no connection: no print system runs, or it does not answer.
    void need() const {
        if (http) return;
        if (absent && printSystemSetUp()) throw PrintFailure(TextId::printSystemNotRunning);
        throw PrintFailure(TextId::printSystemNoAnswer, lastReason());
    }
};

// Whether the last request failed because the server said nothing useful (no connection, a
// timeout, a broken reply) rather than answering "no such thing".
bool noAnswer() {
    const ipp_status_t status = cupsLastError();
    return status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE || status == IPP_STATUS_ERROR_INTERNAL ||
           status == IPP_STATUS_ERROR_TIMEOUT || status == IPP_STATUS_ERROR_DEVICE;
}

struct Options {
    int count = 0;
    cups_option_t* list = nullptr;
    ~Options() { cupsFreeOptions(count, list); }
    void set(const char* name, const QByteArray& value) { count = cupsAddOption(name, value.constData(), count, &list); }
    void drop(const char* name) { count = cupsRemoveOption(name, count, &list); }
};

[[noreturn]] void refused(TextId what, http_t* http = nullptr) { throw PrintFailure(what, lastReason(http)); }

QString textOf(ipp_attribute_t* a) { return QString::fromUtf8(ippGetString(a, 0, nullptr)); }

// The printers of one CUPS-Get-Printers answer, each from its group of attributes.
QList<PrinterEntry> printersIn(ipp_t* response) {
    QList<PrinterEntry> printers;
    PrinterEntry entry;
    auto flush = [&] {
        if (!entry.name.isEmpty()) printers << entry;
        entry = PrinterEntry{};
    };
    for (ipp_attribute_t* a = ippFirstAttribute(response); a; a = ippNextAttribute(response)) {
        const char* name = ippGetName(a);
        if (ippGetGroupTag(a) != IPP_TAG_PRINTER || !name) {
            flush();
            continue;
        }
        if (std::strcmp(name, "printer-name") == 0) entry.name = textOf(a);
        else if (std::strcmp(name, "printer-info") == 0) entry.description = textOf(a);
        else if (std::strcmp(name, "printer-location") == 0) entry.location = textOf(a);
        else if (std::strcmp(name, "printer-state-message") == 0) entry.stateMessage = textOf(a);
        else if (std::strcmp(name, "printer-is-accepting-jobs") == 0) entry.acceptingJobs = ippGetBoolean(a, 0);
        else if (std::strcmp(name, "printer-type") == 0) entry.isDefault = (ippGetInteger(a, 0) & CUPS_PRINTER_DEFAULT) != 0;
        else if (std::strcmp(name, "printer-state") == 0) {
            const int state = ippGetInteger(a, 0);
            entry.state = state == IPP_PSTATE_PROCESSING ? PrinterEntry::State::printing
                          : state == IPP_PSTATE_STOPPED  ? PrinterEntry::State::stopped
                                                         : PrinterEntry::State::ready;
        }
    }
    flush();
    return printers;
}

// The job, created with one request on the job's connection (libcups's cupsCreateJob first looks
// the queue up, and for a queue that is gone searches the network on its own default connection).
int createJob(http_t* http, const QByteArray& queue, const QByteArray& title, const Options& options) {
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof(uri), "ipp", nullptr, "localhost", ippPort(), "/printers/%s", queue.constData());
    ipp_t* request = ippNewRequest(IPP_OP_CREATE_JOB);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    if (!title.isEmpty()) ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, title.constData());
    cupsEncodeOptions2(request, options.count, options.list, IPP_TAG_OPERATION);
    cupsEncodeOptions2(request, options.count, options.list, IPP_TAG_JOB);
    const QByteArray resource = "/printers/" + queue;
    ipp_t* response = cupsDoRequest(http, request, resource.constData());
    int id = 0;
    if (ipp_attribute_t* a = response ? ippFindAttribute(response, "job-id", IPP_TAG_INTEGER) : nullptr) id = ippGetInteger(a, 0);
    ippDelete(response);
    return cupsLastError() <= IPP_STATUS_OK_CONFLICTING ? id : 0;
}

} // namespace

bool printsThroughCups() { return true; }

PrinterList listPrinters(int waitMs) {
    Connection c(waitMs);
    if (!c.http) return {c.absent ? (printSystemSetUp() ? PrintersFound::notRunning : PrintersFound::none) : PrintersFound::noAnswer, {}};
    static const char* const wanted[] = {"printer-name",  "printer-info",          "printer-location",          "printer-state",
                                         "printer-type", "printer-state-message", "printer-is-accepting-jobs"};
    ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", int(std::size(wanted)), nullptr, wanted);
    ipp_t* response = cupsDoRequest(c.http, request, "/");
    const ipp_status_t status = cupsLastError();
    PrinterList list;
    if (response) {
        list.printers = printersIn(response);
        ippDelete(response);
    }
    if (!list.printers.isEmpty()) {
        const QString mine = queueOf(userDefault());
        const bool mineListed = !mine.isEmpty() && std::any_of(list.printers.begin(), list.printers.end(), [&](const PrinterEntry& p) {
            return p.name.compare(mine, Qt::CaseInsensitive) == 0;
        });
        if (mineListed)
            for (PrinterEntry& p : list.printers) p.isDefault = p.name.compare(mine, Qt::CaseInsensitive) == 0;
        std::stable_partition(list.printers.begin(), list.printers.end(), [](const PrinterEntry& p) { return p.isDefault; });
        list.found = PrintersFound::some;
        return list;
    }
    // A server without queues answers "not found".
    if (status == IPP_STATUS_ERROR_NOT_FOUND || (response && status <= IPP_STATUS_OK_CONFLICTING)) list.found = PrintersFound::none;
    return list;
}

void sendToCups(const CupsJob& job, const QByteArray& pdf) {
    // Short waits until the job exists: a server that answered the printers answers at once.
    Connection c(kPrintSystemWaitMs);
    c.need();
    const QByteArray queue = queueOf(job.destination).toUtf8();
    Options options;
    // What a dialog chose, then the document's own: its copies, pages and page size. The queue's
    // defaults are the server's, which it applies itself.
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
    const int id = createJob(c.http, queue, title, options);
    if (id <= 0) {
        if (cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND) refused(TextId::printerNotFound);
        if (noAnswer()) refused(TextId::printSystemNoAnswer, c.http);
        refused(TextId::printerRefusedJob);
    }
    c.setWait(kSendWaitMs);
    bool sent = cupsStartDocument(c.http, queue.constData(), id, title.constData(), CUPS_FORMAT_PDF, 1) == HTTP_STATUS_CONTINUE &&
                cupsWriteRequestData(c.http, pdf.constData(), size_t(pdf.size())) == HTTP_STATUS_CONTINUE;
    sent = cupsFinishDocument(c.http, queue.constData()) <= IPP_STATUS_OK_CONFLICTING && sent;
    if (!sent) {
        const QString why = lastReason(c.http);
        c.setWait(kPrintSystemWaitMs);
        cupsCancelJob2(c.http, queue.constData(), id, 0);
        throw PrintFailure(TextId::printerRefusedDocument, why);
    }
}

#else

bool printsThroughCups() { return false; }

PrinterList listPrinters(int) { return {PrintersFound::none, {}}; }

void sendToCups(const CupsJob&, const QByteArray&) { throw PrintFailure(TextId::noCupsPrinting); }

#endif

} // namespace varnoke
