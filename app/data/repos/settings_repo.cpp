/*
 * Stores the shop's settings by filling a companion with just the columns a call is about and
 * updating one row with it. The public setters build that companion and hand it to the private
 * write, which queues the static write on the database and returns its future. Assigning none to a
 * nullable column still names the column and clears it, while a column left unassigned keeps its
 * stored value. Language codes pass through knownLanguage first, and watch rereads the row after a
 * write.
 */
#include "data/repos/settings_repo.h"

#include "data/app_database.h"

namespace varnoke {

// The table name is what ties a write to a reread: without "settings" in the list, watchers would
// keep the first row they got.
Watched<Setting> SettingsRepo::watch() {
    return db_->watch<Setting>({QStringLiteral("settings")}, [](Executor& ex) { return AppDatabase::settingsRow(ex); });
}

// The condition is fixed text, so no caller can reach another row. It updates and never inserts,
// so row 1 must already exist.
void SettingsRepo::write(Executor& ex, const SettingsCompanion& c) { ex.update(c, QStringLiteral("id = 1")); }

// The companion moves into the job because the job may run after this call has returned. It calls
// the static overload and so holds no pointer to the repo.
QFuture<void> SettingsRepo::write(SettingsCompanion c) {
    return db_->run([c = std::move(c)](Executor& ex) { write(ex, c); });
}

// The comparison is exact: "SI", "si-LK" and an empty code all give "en".
QString SettingsRepo::knownLanguage(const QString& code) {
    return code == QLatin1String("si") ? QStringLiteral("si") : QStringLiteral("en");
}

QFuture<void> SettingsRepo::save(const QString& shopName, const std::optional<QString>& address,
                                 const std::optional<QString>& phone, const QString& country,
                                 const QString& receiptPaperSize, const std::optional<QString>& billNote) {
    SettingsCompanion c;
    c.shopName = shopName;
    c.address = address;
    c.phone = phone;
    c.country = country;
    c.receiptPaperSize = receiptPaperSize;
    // "  Thank you " is stored as "Thank you"; a note of blanks alone becomes none, so readers
    // meet a single form of "no note".
    const QString note = billNote.value_or(QString()).trimmed();
    c.billNote = note.isEmpty() ? std::nullopt : std::optional<QString>(note);
    return write(std::move(c));
}

QFuture<void> SettingsRepo::completeSetup(const QString& shopName, const std::optional<QString>& address,
                                          const std::optional<QString>& phone, const QString& country) {
    SettingsCompanion c;
    c.shopName = shopName;
    c.address = address;
    c.phone = phone;
    c.country = country;
    // The flag travels in the same update as the shop's details, so setup is never marked done
    // without them. Paper size and bill note are left as they stand.
    c.setupDone = true;
    return write(std::move(c));
}

QFuture<void> SettingsRepo::setQuotationDays(int days) {
    SettingsCompanion c;
    // 14 stays 14, while 0 and -3 both become 1.
    c.quotationDays = qint64(days > 0 ? days : 1);
    return write(std::move(c));
}

QFuture<void> SettingsRepo::setAutoLockMinutes(int minutes) {
    SettingsCompanion c;
    // Stored as passed, with no lower bound, unlike the quotation days.
    c.autoLockMinutes = qint64(minutes);
    return write(std::move(c));
}

QFuture<void> SettingsRepo::setShowHelpTips(bool on) {
    SettingsCompanion c;
    c.showHelpTips = on;
    return write(std::move(c));
}

QFuture<void> SettingsRepo::setJobsOn(bool on) {
    SettingsCompanion c;
    c.jobsOn = on;
    return write(std::move(c));
}

QFuture<void> SettingsRepo::setA4Stamp(bool on) {
    SettingsCompanion c;
    c.a4Stamp = on;
    return write(std::move(c));
}

QFuture<void> SettingsRepo::setRollLogoColour(bool on) {
    SettingsCompanion c;
    c.rollLogoColour = on;
    return write(std::move(c));
}

QFuture<void> SettingsRepo::setAutoUpdateCheck(bool on) {
    SettingsCompanion c;
    c.autoUpdateCheck = on;
    return write(std::move(c));
}

QFuture<void> SettingsRepo::setLogo(const std::optional<QByteArray>& png) {
    SettingsCompanion c;
    c.logoPng = png;
    return write(std::move(c));
}

// Touches its own column alone: a caller that replaces the logo must send the black-and-white one
// too.
QFuture<void> SettingsRepo::setLogoBw(const std::optional<QByteArray>& png) {
    SettingsCompanion c;
    c.logoBwPng = png;
    return write(std::move(c));
}

QFuture<void> SettingsRepo::setAppLanguage(const QString& code) {
    SettingsCompanion c;
    c.appLanguage = knownLanguage(code);
    return write(std::move(c));
}

QFuture<void> SettingsRepo::setBillLanguage(const QString& code) {
    SettingsCompanion c;
    c.billLanguage = knownLanguage(code);
    return write(std::move(c));
}

QFuture<void> SettingsRepo::setBothLanguages(const QString& code) {
    SettingsCompanion c;
    // One update for both columns, so no watcher sees the app in one language and the bills still
    // in the other.
    c.appLanguage = knownLanguage(code);
    c.billLanguage = knownLanguage(code);
    return write(std::move(c));
}

} // namespace varnoke
