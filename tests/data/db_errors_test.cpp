#include "data/db_errors.h"
#include "data/atomic_file.h"
#include "data/backup/backup_lock.h"
#include "data/db/errors.h"
#include "domain/rule_error.h"
#include "domain/rule_messages.h"
#include "l10n/strings.h"

#include <gtest/gtest.h>

using namespace varnoke;

TEST(FriendlyDbError, BusyAndUnreadableGetFixedMessages) {
    const QString busy = QString::fromUtf8(kDbBusyMessage);
    const QString unreadable = QString::fromUtf8(kDbUnreadableMessage);
    const std::vector<std::pair<QString, QString>> cases = {
        {"SqliteException(5): database is locked", busy},
        {"DATABASE IS LOCKED", busy},
        {"SQLiteException(5): something", busy},
        {"error: Database Is Busy", busy},
        {"SQLITE_BUSY", busy},
        {"SqliteException(10): disk I/O error", unreadable},
        {"unable to open database file", unreadable},
        {"attempt to write a READONLY DATABASE", unreadable},
        {"the file is read-only", unreadable},
        {"database is locked, disk i/o error", busy},  // busy is tested first
        {"A bill that still owes needs a customer.", "A bill that still owes needs a customer."},
        {"", ""},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(friendlyDbError(text), expected) << text.toStdString();
    EXPECT_EQ(friendlyDbError(std::make_exception_ptr(SqliteException(5, 5, "database is locked"))), busy);
    EXPECT_EQ(friendlyDbError(std::make_exception_ptr(std::runtime_error("Other Thing"))), "Other Thing");
}

// The one way from a failure to a person's words: a message meant for the user as it stands (even
// where it holds words friendlyDbError would take for the database's), any other failure as
// friendlyDbError words it, then the text table's sentence in the shop's language.
TEST(FailureText, UserMessagesStandAndOtherFailuresAreWordedInTheLanguage) {
    const QString busy = QString::fromUtf8(kDbBusyMessage);
    const QString unreadable = QString::fromUtf8(kDbUnreadableMessage);
    const QString rule = QString::fromUtf8(msg::kOwedNeedsCustomer);
    const QString readOnly = "Could not write /media/usb/a.varnoke: Read-only file system";
    const std::vector<std::pair<std::exception_ptr, QString>> cases = {
        {std::make_exception_ptr(SqliteException(5, 5, "database is locked")), busy},
        {std::make_exception_ptr(SqliteException(19, 19, "disk I/O error")), unreadable},
        {std::make_exception_ptr(std::runtime_error("Other Thing")), "Other Thing"},
        {std::make_exception_ptr(RuleError(rule)), rule},
        {std::make_exception_ptr(FileError(readOnly)), readOnly},
        {std::make_exception_ptr(RestoreException("That PIN does not open this file.")), "That PIN does not open this file."},
        {nullptr, ""},
    };
    for (const auto& [failure, english] : cases) {
        EXPECT_EQ(failureMessage(failure), english);
        EXPECT_EQ(failureText(S::english(), failure), english);
        EXPECT_EQ(failureText(S::sinhala(), failure), S::sinhala().known(english)) << english.toStdString();
    }
    // The database's sentences and the rules have their Sinhala.
    for (const QString& english : {busy, unreadable, rule}) EXPECT_NE(S::sinhala().known(english), english) << english.toStdString();
    QObject sinhalaScreen;
    S::setLanguageOf(&sinhalaScreen, "si");
    EXPECT_EQ(couldNotSaveText(&sinhalaScreen, std::make_exception_ptr(SqliteException(5, 5, "database is locked"))),
              fillText(S::sinhala().couldNotSaveTemplate(), "error", S::sinhala().known(busy)));
}
