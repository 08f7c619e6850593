#include "printing/cups_job.h"

#include <QPageSize>

#include <algorithm>
#include <stdexcept>

#if VARNOKE_HAVE_CUPS
#include <cups/cups.h>

#include <memory>
#endif

namespace varnoke {

QString cupsMediaFor(const QSizeF& points) {
    const QPageSize named(points, QPageSize::Point, {}, QPageSize::ExactMatch);
    if (named.id() != QPageSize::Custom) return named.key();
    return QStringLiteral("Custom.%1x%2").arg(QString::number(points.width(), 'g', 7), QString::number(points.height(), 'g', 7));
}

#if VARNOKE_HAVE_CUPS

namespace {

struct Connection {
    http_t* http = nullptr;
    Connection() {
        http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 30000, nullptr);
        if (!http) throw std::runtime_error(std::string("The print system did not answer: ") + cupsLastErrorString());
    }
    ~Connection() { httpClose(http); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
};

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

[[noreturn]] void refused(const char* what) {
    throw std::runtime_error(std::string(what) + ": " + cupsLastErrorString());
}

} // namespace

bool isCupsDestination(const QString& name) {
    if (name.isEmpty()) return false;
    try {
        Connection c;
        return bool(Destination(c.http, name).dest);
    } catch (const std::runtime_error&) {
        return false;
    }
}

void sendToCups(const CupsJob& job, const QByteArray& pdf) {
    Connection c;
    const Destination d(c.http, job.destination);
    if (!d.dest) refused("The printer was not found");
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
    if (id <= 0) refused("The printer did not take the job");
    bool sent = cupsStartDocument(c.http, d.name.constData(), id, title.constData(), CUPS_FORMAT_PDF, 1) == HTTP_STATUS_CONTINUE &&
                cupsWriteRequestData(c.http, pdf.constData(), size_t(pdf.size())) == HTTP_STATUS_CONTINUE;
    sent = cupsFinishDocument(c.http, d.name.constData()) <= IPP_STATUS_OK_CONFLICTING && sent;
    if (!sent) {
        const std::string why = cupsLastErrorString();
        cupsCancelJob2(c.http, d.name.constData(), id, 0);
        throw std::runtime_error("The printer did not take the document: " + why);
    }
}

#else

bool isCupsDestination(const QString&) { return false; }

void sendToCups(const CupsJob&, const QByteArray&) { throw std::runtime_error("This build cannot print through CUPS."); }

#endif

} // namespace varnoke
