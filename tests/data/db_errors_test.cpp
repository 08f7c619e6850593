/*
 * Checks how failures become sentences for the person at the screen. Raw database text is matched
 * to a few fixed messages, exceptions go through the same wording unless their text is already
 * meant for the user, and the result is then looked up in the chosen language. File failures also
 * carry a path and an error number, from which the message tells whether the data folder or the
 * chosen backup folder is at fault.
 */
#include "data/db_errors.h"
#include "data/atomic_file.h"
#include "data/backup/backup_lock.h"
#include "data/db/errors.h"
#include "domain/rule_error.h"
#include "domain/rule_messages.h"
#include "l10n/strings.h"

#include <gtest/gtest.h>

#include <QMap>

#include <cerrno>

using namespace varnoke;

TEST(FriendlyDbError, BusyUnreadableAndFullGetFixedMessages) {
    const QString busy = QString::fromUtf8(kDbBusyMessage);
    const QString unreadable = QString::fromUtf8(kDbUnreadableMessage);
    const QString full = QString::fromUtf8(kDiskFullMessage);
    // A text is recognised by its words in either case or by the error number alone, as
    // "SQLiteException(5): something" shows. A text that matches nothing comes back unchanged, and
    // so does an empty one.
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
        {"SqliteException(13): database or disk is full", full},
        {"SQLITE_FULL", full},
        {"Could not write /home/shop/a.partial: No space left on device", full},
        {"A bill that still owes needs a customer.", "A bill that still owes needs a customer."},
        {"", ""},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(friendlyDbError(text), expected) << text.toStdString();
    // The same wording applies to a held exception, and an unknown one gives its plain message.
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
    // Contains "Read-only", which friendlyDbError would turn into the unreadable message. As a
    // FileError it must stay as written.
    const QString readOnly = "Could not write /media/usb/a.varnoke: Read-only file system";
    const QString full = QString::fromUtf8(kDiskFullMessage);
    // The words count as well as the number: code 19 with "disk I/O error" still gives the
    // unreadable message. A null pointer gives an empty text.
    const std::vector<std::pair<std::exception_ptr, QString>> cases = {
        {std::make_exception_ptr(SqliteException(13, 13, "database or disk is full")), full},
        // The system's words in another language: its error number tells.
        {std::make_exception_ptr(FileError("Could not write /home/shop/a.partial: Kein Platz", ENOSPC)), full},
        {std::make_exception_ptr(FileError("Could not write /home/shop/a.partial: No space left on device")), full},
        {std::make_exception_ptr(FileError("Could not write /home/shop/varnoke.restore-pending.sqlite.partial: database or disk is full")), full},
        {std::make_exception_ptr(SqliteException(5, 5, "database is locked")), busy},
        {std::make_exception_ptr(SqliteException(19, 19, "disk I/O error")), unreadable},
        {std::make_exception_ptr(std::runtime_error("Other Thing")), "Other Thing"},
        {std::make_exception_ptr(RuleError(rule)), rule},
        {std::make_exception_ptr(FileError(readOnly)), readOnly},
        {std::make_exception_ptr(RestoreException("That PIN does not open this file.")), "That PIN does not open this file."},
        {nullptr, ""},
    };
    // The Sinhala sentences as the text table writes them (joined where letters join, as the
    // table is when it loads); a text the table does not hold stays English.
    const QString busySi = joinSinhalaConjuncts(QStringLiteral(
        "වෙළඳසැලේ දත්ත කාර්යබහුලයි (Varnoke දෙපාරක් ඕපන් වෙලා වෙන්න පුළුවන්, නැත්නම් බැකප් එකක් කොපි වෙනවා). අනිත් "
        "Varnoke වින්ඩෝ එක වහලා ආයෙත් උත්සාහ කරන්න."));
    // Keyed by the English sentence. The cases that are not listed here are expected in English in
    // both languages.
    const QMap<QString, QString> sinhala = {
        {busy, busySi},
        {unreadable, joinSinhalaConjuncts(QStringLiteral("Varnoke ට වෙළඳසැලේ දත්ත කියවන්න බැරි වුණා. Varnoke නවත්තලා ආයෙත් "
                                                         "ඕපන් කරන්න; ආයෙත් මෙහෙම වුණොත් Ostrivane අමතන්න."))},
        {rule, joinSinhalaConjuncts(QStringLiteral("ගෙවන්න ඉතිරි තියෙන බිලකට කස්ටමර් කෙනෙක් ඕනේ."))},
        {full, joinSinhalaConjuncts(QStringLiteral("පරිගණකයේ ඩිස්ක් එක පිරිලා. ඒකේ ඉඩ ටිකක් හිස් කරලා ආයෙත් උත්සාහ කරන්න."))},
    };
    for (const auto& [failure, english] : cases) {
        EXPECT_EQ(failureMessage(failure), english);
        EXPECT_EQ(failureText(S::english(), failure), english);
        // The second argument of value() is the fallback, so a failure without an entry must come
        // out as its English text.
        EXPECT_EQ(failureText(S::sinhala(), failure), sinhala.value(english, english)) << english.toStdString();
    }
    QObject sinhalaScreen;
    // The language belongs to the object, and couldNotSaveText takes it from there, so no text
    // table is passed in.
    S::setLanguageOf(&sinhalaScreen, "si");
    // The lead-in and the reason are both in Sinhala and are simply joined.
    EXPECT_EQ(couldNotSaveText(&sinhalaScreen, std::make_exception_ptr(SqliteException(5, 5, "database is locked"))),
              joinSinhalaConjuncts(QStringLiteral("සේව් කරන්න බැරි වුණා: ")) + busySi);
}

// A file that cannot be written is told by where it is and what happened there, never with its
// path or the system's words; a copy error older versions recorded in those words reads the same.
TEST(FailureText, AFileFailureIsToldByItsPlace) {
    const QString stick = QStringLiteral("/media/nimal/STICK");
    // Lies a few folders below the chosen one, so being inside must count at depth and not just
    // for direct children.
    const QString inIt = stick + QStringLiteral("/Varnoke Backups/Shop-1/x.varnoke.partial");
    // The words "system words" match no known phrase, so the error number and the path must decide
    // the message.
    auto failure = [](const QString& path, int error) {
        return std::make_exception_ptr(FileError(QStringLiteral("Could not write %1: system words").arg(path), error, path));
    };
    struct Case {
        const char* name;
        std::exception_ptr failure;
        const char* said;
    };
    // placedIn receives the failure and the chosen folder. ENOSPC gives the general disk message
    // for a path outside that folder and the folder's own message for a path inside it.
    const std::vector<Case> cases = {
        {"the data folder full", placedIn(failure(QStringLiteral("/home/nimal/Varnoke/x"), ENOSPC), stick), kDiskFullMessage},
        {"the chosen folder full", placedIn(failure(inIt, ENOSPC), stick), kChosenFolderFullMessage},
        {"the chosen folder over quota", placedIn(failure(inIt, EDQUOT), stick), kChosenFolderFullMessage},
        {"the chosen folder read-only", placedIn(failure(inIt, EROFS), stick), kChosenFolderReadOnlyMessage},
        {"the chosen folder not ours", placedIn(failure(inIt, EACCES), stick), kChosenFolderReadOnlyMessage},
        {"the stick pulled out", placedIn(failure(inIt, EIO), stick), kChosenFolderGoneMessage},
        {"the share lost", placedIn(failure(inIt, ENOENT), stick), kChosenFolderGoneMessage},
        {"a folder beside the chosen one is not in it", placedIn(failure(stick + QStringLiteral("2/x"), ENOSPC), stick),
         kDiskFullMessage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failureMessage(c.failure), QString::fromUtf8(c.said));
        const QString si = failureText(S::sinhala(), c.failure);
        // Differing from the English shows that the table holds a Sinhala sentence for it, and the
        // missing slash shows that no path got through.
        EXPECT_NE(si, QString::fromUtf8(c.said));
        EXPECT_FALSE(si.contains(QLatin1String("/")));
        // This compares pointers and not text, so the cases must name the constant itself. A full
        // chosen folder does not count as a full disk.
        EXPECT_EQ(isDiskFull(c.failure), c.said == kDiskFullMessage);
    }
    // Stored errors are plain text with no number or path beside them, so here the system's
    // English words decide. A sentence that is already worded, or is not recognised, passes
    // through unchanged.
    const std::vector<std::pair<const char*, const char*>> recorded = {
        {"Could not write /media/nimal/STICK/a.partial: No space left on device", kChosenFolderFullMessage},
        {"Could not create /media/nimal/STICK/Varnoke Backups: Read-only file system", kChosenFolderReadOnlyMessage},
        {"Could not rename /media/nimal/STICK/a.partial: Permission denied", kChosenFolderReadOnlyMessage},
        {"Could not write /media/nimal/STICK/a.partial: Input/output error", kChosenFolderGoneMessage},
        {kChosenFolderGoneMessage, kChosenFolderGoneMessage},
        {"The backup folder cannot be found", "The backup folder cannot be found"},
    };
    for (const auto& [stored, said] : recorded)
        EXPECT_EQ(folderFailureMessage(QString::fromUtf8(stored)), QString::fromUtf8(said)) << stored;
}
