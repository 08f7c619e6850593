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

#include <QDebug>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <thread>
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

// Why a request got no reply, in the system's words: the connection's error, else a timeout (a
// wait the bound ended leaves no error behind).
QString silenceReason(http_t* http) {
    const int error = http ? httpError(http) : 0;
    return QString::fromLocal8Bit(std::strerror(error ? error : ETIMEDOUT));
}

// The addresses of the server's place, looked up on a thread of its own: libcups's look-up has
// no bound, and a name service that never answers then keeps only that thread, which owns
// everything it touches. None when the look-up failed or took longer than `waitMs`.
http_addrlist_t* lookUp(const QByteArray& server, int port, int waitMs) {
    struct Shared {
        std::mutex m;
        std::condition_variable done;
        bool finished = false;
        bool abandoned = false;
        http_addrlist_t* found = nullptr;
    };
    auto shared = std::make_shared<Shared>();
    std::thread([shared, server, port] {
        http_addrlist_t* found = httpAddrGetList(server.constData(), AF_UNSPEC, QByteArray::number(port).constData());
        const std::lock_guard lock(shared->m);
        if (shared->abandoned) {
            httpAddrFreeList(found);
            return;
        }
        shared->found = found;
        shared->finished = true;
        shared->done.notify_one();
    }).detach();
    std::unique_lock lock(shared->m);
    if (!shared->done.wait_for(lock, std::chrono::milliseconds(waitMs), [&] { return shared->finished; })) {
        shared->abandoned = true;
        return nullptr;
    }
    return shared->found;
}

// Whether a connection to the addresses is refused at once (nothing listens there, no socket
// file) rather than left without answer. httpConnect2 leaves errno to its clean-up; the address
// layer says why.
bool refusedAt(http_addrlist_t* addresses, int waitMs) {
    if (!addresses) return false;
    int sock = -1;
    errno = 0;
    http_addrlist_t* reached = httpAddrConnect2(addresses, &sock, waitMs, nullptr);
    const int why = errno;
    if (reached) httpAddrClose(nullptr, sock);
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
    // `at`: a server recorded before ("host:port", or a socket's path); none: the one in force now.
    explicit Connection(int waitMs, const QByteArray& at = {}) {
        cupsSetServer(at.isEmpty() ? nullptr : at.constData());
        const QByteArray server = cupsServer();
        const int port = ippPort();
        http_addrlist_t* addresses = lookUp(server, port, waitMs);
        if (!addresses) return;
        http = httpConnect2(server.constData(), port, addresses, AF_UNSPEC, cupsEncryption(), 1, waitMs, nullptr);
        if (!http) absent = refusedAt(addresses, waitMs);
        httpAddrFreeList(addresses);
        if (http) setWait(waitMs);
    }
    ~Connection() {
        if (http) httpClose(http);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    // A timeout callback that says "stop" ends a request once nothing came for `waitMs`.
    void setWait(int waitMs) { httpSetTimeout(http, waitMs / 1000.0, [](http_t*, void*) { return 0; }, nullptr); }
    // The server this connection went to, as `at` takes it again on any thread.
    static QByteArray place() {
        const QByteArray server = cupsServer();
        return server.startsWith('/') ? server : server + ':' + QByteArray::number(ippPort());
    }
    // Throws when there is no connection: no print system runs, or it does not answer.
    void need() const {
        if (http) return;
        if (absent && printSystemSetUp()) throw PrintFailure(TextId::printSystemNotRunning);
        throw PrintFailure(TextId::printSystemNoAnswer, silenceReason(nullptr));
    }
};

// The reply to one request, read from that request's own response: a status an earlier request
// left behind never counts. No reply when none came (a wait the bound ended, a broken connection).
struct Reply {
    ipp_t* ipp = nullptr;
    // An answer of the web layer instead of IPP (forbidden, authentication wanted).
    http_status_t refusedWith = HTTP_STATUS_NONE;
    Reply(http_t* http, ipp_t* response) : ipp(response) {
        const http_status_t status = httpGetStatus(http);
        if (!ipp && !httpError(http) && status >= HTTP_STATUS_BAD_REQUEST) refusedWith = status;
    }
    ~Reply() { ippDelete(ipp); }
    Reply(const Reply&) = delete;
    Reply& operator=(const Reply&) = delete;
    bool answered() const { return ipp || refusedWith != HTTP_STATUS_NONE; }
    ipp_status_t status() const { return ipp ? ippGetStatusCode(ipp) : IPP_STATUS_ERROR_FORBIDDEN; }
    bool ok() const { return ipp && status() <= IPP_STATUS_OK_CONFLICTING; }
    // The server's own words for its answer.
    QString message() const {
        if (!ipp) return QString::fromUtf8(httpStatus(refusedWith));
        if (ipp_attribute_t* a = ippFindAttribute(ipp, "status-message", IPP_TAG_TEXT)) return QString::fromUtf8(ippGetString(a, 0, nullptr));
        return QString::fromUtf8(ippErrorString(status()));
    }
};

struct Options {
    int count = 0;
    cups_option_t* list = nullptr;
    ~Options() { cupsFreeOptions(count, list); }
    void set(const char* name, const QByteArray& value) { count = cupsAddOption(name, value.constData(), count, &list); }
    void drop(const char* name) { count = cupsRemoveOption(name, count, &list); }
};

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

QByteArray printerUri(const QByteArray& queue) {
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof(uri), "ipp", nullptr, "localhost", ippPort(), "/printers/%s", queue.constData());
    return uri;
}

ipp_t* requestFor(ipp_op_t operation, const QByteArray& queue) {
    ipp_t* request = ippNewRequest(operation);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, printerUri(queue).constData());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    return request;
}

// What a Cancel-Job was answered.
enum class Cancelled { yes, notPossible, refused, noAnswer };

// Cancels a job; anything but yes goes to the log with the server's words.
Cancelled cancelJob(http_t* http, const QByteArray& queue, int id) {
    ipp_t* request = requestFor(IPP_OP_CANCEL_JOB, queue);
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", id);
    const Reply reply(http, cupsDoRequest(http, request, "/jobs/"));
    if (reply.ok()) return Cancelled::yes;
    qWarning().noquote() << "The job" << id << "on" << queue << "was not cancelled:" << (reply.answered() ? reply.message() : silenceReason(http));
    if (!reply.answered()) return Cancelled::noAnswer;
    return reply.status() == IPP_STATUS_ERROR_NOT_POSSIBLE ? Cancelled::notPossible : Cancelled::refused;
}

// Clean-ups that got no answer: the user's jobs on a queue of a server, with a title and no
// document, left to cancel before the next job to that server.
struct LostJob {
    QByteArray server;
    QByteArray queue;
    QByteArray title;
    bool operator==(const LostJob&) const = default;
};
std::mutex lostJobsMutex;
QList<LostJob>& lostJobs() {
    static QList<LostJob> jobs;
    return jobs;
}
void keepLost(const LostJob& job) {
    if (job.title.isEmpty()) return;
    const std::lock_guard lock(lostJobsMutex);
    if (!lostJobs().contains(job)) lostJobs() << job;
}

// A Create-Job whose answer was lost may still have made the job, which then waits for a document
// that never comes; so may a job whose cancel got no answer. On a connection of its own to the
// job's server, the user's jobs on the queue with this title and no document yet are cancelled.
// False when the server did not answer for its jobs.
bool cancelLostJob(const LostJob& job) {
    Connection c(kPrintSystemWaitMs, job.server);
    if (!c.http) return false;
    static const char* const wanted[] = {"job-id", "job-name", "number-of-documents"};
    ipp_t* request = requestFor(IPP_OP_GET_JOBS, job.queue);
    ippAddBoolean(request, IPP_TAG_OPERATION, "my-jobs", 1);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "not-completed");
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", int(std::size(wanted)), nullptr, wanted);
    QList<int> lost;
    {
        const Reply jobs(c.http, cupsDoRequest(c.http, request, "/"));
        if (!jobs.answered()) return false;
        // A server without such jobs may answer "not found".
        if (!jobs.ok()) return true;
        int id = 0, documents = 0;
        QByteArray name;
        auto flush = [&] {
            if (id > 0 && documents == 0 && name == job.title) lost << id;
            id = documents = 0;
            name.clear();
        };
        for (ipp_attribute_t* a = ippFirstAttribute(jobs.ipp); a; a = ippNextAttribute(jobs.ipp)) {
            const char* attribute = ippGetName(a);
            if (ippGetGroupTag(a) != IPP_TAG_JOB || !attribute) {
                flush();
                continue;
            }
            if (std::strcmp(attribute, "job-id") == 0) id = ippGetInteger(a, 0);
            else if (std::strcmp(attribute, "number-of-documents") == 0) documents = ippGetInteger(a, 0);
            else if (std::strcmp(attribute, "job-name") == 0) name = ippGetString(a, 0, nullptr);
        }
        flush();
    }
    for (int id : lost) {
        qInfo().noquote() << "Cancelling the job" << id << "on" << job.queue << "that has no document";
        cancelJob(c.http, job.queue, id);
    }
    return true;
}

// The clean-ups left for `server`, tried again; those that got no answer stay for the next job.
void cancelLostJobsOn(const QByteArray& server) {
    QList<LostJob> left;
    {
        const std::lock_guard lock(lostJobsMutex);
        for (qsizetype i = lostJobs().size() - 1; i >= 0; --i)
            if (lostJobs()[i].server == server) left.prepend(lostJobs().takeAt(i));
    }
    for (const LostJob& job : left)
        if (!cancelLostJob(job)) keepLost(job);
}

// The job, created with one request on the job's connection (libcups's cupsCreateJob first looks
// the queue up, and for a queue that is gone searches the network on its own default connection).
// Throws when it was not created.
int createJob(http_t* http, const QByteArray& queue, const QByteArray& title, const Options& options) {
    ipp_t* request = requestFor(IPP_OP_CREATE_JOB, queue);
    if (!title.isEmpty()) ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, title.constData());
    cupsEncodeOptions2(request, options.count, options.list, IPP_TAG_OPERATION);
    cupsEncodeOptions2(request, options.count, options.list, IPP_TAG_JOB);
    const Reply reply(http, cupsDoRequest(http, request, ("/printers/" + queue).constData()));
    if (!reply.answered()) {
        const PrintFailure failure(TextId::printSystemNoAnswer, silenceReason(http));
        const LostJob lost{Connection::place(), queue, title};
        if (!cancelLostJob(lost)) keepLost(lost);
        throw failure;
    }
    ipp_attribute_t* id = reply.ok() ? ippFindAttribute(reply.ipp, "job-id", IPP_TAG_INTEGER) : nullptr;
    if (id && ippGetInteger(id, 0) > 0) return ippGetInteger(id, 0);
    throw PrintFailure(reply.status() == IPP_STATUS_ERROR_NOT_FOUND ? TextId::printerNotFound : TextId::printerRefusedJob, reply.message());
}

// An enum of an answer that said yes; 0 when it has none.
int integerOf(const Reply& reply, const char* name) {
    ipp_attribute_t* a = reply.ok() ? ippFindAttribute(reply.ipp, name, IPP_TAG_ENUM) : nullptr;
    return a ? ippGetInteger(a, 0) : 0;
}

// The job as the server tells it now: its state, with its printer when it waits (on a stopped
// printer, or held). No state when the read got no answer.
struct JobNow {
    int state = 0;
    QString words;  // the job's reasons and the printer's message for it, for the log
    SentJob sent;
};

JobNow readJob(http_t* http, const QByteArray& queue, int id) {
    static const char* const jobWanted[] = {"job-state", "job-state-reasons", "job-printer-state-message"};
    ipp_t* request = requestFor(IPP_OP_GET_JOB_ATTRIBUTES, queue);
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", id);
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", int(std::size(jobWanted)), nullptr, jobWanted);
    const Reply job(http, cupsDoRequest(http, request, "/jobs/"));
    JobNow now;
    now.state = integerOf(job, "job-state");
    if (ipp_attribute_t* a = job.ok() ? ippFindAttribute(job.ipp, "job-state-reasons", IPP_TAG_KEYWORD) : nullptr)
        for (int i = 0; i < ippGetCount(a); ++i) now.words += QString::fromUtf8(ippGetString(a, i, nullptr)) + QLatin1Char(' ');
    if (ipp_attribute_t* a = job.ok() ? ippFindAttribute(job.ipp, "job-printer-state-message", IPP_TAG_TEXT) : nullptr)
        now.words += QString::fromUtf8(ippGetString(a, 0, nullptr));
    now.words = now.words.trimmed();
    if (now.state != IPP_JSTATE_PENDING && now.state != IPP_JSTATE_HELD) return now;
    static const char* const printerWanted[] = {"printer-state", "printer-state-message"};
    request = requestFor(IPP_OP_GET_PRINTER_ATTRIBUTES, queue);
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", int(std::size(printerWanted)), nullptr, printerWanted);
    const Reply printer(http, cupsDoRequest(http, request, ("/printers/" + queue).constData()));
    if (ipp_attribute_t* a = printer.ok() ? ippFindAttribute(printer.ipp, "printer-state-message", IPP_TAG_TEXT) : nullptr)
        now.sent.printerMessage = QString::fromUtf8(ippGetString(a, 0, nullptr)).trimmed();
    if (integerOf(printer, "printer-state") == IPP_PSTATE_STOPPED) now.sent.waits = SentJob::Waits::printerStopped;
    else if (now.state == IPP_JSTATE_HELD) now.sent.waits = SentJob::Waits::held;
    return now;
}

// The job whose document got no answer, decided by its cancel on a connection of its own (the
// job's is in no known state): cancelled, or no answer, may not have printed and throws
// `unanswered`; "not possible" for a job that completed or is printing is sent. A cancel that got
// no answer is tried again before the next job to the server.
SentJob cancelUnanswered(const QByteArray& server, const QByteArray& queue, const QByteArray& title, int id,
                         const PrintFailure& unanswered) {
    Connection c(kPrintSystemWaitMs, server);
    const Cancelled cancelled = c.http ? cancelJob(c.http, queue, id) : Cancelled::noAnswer;
    if (cancelled == Cancelled::noAnswer) keepLost({server, queue, title});
    if (cancelled != Cancelled::notPossible) throw unanswered;
    const JobNow now = readJob(c.http, queue, id);
    if (now.state != IPP_JSTATE_COMPLETED && now.state != IPP_JSTATE_PROCESSING) throw unanswered;
    qInfo().noquote() << "The job" << id << "on" << queue << "went although its document got no answer:" << now.words;
    SentJob sent;
    sent.server = server;
    sent.queue = queue;
    sent.id = now.state == IPP_JSTATE_PROCESSING ? id : 0;
    return sent;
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
    const Reply reply(c.http, cupsDoRequest(c.http, request, "/"));
    PrinterList list;
    if (reply.ipp) list.printers = printersIn(reply.ipp);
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
    if (reply.answered() && (reply.ok() || reply.status() == IPP_STATUS_ERROR_NOT_FOUND)) list.found = PrintersFound::none;
    return list;
}

SentJob sendToCups(const CupsJob& job, const QByteArray& pdf) {
    // Short waits until the job exists: a server that answered the printers answers at once.
    Connection c(kPrintSystemWaitMs);
    c.need();
    const QByteArray server = Connection::place();
    const QByteArray queue = queueOf(job.destination).toUtf8();
    cancelLostJobsOn(server);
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
    // The print system takes every paper as taller than wide and turns a wider page to fit it:
    // such a page (a short roll document) asks for paper as tall as it is wide, and sits upright
    // at its top.
    QSizeF paper = job.pagePoints;
    if (paper.width() > paper.height()) paper.setHeight(paper.width());
    options.set("media", cupsMediaFor(paper).toUtf8());

    const QByteArray title = job.title.toUtf8();
    const int id = createJob(c.http, queue, title, options);
    c.setWait(kSendWaitMs);
    const QByteArray resource = "/printers/" + queue;
    // The reply is read whatever the writing came to: a server may refuse before it read it all.
    if (cupsStartDocument(c.http, queue.constData(), id, title.constData(), CUPS_FORMAT_PDF, 1) == HTTP_STATUS_CONTINUE)
        cupsWriteRequestData(c.http, pdf.constData(), size_t(pdf.size()));
    const Reply reply(c.http, cupsGetResponse(c.http, resource.constData()));
    if (!reply.answered()) return cancelUnanswered(server, queue, title, id, PrintFailure(TextId::printSystemNoAnswer, silenceReason(c.http)));
    if (!reply.ok()) {
        const PrintFailure failure(TextId::printerRefusedDocument, reply.message());
        Connection cleanUp(kPrintSystemWaitMs, server);
        if (!cleanUp.http || cancelJob(cleanUp.http, queue, id) == Cancelled::noAnswer) keepLost({server, queue, title});
        throw failure;
    }
    c.setWait(kPrintSystemWaitMs);
    SentJob sent = readJob(c.http, queue, id).sent;
    sent.server = server;
    sent.queue = queue;
    sent.id = id;
    return sent;
}

std::optional<SentJob> followSentJob(const SentJob& sent, const std::function<bool()>& stop, int boundMs, int everyMs) {
    if (sent.id <= 0 || sent.waits != SentJob::Waits::no || sent.gaveUp) return std::nullopt;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    Connection c(kPrintSystemWaitMs, sent.server);
    if (!c.http) return std::nullopt;
    for (;;) {
        // Slept in short steps, so a program that ends is not held by a follower.
        const auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(everyMs);
        while (std::chrono::steady_clock::now() < next) {
            if (stop && stop()) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(everyMs, 50)));
        }
        const JobNow now = readJob(c.http, sent.queue, sent.id);
        switch (now.state) {
        case 0:
            qInfo().noquote() << "The job" << sent.id << "on" << sent.queue << "is no longer followed: no answer,"
                              << silenceReason(c.http);
            return std::nullopt;
        case IPP_JSTATE_COMPLETED: return std::nullopt;
        case IPP_JSTATE_ABORTED:
        case IPP_JSTATE_CANCELED: {
            qWarning().noquote() << "The job" << sent.id << "on" << sent.queue << "was given up:" << now.words;
            SentJob ended = sent;
            ended.gaveUp = true;
            return ended;
        }
        default:
            if (now.sent.waits != SentJob::Waits::no) {
                qWarning().noquote() << "The job" << sent.id << "on" << sent.queue << "waits:" << now.words << now.sent.printerMessage;
                SentJob waits = sent;
                waits.waits = now.sent.waits;
                waits.printerMessage = now.sent.printerMessage;
                return waits;
            }
        }
        if (std::chrono::steady_clock::now() >= until) return std::nullopt;
    }
}

#else

bool printsThroughCups() { return false; }

PrinterList listPrinters(int) { return {PrintersFound::none, {}}; }

SentJob sendToCups(const CupsJob&, const QByteArray&) { throw PrintFailure(TextId::noCupsPrinting); }

std::optional<SentJob> followSentJob(const SentJob&, const std::function<bool()>&, int, int) { return std::nullopt; }

#endif

} // namespace varnoke
