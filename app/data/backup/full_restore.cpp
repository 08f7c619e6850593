#include "data/backup/full_restore.h"

#include "data/atomic_file.h"
#include "data/backup/backup_lock.h"
#include "data/backup/restore_steps.h"
#include "data/db/executor.h"
#include "data/db/migrations.h"
#include "data/db/stored_names.h"
#include "data/db/tables.h"
#include "data/repos/user_repo.h"

#include <QDir>
#include <QFileInfo>
#include <QCoreApplication>
#include <QMap>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>

#include <sqlite3.h>

namespace varnoke::FullRestore {

static_assert(kNewestVersion == migration::kSchemaVersion);

namespace {

const QString kNotFound = QStringLiteral("Varnoke could not find that file.");
const QString kDamaged = QStringLiteral("That backup file is damaged, so Varnoke cannot use it.");
const QString kNotABackup = QStringLiteral(
    "That is not a Varnoke backup. Choose the \".varnoke\" file inside a \"Varnoke Export\" folder.");
const QString kNewer = QStringLiteral("That backup was made by a newer Varnoke. Update Varnoke first, then try again.");
const QString kOlder = QStringLiteral("That backup is from a much older Varnoke, so it cannot be used.");

const char* const kCompanions[] = {"-wal", "-shm", "-journal"};

// The tables a usable backup must hold, and every table the shop file may hold.
const QSet<QString>& requiredTables() {
    static const QSet<QString> t{"settings", "users",    "products", "customers",
                                 "sales",    "sale_items", "payments", "payment_sales"};
    return t;
}
const QSet<QString>& knownTables() {
    static const QSet<QString> t = requiredTables() + QSet<QString>{"refunds", "refund_items", "quotations",
                                                                    "quotation_items", "held_carts"};
    return t;
}

struct SqliteFailure {};

// Ids that the shop's counters and rows stay below: far from the top of SQLite's range, so a shop
// can always add its next bill, and exact wherever an id is written as a JSON number.
constexpr qint64 kIdCeiling = qint64(1) << 53;

// One connection that nothing in a file from outside can make act: defensive, schema untrusted,
// no triggers, no views.
class GuardedDb {
public:
    // The file, read-only.
    explicit GuardedDb(const QString& file) : GuardedDb(QFile::encodeName(file), SQLITE_OPEN_READONLY) {}
    // `name` as sqlite3_open_v2 takes it, with its flags.
    GuardedDb(const QByteArray& name, int flags) {
        const int rc = sqlite3_open_v2(name.constData(), &db_, flags, nullptr);
        try {
            if (rc != SQLITE_OK) throw SqliteFailure{};
            sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
            sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
            sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
            sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
            sqlite3_collation_needed(db_, nullptr, &compareAsBytes);
            exec("PRAGMA trusted_schema = OFF");
        } catch (...) {
            sqlite3_close_v2(db_);
            throw;
        }
    }
    // An empty database in memory that other connections of this process attach by `uri()`.
    static std::unique_ptr<GuardedDb> sharedInMemory() {
        static std::atomic<int> next{0};
        const QByteArray uri = "file:/varnoke-incoming-" + QByteArray::number(qint64(QCoreApplication::applicationPid())) + '-' +
                               QByteArray::number(next++) + "?vfs=memdb";
        auto db = std::make_unique<GuardedDb>(uri, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI);
        db->uri_ = uri;
        // The in-memory file's own ceiling is 1 GiB; a shop of many years may be larger.
        sqlite3_int64 limit = sqlite3_int64(1) << 40;
        sqlite3_file_control(db->db_, "main", SQLITE_FCNTL_SIZE_LIMIT, &limit);
        return db;
    }
    ~GuardedDb() { sqlite3_close_v2(db_); }
    GuardedDb(const GuardedDb&) = delete;
    GuardedDb& operator=(const GuardedDb&) = delete;

    sqlite3* handle() const { return db_; }
    const QByteArray& uri() const { return uri_; }
    // A copy of `from`, page by page: nothing of the file's own is run.
    void copyFrom(GuardedDb& from) {
        const QByteArray pageSize = "PRAGMA page_size = " + from.rows("PRAGMA page_size").front().value(0).toLatin1();
        exec(pageSize.constData());
        sqlite3_backup* b = sqlite3_backup_init(db_, "main", from.db_, "main");
        if (!b) throw SqliteFailure{};
        const int rc = sqlite3_backup_step(b, -1);
        sqlite3_backup_finish(b);
        if (rc != SQLITE_DONE) throw SqliteFailure{};
    }

    void exec(const char* sql) {
        if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) throw SqliteFailure{};
    }
    // Every row's columns as text (NULL as a null QString).
    std::vector<QStringList> rows(const char* sql) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr) != SQLITE_OK) {
            sqlite3_finalize(stmt);
            throw SqliteFailure{};
        }
        std::vector<QStringList> out;
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            QStringList row;
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
                row << (t ? QString::fromUtf8(t) : QString());
            }
            out.push_back(row);
        }
        sqlite3_finalize(stmt);
        if (rc != SQLITE_DONE) throw SqliteFailure{};
        return out;
    }
    std::vector<QStringList> rows(const QString& sql) { return rows(sql.toUtf8().constData()); }

private:
    // A collation the file names that SQLite does not know (another program's) compares as bytes
    // here, so the file's index can be checked and its rows read; nothing of it reaches the shop
    // the program makes. An index kept in another order shows as damaged.
    static void compareAsBytes(void*, sqlite3* db, int, const char* name) {
        sqlite3_create_collation_v2(
            db, name, SQLITE_UTF8, nullptr,
            [](void*, int n1, const void* a, int n2, const void* b) {
                const int c = std::memcmp(a, b, size_t(std::min(n1, n2)));
                return c != 0 ? c : n1 - n2;
            },
            nullptr);
    }

    sqlite3* db_ = nullptr;
    QByteArray uri_;
};

QByteArray quoted(const QString& name) { return '"' + name.toUtf8().replace('"', "\"\"") + '"'; }
QString quotedName(const QString& name) { return QString::fromUtf8(quoted(name)); }

// What SQLite makes of a shop's schema, in the parts the program relies on: each table's kind
// and every column in full, and its indexes. A column is known by its name, not its place: a
// shop the program upgraded holds its added columns at the end.
struct Shape {
    // table -> "type|without rowid|strict"
    QMap<QString, QString> tables;
    // "table.column" -> "declared type|not null|default|primary key position|hidden"
    QMap<QString, QString> columns;
    // index name -> its statement, for indexes made by CREATE INDEX
    QMap<QString, QString> indexes;
    // table -> what its UNIQUE and PRIMARY KEY constraints index, one "origin|unique|columns" each
    QMap<QString, QStringList> constraintIndexes;
};

Shape shapeOf(GuardedDb& db, const QList<QString>& tables) {
    Shape s;
    for (const QStringList& r : db.rows("PRAGMA main.table_list"))
        if (tables.contains(r.value(1))) s.tables.insert(r.value(1), r.value(2) + u'|' + r.value(4) + u'|' + r.value(5));
    for (const QString& t : tables) {
        if (!s.tables.contains(t)) continue;
        const QByteArray columns = "PRAGMA main.table_xinfo(" + quoted(t) + ")";
        for (const QStringList& r : db.rows(columns.constData())) {
            const QString defaultSql = r.value(4).isNull() ? QStringLiteral("<none>") : r.value(4);
            s.columns.insert(t + u'.' + r.value(1),
                             QStringList{r.value(2), r.value(3), defaultSql, r.value(5), r.value(6)}.join(u'|'));
        }
        const QByteArray list = "PRAGMA main.index_list(" + quoted(t) + ")";
        for (const QStringList& r : db.rows(list.constData())) {
            if (r.value(3) == QLatin1String("c")) continue;
            QStringList cols;
            const QByteArray info = "PRAGMA main.index_info(" + quoted(r.value(1)) + ")";
            for (const QStringList& c : db.rows(info.constData())) cols << c.value(2);
            s.constraintIndexes[t] << QStringList{r.value(3), r.value(2), cols.join(u',')}.join(u'|');
        }
        s.constraintIndexes[t].sort();
    }
    for (const QStringList& r : db.rows("SELECT name, sql FROM main.sqlite_master WHERE type = 'index' AND sql IS NOT NULL"))
        s.indexes.insert(r.value(0), r.value(1));
    return s;
}

// Every entry of the schema as SQLite keeps it, statement text included, in a set order.
QStringList schemaTextOf(GuardedDb& db) {
    QStringList entries;
    for (const QStringList& r : db.rows("SELECT type, name, tbl_name, sql FROM main.sqlite_master"))
        entries << r.join(QChar(0x1f)) + (r.value(3).isNull() ? QStringLiteral("<none>") : QString());
    entries.sort();
    return entries;
}

QList<QString> shopTableNames() {
    QList<QString> names;
    for (const TableInfo* t : schemaTables()) names << t->sqlName;
    return names;
}

// The shop the program itself makes, at the newest version, with its read indexes.
struct Reference {
    Shape shape;
    QStringList schemaText;
};
const Reference& reference() {
    static const Reference ref = [] {
        GuardedDb db(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        Executor ex(db.handle());
        migration::create(ex);
        migration::ensureIndexes(ex);
        return Reference{shapeOf(db, shopTableNames()), schemaTextOf(db)};
    }();
    return ref;
}

// True when a shop of the newest version has the program's tables, columns and indexes: what
// differs is refused as not a shop of the program's. Its rows are copied into a shop the program
// makes anyway, so this names a wrong file; it is not what keeps the program safe.
bool sameAsTheProgramsShop(GuardedDb& db) {
    const Shape& want = reference().shape;
    const Shape got = shapeOf(db, shopTableNames());
    if (got.tables != want.tables || got.columns != want.columns || got.constraintIndexes != want.constraintIndexes)
        return false;
    for (auto it = got.indexes.cbegin(); it != got.indexes.cend(); ++it) {
        if (migration::retiredIndexes().contains(it.key())) continue;
        if (want.indexes.value(it.key()) != it.value()) return false;
    }
    return true;
}

// One query per table of `schema` that finds a row holding a value the program cannot read back
// as its column's kind: a text in an amount, a blob in a name, a number in a picture, a role, a
// status or a payment method that is none of the program's names.
QStringList misfitQueries(const QString& schema, const QSet<QString>& presentTables) {
    QStringList queries;
    for (const TableInfo* t : schemaTables()) {
        if (!presentTables.contains(t->sqlName)) continue;
        QStringList wrong;
        for (const ColumnInfo& c : t->columns) {
            const QString col = quotedName(c.sqlName);
            QString test = QStringLiteral("typeof(%1) <> '%2'").arg(col, c.sqlType.toLower());
            const QStringList names = storedNames(t->sqlName, c.sqlName);
            if (!names.isEmpty()) test += QStringLiteral(" OR %1 NOT IN ('%2')").arg(col, names.join(QStringLiteral("', '")));
            wrong << (c.nullable ? QStringLiteral("(%1 IS NOT NULL AND (%2))").arg(col, test) : QStringLiteral("(%1)").arg(test));
        }
        queries << QStringLiteral("SELECT 1 FROM %1.%2 WHERE %3 LIMIT 1")
                       .arg(schema, quotedName(t->sqlName), wrong.join(QStringLiteral(" OR ")));
    }
    return queries;
}

// A shop file from outside that passed the inspection, and where its rows are read from: the
// file itself, or for an older version the copy in memory that the program upgraded.
struct Incoming {
    BackupInfo info;
    QByteArray rowsUri;                  // what the copy attaches, read-only
    std::unique_ptr<GuardedDb> upgraded; // kept open while the copy reads it
};

QByteArray readOnlyUri(const QString& file) {
    return QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()).toString(QUrl::FullyEncoded).toUtf8() + "?mode=ro";
}

Incoming inspect(const QString& file) {
    GuardedDb db(file);
    const auto check = db.rows("PRAGMA integrity_check");
    if (check.empty() || check.front().value(0) != QLatin1String("ok")) throw RestoreException(kDamaged);

    // Only the shop's own tables and indexes: a trigger, a view or a virtual table would bring
    // statements of the file's maker into the program.
    QSet<QString> tables;
    for (const QStringList& r : db.rows("SELECT type, name, tbl_name, rootpage FROM sqlite_master")) {
        const QString& type = r.value(0);
        const QString& name = r.value(1);
        if (type == QLatin1String("table")) {
            const bool sqliteOwn = name == QLatin1String("sqlite_sequence") || name.startsWith(QLatin1String("sqlite_stat"));
            if (!sqliteOwn && !knownTables().contains(name)) throw RestoreException(kNotABackup);
            // A table without pages of its own is a virtual one, however its statement is written.
            if (r.value(3).toLongLong() <= 0) throw RestoreException(kNotABackup);
            tables.insert(name);
        } else if (type == QLatin1String("index")) {
            if (!knownTables().contains(r.value(2))) throw RestoreException(kNotABackup);
        } else {
            throw RestoreException(kNotABackup);
        }
    }
    for (const QString& t : requiredTables())
        if (!tables.contains(t)) throw RestoreException(kNotABackup);
    // What SQLite itself makes of the schema, whatever text it was written in.
    for (const QStringList& r : db.rows("PRAGMA table_list"))
        if (r.value(0) == QLatin1String("main") &&
            (r.value(2) == QLatin1String("virtual") || r.value(2) == QLatin1String("shadow")))
            throw RestoreException(kNotABackup);

    const auto version = db.rows("PRAGMA user_version");
    const int v = version.empty() ? 0 : version.front().value(0).toInt();
    if (v > kNewestVersion) throw RestoreException(kNewer);
    if (v < kOldestVersion) throw RestoreException(kOlder);
    // The program keeps one settings row, id 1: a shop without it would run with no setup done
    // and no bill counter.
    const auto settingsRows = db.rows("SELECT id FROM settings LIMIT 2");
    if (settingsRows.size() != 1 || settingsRows.front().value(0) != QLatin1String("1")) throw RestoreException(kDamaged);
    const auto name = db.rows("SELECT shop_name FROM settings WHERE id = 1");
    Incoming in{BackupInfo{name.front().value(0)}, readOnlyUri(file), nullptr};
    // A file of the newest version is judged as it stands. An older one is upgraded first, as
    // the program would upgrade it after the swap, on a copy in memory (nothing of it is written
    // anywhere), and the copy is judged as a newest one: an upgrade that fails refuses the file.
    if (v == kNewestVersion) {
        if (!sameAsTheProgramsShop(db)) throw RestoreException(kNotABackup);
    } else {
        in.upgraded = GuardedDb::sharedInMemory();
        in.upgraded->copyFrom(db);
        try {
            Executor ex(in.upgraded->handle());
            migration::migrate(ex);
        } catch (...) {
            throw RestoreException(kNotABackup);
        }
        if (!sameAsTheProgramsShop(*in.upgraded)) throw RestoreException(kNotABackup);
        in.rowsUri = in.upgraded->uri();
    }
    return in;
}

Incoming inspected(const QString& file) {
    if (!QFileInfo(file).isFile()) throw RestoreException(kNotFound);
    try {
        return inspect(file);
    } catch (const SqliteFailure&) {
        throw RestoreException(kNotABackup);
    }
}

// The program's own columns of a table, for reading and writing rows whole; the rowid too where
// the table has no id of its own, so a row keeps the number the program knows it by.
QString columnList(const TableInfo& t) {
    QStringList names;
    if (t.hasRowidField) names << QStringLiteral("rowid");
    for (const ColumnInfo& c : t.columns) names << quotedName(c.sqlName);
    return names.join(QStringLiteral(", "));
}

// vk_clean(rule, value): a text as the program stores it under the rule (TextRule's number);
// any other value as it is, so the check of the values' kinds still sees it.
// Whether UTF-8 `text` holds a control, a line break or a direction mark: most names hold none,
// and a shop of many years is read without decoding each of them.
bool mayNeedCleaning(const unsigned char* text, int size) {
    for (int i = 0; i < size; ++i) {
        const unsigned char c = text[i];
        if (c < 0x20 || c == 0x7F) return true;
        if (c == 0xC2 && i + 1 < size && text[i + 1] >= 0x80 && text[i + 1] <= 0x9F) return true;  // C1
        if (c == 0xE2 && i + 2 < size) {
            const unsigned char b = text[i + 1], d = text[i + 2];
            if (b == 0x80 && d >= 0xA8 && d <= 0xAE) return true;  // U+2028-U+202E
            if (b == 0x81 && d >= 0xA6 && d <= 0xA9) return true;  // U+2066-U+2069
        }
    }
    return false;
}

void cleanFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[1]) != SQLITE_TEXT) return sqlite3_result_value(ctx, argv[1]);
    const unsigned char* bytes = sqlite3_value_text(argv[1]);
    const int size = sqlite3_value_bytes(argv[1]);
    if (!bytes || !mayNeedCleaning(bytes, size)) return sqlite3_result_value(ctx, argv[1]);
    const QString given = QString::fromUtf8(reinterpret_cast<const char*>(bytes), size);
    const QByteArray clean = cleanedText(given, TextRule(sqlite3_value_int(argv[0]))).toUtf8();
    sqlite3_result_text64(ctx, clean.constData(), sqlite3_uint64(clean.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
}

void addCleanFunction(sqlite3* db) {
    if (sqlite3_create_function_v2(db, "vk_clean", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY, nullptr,
                                   cleanFunction, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw SqliteFailure{};
}

// The same columns read with every name, address and note cleaned as a save would clean them.
QString cleanedColumnList(const TableInfo& t) {
    QStringList names;
    if (t.hasRowidField) names << QStringLiteral("rowid");
    for (const ColumnInfo& c : t.columns) {
        const TextRule rule = textRuleOf(c);
        names << (rule == TextRule::asGiven ? quotedName(c.sqlName)
                                            : QStringLiteral("vk_clean(%1, %2)").arg(int(rule)).arg(quotedName(c.sqlName)));
    }
    return names.join(QStringLiteral(", "));
}

// A query that finds a row of `schema` whose names, addresses or notes are not clean.
QStringList uncleanQueries(const QString& schema, const QSet<QString>& presentTables) {
    QStringList queries;
    for (const TableInfo* t : schemaTables()) {
        if (!presentTables.contains(t->sqlName)) continue;
        QStringList unclean;
        for (const ColumnInfo& c : t->columns)
            if (const TextRule rule = textRuleOf(c); rule != TextRule::asGiven)
                unclean << QStringLiteral("%1 IS NOT vk_clean(%2, %1)").arg(quotedName(c.sqlName)).arg(int(rule));
        if (!unclean.isEmpty())
            queries << QStringLiteral("SELECT 1 FROM %1.%2 WHERE %3 LIMIT 1")
                           .arg(schema, quotedName(t->sqlName), unclean.join(QStringLiteral(" OR ")));
    }
    return queries;
}

// The id counters of the incoming shop where they are sane: at least the table's largest id and
// below the ceiling; else the largest id. Written in the incoming shop's order.
void carryCounters(Executor& tx, bool incomingHasCounters) {
    QHash<QString, qint64> largest;
    for (const TableInfo* t : schemaTables()) {
        if (t->columns.empty() || !t->columns.front().autoId) continue;
        const SqlValue top = tx.selectValue(QStringLiteral("SELECT max(id) FROM main.%1").arg(quotedName(t->sqlName)));
        if (top.isNull()) continue;
        if (top.toInt() >= kIdCeiling) throw RestoreException(kDamaged);
        largest.insert(t->sqlName, top.toInt());
    }
    QStringList written;
    std::vector<std::pair<QString, qint64>> counters;
    if (incomingHasCounters) {
        for (const ResultRow& r : tx.select(QStringLiteral("SELECT name, seq FROM incoming.sqlite_sequence ORDER BY rowid"))) {
            const QString name = r.value(QStringLiteral("name")).toText();
            const TableInfo* t = tableInfoByName(name);
            if (!t || t->columns.empty() || !t->columns.front().autoId || written.contains(name)) continue;
            const SqlValue seq = r.value(QStringLiteral("seq"));
            const qint64 floor = largest.value(name, 0);
            const bool sane = seq.isInt() && seq.toInt() >= floor && seq.toInt() < kIdCeiling;
            counters.emplace_back(name, sane ? seq.toInt() : floor);
            written << name;
        }
    }
    for (const TableInfo* t : schemaTables())
        if (largest.contains(t->sqlName) && !written.contains(t->sqlName)) counters.emplace_back(t->sqlName, largest.value(t->sqlName));
    tx.execute(QStringLiteral("DELETE FROM main.sqlite_sequence"));
    for (const auto& [name, seq] : counters)
        tx.execute(QStringLiteral("INSERT INTO main.sqlite_sequence (name, seq) VALUES (?, ?)"), {name, seq});
}

// Whether SQLite refused what the incoming shop holds (a value its column cannot hold, a file
// that reads wrong), as opposed to the disk refusing the new file.
bool refusedForTheRows(int code) {
    switch (code & 0xff) {
    case SQLITE_CONSTRAINT:
    case SQLITE_MISMATCH:
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_ERROR:
    case SQLITE_RANGE:
    case SQLITE_TOOBIG:
        return true;
    default:
        return false;
    }
}

// Makes `target` a new shop as the program makes one, at the newest version, and copies into it,
// column by column in one transaction, every row of the program's tables from the incoming shop,
// then adds the read indexes: nothing of the incoming file's schema reaches it. A value the
// program cannot read back refuses the file as damaged; the disk's failures are FileError.
void rebuild(const Incoming& in, const QString& target) {
    const QString file = QFileInfo(target).absoluteFilePath();
    for (const QString& f : {file, file + QStringLiteral("-journal")})
        if (!removeFileIfExists(f)) throw FileError(QStringLiteral("Could not delete %1").arg(QDir::toNativeSeparators(f)));
    try {
        GuardedDb db(QFile::encodeName(file), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI);
        Executor ex(db.handle());
        // The file has no reader before it takes its name: a failure leaves it to be deleted, and
        // it is flushed to disk once, whole, at the end.
        ex.executeScript(QStringLiteral("PRAGMA journal_mode = MEMORY; PRAGMA synchronous = OFF;"));
        migration::migrate(ex);
        addCleanFunction(db.handle());
        ex.execute(QStringLiteral("ATTACH DATABASE ? AS incoming"), {QString::fromUtf8(in.rowsUri)});
        QSet<QString> present;
        for (const ResultRow& r : ex.select(QStringLiteral("SELECT name FROM incoming.sqlite_master WHERE type = 'table'")))
            present.insert(r.value(QStringLiteral("name")).toText());
        ex.transaction([&](Executor& tx) {
            tx.execute(QStringLiteral("DELETE FROM main.settings"));
            for (const TableInfo* t : schemaTables()) {
                if (!present.contains(t->sqlName)) continue;
                // Names come in as a save would store them: a name from outside is no safer than
                // one typed.
                tx.execute(QStringLiteral("INSERT INTO main.%1 (%2) SELECT %3 FROM incoming.%1 ORDER BY rowid")
                               .arg(quotedName(t->sqlName), columnList(*t), cleanedColumnList(*t)));
            }
            for (const QString& q : misfitQueries(QStringLiteral("main"), present))
                if (!tx.select(q).empty()) throw RestoreException(kDamaged);
            carryCounters(tx, present.contains(QStringLiteral("sqlite_sequence")));
        });
        ex.execute(QStringLiteral("DETACH DATABASE incoming"));
        migration::ensureIndexes(ex);
    } catch (const SqliteException& e) {
        if (refusedForTheRows(e.code())) throw RestoreException(kDamaged);
        throw FileError(QStringLiteral("Could not write %1: %2").arg(QDir::toNativeSeparators(file), e.sqliteMessage()),
                        (e.code() & 0xff) == SQLITE_FULL ? ENOSPC : 0);
    } catch (const SqliteFailure&) {
        throw FileError(QStringLiteral("Could not create %1").arg(QDir::toNativeSeparators(file)));
    }
    syncFile(file);
}

// Whether a pending file is a shop exactly as the program makes one (its schema statement for
// statement, its values of their columns' kinds, its counters sane), as a staging leaves it.
bool isTheProgramsOwnMake(const QString& file) {
    GuardedDb db(file);
    const auto version = db.rows("PRAGMA user_version");
    if (version.empty() || version.front().value(0).toInt() != kNewestVersion) return false;
    if (schemaTextOf(db) != reference().schemaText) return false;
    QSet<QString> present;
    for (const QString& t : shopTableNames()) present.insert(t);
    for (const QString& q : misfitQueries(QStringLiteral("main"), present))
        if (!db.rows(q).empty()) return false;
    addCleanFunction(db.handle());
    for (const QString& q : uncleanQueries(QStringLiteral("main"), present))
        if (!db.rows(q).empty()) return false;
    for (const TableInfo* t : schemaTables()) {
        if (t->columns.empty() || !t->columns.front().autoId) continue;
        const auto r = db.rows(QStringLiteral("SELECT (SELECT max(id) FROM main.%1), "
                                              "(SELECT seq FROM main.sqlite_sequence WHERE name = '%2'), "
                                              "(SELECT typeof(seq) FROM main.sqlite_sequence WHERE name = '%2')")
                                   .arg(quotedName(t->sqlName), t->sqlName));
        const QStringList& row = r.front();
        const qint64 top = row.value(0).toLongLong();
        if (top >= kIdCeiling) return false;
        if (!row.value(2).isNull() && (row.value(2) != QLatin1String("integer") || row.value(1).toLongLong() < top ||
                                       row.value(1).toLongLong() >= kIdCeiling))
            return false;
    }
    return true;
}

QString inFolder(const QString& folder, const char* name) { return QDir(folder).filePath(QString::fromLatin1(name)); }

// Opens the live database read-write once and closes it: a hot journal is rolled back and a
// write-ahead log checkpointed into the file, so the file is whole on its own before it moves.
void settle(const QString& file) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_exec(db, "PRAGMA busy_timeout = 5000; SELECT count(*) FROM sqlite_master;", nullptr, nullptr, nullptr);
    }
    sqlite3_close_v2(db);
}

} // namespace

QString liveFile(const QString& dataFolder) { return inFolder(dataFolder, "varnoke.sqlite"); }
QString pendingFile(const QString& dataFolder) { return inFolder(dataFolder, "varnoke.restore-pending.sqlite"); }
QString plainSafetyCopy(const QString& dataFolder) { return inFolder(dataFolder, "varnoke.before-restore.sqlite"); }
QString lockedSafetyCopy(const QString& dataFolder) { return inFolder(dataFolder, "varnoke.before-restore.varnoke"); }

QString pendingPartial(const QString& dataFolder) { return AtomicFile::partialOf(pendingFile(dataFolder)); }

BackupInfo inspectBackup(const QString& file) { return inspected(file).info; }

BackupInfo buildPending(const QString& file, const QString& dataFolder) {
    const Incoming in = inspected(file);
    const QString partial = pendingPartial(dataFolder);
    RestoreSteps::before(QStringLiteral("copy"), pendingFile(dataFolder));
    try {
        rebuild(in, partial);
    } catch (...) {
        RestoreSteps::removeQuietly(partial);
        throw;
    }
    return in.info;
}

void commitPending(const QString& dataFolder) { RestoreSteps::rename(pendingPartial(dataFolder), pendingFile(dataFolder)); }

BackupInfo stageRestore(const QString& file, const QString& dataFolder) {
    const BackupInfo info = buildPending(file, dataFolder);
    commitPending(dataFolder);
    return info;
}

bool applyPendingRestore(const QString& dataFolder) {
    const QString pending = pendingFile(dataFolder);
    const QString live = liveFile(dataFolder);
    const QString plain = plainSafetyCopy(dataFolder);
    if (!QFileInfo::exists(pending)) {
        // A swap cut off right after the pending file took the name: the locked copy is there,
        // so the readable one has no reason to stay.
        if (QFileInfo::exists(plain) && QFileInfo::exists(lockedSafetyCopy(dataFolder))) {
            RestoreSteps::removeQuietly(plain);
            for (const char* c : kCompanions) RestoreSteps::removeQuietly(plain + QLatin1String(c));
        }
        return false;
    }
    try {
        try {
            inspectBackup(pending);
            // A pending file left by an earlier program, or put there by another hand, is made
            // again as staging makes it before it takes the name.
            bool own = false;
            try {
                own = isTheProgramsOwnMake(pending);
            } catch (const SqliteFailure&) {
            }
            if (!own) {
                buildPending(pending, dataFolder);
                commitPending(dataFolder);
            }
        } catch (const RestoreException&) {
            RestoreSteps::removeQuietly(pendingPartial(dataFolder));
            RestoreSteps::removeQuietly(pending);
            return false;
        }
        // Until the pending file has the name, any failure puts the live database back, so the
        // opener never makes an empty shop in its place.
        auto putBack = [&] {
            if (QFileInfo::exists(live) || !QFileInfo::exists(plain)) return;
            try {
                RestoreSteps::rename(plain, live);
                for (const char* c : kCompanions)
                    if (QFileInfo::exists(plain + QLatin1String(c)) && !QFileInfo::exists(live + QLatin1String(c)))
                        RestoreSteps::rename(plain + QLatin1String(c), live + QLatin1String(c));
            } catch (...) {
            }
        };
        try {
            if (QFileInfo::exists(live)) {
                settle(live);
                // The replaced database keeps its companions: a journal still there belongs to it.
                for (const char* c : kCompanions) RestoreSteps::remove(plain + QLatin1String(c));
                RestoreSteps::rename(live, plain);
            }
            // Whatever is still beside the live name (left by a cut between these steps) goes with
            // the safety copy, so no journal is ever applied to the file that takes the name.
            for (const char* c : kCompanions) {
                const QString companion = live + QLatin1String(c);
                if (!QFileInfo::exists(companion)) continue;
                if (QFileInfo::exists(plain) && !QFileInfo::exists(plain + QLatin1String(c)))
                    RestoreSteps::rename(companion, plain + QLatin1String(c));
                else
                    RestoreSteps::remove(companion);
            }
            RestoreSteps::rename(pending, live);
        } catch (...) {
            putBack();
            return false;
        }
        if (QFileInfo::exists(lockedSafetyCopy(dataFolder))) {
            RestoreSteps::removeQuietly(plain);
            for (const char* c : kCompanions) RestoreSteps::removeQuietly(plain + QLatin1String(c));
        }
        return true;
    } catch (...) {
        return false;
    }
}

bool ownerPinMatches(const QString& file, const QString& pin) {
    try {
        if (!QFileInfo(file).isFile()) return false;
        GuardedDb db(file);
        QStringList hashes;
        for (const QStringList& r :
             db.rows("SELECT pin_hash FROM users WHERE is_active = 1 AND role IN ('owner', 'admin')"))
            if (!r.value(0).isEmpty()) hashes << r.value(0);
        if (hashes.isEmpty()) return true;
        for (const QString& h : hashes)
            if (UserRepo::pinMatches(h, pin)) return true;
        return false;
    } catch (...) {
        return false;
    }
}

} // namespace varnoke::FullRestore
