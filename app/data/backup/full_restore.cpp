#include "data/backup/full_restore.h"

#include "data/atomic_file.h"
#include "data/backup/backup_lock.h"
#include "data/backup/restore_steps.h"
#include "data/db/executor.h"
#include "data/db/migrations.h"
#include "data/db/tables.h"
#include "data/repos/user_repo.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QSet>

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

// One connection that nothing in the file can make act: defensive, schema untrusted. Read-only
// on a file; a database in memory (a scratch copy, the reference shop) is written by the program.
class ReadOnlyDb {
public:
    explicit ReadOnlyDb(const QString& file) {
        const int rc = sqlite3_open_v2(QFile::encodeName(file).constData(), &db_, SQLITE_OPEN_READONLY, nullptr);
        if (rc != SQLITE_OK) throw SqliteFailure{};
        guard();
    }
    // An empty database in memory.
    ReadOnlyDb() {
        if (sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
            throw SqliteFailure{};
        guard();
    }
    ~ReadOnlyDb() { sqlite3_close_v2(db_); }
    ReadOnlyDb(const ReadOnlyDb&) = delete;
    ReadOnlyDb& operator=(const ReadOnlyDb&) = delete;

    sqlite3* handle() const { return db_; }
    // A copy of `from` in memory, page by page: nothing of the file's own is run.
    void copyFrom(const ReadOnlyDb& from) {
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

private:
    void guard() {
        sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
        sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
        sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
        exec("PRAGMA trusted_schema = OFF");
    }

    sqlite3* db_ = nullptr;
};

QByteArray quoted(const QString& name) { return '"' + name.toUtf8().replace('"', "\"\"") + '"'; }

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

Shape shapeOf(ReadOnlyDb& db, const QList<QString>& tables) {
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

QList<QString> shopTableNames() {
    QList<QString> names;
    for (const TableInfo* t : schemaTables()) names << t->sqlName;
    return names;
}

// The shop the program itself makes, at the newest version, with its read indexes.
const Shape& referenceShape() {
    static const Shape shape = [] {
        ReadOnlyDb db;
        Executor ex(db.handle());
        migration::create(ex);
        migration::ensureIndexes(ex);
        return shapeOf(db, shopTableNames());
    }();
    return shape;
}

// True when a shop of the newest version has the program's tables, columns and indexes: an
// index of another's making could make a bill fail (a unique one on a bill's lines), a column of
// another kind could refuse a write (a generated one) or lose its rows' ids (one without its key).
// Indexes the program drops at opening may be anything.
bool sameAsTheProgramsShop(ReadOnlyDb& db) {
    const Shape& want = referenceShape();
    const Shape got = shapeOf(db, shopTableNames());
    if (got.tables != want.tables || got.columns != want.columns || got.constraintIndexes != want.constraintIndexes)
        return false;
    for (auto it = got.indexes.cbegin(); it != got.indexes.cend(); ++it) {
        if (migration::retiredIndexes().contains(it.key())) continue;
        if (want.indexes.value(it.key()) != it.value()) return false;
    }
    return true;
}

BackupInfo inspect(const QString& file) {
    ReadOnlyDb db(file);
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
    // A file of the newest version is judged as it stands. An older one is upgraded first, as
    // the program would upgrade it after the swap, on a copy in memory (nothing of it is written
    // anywhere), and the copy is judged as a newest one: an upgrade that fails refuses the file.
    if (v == kNewestVersion) {
        if (!sameAsTheProgramsShop(db)) throw RestoreException(kNotABackup);
    } else {
        ReadOnlyDb scratch;
        scratch.copyFrom(db);
        try {
            Executor ex(scratch.handle());
            migration::migrate(ex);
        } catch (...) {
            throw RestoreException(kNotABackup);
        }
        if (!sameAsTheProgramsShop(scratch)) throw RestoreException(kNotABackup);
    }

    const auto name = db.rows("SELECT shop_name FROM settings WHERE id = 1");
    return BackupInfo{name.empty() ? QString() : name.front().value(0)};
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

BackupInfo inspectBackup(const QString& file) {
    if (!QFileInfo(file).isFile()) throw RestoreException(kNotFound);
    try {
        return inspect(file);
    } catch (const SqliteFailure&) {
        throw RestoreException(kNotABackup);
    }
}

BackupInfo stageRestore(const QString& file, const QString& dataFolder) {
    const BackupInfo info = inspectBackup(file);
    RestoreSteps::copy(file, pendingFile(dataFolder));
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
        } catch (const RestoreException&) {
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
        ReadOnlyDb db(file);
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
