/*
 * Exercises the full export from two sides: the pure text helpers for cells and money, then whole
 * exports from a fixture database into a temporary folder, whose files are read back and compared.
 * The fixture hands the exporter a fixed clock and a switchable lock callback, so names, times and
 * the missing key case can be set by a test. An export that should succeed needs the owner's PIN
 * remembered first, because the callback locks the backup for that owner. Faults set through
 * FileSeam outlive the statement that sets them, so tests clear them before asserting.
 */
#include "data/atomic_file.h"
#include "data/backup/backup_lock.h"
#include "data/db_errors.h"
#include "data/export/full_export.h"
#include "data/repos/repo_fixture.h"
#include "data/repos/shop_rows.h"
#include "data/repos/user_repo.h"
#include "support/folder_watch.h"
#include "support/full_disk.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

using namespace varnoke;
using test::await;

namespace {

// A file that cannot be opened reads as a marker, not as empty bytes, so a comparison fails
// visibly and an empty file is not mistaken for an absent one.
QByteArray read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Member order matters: the owner's id is fetched through the base class's database before the
// exporter is built. Both callbacks capture this and read lockAnswer, owner and now when they are
// called, so a test may change them after construction.
class FullExportTest : public test::RepoTest {
protected:
    QTemporaryDir out;
    // The minute reaches the folder name (14:05 gives 1405) but the seconds do not; they show only
    // in export_info.txt as 14:05:09.
    QDateTime now = QDateTime(QDate(2024, 3, 10), QTime(14, 5, 9), Qt::LocalTime);
    qint64 owner = await(db->ensureDefaultOwner());
    bool lockAnswer = true;
    FullExporter exporter{*db,
                          [this](const QString& plain, const QString& locked) -> QFuture<bool> {
                              // Answers without creating the locked file, which is how the
                              // exporter learns that no key was there to lock with.
                              if (!lockAnswer) return QtFuture::makeReadyFuture(false);
                              return BackupLock::lockTo({owner}, dir.path(), locked, plain, QStringLiteral("x"));
                          },
                          dir.path(), [this] { return now; }};

    // These values come back in the expected files: the owner's name as cashier_name, and the shop
    // name in the backup's file name, where spaces and the ampersand collapse to single hyphens.
    // The logo blob is the four bytes 89 50 4E 47, compared later as "\x89PNG".
    void SetUp() override {
        await(UserRepo(*db).rename(owner, QStringLiteral("Nimal")));
        sql([](Executor& ex) {
            ex.execute(QStringLiteral("UPDATE settings SET shop_name = 'Lanka Tools & Paints', logo_png = X'89504E47'"));
        });
    }
};

} // namespace

TEST(FullExportCsv, QuotesNeutralisesFormulasAndWritesMoneyFromCents) {
    // Records are parted by CRLF with none after the last, and a line break inside a cell stays a
    // bare LF within quotes. The formula cell gets an apostrophe but no quotes, since it holds no
    // comma, quote or break. In the expected text the byte order mark is a literal of its own,
    // because the "a" after it would be read as another hex digit.
    EXPECT_EQ(FullExporter::csv({{"a", "b,c"}, {"say \"hi\"", ""}, {"line\nbreak", "=SUM(A1:A9)"}}),
              QByteArray("\xEF\xBB\xBF" "a,\"b,c\"\r\n\"say \"\"hi\"\"\",\r\n\"line\nbreak\",'=SUM(A1:A9)"));
    struct Case {
        const char* in;
        const char* out;
    };
    // Only the start of a cell makes it suspect, so "plain = text" passes unchanged. A leading
    // sign is allowed when a number follows, even one spaced like a phone number, while "-word"
    // and a lone "+" get the apostrophe.
    for (const Case& c : {Case{"-3.00", "-3.00"}, Case{"+94 77 123 4567", "+94 77 123 4567"}, Case{"-word", "'-word"},
                          Case{"@home", "'@home"}, Case{"\tx", "'\tx"}, Case{"", ""}, Case{"plain = text", "plain = text"},
                          Case{"+", "'+"}})
        EXPECT_EQ(FullExporter::csvSafe(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    // Digits of other scripts are not a number.
    EXPECT_EQ(FullExporter::csvSafe(QString::fromUtf8("-\xd9\xa3")), QString::fromUtf8("'-\xd9\xa3"));
    // The sign must survive a whole part of zero: -5 cents is "-0.05", not "0.05". The smallest
    // 64-bit value has no positive counterpart in its own type, so a conversion that simply
    // negates it would overflow.
    for (const auto& [cents, text] : std::vector<std::pair<qint64, const char*>>{
             {0, "0.00"}, {-5, "-0.05"}, {1250, "12.50"}, {-300, "-3.00"}, {123456789012, "1234567890.12"},
             {std::numeric_limits<qint64>::min(), "-92233720368547758.08"}})
        EXPECT_EQ(FullExporter::money(cents), QString::fromLatin1(text));
}

TEST_F(FullExportTest, WritesTheFolderWithItsFilesRowsAndInfo) {
    await(BackupLock::rememberOwnerPin(dir.path(), owner, QStringLiteral("1234")));
    const QDateTime at(QDate(2024, 3, 1), QTime(9, 30, 0), Qt::LocalTime);
    // Inserted apart from the rest because its id is needed for a bill below; the row is deleted
    // again once that bill exists.
    const qint64 cashier = sql([](Executor& ex) {
        return ex.insert(UsersCompanion::insert(QStringLiteral("Gone"), UserRole::cashier, QString()));
    });
    sql([&](Executor& ex) {
        const qint64 product = test::addProduct(ex, QStringLiteral("Paint, \"white\""), 125050);
        const qint64 customer = test::addCustomer(ex, QStringLiteral("Saman"), QStringLiteral("+94771234567"));
        // Of 10000 cents, 2500 were paid at the till, so the row must show 25.00 paid and 75.00
        // still due. Its one line is 2 x 5000, which gives the line_total of 100.00.
        test::BillSpec owed{at, 10000};
        owed.pending = true;
        owed.tillPaid = 2500;
        owed.customerId = customer;
        owed.receiptNo = 1001;
        const qint64 bill = test::addBill(ex, owner, owed);
        test::addLine(ex, bill, {QStringLiteral("Paint, \"white\""), 2, 5000, 3000, product});
        // Pending with nothing paid, yet voided: its balance must come out as 0.00 and not as the
        // 7.00 total. No receipt number is given, so that cell stays blank.
        test::BillSpec cancelled{at, 700};
        cancelled.pending = true;
        cancelled.tillPaid = 0;
        cancelled.voided = true;
        test::addBill(ex, owner, cancelled);
        const qint64 orphan = test::addBill(ex, cashier, test::BillSpec{at, 99});
        test::addLine(ex, orphan, {QStringLiteral("=SUM(A1:A9)"), 1, 99});
        // Free text beginning with a minus, to show that notes also go through the formula guard
        // and come out as '-call first.
        ex.execute(QStringLiteral("UPDATE sales SET note = '-call first' WHERE id = ?"), {bill});
        // With the cashier gone, bill 3 no longer appears in sales.csv, but its line is still
        // expected in sale_items.csv, with sale_id 3 and a blank receipt number.
        ex.execute(QStringLiteral("DELETE FROM users WHERE id = ?"), {cashier});
    });

    const ExportResult r = await(exporter.exportToFolder(out.path()));
    EXPECT_EQ(r.folder, QDir(out.path()).filePath(QStringLiteral("Varnoke Export 2024-03-10 1405")));
    const QDir folder(r.folder);
    const QString backup = QStringLiteral("Varnoke-Backup-Lanka-Tools-Paints-2024-03-10.varnoke");
    EXPECT_TRUE(BackupLock::looksLikeLockedBackup(folder.filePath(backup)));
    // The unlocked work copy lives in the data folder only while the export runs; one left behind
    // would be the shop's data without a PIN.
    EXPECT_FALSE(QFile::exists(QDir(dir.path()).filePath(QStringLiteral("export-plain.tmp"))));
    EXPECT_EQ(read(folder.filePath(QStringLiteral("logo.png"))), QByteArray("\x89PNG"));
    // Only logo_png was set, so the second logo must not appear, not even as an empty file.
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("logo-black-and-white.png"))));

    // created_at is not fixed by the test, so its 19 characters (yyyy-MM-dd hh:mm:ss) are taken
    // from the file itself. Everything before them is still compared exactly, and a line break
    // after the last row would fail the match.
    EXPECT_EQ(read(folder.filePath(QStringLiteral("products.csv"))),
              "\xEF\xBB\xBFid,name,sku,barcode,price,cost_price,track_stock,stock_qty,low_stock_threshold,created_at\r\n"
              "1,\"Paint, \"\"white\"\"\",,,1250.50,,true,100,5," +
                  read(folder.filePath(QStringLiteral("products.csv"))).right(19));
    const QByteArray sales = read(folder.filePath(QStringLiteral("sales.csv")));
    EXPECT_EQ(sales,
              "\xEF\xBB\xBFid,receipt_no,created_at,customer_name,cashier_name,total,discount,payment_method,payment_status,"
              "due_date,paid_at,voided_at,paid_at_till,balance_due,note,edited_at,job_status,job_ready_by\r\n"
              "1,1001,2024-03-01 09:30:00,Saman,Nimal,100.00,0.00,cash,pending,,,,25.00,75.00,'-call first,,,\r\n"
              "2,,2024-03-01 09:30:00,,Nimal,7.00,0.00,cash,pending,,,2024-03-01 09:31:00,0.00,0.00,,,,");
    EXPECT_EQ(read(folder.filePath(QStringLiteral("sale_items.csv"))),
              "\xEF\xBB\xBFid,sale_id,sale_receipt_no,product_name,qty,price_at_sale,cost_at_sale,line_total,product_id\r\n"
              "1,1,1001,\"Paint, \"\"white\"\"\",2,50.00,30.00,100.00,1\r\n"
              "2,3,,'=SUM(A1:A9),1,0.99,,0.99,");
    // A table without rows still gets its file, holding the column names alone.
    EXPECT_EQ(read(folder.filePath(QStringLiteral("refunds.csv"))),
              "\xEF\xBB\xBFid,sale_id,sale_receipt_no,created_at,cashier_name,amount_refunded,payment_method");
    const QByteArray settings = read(folder.filePath(QStringLiteral("settings.csv")));
    EXPECT_TRUE(settings.startsWith("\xEF\xBB\xBF" "field,value\r\nshop_name,Lanka Tools & Paints\r\naddress,\r\n"));
    EXPECT_TRUE(settings.endsWith("\r\ncheck_for_updates,yes"));
    // The last record has no line break, so 14 breaks mean the heading and 14 settings. A new
    // setting in the export changes this count.
    EXPECT_EQ(settings.count("\r\n"), 14);

    // Row counts leave out the column names and follow what was written, so sales.csv says 2
    // although three bills were added.
    EXPECT_EQ(read(folder.filePath(QStringLiteral("export_info.txt"))),
              QStringLiteral("Varnoke Full Data Export\n"
                             "Shop: Lanka Tools & Paints\n"
                             "Exported: 2024-03-10 14:05:09\n"
                             "\n"
                             "Contents:\n"
                             "  Varnoke-Backup-Lanka-Tools-Paints-2024-03-10.varnoke — full backup, LOCKED with the owner PIN. To use it: Varnoke > Settings > Restore from backup.\n"
                             "  products.csv        (1 rows)\n"
                             "  customers.csv       (1 rows)\n"
                             "  sales.csv           (2 rows)\n"
                             "  sale_items.csv      (2 rows)\n"
                             "  payments.csv        (0 rows)\n"
                             "  payment_sales.csv   (0 rows)\n"
                             "  refunds.csv         (0 rows)\n"
                             "  refund_items.csv    (0 rows)\n"
                             "  quotations.csv      (0 rows)\n"
                             "  quotation_items.csv (0 rows)\n"
                             "  settings.csv        (shop settings)\n"
                             "\n"
                             "The spreadsheets (.csv) are NOT locked: anyone can open them in Excel.\n"
                             "Keep this folder private.\n")
                  .toUtf8());

    // The locked backup opens with the owner's PIN and holds the shop.
    const QString plain = out.filePath(QStringLiteral("back.sqlite"));
    await(BackupLock::unlockTo(folder.filePath(backup), QStringLiteral("1234"), plain));
    EXPECT_TRUE(read(plain).startsWith("SQLite format 3"));
    // A second export in the same minute writes into the same folder.
    EXPECT_EQ(await(exporter.exportToFolder(out.path())).folder, r.folder);
}

TEST_F(FullExportTest, WithoutAKeyNothingIsWrittenAndTheFolderGoes) {
    lockAnswer = false;
    EXPECT_EQ(test::messageOf<BackupKeyMissingException>([&] { await(exporter.exportToFolder(out.path())); }),
              QStringLiteral("The backup could not be locked with the owner PIN."));
    // The listing includes folders, so the dated export folder itself must be gone as well as its
    // contents.
    EXPECT_TRUE(QDir(out.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_FALSE(QFile::exists(QDir(dir.path()).filePath(QStringLiteral("export-plain.tmp"))));
}

// Tables longer than one step of the export are written whole, in their order, each step going on
// from the last row of the one before: by id, and by two columns for the payment links.
TEST_F(FullExportTest, TablesLongerThanAStepAreWrittenWholeInTheirOrder) {
    await(BackupLock::rememberOwnerPin(dir.path(), owner, QStringLiteral("1234")));
    const QDateTime at(QDate(2024, 3, 1), QTime(9, 30, 0), Qt::LocalTime);
    // 40 payments with 70 links each make 2800 link rows. Every payment links the same 70 sales,
    // so a step may end inside one payment, and going on by payment id alone would lose or repeat
    // links.
    constexpr int kBills = 2600, kPayments = 40, kLinksPerPayment = 70;
    sql([&](Executor& ex) {
        // One transaction for all the inserts; otherwise SQLite would commit each of the thousands
        // of statements by itself.
        ex.transaction([&](Executor& t) {
            for (int i = 0; i < kBills; ++i) {
                const qint64 bill = test::addBill(t, owner, test::BillSpec{at.addSecs(i), 100 + i});
                test::addLine(t, bill, {QStringLiteral("Line %1").arg(i), 1, 100 + i});
            }
            // The links go in out of their order, so the file's order is not the rows' own.
            for (int p = kPayments; p >= 1; --p) {
                t.execute(QStringLiteral("INSERT INTO payments (id, user_id, total_amount_cents, payment_method, created_at) "
                                         "VALUES (?, ?, 100, 'cash', 0)"),
                          {qint64(p), owner});
                // With k from 70 down to 1, k * 37 + 1 gives sale ids from 2591 down to 38. The
                // product stays below 2600, so the remainder never wraps and the ids within a
                // payment are distinct and belong to existing bills.
                for (int k = kLinksPerPayment; k >= 1; --k)
                    t.execute(QStringLiteral("INSERT INTO payment_sales (payment_id, sale_id, amount_applied_cents) VALUES (?, ?, 1)"),
                              {qint64(p), qint64(k * 37 % kBills + 1)});
            }
        });
    });
    const QDir folder(await(exporter.exportToFolder(out.path())).folder);
    // Drops the three bytes of the byte order mark and splits at LF. A CR stays on each line but
    // the last, and since the file does not end in a break there is no empty final entry to skew
    // the counts.
    auto records = [&](const char* file) {
        QList<QByteArray> lines = read(folder.filePath(QString::fromLatin1(file))).mid(3).split('\n');
        lines.removeFirst();  // the column names
        return lines;
    };
    const QList<QByteArray> lines = records("sale_items.csv");
    ASSERT_EQ(lines.size(), kBills);
    for (int i = 0; i < kBills; ++i) EXPECT_TRUE(lines[i].startsWith(QByteArray::number(i + 1) + ',')) << i;
    const QList<QByteArray> links = records("payment_sales.csv");
    ASSERT_EQ(links.size(), kPayments * kLinksPerPayment);
    // Starts below any real pair of payment id and sale id. The comparison is strict, so a
    // repeated row fails just as one out of order does.
    std::pair<int, int> previous{0, 0};
    for (const QByteArray& link : links) {
        const QList<QByteArray> cells = link.trimmed().split(',');
        const std::pair<int, int> key{cells[0].toInt(), cells[2].toInt()};
        EXPECT_LT(previous, key) << link.constData();
        previous = key;
    }
    const QByteArray info = read(folder.filePath(QStringLiteral("export_info.txt")));
    EXPECT_TRUE(info.contains("  sales.csv           (2600 rows)\n")) << info.constData();
    EXPECT_TRUE(info.contains("  payment_sales.csv   (2800 rows)\n")) << info.constData();
}

// A table file flushed to disk beside the worker still fails the export when it cannot be saved:
// no description is written, and no part of the file stays.
TEST_F(FullExportTest, ATableFileThatCannotBeSavedFailsTheExport) {
    await(BackupLock::rememberOwnerPin(dir.path(), owner, QStringLiteral("1234")));
    FileSeam::Fault fault;
    // Matched as part of a path, so the text also occurs in sales.csv.partial and in
    // payment_sales.csv.
    fault.pathContains = QStringLiteral("sales.csv");
    fault.failSync = true;
    FileSeam::set(fault);
    // The exception is kept rather than checked on the spot, so that the fault is cleared before
    // an assertion can leave the test and carry it into the next one.
    std::exception_ptr failure;
    try {
        await(exporter.exportToFolder(out.path()));
    } catch (...) {
        failure = std::current_exception();
    }
    FileSeam::set(std::nullopt);
    ASSERT_TRUE(failure);
    EXPECT_THROW(std::rethrow_exception(failure), FileError);
    const QStringList folders = QDir(out.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(folders.size(), 1);
    const QDir folder(QDir(out.path()).filePath(folders.front()));
    EXPECT_FALSE(folder.exists(QStringLiteral("export_info.txt")));
    EXPECT_FALSE(folder.exists(QStringLiteral("sales.csv")));
    EXPECT_FALSE(folder.exists(QStringLiteral("sales.csv.partial")));
}

// The export folder may be a stick gone to sleep: making it, writing the backup and the tables
// into it run on workers, and while each call stalls the window's thread goes on with its events.
TEST_F(FullExportTest, TheChosenFolderIsWorkedOnOffTheWindowsThread) {
    await(BackupLock::rememberOwnerPin(dir.path(), owner, QStringLiteral("1234")));
    // The results are copied out of the inner block so that the watch has ended before the test
    // itself looks into the chosen folder from this thread.
    std::optional<ExportResult> made;
    qint64 gap = 0;
    QStringList onWindow;
    int calls = 0;
    {
        // A call on the window's thread would stall it past the bound, which leaves room for a
        // loaded machine.
        test::FolderWatch watch(out.path(), 1000);
        made = await(exporter.exportToFolder(out.path()), 30000);
        gap = watch.longestGapMs();
        onWindow = watch.onWindowThread();
        calls = watch.calls();
    }
    ASSERT_TRUE(made);
    EXPECT_TRUE(QFile::exists(QDir(made->folder).filePath(QStringLiteral("export_info.txt"))));
    // Without this check, a watch that saw no calls at all would let the two checks below pass
    // with nothing proven.
    EXPECT_GE(calls, 3);
    EXPECT_EQ(onWindow, QStringList());
    // A single stalled call is set to 1000 ms, so one on this thread would push the gap over 700.
    EXPECT_LT(gap, 700);
}

// A failure in the chosen folder is told as that folder's, by what happened there; this
// computer's disk full is told as such.
TEST_F(FullExportTest, AFailureIsToldByWhereItHappened) {
    await(BackupLock::rememberOwnerPin(dir.path(), owner, QStringLiteral("1234")));
    test::FullDisk disk(dir.path());  // the work copy's connection, opened by the export, meets it
    const QString stick = out.path();
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* said;
    };
    const std::vector<Case> cases = {
        {"the chosen folder full", [&] { FileSeam::set(FileSeam::Fault{stick, 0}); }, kChosenFolderFullMessage},
        {"the chosen folder refuses", [&] { FileSeam::set(FileSeam::Fault{stick, -1, false, true}); }, kChosenFolderReadOnlyMessage},
        {"the stick pulled out mid-copy",
         [&] {
             // Out once the backup is in and the spreadsheets are being written.
             FileSeam::Fault f{QStringLiteral(".csv")};
             // Runs when a .csv file is written; the backup's name ends in .varnoke and does not
             // trigger it. The whole chosen folder goes, not just the export inside it.
             f.onWrite = [stick](const QString&) { QDir(stick).removeRecursively(); };
             FileSeam::set(f);
         },
         kChosenFolderGoneMessage},
        {"this computer's disk full", [&] { disk.fill(); }, kDiskFullMessage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The pulled-out case deletes this folder, so it is made anew for each case, before that
        // case's fault is in place.
        QDir().mkpath(stick);
        c.arrange();
        std::exception_ptr failure;
        try {
            await(exporter.exportToFolder(stick), 30000);
        } catch (...) {
            failure = std::current_exception();
        }
        // Both kinds of fault are lifted before the first assertion, whichever one the case used,
        // so no case starts with the one before it still active.
        FileSeam::set(std::nullopt);
        disk.makeRoom();
        ASSERT_TRUE(failure);
        EXPECT_EQ(failureMessage(failure), QString::fromUtf8(c.said));
        // Nothing half-written keeps a name: no file at all is left in the chosen folder.
        QDirIterator it(stick, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) ADD_FAILURE() << it.next().toStdString();
        // The dated folder must go too, even when empty. After the stick is pulled out the chosen
        // folder is missing, and the listing is empty then as well.
        EXPECT_EQ(QDir(stick).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
        EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("export-plain.tmp"))));
    }
}
