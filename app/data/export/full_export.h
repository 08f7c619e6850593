#pragma once

#include "data/app_database.h"
#include "domain/clock.h"

#include <QFuture>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace varnoke {

struct ExportResult {
    QString folder;  // the "Varnoke Export <stamp>" folder that was written
};

// Writes everything in the shop into one new folder: a locked backup that "Restore from backup"
// brings back, one spreadsheet (CSV) per record table, the settings as a spreadsheet, the two
// logos and a short text about the folder. Users and held carts are not exported.
class FullExporter {
public:
    using LockCallback = std::function<QFuture<bool>(const QString& plainFile, const QString& lockedFile)>;

    FullExporter(AppDatabase& db, LockCallback lock, QString dataFolder, Clock clock = systemClock());

    // BackupKeyMissingException when the backup could not be locked (the export folder is then
    // removed if still empty); file-system and database failures otherwise.
    QFuture<ExportResult> exportToFolder(const QString& folder);

    // A text a spreadsheet would run as a formula gets an apostrophe in front; signed numbers and
    // phone numbers stay as they are.
    static QString csvSafe(const QString& text);
    // The file: byte-order mark, fields quoted where needed, CR LF between records, none after the last.
    static QByteArray csv(const std::vector<QStringList>& rows);
    // Cents as a decimal with two places: -5 is "-0.05".
    static QString money(qint64 cents);

private:
    QPointer<AppDatabase> db_;
    LockCallback lock_;
    QString dataFolder_;
    Clock clock_;
};

} // namespace varnoke
