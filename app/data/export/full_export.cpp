#include "data/export/full_export.h"

#include "data/atomic_file.h"
#include "data/backup/backup_lock.h"
#include "data/backup/job_steps.h"
#include "data/backup/worker.h"
#include "data/db/errors.h"
#include "data/db_errors.h"
#include "data/owner_only.h"
#include "data/repos/sale_money.h"
#include "l10n/date_format.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPromise>
#include <QRegularExpression>
#include <QThread>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <charconv>
#include <limits>
#include <memory>
#include <cstdio>
#include <deque>
#include <mutex>
#include <ctime>
#include <thread>

namespace varnoke {

namespace {

// Local time of stored seconds as "yyyy-MM-dd HH:mm:ss" with ASCII digits.
QString stamp(const QDateTime& t) {
    const QDate d = t.date();
    const QTime h = t.time();
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", d.year(), d.month(), d.day(), h.hour(), h.minute(), h.second());
    return QString::fromLatin1(buf);
}
QString yesNo(bool b) { return b ? QStringLiteral("yes") : QStringLiteral("no"); }

// A field that a spreadsheet would run as a formula: it begins with = + - @ tab or CR and is not
// a signed number ("^[+-]?[0-9 .]+$"). Every character that decides is ASCII, so UTF-8 is read as is.
bool needsGuard(QByteArrayView text) {
    if (text.isEmpty()) return false;
    const char c = text.front();
    if (c != '=' && c != '+' && c != '-' && c != '@' && c != '\t' && c != '\r') return false;
    qsizetype i = c == '+' || c == '-' ? 1 : 0;
    if (i == text.size()) return true;
    for (; i < text.size(); ++i) {
        const char d = text[i];
        if (!((d >= '0' && d <= '9') || d == ' ' || d == '.')) return true;
    }
    return false;
}

// A field as the file holds it: guarded against formulas, quoted where it must be.
void appendField(QByteArray& out, QByteArrayView text) {
    const bool quote = text.contains(',') || text.contains('"') || text.contains('\r') || text.contains('\n');
    if (quote) out += '"';
    if (needsGuard(text)) out += '\'';
    if (!quote) {
        out += text;
        return;
    }
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

void appendInteger(QByteArray& out, qint64 v) {
    char buf[24];
    const auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
    out.append(buf, end - buf);
}

// Cents as a decimal with two places: -5 is "-0.05".
void appendMoney(QByteArray& out, qint64 cents) {
    const quint64 a = cents < 0 ? quint64(0) - quint64(cents) : quint64(cents);
    char buf[24];
    char* p = buf;
    if (cents < 0) *p++ = '-';
    p = std::to_chars(p, buf + sizeof buf, a / 100).ptr;
    out.append(buf, p - buf);
    const char cents2[3] = {'.', char('0' + a % 100 / 10), char('0' + a % 10)};
    out.append(cents2, sizeof cents2);
}

// Stored seconds in local time, "yyyy-MM-dd HH:mm:ss"; the day alone is its first ten characters.
// localtime_r is what QDateTime's local time stands on, without its cost per value.
void appendStamp(QByteArray& out, qint64 secs, bool dayOnly) {
    const time_t t = time_t(secs);
    tm local{};
    if (!localtime_r(&t, &local)) return;
    char buf[40];
    const int n = dayOnly ? std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday)
                          : std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900,
                                          local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    out.append(buf, n);
}

// How a column's stored value is written; NULL is the empty field, save for a flag ("false").
enum class Cell { integer, text, money, stamp, flag, day, quotationNo };

struct Column {
    const char* name;
    Cell kind;
};

// One table file: its statement selects the columns in the file's order, then the columns of its
// order (`keys`), read a step at a time from where the last step ended.
struct TableFile {
    const char* file;
    QString select;  // "SELECT <columns> FROM <tables>" (no sub-select after FROM), without the keys
    QStringList keys;
    std::vector<Column> columns;
    // The next rows after the last step's last keys, in the keys' order.
    QString pageSql() const {
        QStringList marks;
        for (qsizetype i = 0; i < keys.size(); ++i) marks << QStringLiteral("?");
        const QString k = keys.join(QStringLiteral(", "));
        const qsizetype from = select.lastIndexOf(QStringLiteral(" FROM "));  // after any sub-select
        return select.left(from) + QStringLiteral(", ") + k + select.mid(from) + QStringLiteral(" WHERE (") + k +
               QStringLiteral(") > (") + marks.join(QStringLiteral(", ")) + QStringLiteral(") ORDER BY ") + k +
               QStringLiteral(" LIMIT ?");
    }
};

const std::vector<TableFile>& tableFiles() {
    using enum Cell;
    static const std::vector<TableFile> files{
        // The products and customers in the database's own order, which is their ids'.
        {"products.csv",
         QStringLiteral("SELECT id, name, sku, barcode, price_cents, cost_price_cents, track_stock, stock_qty, "
                        "low_stock_threshold, created_at FROM products"),
         {QStringLiteral("id")},
         {{"id", integer}, {"name", text}, {"sku", text}, {"barcode", text}, {"price", money}, {"cost_price", money},
          {"track_stock", flag}, {"stock_qty", integer}, {"low_stock_threshold", integer}, {"created_at", stamp}}},
        {"customers.csv", QStringLiteral("SELECT id, name, mobile, address, nic_number, created_at FROM customers"),
         {QStringLiteral("id")},
         {{"id", integer}, {"name", text}, {"mobile", text}, {"address", text}, {"nic_number", text}, {"created_at", stamp}}},
        // The balance is saleBalances' amount, worked out in the same statement: none on a cancelled
        // bill or below a cent.
        {"sales.csv",
         QStringLiteral("SELECT s.id, s.receipt_no, s.created_at, c.name, u.name, s.total_cents, s.discount_cents, "
                        "s.payment_method, s.payment_status, s.due_date, s.paid_at, s.voided_at, s.till_paid_cents, "
                        "CASE WHEN s.voided_at IS NULL THEN MAX(") +
             QLatin1String(owedSql) +
             QStringLiteral(", 0) ELSE 0 END, s.note, s.edited_at, s.job_status, s.job_due FROM sales s "
                            "JOIN users u ON u.id = s.user_id LEFT JOIN customers c ON c.id = s.customer_id"),
         {QStringLiteral("s.id")},
         {{"id", integer}, {"receipt_no", text}, {"created_at", stamp}, {"customer_name", text}, {"cashier_name", text},
          {"total", money}, {"discount", money}, {"payment_method", text}, {"payment_status", text}, {"due_date", stamp},
          {"paid_at", stamp}, {"voided_at", stamp}, {"paid_at_till", money}, {"balance_due", money}, {"note", text},
          {"edited_at", stamp}, {"job_status", text}, {"job_ready_by", stamp}}},
        {"sale_items.csv",
         QStringLiteral("SELECT i.id, i.sale_id, s.receipt_no, i.name, i.qty, i.price_at_sale_cents, i.cost_at_sale_cents, "
                        "IFNULL(i.qty, 0) * IFNULL(i.price_at_sale_cents, 0), i.product_id FROM sale_items i "
                        "JOIN sales s ON s.id = i.sale_id"),
         {QStringLiteral("i.id")},
         {{"id", integer}, {"sale_id", integer}, {"sale_receipt_no", text}, {"product_name", text}, {"qty", integer},
          {"price_at_sale", money}, {"cost_at_sale", money}, {"line_total", money}, {"product_id", integer}}},
        {"payments.csv",
         QStringLiteral("SELECT p.id, p.receipt_no, p.created_at, c.name, u.name, p.total_amount_cents, p.payment_method, "
                        "p.edited_at FROM payments p JOIN users u ON u.id = p.user_id "
                        "LEFT JOIN customers c ON c.id = p.customer_id"),
         {QStringLiteral("p.id")},
         {{"id", integer}, {"receipt_no", text}, {"created_at", stamp}, {"customer_name", text}, {"cashier_name", text},
          {"total_amount", money}, {"payment_method", text}, {"edited_at", stamp}}},
        {"payment_sales.csv",
         QStringLiteral("SELECT ps.payment_id, p.receipt_no, ps.sale_id, s.receipt_no, ps.amount_applied_cents FROM "
                        "payment_sales ps JOIN payments p ON p.id = ps.payment_id JOIN sales s ON s.id = ps.sale_id"),
         {QStringLiteral("ps.payment_id"), QStringLiteral("ps.sale_id")},
         {{"payment_id", integer}, {"payment_receipt_no", text}, {"sale_id", integer}, {"sale_receipt_no", text},
          {"amount_applied", money}}},
        {"refunds.csv",
         QStringLiteral("SELECT r.id, r.sale_id, s.receipt_no, r.created_at, u.name, r.amount_cents, r.payment_method "
                        "FROM refunds r JOIN sales s ON s.id = r.sale_id JOIN users u ON u.id = r.user_id"),
         {QStringLiteral("r.id")},
         {{"id", integer}, {"sale_id", integer}, {"sale_receipt_no", text}, {"created_at", stamp}, {"cashier_name", text},
          {"amount_refunded", money}, {"payment_method", text}}},
        {"refund_items.csv",
         QStringLiteral("SELECT ri.refund_id, r.sale_id, si.name, ri.qty, ri.amount_cents, ri.cost_cents FROM refund_items ri "
                        "JOIN sale_items si ON si.id = ri.sale_item_id JOIN refunds r ON r.id = ri.refund_id"),
         {QStringLiteral("ri.refund_id"), QStringLiteral("ri.sale_item_id")},
         {{"refund_id", integer}, {"sale_id", integer}, {"product_name", text}, {"qty", integer}, {"amount_refunded", money},
          {"cost", money}}},
        {"quotations.csv",
         QStringLiteral("SELECT q.id, q.quotation_no, q.created_at, c.name, u.name, q.total_cents, q.discount_cents, "
                        "q.valid_until, s.receipt_no, q.cancelled_at, q.note FROM quotations q JOIN users u ON u.id = q.user_id "
                        "LEFT JOIN customers c ON c.id = q.customer_id LEFT JOIN sales s ON s.id = q.sale_id"),
         {QStringLiteral("q.id")},
         {{"id", integer}, {"quotation_no", quotationNo}, {"created_at", stamp}, {"customer_name", text},
          {"cashier_name", text}, {"total", money}, {"discount", money}, {"valid_until", day}, {"bill_receipt_no", text},
          {"cancelled_at", stamp}, {"note", text}}},
        {"quotation_items.csv",
         QStringLiteral("SELECT qi.id, qi.quotation_id, q.quotation_no, qi.name, qi.qty, qi.price_cents, "
                        "IFNULL(qi.qty, 0) * IFNULL(qi.price_cents, 0) FROM quotation_items qi "
                        "JOIN quotations q ON q.id = qi.quotation_id"),
         {QStringLiteral("qi.id")},
         {{"id", integer}, {"quotation_id", integer}, {"quotation_no", quotationNo}, {"product_name", text},
          {"qty", integer}, {"price_quoted", money}, {"line_total", money}}},
    };
    return files;
}

// The bytes of one file, written on the backup pool in the order they are handed over: the
// export's steps only read rows and hand their bytes on, so no step waits for the disk. The file
// is "<name>.partial" until commit() gives it its name; a failed write fails the commit, and a
// file dropped unwritten leaves no part behind.
class FileFeed : public std::enable_shared_from_this<FileFeed> {
public:
    // What may wait unwritten before the steps stop reading until the disk has caught up.
    static constexpr qint64 kMostWaiting = 8 << 20;

    explicit FileFeed(QString target) : target_(std::move(target)) {}
    // False once kMostWaiting or more waits unwritten.
    bool push(QByteArray bytes) {
        std::lock_guard hold(lock_);
        waiting_ += bytes.size();
        queue_.push_back(std::move(bytes));
        startLocked();
        return waiting_ < kMostWaiting;
    }
    bool behind() const {
        std::lock_guard hold(lock_);
        return waiting_ >= kMostWaiting;
    }
    // Ends once at most half of kMostWaiting waits (or the writing failed).
    QFuture<void> caughtUp() {
        std::lock_guard hold(lock_);
        if (waiting_ <= kMostWaiting / 2 || failure_) return QtFuture::makeReadyFuture();
        if (!caughtUp_) {
            caughtUp_ = std::make_shared<QPromise<void>>();
            caughtUp_->start();
        }
        return caughtUp_->future();
    }
    // After the last bytes: the file flushed and named once everything is written.
    QFuture<void> commit() {
        std::lock_guard hold(lock_);
        committed_.start();
        committing_ = true;
        startLocked();
        return committed_.future();
    }

private:
    void startLocked() {
        if (running_) return;
        running_ = true;
        backupPool().start([self = shared_from_this()] { self->drain(); });
    }
    // One drain at a time, so the pieces go in order. The lock is never held while the disk works.
    void drain() {
        for (;;) {
            QByteArray next;
            bool last = false;
            {
                std::lock_guard hold(lock_);
                if (queue_.empty() || failure_) {
                    queue_.clear();
                    waiting_ = 0;
                    releaseLocked();
                    if (!committing_ || finished_) {
                        running_ = false;
                        return;
                    }
                    finished_ = true;
                    last = true;
                } else {
                    next = std::move(queue_.front());
                    queue_.pop_front();
                }
            }
            if (last) return finish();
            std::exception_ptr failed;
            try {
                if (!file_) file_ = std::make_unique<AtomicFile>(target_);
                file_->write(next);
            } catch (...) {
                failed = std::current_exception();
            }
            std::lock_guard hold(lock_);
            if (failed && !failure_) failure_ = failed;
            waiting_ -= next.size();
            if (waiting_ <= kMostWaiting / 2) releaseLocked();
        }
    }
    void releaseLocked() {
        if (!caughtUp_) return;
        caughtUp_->finish();
        caughtUp_.reset();
    }
    // Runs alone: nothing is handed over after the commit.
    void finish() {
        std::exception_ptr failed;
        {
            std::lock_guard hold(lock_);
            failed = failure_;
        }
        if (!failed) {
            try {
                if (!file_) file_ = std::make_unique<AtomicFile>(target_);
                file_->commit();
            } catch (...) {
                failed = std::current_exception();
            }
        }
        if (failed) {
            file_.reset();  // its part goes
            committed_.setException(failed);
        }
        committed_.finish();
        std::lock_guard hold(lock_);
        running_ = false;
    }

    const QString target_;
    mutable std::mutex lock_;
    std::deque<QByteArray> queue_;
    qint64 waiting_ = 0;
    bool running_ = false;
    bool committing_ = false;
    bool finished_ = false;
    std::exception_ptr failure_;
    std::unique_ptr<AtomicFile> file_;
    std::shared_ptr<QPromise<void>> caughtUp_;
    QPromise<void> committed_;
};

// A CSV file written as its records come, through a buffer handed on to its feed a megabyte at a
// time: the byte-order mark, then the records joined by CR LF.
class CsvWriter {
public:
    explicit CsvWriter(const QString& target) : feed_(std::make_shared<FileFeed>(target)) {
        buffer_.reserve(kFlushAt + 64 * 1024);
        buffer_ += "\xEF\xBB\xBF";
    }
    // The next record's fields go into `record()`, each through field().
    QByteArray& beginRecord() {
        if (records_++ > 0) buffer_ += "\r\n";
        first_ = true;
        return buffer_;
    }
    void field(QByteArrayView utf8) {
        separate();
        appendField(buffer_, utf8);
    }
    // A field whose characters need neither guard nor quotes (numbers and stamps), appended by `write`.
    template <class F> void plainField(F&& write) {
        separate();
        write(buffer_);
    }
    void endRecord() {
        if (buffer_.size() >= kFlushAt) flush();
    }
    void record(const QStringList& fields) {
        beginRecord();
        for (const QString& f : fields) field(f.toUtf8());
        endRecord();
    }
    qint64 records() const { return records_; }
    // More than the feed lets wait is still unwritten.
    bool behind() const { return feed_->behind(); }
    QFuture<void> caughtUp() const { return feed_->caughtUp(); }
    // Hands on the rest; the future ends once the file has its name.
    QFuture<void> commit() {
        flush();
        return feed_->commit();
    }

private:
    static constexpr qsizetype kFlushAt = 1 << 20;
    void separate() {
        if (!first_) buffer_ += ',';
        first_ = false;
    }
    void flush() {
        if (buffer_.isEmpty()) return;
        feed_->push(std::exchange(buffer_, QByteArray()));
        buffer_.reserve(kFlushAt + 64 * 1024);
    }
    std::shared_ptr<FileFeed> feed_;
    QByteArray buffer_;
    bool first_ = true;
    qint64 records_ = 0;
};

std::vector<QStringList> settingsRows(const Setting& s) {
    return {{QStringLiteral("field"), QStringLiteral("value")},
            {QStringLiteral("shop_name"), s.shopName},
            {QStringLiteral("address"), s.address.value_or(QString())},
            {QStringLiteral("phone"), s.phone.value_or(QString())},
            {QStringLiteral("currency_symbol"), s.currencySymbol},
            {QStringLiteral("receipt_paper_size"), s.receiptPaperSize},
            {QStringLiteral("next_receipt_no"), QString::number(s.nextReceiptNo)},
            {QStringLiteral("next_quotation_no"), QString::number(s.nextQuotationNo)},
            {QStringLiteral("quotation_valid_days"), QString::number(s.quotationDays)},
            {QStringLiteral("software_language"), s.appLanguage},
            {QStringLiteral("bill_language"), s.billLanguage},
            {QStringLiteral("bill_note"), s.billNote.value_or(QString())},
            {QStringLiteral("colour_logo_on_80mm"), yesNo(s.rollLogoColour)},
            {QStringLiteral("paid_stamp_on_a4"), yesNo(s.a4Stamp)},
            {QStringLiteral("check_for_updates"), yesNo(s.autoUpdateCheck)}};
}

QString shopText(const QString& name) {
    static const QRegularExpression other(QStringLiteral("[^0-9A-Za-z]+"));
    return QString(name).replace(other, QStringLiteral("-"));
}

using RowCounts = std::vector<std::pair<QString, qint64>>;

QByteArray info(const QString& shopName, const QString& when, const QString& backupName, const RowCounts& tables) {
    QString t;
    t += QStringLiteral("Varnoke Full Data Export\n");
    t += QStringLiteral("Shop: ") + shopName + u'\n';
    t += QStringLiteral("Exported: ") + when + u'\n';
    t += u'\n';
    t += QStringLiteral("Contents:\n");
    t += QStringLiteral("  ") + backupName +
         QStringLiteral(" — full backup, LOCKED with the owner PIN. To use it: Varnoke > Settings > Restore from backup.\n");
    for (const auto& [name, rows] : tables)
        t += QStringLiteral("  ") + name.leftJustified(20) + u'(' + QString::number(rows) + QStringLiteral(" rows)\n");
    t += QStringLiteral("  ") + QStringLiteral("settings.csv").leftJustified(20) + QStringLiteral("(shop settings)\n");
    t += u'\n';
    t += QStringLiteral("The spreadsheets (.csv) are NOT locked: anyone can open them in Excel.\n");
    t += QStringLiteral("Keep this folder private.\n");
    return t.toUtf8();
}

// Rows read a step: a stop asked for (the shop closing) is seen within a few ms.
constexpr qint64 kStepRows = 250;

// The export's own copy of the shop, opened read-only on a connection of its own.
class CopyReader {
public:
    explicit CopyReader(const QString& file) {
        const int rc = sqlite3_open_v2(QFile::encodeName(file).constData(), &db_,
                                       SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            const QString message = QString::fromUtf8(db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc));
            sqlite3_close_v2(db_);
            throw SqliteException(rc & 0xff, rc, message, file);
        }
        ex_ = std::make_unique<Executor>(db_);
    }
    ~CopyReader() {
        ex_.reset();
        sqlite3_close_v2(db_);
    }
    CopyReader(const CopyReader&) = delete;
    CopyReader& operator=(const CopyReader&) = delete;
    Executor& executor() { return *ex_; }

private:
    sqlite3* db_ = nullptr;
    std::unique_ptr<Executor> ex_;
};

// Writes each table into its file a step at a time, from where the last step ended; then the
// settings, the logos and the description. The rows come from the export's own copy (the shop as
// its locked backup holds it), read beside the shop's worker: a disk another program keeps busy
// holds these reads, never a scan at the till.
struct TableSteps {
    QDir folder;
    QString backupName;
    QString when;
    QString work;
    size_t table = 0;
    std::vector<qint64> last;  // the last row's keys
    std::unique_ptr<CsvWriter> out;
    // Flushing a file of years of bills to disk takes a tenth of a second and more: done beside
    // the reads; the steps stop for them before the last files.
    QList<QFuture<void>> onDisk;
    RowCounts counts;
    bool started = false;
    bool finished = false;
    std::exception_ptr failure;
    std::unique_ptr<CopyReader> reader;  // touched by one round at a time
    // Set on the window's thread when the shop begins to close: the steps end at the next one.
    std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);

    // When the steps stop before the end: what they go on after (the files' writer catching up).
    std::optional<QFuture<void>> waitFor;
    bool closing = false;  // the settings, logos and description handed on

    // True once everything is written, or when the steps stop to let the disk catch up (waitFor).
    // A step only reads rows and hands their bytes on; it never waits for the disk. `ex` reads the
    // copy until every row is read.
    bool step(Executor* ex) {
        if (!started) {
            started = true;
            tzset();  // the local time of now, as QDateTime would take it
        }
        const std::vector<TableFile>& files = tableFiles();
        if (table < files.size()) {
            const TableFile& t = files[table];
            if (!out) {
                out = std::make_unique<CsvWriter>(folder.filePath(QString::fromLatin1(t.file)));
                out->beginRecord();
                for (const Column& c : t.columns) out->field(c.name);
                out->endRecord();
                last.assign(size_t(t.keys.size()), std::numeric_limits<qint64>::min());
            }
            // The disk is behind (another program writing, a slow stick): the steps stop and go
            // on once it has caught up, so no more than a few MB wait in memory.
            if (out->behind()) {
                waitFor = out->caughtUp();
                return true;
            }
            SqlParams params(last.begin(), last.end());
            params.emplace_back(kStepRows);
            qint64 rows = 0;
            writeRows(*ex, t, params, rows);
            if (rows == kStepRows) return false;
            counts.emplace_back(QString::fromLatin1(t.file), out->records() - 1);
            onDisk << out->commit();
            out.reset();
            ++table;
            return false;
        }
        for (const QFuture<void>& f : onDisk)
            if (!f.isFinished()) {
                waitFor = f;
                return true;
            }
        // A file that could not be written fails the export.
        for (QFuture<void>& f : onDisk) f.waitForFinished();
        if (!closing) {
            closing = true;
            const Setting settings = AppDatabase::settingsRow(*ex);
            // Every row is read: the copy goes.
            reader.reset();
            QFile::remove(work);
            CsvWriter settingsFile(folder.filePath(QStringLiteral("settings.csv")));
            for (const QStringList& row : settingsRows(settings)) settingsFile.record(row);
            onDisk << settingsFile.commit();
            onDisk << runOnWorker([folder = folder, settings, text = info(settings.shopName, when, backupName, counts)] {
                if (settings.logoPng && !settings.logoPng->isEmpty())
                    writeFileAtomically(folder.filePath(QStringLiteral("logo.png")), *settings.logoPng);
                if (settings.logoBwPng && !settings.logoBwPng->isEmpty())
                    writeFileAtomically(folder.filePath(QStringLiteral("logo-black-and-white.png")), *settings.logoBwPng);
                writeFileAtomically(folder.filePath(QStringLiteral("export_info.txt")), text);
            });
            return false;
        }
        finished = true;
        return true;
    }

    // One round on the backup pool, at idle priority: steps until they stop, end or are stopped.
    void round() {
        const IdleWhileRunning idle;
        try {
            if (!closing && !reader) reader = std::make_unique<CopyReader>(work);
            while (!*stop) {
                if (step(reader ? &reader->executor() : nullptr)) break;
            }
        } catch (...) {
            failure = std::current_exception();
        }
        // Ended without every row: the copy's connection closes now; the export's failure removes
        // the copy.
        if (failure || *stop) reader.reset();
    }

    void writeRows(Executor& ex, const TableFile& t, const SqlParams& params, qint64& rows) {
        static const std::vector<QString> pages = [] {
            std::vector<QString> out;
            for (const TableFile& f : tableFiles()) out.push_back(f.pageSql());
            return out;
        }();
        const int n = int(t.columns.size());
        const int keys = int(t.keys.size());
        ex.forEachRow(pages[table], params, [&](const Executor::RowView& r) {
            ++rows;
            for (int k = 0; k < keys; ++k) last[size_t(k)] = r.integer(n + k);
            out->beginRecord();
            for (int i = 0; i < n; ++i) {
                const Cell kind = t.columns[size_t(i)].kind;
                if (kind == Cell::text) {
                    out->field(r.utf8(i));
                    continue;
                }
                const bool null = r.isNull(i);
                out->plainField([&](QByteArray& b) {
                    if (kind == Cell::flag) b += r.integer(i) != 0 ? "true" : "false";
                    else if (kind == Cell::quotationNo) b += "Q-";
                    if (null || kind == Cell::flag) return;
                    switch (kind) {
                    case Cell::integer:
                    case Cell::quotationNo: appendInteger(b, r.integer(i)); break;
                    case Cell::money: appendMoney(b, r.integer(i)); break;
                    case Cell::stamp: appendStamp(b, r.integer(i), false); break;
                    case Cell::day: appendStamp(b, r.integer(i), true); break;
                    case Cell::text:
                    case Cell::flag: break;
                    }
                });
            }
            out->endRecord();
        });
    }
};

// The export's steps go on on the UI thread; the application outlives every export.
QObject* app() { return QCoreApplication::instance(); }

// Runs the table steps in rounds on the backup pool; when they stop for the disk, they start again
// once what they wait for has ended. The future ends when they are done, failed, or the shop began
// to close (steps->finished tells).
QFuture<void> runTableSteps(std::shared_ptr<TableSteps> steps) {
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    auto round = std::make_shared<std::function<void()>>();
    auto end = [done] { done->finish(); };
    // Each round holds itself only through what it waits for.
    *round = [steps, self = std::weak_ptr(round), end] {
        auto again = self.lock();
        if (!again) return end();
        // The round lets go of the steps before its future ends, so the last hold on them is the
        // window thread's continuation, never a pool thread running on as the program ends.
        whenDone(runOnWorker([held = steps]() mutable { std::exchange(held, nullptr)->round(); }), app(),
            [steps, again, end] {
                if (steps->failure || steps->finished || *steps->stop || !steps->waitFor) return end();
                const QFuture<void> wait = *std::exchange(steps->waitFor, std::nullopt);
                whenDone(wait, app(), [again] { (*again)(); }, [again](std::exception_ptr) { (*again)(); });
            },
            [steps, end](std::exception_ptr e) {
                steps->failure = e;
                end();
            });
    };
    (*round)();
    return done->future();
}

} // namespace

FullExporter::FullExporter(AppDatabase& db, LockCallback lock, QString dataFolder, Clock clock)
    : db_(&db), lock_(std::move(lock)), dataFolder_(std::move(dataFolder)), clock_(std::move(clock)) {}

QString FullExporter::csvSafe(const QString& text) { return needsGuard(text.toUtf8()) ? u'\'' + text : text; }

QByteArray FullExporter::csv(const std::vector<QStringList>& rows) {
    QByteArray out("\xEF\xBB\xBF");
    bool firstRow = true;
    for (const QStringList& row : rows) {
        if (!firstRow) out += "\r\n";
        firstRow = false;
        bool firstCell = true;
        for (const QString& cell : row) {
            if (!firstCell) out += ',';
            firstCell = false;
            appendField(out, cell.toUtf8());
        }
    }
    return out;
}

QString FullExporter::money(qint64 cents) {
    QByteArray out;
    appendMoney(out, cents);
    return QString::fromLatin1(out);
}

namespace {

// One export, with what its steps gather.
struct ExportRun {
    QPointer<AppDatabase> db;
    FullExporter::LockCallback lock;
    Clock clock;
    QString parent;  // the folder the person chose
    QString work;    // the plain copy, in the data folder
    QString fileStamp;
    QString folder;  // "Varnoke Export <stamp>" in the chosen folder
    QString backupName;
    std::shared_ptr<TableSteps> tables;
    std::shared_ptr<QPromise<ExportResult>> promise = std::make_shared<QPromise<ExportResult>>();
};
using ExportRunPtr = std::shared_ptr<ExportRun>;

QFuture<bool> closed() { return QtFuture::makeExceptionalFuture<bool>(std::make_exception_ptr(DatabaseClosedException())); }

QFuture<bool> readTheShopName(const ExportRunPtr& x) {
    if (!x->db) return closed();
    return continueOn(app(), x->db->run([](Executor& ex) { return AppDatabase::settingsRow(ex); }), [x](const Setting& settings) {
        x->fileStamp = formatDate(x->clock(), QStringLiteral("yyyy-MM-dd HHmm"), QStringLiteral("en_US"));
        x->folder = QDir(x->parent).filePath(QStringLiteral("Varnoke Export ") + x->fileStamp);
        x->backupName = QStringLiteral("Varnoke-Backup-") + shopText(settings.shopName) + u'-' + x->fileStamp.left(10) +
                        QStringLiteral(".varnoke");
        return true;
    });
}

// The chosen folder may be a stick or a share, slow to answer: made on a worker.
QFuture<bool> makeTheFolder(const ExportRunPtr& x) {
    return runOnWorker([folder = x->folder] {
        makeFolders(folder);
        makeOwnerOnlyFolder(folder);
        return true;
    });
}

// The backup's own stepped copy, not one VACUUM INTO: copying years of bills takes seconds, and a
// scan at the till waits for one step at most. The copy is not compacted, and a write of another
// connection begins it again.
QFuture<bool> copyTheShop(const ExportRunPtr& x) {
    QFile::remove(x->work);
    createOwnerOnlyFile(x->work);
    if (!x->db) return closed();
    return continueOn(app(), x->db->copyInSteps(x->work), [] { return true; });
}

QFuture<bool> lockTheCopy(const ExportRunPtr& x) {
    return continueOn(app(), x->lock(x->work, QDir(x->folder).filePath(x->backupName)), [](bool ok) {
        if (!ok) throw BackupKeyMissingException();
        return true;
    });
}

// Each table goes into its file a step at a time from the export's copy: no table is ever held
// whole, and the till's work never waits for it.
QFuture<bool> writeTheTables(const ExportRunPtr& x) {
    if (!x->db || x->db->isClosing()) return closed();
    auto steps = std::make_shared<TableSteps>();
    // The database's destructor closes it too, so its close is the one sign needed.
    const QMetaObject::Connection stop =
        QObject::connect(x->db.data(), &Database::closeBegan, app(), [stop = steps->stop] { *stop = true; });
    steps->folder = QDir(x->folder);
    steps->backupName = x->backupName;
    steps->when = stamp(x->clock());
    steps->work = x->work;
    x->tables = steps;
    return continueOn(app(),
        runTableSteps(steps),
        [steps, stop] {
            QObject::disconnect(stop);
            if (steps->failure) std::rethrow_exception(steps->failure);
            // The steps end without a word when the shop closes first.
            if (!steps->finished) throw DatabaseClosedException();
            return true;
        });
}

} // namespace

QFuture<ExportResult> FullExporter::exportToFolder(const QString& parent) {
    auto x = std::make_shared<ExportRun>();
    x->db = db_;
    x->lock = lock_;
    x->clock = clock_;
    x->parent = parent;
    x->work = QDir(dataFolder_).filePath(QStringLiteral("export-plain.tmp"));
    x->promise->start();
    QFuture<ExportResult> result = x->promise->future();
    // In their order; one way out for every failure, which is told by its place.
    JobSteps<ExportRun>::run(
        x,
        {{"readTheShopName", readTheShopName},
         {"makeTheFolder", makeTheFolder},
         {"copyTheShop", copyTheShop},
         {"lockTheCopy", lockTheCopy},
         {"writeTheTables", writeTheTables}},
        [](const ExportRunPtr& x) {
            x->promise->addResult(ExportResult{x->folder});
            x->promise->finish();
        },
        [](const ExportRunPtr& x, std::exception_ptr e) {
            logFailure("the full export", e);
            const std::exception_ptr placed = placedIn(e, x->folder.isEmpty() ? x->parent : x->folder);
            auto fail = [x](std::exception_ptr told) {
                x->promise->setException(told);
                x->promise->finish();
            };
            whenDone(
                runOnWorker([placed, tablesBegan = bool(x->tables), work = x->work, folder = x->folder, parent = x->parent] {
                    // No work copy stays; before the tables began, nor an export folder with nothing in it.
                    QFile::remove(work);
                    if (!tablesBegan && !folder.isEmpty()) QDir().rmdir(folder);  // only when still empty
                    return goneIfMissing(placed, parent);
                }),
                app(), fail, [fail, placed](std::exception_ptr) { fail(placed); });
        });
    return result;
}

} // namespace varnoke
