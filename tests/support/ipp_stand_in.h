#pragma once

// A stand-in print server that speaks IPP over loopback, for the tests and the benchmarks: it
// lists its printers, creates jobs, and then answers a job's document as the case wants. The
// program's questions read CUPS_SERVER afresh each time; the stand-in sets it while it lives.

#include "printing/cups_job.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QPointer>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>

#include <cups/cups.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

namespace varnoke::test {

// One HTTP request taken whole off the front of what a connection sent so far, its body by
// length or in chunks; none while it is not all there.
struct HttpRequest {
    QByteArray head;  // lower case
    QByteArray body;
};

inline qsizetype headEnd(const QByteArray& got) {
    const qsizetype end = got.indexOf("\r\n\r\n");
    return end < 0 ? -1 : end + 4;
}

inline std::optional<HttpRequest> takeRequest(QByteArray& got) {
    const qsizetype bodyAt = headEnd(got);
    if (bodyAt < 0) return std::nullopt;
    HttpRequest r;
    r.head = got.left(bodyAt).toLower();
    if (r.head.contains("transfer-encoding: chunked")) {
        qsizetype at = bodyAt;
        for (;;) {
            const qsizetype line = got.indexOf("\r\n", at);
            if (line < 0) return std::nullopt;
            bool ok = false;
            const qsizetype size = got.mid(at, line - at).split(';').value(0).trimmed().toLongLong(&ok, 16);
            if (!ok || got.size() < line + 2 + size + 2) return std::nullopt;
            if (size == 0) {
                got.remove(0, line + 4);
                return r;
            }
            r.body += got.mid(line + 2, size);
            at = line + 2 + size + 2;
        }
    }
    const qsizetype at = r.head.indexOf("content-length:");
    const qsizetype length = at < 0 ? 0 : r.head.mid(at + 15, r.head.indexOf('\n', at) - at - 15).trimmed().toLongLong();
    if (got.size() < bodyAt + length) return std::nullopt;
    r.body = got.mid(bodyAt, length);
    got.remove(0, bodyAt + length);
    return r;
}

// The IPP message at the start of `bytes` (a document may follow it); none when it does not read.
inline ipp_t* ippOf(const QByteArray& bytes) {
    struct Reader {
        const QByteArray* bytes;
        qsizetype at = 0;
    } reader{&bytes};
    ipp_t* ipp = ippNew();
    const ipp_state_t state = ippReadIO(
        &reader,
        [](void* from, ipp_uchar_t* data, size_t size) -> ssize_t {
            auto* r = static_cast<Reader*>(from);
            const qsizetype n = std::min(qsizetype(size), r->bytes->size() - r->at);
            std::memcpy(data, r->bytes->constData() + r->at, size_t(n));
            r->at += n;
            return ssize_t(n);
        },
        1, nullptr, ipp);
    if (state != IPP_STATE_DATA) {
        ippDelete(ipp);
        return nullptr;
    }
    return ipp;
}

inline QByteArray bytesOf(ipp_t* ipp) {
    QByteArray bytes;
    ippWriteIO(
        &bytes,
        [](void* to, ipp_uchar_t* data, size_t size) -> ssize_t {
            static_cast<QByteArray*>(to)->append(reinterpret_cast<const char*>(data), qsizetype(size));
            return ssize_t(size);
        },
        1, nullptr, ipp);
    return bytes;
}

// An IPP answer with its status and the operation attributes every answer carries.
inline ipp_t* answerTo(int requestId, ipp_status_t status, const char* message = nullptr) {
    ipp_t* ipp = ippNew();
    ippSetVersion(ipp, 2, 0);
    ippSetStatusCode(ipp, status);
    ippSetRequestId(ipp, requestId);
    ippAddString(ipp, IPP_TAG_OPERATION, IPP_TAG_CHARSET, "attributes-charset", nullptr, "utf-8");
    ippAddString(ipp, IPP_TAG_OPERATION, IPP_TAG_LANGUAGE, "attributes-natural-language", nullptr, "en");
    if (message) ippAddString(ipp, IPP_TAG_OPERATION, IPP_TAG_TEXT, "status-message", nullptr, message);
    return ipp;
}

// The printers of a CUPS-Get-Printers answer.
inline void addPrinters(ipp_t* ipp, const QList<PrinterEntry>& printers) {
    for (qsizetype i = 0; i < printers.size(); ++i) {
        const PrinterEntry& p = printers[i];
        if (i > 0) ippAddSeparator(ipp);
        ippAddString(ipp, IPP_TAG_PRINTER, IPP_TAG_NAME, "printer-name", nullptr, p.name.toUtf8().constData());
        ippAddString(ipp, IPP_TAG_PRINTER, IPP_TAG_TEXT, "printer-info", nullptr, p.description.toUtf8().constData());
        ippAddString(ipp, IPP_TAG_PRINTER, IPP_TAG_TEXT, "printer-location", nullptr, p.location.toUtf8().constData());
        ippAddInteger(ipp, IPP_TAG_PRINTER, IPP_TAG_ENUM, "printer-state",
                      p.state == PrinterEntry::State::stopped    ? IPP_PSTATE_STOPPED
                      : p.state == PrinterEntry::State::printing ? IPP_PSTATE_PROCESSING
                                                                 : IPP_PSTATE_IDLE);
        ippAddString(ipp, IPP_TAG_PRINTER, IPP_TAG_TEXT, "printer-state-message", nullptr, p.stateMessage.toUtf8().constData());
        ippAddBoolean(ipp, IPP_TAG_PRINTER, "printer-is-accepting-jobs", p.acceptingJobs);
        ippAddInteger(ipp, IPP_TAG_PRINTER, IPP_TAG_ENUM, "printer-type", p.isDefault ? CUPS_PRINTER_DEFAULT : 0);
    }
}

// The stand-in server. It lists `printers` and answers Create-Job with job 7, then 8...; a job's
// document is then answered as `documents` says for it (else `document`), and every later request
// as that left it. A job whose document the server took prints, and `endsAfterMs` later ends as
// `end` says; Get-Job-Attributes, Get-Printer-Attributes, Get-Jobs and Cancel-Job answer as a real
// server does for the job as it is then.
struct IppStandIn {
    enum class Document {
        answered,       // "successful-ok"
        silent,         // read, and never answered, nor anything after
        closed,         // the connection closed before the answer
        refused,        // an error status with the server's words
        printerStopped, // answered; the job then waits on the printer, stopped with a message
        jobLost,        // never comes: Create-Job makes the job and closes the connection unanswered
        held,           // taken; the answer waits until the test lets it go (release)
        unanswered      // taken and never answered on that connection; other connections are answered
    };
    // What a job ends as; until then it prints.
    enum class End { printing, completed, aborted, cancelled, held, printerStopped };
    static constexpr int kJob = 7;

    struct Job {
        int id = 0;
        QByteArray name;
        Document document = Document::answered;
        int documents = 0;
        QElapsedTimer took;  // since the server took its document
        bool cancelled = false;
    };
    // A job of the user's that Get-Jobs lists besides those made here.
    struct Listed {
        int id;
        QByteArray name;
        int documents;
    };

    QTcpServer listener;
    QList<PrinterEntry> printers;
    Document document = Document::answered;
    QList<Document> documents;
    End end = End::printing;
    int endsAfterMs = 1000;
    QByteArray stoppedWith = "printer not connected";
    QByteArray endedWith = "Backend returned status 5 (cancel job)";
    // Get-Jobs requests to leave unanswered, closing their connection.
    int getJobsLost = 0;
    QList<Listed> others;
    bool silent = false;
    // The operations asked for, in order, and the Create-Job request's "page-ranges".
    QList<ipp_op_t> asked;
    std::optional<std::pair<int, int>> pageRanges;
    QByteArray jobName;
    QList<Job> jobs;
    // The jobs cancelled, by id.
    QList<int> cancelled;
    QByteArray oldServer;
    bool hadServer = false;

    explicit IppStandIn(QList<PrinterEntry> shown, Document how = Document::answered) : printers(std::move(shown)), document(how) {
        listener.listen(QHostAddress::LocalHost);
        QObject::connect(&listener, &QTcpServer::newConnection, &listener, [this] {
            while (QTcpSocket* s = listener.nextPendingConnection()) serve(s);
        });
        hadServer = qEnvironmentVariableIsSet("CUPS_SERVER");
        oldServer = qgetenv("CUPS_SERVER");
        qputenv("CUPS_SERVER", "127.0.0.1:" + QByteArray::number(listener.serverPort()));
        cupsSetServer(nullptr);
    }
    ~IppStandIn() {
        if (hadServer) qputenv("CUPS_SERVER", oldServer);
        else qunsetenv("CUPS_SERVER");
        cupsSetServer(nullptr);
    }
    IppStandIn(const IppStandIn&) = delete;
    IppStandIn& operator=(const IppStandIn&) = delete;

    bool wasAsked(ipp_op_t op) const { return asked.contains(op); }
    // Whether a held document waits for its answer.
    bool holding() const { return !held.isEmpty(); }
    // Answers the held documents as `as` (answered or refused).
    void release(Document as = Document::answered) {
        for (const Held& h : std::exchange(held, {})) {
            Job* job = jobOf(h.job);
            if (!h.socket || !job) continue;
            if (as == Document::refused) {
                job->documents = 0;
                job->took.invalidate();
                write(h.socket, answerTo(h.request, IPP_STATUS_ERROR_DOCUMENT_FORMAT_ERROR, "Unable to read the document."));
            } else {
                write(h.socket, answerTo(h.request, IPP_STATUS_OK));
            }
        }
    }

private:
    struct Held {
        QPointer<QTcpSocket> socket;
        int request;
        int job;
    };
    QList<Held> held;

    Job* jobOf(int id) {
        for (Job& j : jobs)
            if (j.id == id) return &j;
        return nullptr;
    }
    static int jobIdOf(ipp_t* request) {
        ipp_attribute_t* a = ippFindAttribute(request, "job-id", IPP_TAG_INTEGER);
        return a ? ippGetInteger(a, 0) : 0;
    }
    bool ended(const Job& j) const { return j.took.isValid() && end != End::printing && j.took.elapsed() >= endsAfterMs; }
    ipp_jstate_t stateOf(const Job& j) const {
        if (j.cancelled) return IPP_JSTATE_CANCELED;
        if (!j.took.isValid() || j.document == Document::printerStopped) return IPP_JSTATE_PENDING;
        if (!ended(j)) return IPP_JSTATE_PROCESSING;
        switch (end) {
        case End::completed: return IPP_JSTATE_COMPLETED;
        case End::aborted: return IPP_JSTATE_ABORTED;
        case End::cancelled: return IPP_JSTATE_CANCELED;
        case End::held: return IPP_JSTATE_HELD;
        case End::printerStopped: return IPP_JSTATE_PENDING;
        case End::printing: break;
        }
        return IPP_JSTATE_PROCESSING;
    }
    // The printer's message while it is stopped; none while it is not.
    std::optional<QByteArray> stoppedBy() const {
        for (const Job& j : jobs) {
            if (j.took.isValid() && j.document == Document::printerStopped && !j.cancelled) return QByteArray("Out of paper.");
            if (end == End::printerStopped && ended(j) && !j.cancelled) return stoppedWith;
        }
        return std::nullopt;
    }

    void serve(QTcpSocket* s) {
        auto got = std::make_shared<QByteArray>();
        auto continued = std::make_shared<bool>(false);
        QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, got, continued] {
            *got += s->readAll();
            for (;;) {
                const qsizetype bodyAt = headEnd(*got);
                if (bodyAt < 0) return;
                if (!*continued && got->left(bodyAt).toLower().contains("expect: 100-continue") && !silent) {
                    *continued = true;
                    s->write("HTTP/1.1 100 Continue\r\n\r\n");
                }
                const std::optional<HttpRequest> request = takeRequest(*got);
                if (!request) return;
                *continued = false;
                if (!answer(s, request->body)) return;
            }
        });
    }

    static void write(QTcpSocket* s, ipp_t* reply) {
        const QByteArray bytes = bytesOf(reply);
        ippDelete(reply);
        s->write("HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: " + QByteArray::number(bytes.size()) + "\r\n\r\n" +
                 bytes);
    }

    // Answers one request; false when the connection is left (silent, closed or held).
    bool answer(QTcpSocket* s, const QByteArray& body) {
        const std::unique_ptr<ipp_t, void (*)(ipp_t*)> request(ippOf(body), ippDelete);
        if (!request) return false;
        const ipp_op_t op = ippGetOperation(request.get());
        const int id = ippGetRequestId(request.get());
        asked << op;
        if (op == IPP_OP_CREATE_JOB) {
            if (ipp_attribute_t* a = ippFindAttribute(request.get(), "page-ranges", IPP_TAG_RANGE)) {
                int upper = 0;
                const int lower = ippGetRange(a, 0, &upper);
                pageRanges = std::pair{lower, upper};
            }
            jobName.clear();
            if (ipp_attribute_t* a = ippFindAttribute(request.get(), "job-name", IPP_TAG_NAME)) jobName = ippGetString(a, 0, nullptr);
        }
        if (silent) return false;
        ipp_t* reply = nullptr;
        switch (op) {
        case IPP_OP_CUPS_GET_PRINTERS:
            reply = answerTo(id, IPP_STATUS_OK);
            addPrinters(reply, printers);
            break;
        case IPP_OP_CREATE_JOB: {
            Job job;
            job.id = kJob + int(jobs.size());
            job.name = jobName;
            job.document = documents.value(jobs.size(), document);
            jobs << job;
            if (job.document == Document::jobLost) {
                s->abort();
                return false;
            }
            reply = answerTo(id, IPP_STATUS_OK);
            ippAddInteger(reply, IPP_TAG_JOB, IPP_TAG_INTEGER, "job-id", job.id);
            ippAddInteger(reply, IPP_TAG_JOB, IPP_TAG_ENUM, "job-state", IPP_JSTATE_PENDING);
            break;
        }
        case IPP_OP_SEND_DOCUMENT: {
            Job* job = jobOf(jobIdOf(request.get()));
            if (!job) {
                reply = answerTo(id, IPP_STATUS_ERROR_NOT_FOUND, "The job does not exist.");
                break;
            }
            switch (job->document) {
            case Document::silent:
                silent = true;
                return false;
            case Document::closed:
                s->abort();
                return false;
            case Document::refused: reply = answerTo(id, IPP_STATUS_ERROR_DOCUMENT_FORMAT_ERROR, "Unable to read the document."); break;
            case Document::held:
            case Document::unanswered:
                job->documents = 1;
                job->took.start();
                if (job->document == Document::held) held.append({s, id, job->id});
                return false;
            case Document::answered:
            case Document::printerStopped:
            case Document::jobLost:
                job->documents = 1;
                job->took.start();
                reply = answerTo(id, IPP_STATUS_OK);
                break;
            }
            break;
        }
        case IPP_OP_GET_JOB_ATTRIBUTES: {
            const Job* job = jobOf(jobIdOf(request.get()));
            if (!job) {
                reply = answerTo(id, IPP_STATUS_ERROR_NOT_FOUND, "The job does not exist.");
                break;
            }
            const ipp_jstate_t state = stateOf(*job);
            reply = answerTo(id, IPP_STATUS_OK);
            ippAddInteger(reply, IPP_TAG_JOB, IPP_TAG_ENUM, "job-state", state);
            const char* reason = state == IPP_JSTATE_PROCESSING ? "job-printing"
                                 : state == IPP_JSTATE_COMPLETED ? "job-completed-successfully"
                                 : state == IPP_JSTATE_ABORTED   ? "aborted-by-system"
                                 : state == IPP_JSTATE_CANCELED  ? "job-canceled-at-device"
                                 : state == IPP_JSTATE_HELD      ? "job-hold-until-specified"
                                 : stoppedBy()                   ? "printer-stopped"
                                                                 : "none";
            ippAddString(reply, IPP_TAG_JOB, IPP_TAG_KEYWORD, "job-state-reasons", nullptr, reason);
            if (state == IPP_JSTATE_ABORTED || state == IPP_JSTATE_CANCELED) ippAddString(reply, IPP_TAG_JOB, IPP_TAG_TEXT, "job-printer-state-message", nullptr, endedWith.constData());
            break;
        }
        case IPP_OP_GET_PRINTER_ATTRIBUTES: {
            const std::optional<QByteArray> stopped = stoppedBy();
            reply = answerTo(id, IPP_STATUS_OK);
            ippAddInteger(reply, IPP_TAG_PRINTER, IPP_TAG_ENUM, "printer-state", stopped ? IPP_PSTATE_STOPPED : IPP_PSTATE_IDLE);
            ippAddString(reply, IPP_TAG_PRINTER, IPP_TAG_TEXT, "printer-state-message", nullptr, stopped ? stopped->constData() : "");
            break;
        }
        case IPP_OP_GET_JOBS: {
            if (getJobsLost > 0) {
                --getJobsLost;
                s->abort();
                return false;
            }
            // The user's jobs not yet ended, those made here and the others.
            QList<Listed> listed;
            for (const Job& j : jobs) {
                const ipp_jstate_t state = stateOf(j);
                if (state != IPP_JSTATE_COMPLETED && state != IPP_JSTATE_ABORTED && state != IPP_JSTATE_CANCELED)
                    listed.append({j.id, j.name, j.documents});
            }
            listed += others;
            reply = answerTo(id, IPP_STATUS_OK);
            for (qsizetype i = 0; i < listed.size(); ++i) {
                if (i > 0) ippAddSeparator(reply);
                ippAddInteger(reply, IPP_TAG_JOB, IPP_TAG_INTEGER, "job-id", listed[i].id);
                ippAddString(reply, IPP_TAG_JOB, IPP_TAG_NAME, "job-name", nullptr, listed[i].name.constData());
                ippAddInteger(reply, IPP_TAG_JOB, IPP_TAG_INTEGER, "number-of-documents", listed[i].documents);
            }
            break;
        }
        case IPP_OP_CANCEL_JOB: {
            const int job = jobIdOf(request.get());
            Job* made = jobOf(job);
            const ipp_jstate_t state = made ? stateOf(*made) : IPP_JSTATE_PENDING;
            if (state == IPP_JSTATE_COMPLETED || state == IPP_JSTATE_ABORTED || state == IPP_JSTATE_CANCELED) {
                const QByteArray words = "Job #" + QByteArray::number(job) + " is already " +
                                         (state == IPP_JSTATE_COMPLETED ? "completed" : state == IPP_JSTATE_ABORTED ? "aborted" : "canceled") +
                                         " - can't cancel.";
                reply = answerTo(id, IPP_STATUS_ERROR_NOT_POSSIBLE, words.constData());
                break;
            }
            cancelled << job;
            if (made) made->cancelled = true;
            reply = answerTo(id, IPP_STATUS_OK);
            break;
        }
        default: reply = answerTo(id, IPP_STATUS_OK); break;
        }
        write(s, reply);
        return true;
    }
};

} // namespace varnoke::test
