#pragma once

#include "data/db/database.h"
#include "data/db/migrations.h"

namespace varnoke {

// The shop database: varnoke.sqlite in the data folder, schema version 13. It opens lazily on the
// first statement: a staged restore is swapped in, a copy is taken before an upgrade, the
// connection opens on the worker with a busy wait of 5000 ms, and the migration runs.
class AppDatabase : public Database {
    Q_OBJECT
public:
    static constexpr int schemaVersion = migration::kSchemaVersion;

    // Over varnoke.sqlite in the data folder.
    explicit AppDatabase(QObject* parent = nullptr);
    // Over varnoke.sqlite in a given folder.
    explicit AppDatabase(const QString& dataFolder, QObject* parent = nullptr);
    ~AppDatabase() override;

    // The id of the owner whom first-run setup completes; adds "Owner" when there are no users.
    QFuture<qint64> ensureDefaultOwner();
    // The next bill or payment receipt number, and the next quotation number. Callers draw them
    // inside the transaction that writes the numbered row, so a rollback gives the number back.
    QFuture<qint64> nextReceiptNumber();
    QFuture<qint64> nextQuotationNumber();
    static qint64 nextReceiptNumber(Executor& ex);
    static qint64 nextQuotationNumber(Executor& ex);
    static qint64 ensureDefaultOwner(Executor& ex);

    // Settings row 1.
    static Setting settingsRow(Executor& ex);

    // Copies the database before a schema upgrade, to varnoke.before-update-from-v<N>.sqlite,
    // unless that copy exists. Never fails.
    static void backupBeforeUpdate(const QString& databaseFile);

    // The database file, once known (after the first statement for the data-folder form).
    QString filePath() const;

protected:
    sqlite3* openConnection() override;
    void afterOpen(Executor& ex) override;

private:
    QString dataFolder_;  // empty: ask for the data folder when opening
    mutable std::mutex pathMutex_;
    QString filePath_;
};

} // namespace varnoke
