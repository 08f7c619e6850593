#pragma once

#include "data/db/value.h"
#include "data/json/ordered_json.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace varnoke {

// What the automatic backup keeps between runs, in "backup_settings.json" beside the database (not
// in it, so it survives a restore or a reset of the shop's data).
struct BackupSettings {
    std::optional<QString> folderPath;         // the chosen backup folder
    std::optional<QString> bookmark;           // its permission token (FolderAccess)
    std::optional<QString> lastVersion;        // the full version that started last
    std::optional<QDateTime> lastBackupAt;     // start of the last successful local backup run
    std::optional<QDateTime> lastExternalAt;   // start of the last run that copied to the folder
    std::optional<QString> lastExternalError;  // why the last copy failed
    bool needsOwner = false;                   // the last backup waited for an owner's key
    // The days on which a run found backups dated after its own (the computer's clock looked
    // behind), since it last looked right; written only when there are any.
    QStringList daysClockBehind;

    bool operator==(const BackupSettings&) const = default;

    // Never fails: the empty settings when the file is missing or unreadable; dates that do not
    // parse read as none.
    static BackupSettings load(const QString& dataFolder);
    // Writes the whole file through "<name>.partial"; failures reach the caller.
    void save(const QString& dataFolder) const;

    // Absent fields keep their value; the clearable ones take a present none to clear them.
    struct Changes {
        Value<std::optional<QString>> folderPath;
        Value<std::optional<QString>> bookmark;
        std::optional<QString> lastVersion;
        std::optional<QDateTime> lastBackupAt;
        Value<std::optional<QDateTime>> lastExternalAt;
        Value<std::optional<QString>> lastExternalError;
        std::optional<bool> needsOwner;
        std::optional<QStringList> daysClockBehind;
    };
    BackupSettings copyWith(const Changes& c) const;

    // The seven keys in file order, dates as ISO local text; then the days the clock looked
    // behind, only when there are any.
    json::Value toJson() const;

    static QString filePath(const QString& dataFolder);
};

} // namespace varnoke
