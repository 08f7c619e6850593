/*
 * Turns a failure, or the text of one, into a sentence for the shop's screen, by exception type
 * first and by phrases in its text after that. The English sentences below serve both as results
 * and as keys: they are compared with recorded text and looked up for translation. failureMessage
 * picks the English, failureText passes it through the language's table, and couldNotSaveText sets
 * that into a longer sentence. Logging bypasses all this and keeps the original words.
 */
#include "data/db_errors.h"

#include "data/atomic_file.h"
#include "data/backup/backup_lock.h"
#include "data/db/errors.h"
#include "domain/rule_error.h"
#include "l10n/strings.h"

#include <QDebug>

namespace varnoke {

const char* const kDbBusyMessage =
    "The shop's data is busy (Varnoke may be open twice, or a backup is being copied). Close any other Varnoke "
    "window and try again.";
const char* const kDbUnreadableMessage =
    "Varnoke could not read the shop's data. Restart Varnoke; if it happens again, contact Ostrivane.";

const char* const kDiskFullMessage = "The computer's disk is full. Free some space on it, then try again.";
// A reworded sentence no longer equals copies of it recorded earlier, which folderFailureMessage
// compares whole. Keep these ASCII, since they are compared as Latin-1 but built from UTF-8.
const char* const kChosenFolderFullMessage =
    "The folder you chose is full. Free some space on it, or choose another folder, then try again.";
const char* const kChosenFolderReadOnlyMessage =
    "Varnoke cannot write in the folder you chose. Choose another folder, then try again.";
const char* const kChosenFolderGoneMessage =
    "The USB stick or folder you chose was removed. Plug it back in, then try again.";

namespace {

// The caller must pass lower-cased text, because the phrases are matched case-sensitively.
bool saysDiskFull(const QString& lower) {
    static const char* const full[] = {"database or disk is full", "sqliteexception(13)", "sqlite_full",
                                       "no space left on device"};
    for (const char* phrase : full)
        if (lower.contains(QLatin1String(phrase))) return true;
    return false;
}

QString chosenFolderMessage(const FileError& e) {
    if (e.diskFull()) return QString::fromUtf8(kChosenFolderFullMessage);
    if (e.gone()) return QString::fromUtf8(kChosenFolderGoneMessage);
    // What is left after full and gone is told as a folder that cannot be written, whatever the
    // cause.
    return QString::fromUtf8(kChosenFolderReadOnlyMessage);
}

} // namespace

QString friendlyDbError(const QString& text) {
    // The closing bracket matters: "sqliteexception(5)" does not match a text with
    // "sqliteexception(522)".
    static const char* const busy[] = {"database is locked", "sqliteexception(5)", "database is busy", "sqlite_busy"};
    static const char* const unreadable[] = {"disk i/o", "unable to open", "readonly database", "read-only"};
    const QString lower = text.toLower();
    for (const char* phrase : busy)
        if (lower.contains(QLatin1String(phrase))) return QString::fromUtf8(kDbBusyMessage);
    // Tested before the unreadable phrases, so "disk I/O error: no space left on device" is told
    // as a full disk.
    if (saysDiskFull(lower)) return QString::fromUtf8(kDiskFullMessage);
    for (const char* phrase : unreadable)
        if (lower.contains(QLatin1String(phrase))) return QString::fromUtf8(kDbUnreadableMessage);
    return text;
}

QString friendlyDbError(std::exception_ptr failure) { return friendlyDbError(errorText(failure)); }
QString friendlyDbError(const std::exception& failure) { return friendlyDbError(errorText(failure)); }

QString failureMessage(std::exception_ptr failure) {
    // Rethrowing a null exception_ptr is undefined, so no failure gives an empty message.
    if (!failure) return {};
    try {
        std::rethrow_exception(failure);
    } catch (const RuleError& e) {
        return e.message();
    } catch (const RestoreException& e) {
        return e.message();
    } catch (const FileError& e) {
        // The place decides before the disk-full test, so a full stick is never reported as the
        // computer's own disk.
        if (e.place() == FilePlace::chosenFolder) return chosenFolderMessage(e);
        if (e.diskFull() || saysDiskFull(e.message().toLower())) return QString::fromUtf8(kDiskFullMessage);
        return e.message();
    } catch (...) {
        return friendlyDbError(failure);
    }
}

QString folderFailureMessage(const QString& recorded) {
    for (const char* sentence : {kChosenFolderFullMessage, kChosenFolderReadOnlyMessage, kChosenFolderGoneMessage})
        if (recorded == QLatin1String(sentence)) return recorded;
    // Lower-cased for matching only; a text that matches nothing is returned with its own
    // capitals.
    const QString lower = recorded.toLower();
    if (saysDiskFull(lower) || lower.contains(QLatin1String("disk quota exceeded")))
        return QString::fromUtf8(kChosenFolderFullMessage);
    static const char* const refused[] = {"read-only file system", "permission denied", "operation not permitted"};
    for (const char* phrase : refused)
        if (lower.contains(QLatin1String(phrase))) return QString::fromUtf8(kChosenFolderReadOnlyMessage);
    static const char* const gone[] = {"no such file or directory", "input/output error", "no such device",
                                       "stale file handle", "transport endpoint is not connected"};
    for (const char* phrase : gone)
        if (lower.contains(QLatin1String(phrase))) return QString::fromUtf8(kChosenFolderGoneMessage);
    return recorded;
}

void logFailure(const char* where, std::exception_ptr failure) {
    qWarning().noquote() << "Failure in" << where << ":" << errorText(failure);
}

// True for the computer's disk only: a full chosen folder yields another sentence, so this gives
// false.
bool isDiskFull(std::exception_ptr failure) { return failureMessage(failure) == QLatin1String(kDiskFullMessage); }

QString failureText(const S& s, std::exception_ptr failure) { return s.known(failureMessage(failure)); }

QString failureText(const QObject* context, std::exception_ptr failure) { return failureText(S::of(context), failure); }

QString couldNotSaveText(const QObject* context, std::exception_ptr failure) {
    // One language serves both the template and the failure's text, so the two halves cannot
    // differ.
    const S& s = S::of(context);
    return fillText(s.couldNotSaveTemplate(), "error", failureText(s, failure));
}

} // namespace varnoke
