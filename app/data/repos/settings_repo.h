#pragma once

#include "data/db/database.h"

#include <QByteArray>
#include <QFuture>

#include <optional>

namespace varnoke {

// The shop's configuration: the settings row whose id is 1. Every write is one update of that row
// naming only its own columns, so a setter and the settings form's save never overwrite each other.
class SettingsRepo {
public:
    explicit SettingsRepo(Database& db) : db_(&db) {}

    // The row now and again after every write to settings. A missing row is a failure.
    Watched<Setting> watch();

    QFuture<void> save(const QString& shopName, const std::optional<QString>& address,
                       const std::optional<QString>& phone, const QString& country, const QString& receiptPaperSize,
                       const std::optional<QString>& billNote);
    QFuture<void> completeSetup(const QString& shopName, const std::optional<QString>& address,
                                const std::optional<QString>& phone, const QString& country);
    // Below 1 stores 1.
    QFuture<void> setQuotationDays(int days);
    QFuture<void> setAutoLockMinutes(int minutes);
    QFuture<void> setShowHelpTips(bool on);
    QFuture<void> setJobsOn(bool on);
    QFuture<void> setA4Stamp(bool on);
    QFuture<void> setRollLogoColour(bool on);
    QFuture<void> setAutoUpdateCheck(bool on);
    // None removes the logo.
    QFuture<void> setLogo(const std::optional<QByteArray>& png);
    QFuture<void> setLogoBw(const std::optional<QByteArray>& png);
    QFuture<void> setAppLanguage(const QString& code);
    QFuture<void> setBillLanguage(const QString& code);
    // Both languages in one write.
    QFuture<void> setBothLanguages(const QString& code);

    // "si" stays "si"; every other code is "en".
    static QString knownLanguage(const QString& code);
    // One update of row 1 with the companion's present columns.
    static void write(Executor& ex, const SettingsCompanion& c);

private:
    QFuture<void> write(SettingsCompanion c);

    Database* db_;
};

} // namespace varnoke
