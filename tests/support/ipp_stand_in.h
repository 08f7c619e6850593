#pragma once

// A stand-in print server that speaks IPP over loopback, for the tests and the benchmarks: it
// lists its printers, creates jobs, and then answers a job's document as the case wants. The
// program's questions read CUPS_SERVER afresh each time; the stand-in sets it while it lives.

#include "printing/cups_job.h"

#include <QByteArray>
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

// The stand-in server. It lists `printers` and answers Create-Job with job 7; a job's document is
// then answered as `document` says, and every later request as that left it.
struct IppStandIn {
    enum class Document {
        answered,      // "successful-ok"
        silent,        // read, and never answered, nor anything after
        closed,        // the connection closed before the answer
        refused,       // an error status with the server's words
        printerStopped, // answered; the job then waits on the printer, stopped with a message
        jobLost         // never comes: Create-Job makes the job and closes the connection unanswered
    };
    static constexpr int kJob = 7;

    QTcpServer listener;
    QList<PrinterEntry> printers;
    Document document = Document::answered;
    bool silent = false;
    // The operations asked for, in order, and the Create-Job request's "page-ranges".
    QList<ipp_op_t> asked;
    std::optional<std::pair<int, int>> pageRanges;
    QByteArray jobName;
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
    // The jobs cancelled, by id.
    QList<int> cancelled;

private:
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

    // Answers one request; false when the connection is left (silent or closed).
    bool answer(QTcpSocket* s, const QByteArray& body) {
        const std::unique_ptr<ipp_t, void (*)(ipp_t*)> held(ippOf(body), ippDelete);
        ipp_t* request = held.get();
        if (!request) return false;
        const ipp_op_t op = ippGetOperation(request);
        const int id = ippGetRequestId(request);
        asked << op;
        if (op == IPP_OP_CREATE_JOB) {
            if (ipp_attribute_t* a = ippFindAttribute(request, "page-ranges", IPP_TAG_RANGE)) {
                int upper = 0;
                const int lower = ippGetRange(a, 0, &upper);
                pageRanges = std::pair{lower, upper};
            }
            if (ipp_attribute_t* a = ippFindAttribute(request, "job-name", IPP_TAG_NAME)) jobName = ippGetString(a, 0, nullptr);
        }
        if (silent) return false;
        ipp_t* reply = nullptr;
        switch (op) {
        case IPP_OP_CUPS_GET_PRINTERS:
            reply = answerTo(id, IPP_STATUS_OK);
            addPrinters(reply, printers);
            break;
        case IPP_OP_CREATE_JOB:
            if (document == Document::jobLost) {
                s->abort();
                return false;
            }
            reply = answerTo(id, IPP_STATUS_OK);
            ippAddInteger(reply, IPP_TAG_JOB, IPP_TAG_INTEGER, "job-id", kJob);
            ippAddInteger(reply, IPP_TAG_JOB, IPP_TAG_ENUM, "job-state", IPP_JSTATE_PENDING);
            break;
        case IPP_OP_SEND_DOCUMENT:
            switch (document) {
            case Document::silent:
                silent = true;
                return false;
            case Document::closed:
                s->abort();
                return false;
            case Document::refused: reply = answerTo(id, IPP_STATUS_ERROR_DOCUMENT_FORMAT_ERROR, "Unable to read the document."); break;
            case Document::answered:
            case Document::printerStopped:
            case Document::jobLost: reply = answerTo(id, IPP_STATUS_OK); break;
            }
            break;
        case IPP_OP_GET_JOB_ATTRIBUTES:
            reply = answerTo(id, IPP_STATUS_OK);
            ippAddInteger(reply, IPP_TAG_JOB, IPP_TAG_ENUM, "job-state",
                          document == Document::printerStopped ? IPP_JSTATE_PENDING : IPP_JSTATE_PROCESSING);
            ippAddString(reply, IPP_TAG_JOB, IPP_TAG_KEYWORD, "job-state-reasons", nullptr,
                         document == Document::printerStopped ? "printer-stopped" : "job-printing");
            break;
        case IPP_OP_GET_PRINTER_ATTRIBUTES:
            reply = answerTo(id, IPP_STATUS_OK);
            ippAddInteger(reply, IPP_TAG_PRINTER, IPP_TAG_ENUM, "printer-state",
                          document == Document::printerStopped ? IPP_PSTATE_STOPPED : IPP_PSTATE_IDLE);
            ippAddString(reply, IPP_TAG_PRINTER, IPP_TAG_TEXT, "printer-state-message", nullptr,
                         document == Document::printerStopped ? "Out of paper." : "");
            break;
        case IPP_OP_GET_JOBS:
            // The job made, still without its document, and another of the user's that has one.
            reply = answerTo(id, IPP_STATUS_OK);
            for (const auto& [job, documents] : {std::pair{kJob, 0}, std::pair{kJob + 1, 1}}) {
                if (job != kJob) ippAddSeparator(reply);
                ippAddInteger(reply, IPP_TAG_JOB, IPP_TAG_INTEGER, "job-id", job);
                ippAddString(reply, IPP_TAG_JOB, IPP_TAG_NAME, "job-name", nullptr, jobName.constData());
                ippAddInteger(reply, IPP_TAG_JOB, IPP_TAG_INTEGER, "number-of-documents", documents);
            }
            break;
        case IPP_OP_CANCEL_JOB:
            if (ipp_attribute_t* a = ippFindAttribute(request, "job-id", IPP_TAG_INTEGER)) cancelled << ippGetInteger(a, 0);
            reply = answerTo(id, IPP_STATUS_OK);
            break;
        default: reply = answerTo(id, IPP_STATUS_OK); break;
        }
        const QByteArray bytes = bytesOf(reply);
        ippDelete(reply);
        s->write("HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: " + QByteArray::number(bytes.size()) + "\r\n\r\n" +
                 bytes);
        return true;
    }
};

} // namespace varnoke::test
