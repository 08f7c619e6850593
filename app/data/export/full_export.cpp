#include "data/export/full_export.h"

#include "data/atomic_file.h"
#include "data/backup/backup_lock.h"
#include "data/backup/worker.h"
#include "data/db/errors.h"
#include "data/repos/sale_money.h"
#include "l10n/date_format.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPromise>
#include <QRegularExpression>

#include <array>
#include <cstdio>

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
QString stampOf(const SqlValue& v) { return v.isNull() ? QString() : stamp(QDateTime::fromSecsSinceEpoch(v.toInt())); }
QString intOf(const SqlValue& v) { return v.isNull() ? QString() : QString::number(v.toInt()); }
QString textOf(const SqlValue& v) { return v.isNull() ? QString() : v.toText(); }
QString moneyOf(const SqlValue& v) { return v.isNull() ? QString() : FullExporter::money(v.toInt()); }
QString flagOf(const SqlValue& v) { return v.toInt() != 0 ? QStringLiteral("true") : QStringLiteral("false"); }
QString yesNo(bool b) { return b ? QStringLiteral("yes") : QStringLiteral("no"); }

struct Table {
    QString name;
    std::vector<QStringList> rows;  // the column names first
};

struct Contents {
    Setting settings;
    std::vector<Table> tables;
};

std::vector<QStringList> withHeader(QStringList header) { return {std::move(header)}; }

Contents readAll(Executor& ex) {
    Contents c;
    c.settings = AppDatabase::settingsRow(ex);
    auto add = [&](const char* name, QStringList header) -> std::vector<QStringList>& {
        c.tables.push_back({QString::fromLatin1(name), withHeader(std::move(header))});
        return c.tables.back().rows;
    };
    auto& products = add("products.csv", {"id", "name", "sku", "barcode", "price", "cost_price", "track_stock", "stock_qty",
                                          "low_stock_threshold", "created_at"});
    for (const ResultRow& r : ex.select(QStringLiteral("SELECT * FROM products")))
        products.push_back({intOf(r.value("id")), textOf(r.value("name")), textOf(r.value("sku")), textOf(r.value("barcode")),
                            moneyOf(r.value("price_cents")), moneyOf(r.value("cost_price_cents")),
                            flagOf(r.value("track_stock")), intOf(r.value("stock_qty")), intOf(r.value("low_stock_threshold")),
                            stampOf(r.value("created_at"))});
    auto& customers = add("customers.csv", {"id", "name", "mobile", "address", "nic_number", "created_at"});
    for (const ResultRow& r : ex.select(QStringLiteral("SELECT * FROM customers")))
        customers.push_back({intOf(r.value("id")), textOf(r.value("name")), textOf(r.value("mobile")), textOf(r.value("address")),
                             textOf(r.value("nic_number")), stampOf(r.value("created_at"))});

    auto& sales = add("sales.csv", {"id", "receipt_no", "created_at", "customer_name", "cashier_name", "total", "discount",
                                    "payment_method", "payment_status", "due_date", "paid_at", "voided_at", "paid_at_till",
                                    "balance_due", "note", "edited_at", "job_status", "job_ready_by"});
    const ResultSet saleRows = ex.select(QStringLiteral(
        "SELECT s.*, c.name AS customer_name, u.name AS cashier_name FROM sales s JOIN users u ON u.id = s.user_id "
        "LEFT JOIN customers c ON c.id = s.customer_id ORDER BY s.id"));
    QList<qint64> ids;
    ids.reserve(qsizetype(saleRows.size()));
    for (const ResultRow& r : saleRows) ids.append(r.intOf(QStringLiteral("id")));
    const QHash<qint64, qint64> owed = saleBalances(ex, ids);
    for (const ResultRow& r : saleRows) {
        const qint64 id = r.intOf(QStringLiteral("id"));
        qint64 balance = owed.value(id, 0);
        if (!r.value("voided_at").isNull() || balance < 1) balance = 0;
        sales.push_back({QString::number(id), textOf(r.value("receipt_no")), stampOf(r.value("created_at")),
                         textOf(r.value("customer_name")), textOf(r.value("cashier_name")), moneyOf(r.value("total_cents")),
                         moneyOf(r.value("discount_cents")), textOf(r.value("payment_method")), textOf(r.value("payment_status")),
                         stampOf(r.value("due_date")), stampOf(r.value("paid_at")), stampOf(r.value("voided_at")),
                         moneyOf(r.value("till_paid_cents")), FullExporter::money(balance), textOf(r.value("note")),
                         stampOf(r.value("edited_at")), textOf(r.value("job_status")), stampOf(r.value("job_due"))});
    }

    auto& items = add("sale_items.csv", {"id", "sale_id", "sale_receipt_no", "product_name", "qty", "price_at_sale",
                                         "cost_at_sale", "line_total", "product_id"});
    for (const ResultRow& r : ex.select(QStringLiteral("SELECT i.*, s.receipt_no AS sale_receipt_no FROM sale_items i "
                                                       "JOIN sales s ON s.id = i.sale_id ORDER BY i.id")))
        items.push_back({intOf(r.value("id")), intOf(r.value("sale_id")), textOf(r.value("sale_receipt_no")),
                         textOf(r.value("name")), intOf(r.value("qty")), moneyOf(r.value("price_at_sale_cents")),
                         moneyOf(r.value("cost_at_sale_cents")),
                         FullExporter::money(r.intOf(QStringLiteral("qty")) * r.intOf(QStringLiteral("price_at_sale_cents"))),
                         intOf(r.value("product_id"))});

    auto& payments = add("payments.csv", {"id", "receipt_no", "created_at", "customer_name", "cashier_name", "total_amount",
                                          "payment_method", "edited_at"});
    for (const ResultRow& r : ex.select(QStringLiteral(
             "SELECT p.*, c.name AS customer_name, u.name AS cashier_name FROM payments p JOIN users u ON u.id = p.user_id "
             "LEFT JOIN customers c ON c.id = p.customer_id ORDER BY p.id")))
        payments.push_back({intOf(r.value("id")), textOf(r.value("receipt_no")), stampOf(r.value("created_at")),
                            textOf(r.value("customer_name")), textOf(r.value("cashier_name")),
                            moneyOf(r.value("total_amount_cents")), textOf(r.value("payment_method")),
                            stampOf(r.value("edited_at"))});

    auto& links = add("payment_sales.csv", {"payment_id", "payment_receipt_no", "sale_id", "sale_receipt_no", "amount_applied"});
    for (const ResultRow& r : ex.select(QStringLiteral(
             "SELECT ps.*, p.receipt_no AS payment_receipt_no, s.receipt_no AS sale_receipt_no FROM payment_sales ps "
             "JOIN payments p ON p.id = ps.payment_id JOIN sales s ON s.id = ps.sale_id ORDER BY ps.payment_id, ps.sale_id")))
        links.push_back({intOf(r.value("payment_id")), textOf(r.value("payment_receipt_no")), intOf(r.value("sale_id")),
                         textOf(r.value("sale_receipt_no")), moneyOf(r.value("amount_applied_cents"))});

    auto& refunds = add("refunds.csv", {"id", "sale_id", "sale_receipt_no", "created_at", "cashier_name", "amount_refunded",
                                        "payment_method"});
    for (const ResultRow& r : ex.select(QStringLiteral(
             "SELECT r.*, s.receipt_no AS sale_receipt_no, u.name AS cashier_name FROM refunds r "
             "JOIN sales s ON s.id = r.sale_id JOIN users u ON u.id = r.user_id ORDER BY r.id")))
        refunds.push_back({intOf(r.value("id")), intOf(r.value("sale_id")), textOf(r.value("sale_receipt_no")),
                           stampOf(r.value("created_at")), textOf(r.value("cashier_name")), moneyOf(r.value("amount_cents")),
                           textOf(r.value("payment_method"))});

    auto& returned = add("refund_items.csv", {"refund_id", "sale_id", "product_name", "qty", "amount_refunded", "cost"});
    for (const ResultRow& r : ex.select(QStringLiteral(
             "SELECT ri.*, r.sale_id AS refund_sale_id, si.name AS product_name FROM refund_items ri "
             "JOIN sale_items si ON si.id = ri.sale_item_id JOIN refunds r ON r.id = ri.refund_id "
             "ORDER BY ri.refund_id, ri.sale_item_id")))
        returned.push_back({intOf(r.value("refund_id")), intOf(r.value("refund_sale_id")), textOf(r.value("product_name")),
                            intOf(r.value("qty")), moneyOf(r.value("amount_cents")), moneyOf(r.value("cost_cents"))});

    auto& quotations = add("quotations.csv", {"id", "quotation_no", "created_at", "customer_name", "cashier_name", "total",
                                              "discount", "valid_until", "bill_receipt_no", "cancelled_at", "note"});
    for (const ResultRow& r : ex.select(QStringLiteral(
             "SELECT q.*, c.name AS customer_name, u.name AS cashier_name, s.receipt_no AS bill_receipt_no FROM quotations q "
             "JOIN users u ON u.id = q.user_id LEFT JOIN customers c ON c.id = q.customer_id "
             "LEFT JOIN sales s ON s.id = q.sale_id ORDER BY q.id")))
        quotations.push_back({intOf(r.value("id")), QStringLiteral("Q-") + intOf(r.value("quotation_no")),
                              stampOf(r.value("created_at")), textOf(r.value("customer_name")), textOf(r.value("cashier_name")),
                              moneyOf(r.value("total_cents")), moneyOf(r.value("discount_cents")),
                              stampOf(r.value("valid_until")).left(10), textOf(r.value("bill_receipt_no")),
                              stampOf(r.value("cancelled_at")), textOf(r.value("note"))});

    auto& quoted = add("quotation_items.csv", {"id", "quotation_id", "quotation_no", "product_name", "qty", "price_quoted", "line_total"});
    for (const ResultRow& r : ex.select(QStringLiteral("SELECT qi.*, q.quotation_no AS q_no FROM quotation_items qi "
                                                       "JOIN quotations q ON q.id = qi.quotation_id ORDER BY qi.id")))
        quoted.push_back({intOf(r.value("id")), intOf(r.value("quotation_id")), QStringLiteral("Q-") + intOf(r.value("q_no")),
                          textOf(r.value("name")), intOf(r.value("qty")), moneyOf(r.value("price_cents")),
                          FullExporter::money(r.intOf(QStringLiteral("qty")) * r.intOf(QStringLiteral("price_cents")))});
    return c;
}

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

QByteArray info(const QString& shopName, const QString& when, const QString& backupName, const std::vector<Table>& tables) {
    QString t;
    t += QStringLiteral("Varnoke Full Data Export\n");
    t += QStringLiteral("Shop: ") + shopName + u'\n';
    t += QStringLiteral("Exported: ") + when + u'\n';
    t += u'\n';
    t += QStringLiteral("Contents:\n");
    t += QStringLiteral("  ") + backupName +
         QStringLiteral(" — full backup, LOCKED with the owner PIN. To use it: Varnoke > Settings > Restore from backup.\n");
    for (const Table& table : tables)
        t += QStringLiteral("  ") + table.name.leftJustified(20) + u'(' + QString::number(table.rows.size() - 1) + QStringLiteral(" rows)\n");
    t += QStringLiteral("  ") + QStringLiteral("settings.csv").leftJustified(20) + QStringLiteral("(shop settings)\n");
    t += u'\n';
    t += QStringLiteral("The spreadsheets (.csv) are NOT locked: anyone can open them in Excel.\n");
    t += QStringLiteral("Keep this folder private.\n");
    return t.toUtf8();
}

template <class T, class V, class E> void next(QFuture<T> f, V onValue, E onError) {
    whenDone(std::move(f), QCoreApplication::instance(), std::move(onValue), std::move(onError));
}

} // namespace

FullExporter::FullExporter(AppDatabase& db, LockCallback lock, QString dataFolder, Clock clock)
    : db_(&db), lock_(std::move(lock)), dataFolder_(std::move(dataFolder)), clock_(std::move(clock)) {}

QString FullExporter::csvSafe(const QString& text) {
    static const QRegularExpression number(QStringLiteral("^[+-]?[0-9 .]+\\z"));
    if (text.isEmpty()) return text;
    const QChar c = text.front();
    const bool risky = c == u'=' || c == u'+' || c == u'-' || c == u'@' || c == u'\t' || c == u'\r';
    if (!risky || number.match(text).hasMatch()) return text;
    return u'\'' + text;
}

QByteArray FullExporter::csv(const std::vector<QStringList>& rows) {
    QString out;
    bool firstRow = true;
    for (const QStringList& row : rows) {
        if (!firstRow) out += QStringLiteral("\r\n");
        firstRow = false;
        bool firstCell = true;
        for (const QString& raw : row) {
            if (!firstCell) out += u',';
            firstCell = false;
            const QString cell = csvSafe(raw);
            if (cell.contains(u',') || cell.contains(u'"') || cell.contains(u'\r') || cell.contains(u'\n')) {
                out += u'"';
                out += QString(cell).replace(QStringLiteral("\""), QStringLiteral("\"\""));
                out += u'"';
            } else {
                out += cell;
            }
        }
    }
    return QByteArray("\xEF\xBB\xBF") + out.toUtf8();
}

QString FullExporter::money(qint64 cents) {
    const bool negative = cents < 0;
    const quint64 a = negative ? quint64(0) - quint64(cents) : quint64(cents);
    return (negative ? QStringLiteral("-") : QString()) + QString::number(a / 100) + u'.' +
           QStringLiteral("%1").arg(a % 100, 2, 10, QLatin1Char('0'));
}

QFuture<ExportResult> FullExporter::exportToFolder(const QString& parent) {
    auto promise = std::make_shared<QPromise<ExportResult>>();
    promise->start();
    QFuture<ExportResult> result = promise->future();
    auto fail = [promise](std::exception_ptr e) {
        promise->setException(e);
        promise->finish();
    };
    if (!db_) {
        fail(std::make_exception_ptr(DatabaseClosedException()));
        return result;
    }
    QPointer<AppDatabase> db = db_;
    const LockCallback lock = lock_;
    const QString work = QDir(dataFolder_).filePath(QStringLiteral("export-plain.tmp"));
    const Clock clock = clock_;
    next(
        db->run([](Executor& ex) { return AppDatabase::settingsRow(ex); }),
        [=](const Setting& settings) {
            const QDateTime now = clock();
            const QString fileStamp = formatDate(now, QStringLiteral("yyyy-MM-dd HHmm"), QStringLiteral("en_US"));
            const QString folder = QDir(parent).filePath(QStringLiteral("Varnoke Export ") + fileStamp);
            if (!QDir().mkpath(folder))
                return fail(std::make_exception_ptr(FileError(QStringLiteral("Could not create %1").arg(QDir::toNativeSeparators(folder)))));
            const QString backupName = QStringLiteral("Varnoke-Backup-") + shopText(settings.shopName) + u'-' + fileStamp.left(10) +
                                       QStringLiteral(".varnoke");
            const QString locked = QDir(folder).filePath(backupName);
            auto backupFailed = [folder, work, fail](std::exception_ptr e) {
                QFile::remove(work);
                QDir().rmdir(folder);  // only when still empty
                fail(e);
            };
            QFile::remove(work);
            if (!db) return backupFailed(std::make_exception_ptr(DatabaseClosedException()));
            next(
                db->run([work](Executor& ex) { ex.execute(QStringLiteral("VACUUM INTO ?"), {work}); }),
                [=] {
                    QFuture<bool> locking;
                    try {
                        locking = lock(work, locked);
                    } catch (...) {
                        return backupFailed(std::current_exception());
                    }
                    next(
                        locking,
                        [=](bool ok) {
                            if (!ok) return backupFailed(std::make_exception_ptr(BackupKeyMissingException()));
                            if (!db) return fail(std::make_exception_ptr(DatabaseClosedException()));
                            next(
                                // Shared, so the million rows are never copied on the UI thread.
                                db->run([](Executor& ex) { return std::make_shared<const Contents>(readAll(ex)); }),
                                [=](const std::shared_ptr<const Contents>& shared) {
                                    const QString when = stamp(clock());
                                    next(runOnWorker([shared, folder, backupName, when, work] {
                                             // Unlinking the large work file is kept off the UI thread.
                                             QFile::remove(work);
                                             const Contents& contents = *shared;
                                             const QDir dir(folder);
                                             for (const Table& t : contents.tables)
                                                 writeFileAtomically(dir.filePath(t.name), FullExporter::csv(t.rows));
                                             writeFileAtomically(dir.filePath(QStringLiteral("settings.csv")),
                                                                 FullExporter::csv(settingsRows(contents.settings)));
                                             if (contents.settings.logoPng && !contents.settings.logoPng->isEmpty())
                                                 writeFileAtomically(dir.filePath(QStringLiteral("logo.png")), *contents.settings.logoPng);
                                             if (contents.settings.logoBwPng && !contents.settings.logoBwPng->isEmpty())
                                                 writeFileAtomically(dir.filePath(QStringLiteral("logo-black-and-white.png")),
                                                                     *contents.settings.logoBwPng);
                                             writeFileAtomically(dir.filePath(QStringLiteral("export_info.txt")),
                                                                 info(contents.settings.shopName, when, backupName, contents.tables));
                                         }),
                                         [promise, folder] {
                                             promise->addResult(ExportResult{folder});
                                             promise->finish();
                                         },
                                         fail);
                                },
                                fail);
                        },
                        backupFailed);
                },
                backupFailed);
        },
        fail);
    return result;
}

} // namespace varnoke
