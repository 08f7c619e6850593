#include "data/backup/full_restore.h"

#include "data/atomic_file.h"
#include "data/backup/backup_lock.h"
#include "data/backup/restore_steps.h"
#include "data/db/migrations.h"
#include "data/db/tables.h"
#include "data/repos/user_repo.h"

#include <QDir>
#include <QFileInfo>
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

// One read-only connection that nothing in the file can make act: defensive, schema untrusted.
class ReadOnlyDb {
public:
    explicit ReadOnlyDb(const QString& file) {
        const int rc = sqlite3_open_v2(QFile::encodeName(file).constData(), &db_, SQLITE_OPEN_READONLY, nullptr);
        if (rc != SQLITE_OK) throw SqliteFailure{};
        sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
        sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
        sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
        exec("PRAGMA trusted_schema = OFF");
    }
    ~ReadOnlyDb() { sqlite3_close_v2(db_); }
    ReadOnlyDb(const ReadOnlyDb&) = delete;
    ReadOnlyDb& operator=(const ReadOnlyDb&) = delete;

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
    sqlite3* db_ = nullptr;
};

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
    // A file of the newest version is opened as it stands, so its tables must hold the program's
    // columns now, each once and nothing more (hidden ones included); older files are upgraded
    // after the swap. The order is not compared: a shop upgraded from an older version holds its
    // added columns at the end, and columns are read by name.
    if (v == kNewestVersion) {
        for (const TableInfo* t : schemaTables()) {
            QStringList declared;
            for (const ColumnInfo& c : t->columns) declared << c.sqlName;
            QStringList found;
            const QByteArray sql = "PRAGMA table_xinfo(\"" + t->sqlName.toUtf8() + "\")";
            for (const QStringList& r : db.rows(sql.constData())) found << r.value(1);
            declared.sort();
            found.sort();
            if (found != declared) throw RestoreException(kNotABackup);
        }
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
