#include "data/db_errors.h"
#include "data/db/errors.h"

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
