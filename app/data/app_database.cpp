#include "data/app_database.h"

#include "data/backup/full_restore.h"
#include "data/backup/move_workers.h"
#include "data/data_folder.h"
#include "data/db/schema_version.h"
#include "data/owner_only.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

namespace varnoke {

AppDatabase::AppDatabase(QObject* parent) : Database(parent) {}

AppDatabase::AppDatabase(const QString& dataFolder, QObject* parent) : Database(parent), dataFolder_(dataFolder) {}

AppDatabase::~AppDatabase() {
    // A move, clearing or bringing-in holds this database: it ends first.
    finishMoveWork();
    shutDown();
}

QString AppDatabase::filePath() const {
    std::lock_guard lock(pathMutex_);
    return filePath_;
}

sqlite3* AppDatabase::openConnection() {
    const QString folder = dataFolder_.isEmpty() ? varnokeDataDirectorySync() : dataFolder_;
    FullRestore::applyPendingRestore(folder);
    // What an earlier version left readable by others is closed to them at every start.
    keepOwnerOnly(folder);
    const QString file = QDir(folder).filePath(QStringLiteral("varnoke.sqlite"));
    {
        std::lock_guard lock(pathMutex_);
        filePath_ = file;
    }
    backupBeforeUpdate(file);
    createOwnerOnlyFile(file);
    sqlite3* db = nullptr;
    // The connection is only ever used on the database's own worker, so SQLite need not lock it
    // around every call: reading a column of a row would otherwise take and give back a mutex.
    const int rc = sqlite3_open_v2(file.toUtf8().constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        SqliteException e(rc & 0xff, rc, db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc)));
        sqlite3_close_v2(db);
        throw e;
    }
    // The only set-up of a new connection: wait out another process's lock for up to 5 s.
    char* err = nullptr;
    if (sqlite3_exec(db, "PRAGMA busy_timeout = 5000;", nullptr, nullptr, &err) != SQLITE_OK) {
        SqliteException e(sqlite3_errcode(db), sqlite3_extended_errcode(db), QString::fromUtf8(err ? err : ""));
        sqlite3_free(err);
        sqlite3_close_v2(db);
        throw e;
    }
    return db;
}

void AppDatabase::afterOpen(Executor& ex) {
    migration::migrate(ex);
    try {
        migration::ensureIndexes(ex);
    } catch (const SqliteException& e) {
        // A file that may only be read is read without the indexes, only more slowly.
        if ((e.code() & 0xff) != SQLITE_READONLY) throw;
    }
}

void AppDatabase::backupBeforeUpdate(const QString& databaseFile) {
    try {
        const auto version = schemaVersionOf(databaseFile);
        if (!version || *version == 0 || *version >= schemaVersion) return;
        const QString copy = QFileInfo(databaseFile).absolutePath() +
                             QStringLiteral("/varnoke.before-update-from-v%1.sqlite").arg(*version);
        if (QFileInfo::exists(copy)) return;
        // Written under a work name and renamed, so an interrupted copy never passes for a good one.
        const QString partial = copy + QStringLiteral(".partial");
        QFile::remove(partial);
        createOwnerOnlyFile(partial);
        bool done = false;
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(databaseFile.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* stmt = nullptr;
            if (sqlite3_prepare_v2(db, "VACUUM INTO ?", -1, &stmt, nullptr) == SQLITE_OK) {
                const QByteArray target = partial.toUtf8();
                sqlite3_bind_text(stmt, 1, target.constData(), int(target.size()), SQLITE_TRANSIENT);
                done = sqlite3_step(stmt) == SQLITE_DONE;
            }
            sqlite3_finalize(stmt);
        }
        sqlite3_close_v2(db);
        if (!done) {
            QFile::remove(partial);
            done = QFile::copy(databaseFile, partial);
            keepOwnerOnly(partial);
        }
        if (done && !QFile::rename(partial, copy)) QFile::remove(partial);
    } catch (...) {
        // A missing copy never stops the program.
    }
}

qint64 AppDatabase::ensureDefaultOwner(Executor& ex) {
    const auto firstUser = [](Executor& e) { return e.selectValue(QStringLiteral("SELECT id FROM users ORDER BY id LIMIT 1")); };
    const SqlValue first = firstUser(ex);
    if (!first.isNull()) return first.toInt();
    // Another copy starting on the same new folder may add the owner first: look again under the write lock.
    return ex.transaction([&](Executor& tx) {
        const SqlValue again = firstUser(tx);
        if (!again.isNull()) return again.toInt();
        return tx.insert(UsersCompanion::insert(QStringLiteral("Owner"), UserRole::owner, QString()));
    });
}

QFuture<qint64> AppDatabase::ensureDefaultOwner() {
    return run([](Executor& ex) { return ensureDefaultOwner(ex); });
}

Setting AppDatabase::settingsRow(Executor& ex) {
    auto row = ex.selectOne<SettingsTable>(QStringLiteral("id = 1"));
    if (!row) throw std::runtime_error("The settings row is missing.");
    return *row;
}

namespace {

// Reads only the counter: the settings row also holds the logo pictures.
qint64 drawNumber(Executor& ex, const char* column, Value<qint64> SettingsCompanion::*field) {
    const ResultSet rows = ex.select(QStringLiteral("SELECT %1 FROM settings WHERE id = 1").arg(QLatin1String(column)));
    if (rows.empty()) throw MissingRowException(QStringLiteral("settings"));
    const qint64 n = rows.front().at(0).toInt();
    SettingsCompanion c;
    c.*field = n + 1;
    ex.update(c, QStringLiteral("id = 1"));
    return n;
}

} // namespace

qint64 AppDatabase::nextReceiptNumber(Executor& ex) {
    return drawNumber(ex, "next_receipt_no", &SettingsCompanion::nextReceiptNo);
}

qint64 AppDatabase::nextQuotationNumber(Executor& ex) {
    return drawNumber(ex, "next_quotation_no", &SettingsCompanion::nextQuotationNo);
}

QFuture<qint64> AppDatabase::nextReceiptNumber() {
    return run([](Executor& ex) { return nextReceiptNumber(ex); });
}

QFuture<qint64> AppDatabase::nextQuotationNumber() {
    return run([](Executor& ex) { return nextQuotationNumber(ex); });
}

} // namespace varnoke
