/*
 * Checks that a shop's backup can be locked into an encrypted file and opened again with an
 * owner's PIN. A folder's key file holds one data key plus a wrap of it per owner, encrypted under
 * a key derived from that owner's PIN. lockTo copies the listed owners' wraps into the locked file
 * and seals the plain bytes with the data key, so unlockTo needs just that file and a PIN. A PIN
 * must therefore be remembered before lockTo can succeed. The random source and the FileSeam fault
 * are set through static calls, so the tests clear them after use.
 */
#include "data/atomic_file.h"
#include "data/backup/backup_lock.h"
#include "data/backup/crypto.h"
#include "support/core_util.h"
#include "support/file_bytes.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace varnoke;
using test::await;
using test::read;
using test::write;

namespace {

QByteArray b64(const QByteArray& b) { return b.toBase64(); }

// Random bytes from a fixed list, in the order asked.
struct FixedRandom {
    explicit FixedRandom(std::vector<QByteArray> parts) {
        auto queue = std::make_shared<std::vector<QByteArray>>(std::move(parts));
        // The queue sits behind a shared pointer, so copies of this callback draw from one list
        // and a part is used up once. A part longer than the request is cut to n bytes; when the
        // list runs out, the answer is n zero bytes.
        crypto::setRandomSource([queue](int n) {
            if (queue->empty()) return QByteArray(n, '\0');
            QByteArray b = queue->front();
            queue->erase(queue->begin());
            return b.left(n);
        });
    }
    // Puts an empty source in place, so the fixed list lasts no longer than the scope that
    // declared it.
    ~FixedRandom() { crypto::setRandomSource({}); }
};

// Builds one owner's wrap independently of BackupLock: PBKDF2 turns the PIN and salt into a key,
// and AES-GCM encrypts the data key under it. The field order matters, because the format test
// compares whole files byte for byte.
QByteArray wrapJson(const QByteArray& dataKey, const QString& pin, const QByteArray& salt, const QByteArray& nonce, int iter) {
    const auto s = crypto::aesGcmEncrypt(crypto::pbkdf2Sha256(pin.toUtf8(), salt, iter), nonce, dataKey);
    return "{\"salt\":\"" + b64(salt) + "\",\"iter\":" + QByteArray::number(iter) + ",\"nonce\":\"" + b64(nonce) +
           "\",\"key\":\"" + b64(s.ciphertext) + "\",\"mac\":\"" + b64(s.tag) + "\"}";
}

// Turns the outcome into a string so that one EXPECT_EQ covers both a wrong message and a missing
// failure. Only RestoreException is caught; another exception type leaves the helper and fails the
// test.
QString restoreMessage(const QFuture<void>& f) {
    try {
        await(f);
    } catch (const RestoreException& e) {
        return e.message();
    }
    return QStringLiteral("<no failure>");
}

// The texts mark how far an unlock got: not this format, a field that is malformed or out of
// limits, no wrap that the PIN opens, or a PIN that worked on contents that no longer
// authenticate.
const QString kChanged = QStringLiteral("That backup file is damaged, or it was changed.");
const QString kDamaged = QStringLiteral("That backup file is damaged.");
const QString kWrongPin = QStringLiteral("That PIN doesn't open this backup. Use an owner's PIN the shop had when it was made.");
const QString kNotABackup = QStringLiteral("That is not a Varnoke backup. Pick a file that ends in \".varnoke\" or \".sqlite\".");

class BackupLockTest : public ::testing::Test {
protected:
    // Must stay the first member: the paths below are initialised from it in declaration order.
    // Its destructor removes the folder, so each test starts with neither a key file nor a backup.
    QTemporaryDir dir;
    QString folder = dir.path();
    QString plain = dir.filePath(QStringLiteral("shop.sqlite"));
    QString locked = dir.filePath(QStringLiteral("shop.varnoke"));
    QString out = dir.filePath(QStringLiteral("out.sqlite"));
    QByteArray dataKey = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    // A fixed time, milliseconds included, makes the created field predictable:
    // 2024-03-05T09:07:03.120.
    Clock clock = [] { return QDateTime(QDate(2024, 3, 5), QTime(9, 7, 3, 120), Qt::LocalTime); };
};

} // namespace

TEST_F(BackupLockTest, KeyFileAndLockedFileAreTheFormatByteForByte) {
    const QByteArray salt = QByteArray::fromHex("a0a1a2a3a4a5a6a7a8a9aaab");
    const QByteArray wrapNonce = QByteArray::fromHex("b0b1b2b3b4b5b6b7b8b9babb");
    const QByteArray fileNonce = QByteArray::fromHex("c0c1c2c3c4c5c6c7c8c9cacb");
    {
        // The list follows the order of the requests: with no key file yet, the data key is made
        // first, then the 12-byte salt, then the 12-byte nonce. Asking in another order would
        // change the expected bytes.
        FixedRandom random({dataKey, salt, wrapNonce});
        await(BackupLock::rememberOwnerPin(folder, 7, QStringLiteral("1234")));
    }
    const QByteArray wrap = wrapJson(dataKey, QStringLiteral("1234"), salt, wrapNonce, 150000);
    EXPECT_EQ(read(BackupLock::keyFilePath(folder)), "{\"key\":\"AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=\",\"owners\":{\"7\":" + wrap + "}}");
    EXPECT_TRUE(BackupLock::hasOwner(folder, 7));
    EXPECT_FALSE(BackupLock::hasOwner(folder, 8));

    const QByteArray db = "SQLite format 3\0 and a few more bytes";
    write(plain, db);
    {
        FixedRandom random({fileNonce});
        const QString shop = QStringLiteral("Lanka \"Tools\"\\ ශ්‍රී");
        // Owner 9 has no wrap in the key file. One usable owner is enough for success, and the
        // expected file below carries a wrap for 7 alone.
        EXPECT_TRUE(await(BackupLock::lockTo({7, 9}, folder, locked, plain, shop, clock)));
    }
    // The authenticated data is the front of the file closed as a JSON object of its own: format,
    // header and owners. Changing the shop name, the time or a wrap therefore breaks the tag.
    // Quotes and backslashes are escaped, while the Sinhala text stays as plain UTF-8.
    const QByteArray aad = QByteArray("{\"format\":\"varnoke-backup-1\",\"header\":{\"shop\":\"Lanka \\\"Tools\\\"\\\\ ") +
                           QStringLiteral("ශ්‍රී").toUtf8() + "\",\"created\":\"2024-03-05T09:07:03.120\"},\"owners\":{\"7\":" + wrap + "}}";
    const auto sealed = crypto::aesGcmEncrypt(dataKey, fileNonce, db, aad);
    // The file is that same text with its last brace dropped and nonce, data and mac appended, so
    // the authenticated part can be recovered from the file itself.
    const QByteArray expected = aad.left(aad.size() - 1) + ",\"nonce\":\"" + b64(fileNonce) + "\",\"data\":\"" +
                                b64(sealed.ciphertext) + "\",\"mac\":\"" + b64(sealed.tag) + "\"}";
    EXPECT_EQ(read(locked), expected);
    EXPECT_FALSE(QFile::exists(locked + QStringLiteral(".partial")));
    EXPECT_TRUE(BackupLock::looksLikeLockedBackup(locked));
    EXPECT_EQ(BackupLock::readShopName(locked), QStringLiteral("Lanka \"Tools\"\\ ශ්‍රී"));
}

TEST_F(BackupLockTest, RoundTripsALargeFileForEveryListedOwner) {
    // 7 MiB and 5 bytes, 7340037 in all, so the content spans several MiB and does not end on a
    // MiB border.
    QByteArray db(7 * (1 << 20) + 5, Qt::Uninitialized);
    QRandomGenerator gen(42);
    gen.fillRange(reinterpret_cast<quint32*>(db.data()), db.size() / 4);
    write(plain, db);
    EXPECT_FALSE(await(BackupLock::lockTo({1}, folder, locked, plain, QStringLiteral("S"))));  // no key file
    await(BackupLock::rememberOwnerPin(folder, 1, QStringLiteral("1111")));
    await(BackupLock::rememberOwnerPin(folder, 2, QStringLiteral("2222")));
    await(BackupLock::rememberOwnerPin(folder, 3, QStringLiteral("3333")));
    await(BackupLock::rememberOwnerPin(folder, 4, QStringLiteral("4444")));  // left the shop
    // The key file exists now, but neither 5 nor 6 has a wrap in it. A file nobody could open must
    // not be written, so the result is false and no locked file appears.
    EXPECT_FALSE(await(BackupLock::lockTo({5, 6}, folder, locked, plain, QStringLiteral("S"))));
    EXPECT_FALSE(QFile::exists(locked));
    ASSERT_TRUE(await(BackupLock::lockTo({1, 2, 3}, folder, locked, plain, QStringLiteral("S"))));
    for (const char* pin : {"1111", "2222", "3333"}) {
        await(BackupLock::unlockTo(locked, QString::fromLatin1(pin), out));
        EXPECT_TRUE(read(out) == db) << pin;
        QFile::remove(out);
    }
    // Owner 4 still has a wrap in the key file but was not in the list given to lockTo, so the
    // locked file carries nothing that this PIN opens.
    EXPECT_EQ(restoreMessage(BackupLock::unlockTo(locked, QStringLiteral("4444"), out)), kWrongPin);
    EXPECT_FALSE(QFile::exists(out));
    // A PIN change wraps again in place; the earlier file still opens with the PIN it carries.
    await(BackupLock::rememberOwnerPin(folder, 1, QStringLiteral("9999")));
    // Owner 1's new wrap takes the place of the old one instead of moving behind owner 2.
    EXPECT_TRUE(read(BackupLock::keyFilePath(folder)).indexOf("\"1\":") < read(BackupLock::keyFilePath(folder)).indexOf("\"2\":"));
    await(BackupLock::unlockTo(locked, QStringLiteral("1111"), out));
    EXPECT_TRUE(read(out) == db);
}

TEST_F(BackupLockTest, DamageIsRefusedBeforeAnyWorkAndNothingIsWritten) {
    const QByteArray db = "plain database bytes";
    // Seals whatever owners and header it is given with a matching tag, so a refusal of such a
    // file comes from the format limits and not from failed authentication. With shortTag the tag
    // is cut to 12 bytes.
    auto file = [&](const QByteArray& owners, const QByteArray& header, bool shortTag = false) {
        const QByteArray nonce(12, '\x05');
        const QByteArray aad = "{\"format\":\"varnoke-backup-1\",\"header\":" + header + ",\"owners\":" + owners + "}";
        const auto s = crypto::aesGcmEncrypt(dataKey, nonce, db, aad);
        return aad.left(aad.size() - 1) + ",\"nonce\":\"" + b64(nonce) + "\",\"data\":\"" + b64(s.ciphertext) +
               "\",\"mac\":\"" + b64(shortTag ? s.tag.left(12) : s.tag) + "\"}";
    };
    const QByteArray header = R"({"shop":"Shop","created":"2024-03-05T09:07:03.120"})";
    // The round counts differ by one so that a text replacement can hit a single wrap: "10000,"
    // with its comma is found only here, "10001" only in the other. 10000 is itself accepted, as
    // the unlock below shows, while 9999 is refused.
    const QByteArray mine = wrapJson(dataKey, QStringLiteral("1234"), "saltsaltsalt", QByteArray(12, '\x01'), 10000);
    const QByteArray other = wrapJson(dataKey, QStringLiteral("5555"), "othersaltxyz", QByteArray(12, '\x02'), 10001);
    const QByteArray good = file("{\"1\":" + mine + ",\"2\":" + other + "}", header);
    write(locked, good);
    await(BackupLock::unlockTo(locked, QStringLiteral("1234"), out));
    EXPECT_EQ(read(out), db);
    QFile::remove(out);

    // Changes one base64 character to A, or to B if it was A already. The text still decodes, so
    // the damage gets past the format checks and has to be caught by decryption.
    auto flipInside = [&](const QByteArray& marker, int offset) {
        QByteArray b = good;
        const qsizetype at = b.indexOf(marker) + offset;
        b[at] = b[at] == 'A' ? 'B' : 'A';
        return b;
    };
    QByteArray many = "{";
    // 65 wraps of 10000 rounds come to just 650000 rounds, far below the 27000000 of the next
    // case, so it is the number of wraps that is refused here.
    for (int i = 0; i < 65; ++i) many += (i ? ",\"" : "\"") + QByteArray::number(i) + "\":" + mine;
    many += "}";
    // Each wrap asks for 9000000 rounds, less than the 10000001 refused for a single wrap below,
    // but three of them add up to 27000000. The sum needs its own limit, or a small file could
    // demand very long work.
    QByteArray heavy = "{";
    for (int i = 0; i < 3; ++i)
        heavy += (i ? ",\"" : "\"") + QByteArray::number(i) + "\":" + QByteArray(mine).replace("\"iter\":10000", "\"iter\":9000000");
    heavy += "}";
    struct Case {
        const char* name;
        QByteArray text;
        QString message;
    };
    // A changed wrap gives a different message depending on whose it is. In the PIN's own wrap,
    // offset 13 is the first salt character, so the derived key is wrong and the PIN seems not to
    // fit. In the other owner's wrap the PIN still opens the data key, and the authenticated data
    // then fails to match.
    const std::vector<Case> cases{
        {"header byte", QByteArray(good).replace("\"shop\":\"Shop\"", "\"shop\":\"Shap\""), kChanged},
        {"other owner's wrap", flipInside(b64(QByteArray("othersaltxyz")), 2), kChanged},
        {"own wrap", flipInside("\"1\":{\"salt\":\"", 13), kWrongPin},
        {"body", flipInside("\"data\":\"", 10), kChanged},
        {"iter too low", QByteArray(good).replace("\"iter\":10000,", "\"iter\":9999,"), kDamaged},
        {"iter too high", QByteArray(good).replace("\"iter\":10001", "\"iter\":10000001"), kDamaged},
        {"iter as text", QByteArray(good).replace("\"iter\":10000,", "\"iter\":\"10000\","), kDamaged},
        {"65 wraps", file(many, header), kDamaged},
        {"too many rounds in all", file(heavy, header), kDamaged},
        {"short tag", file("{\"1\":" + mine + "}", header, true), kDamaged},
        {"wrap not an object", file("{\"1\":[]}", header), kDamaged},
        {"no data", QByteArray(good).replace("\"data\":", "\"date\":"), kDamaged},
        {"bad base64", QByteArray(good).replace("\"data\":\"", "\"data\":\"*"), kDamaged},
        {"not json", "{\"format\":\"varnoke-backup-1\"", kNotABackup},
        {"other format", QByteArray(good).replace("varnoke-backup-1", "varnoke-move-1"), kNotABackup},
        {"an array", "[1,2]", kNotABackup},
    };
    for (const Case& c : cases) {
        write(locked, c.text);
        EXPECT_EQ(restoreMessage(BackupLock::unlockTo(locked, QStringLiteral("1234"), out)), c.message) << c.name;
        EXPECT_FALSE(QFile::exists(out)) << c.name;
        // The temporary file is checked as well, since a refusal must not leave decrypted bytes
        // under either name.
        EXPECT_FALSE(QFile::exists(out + QStringLiteral(".partial"))) << c.name;
    }
    // readShopName takes no PIN, so it has to judge the header by its shape: a number in place of
    // the name counts as damage, while text that isn't JSON is no backup at all.
    write(locked, QByteArray(good).replace("\"shop\":\"Shop\"", "\"shop\":5"));
    EXPECT_EQ(test::messageOf<RestoreException>([&] { BackupLock::readShopName(locked); }), kDamaged);
    write(locked, "not json");
    EXPECT_EQ(test::messageOf<RestoreException>([&] { BackupLock::readShopName(locked); }), kNotABackup);
}

TEST_F(BackupLockTest, AFailedWriteKeepsTheOldLockedFileWhole) {
    write(plain, QByteArray(2 << 20, 'p'));
    await(BackupLock::rememberOwnerPin(folder, 1, QStringLiteral("1111")));
    ASSERT_TRUE(await(BackupLock::lockTo({1}, folder, locked, plain, QStringLiteral("S"))));
    const QByteArray before = read(locked);
    // Different content makes a replaced file show up in the comparison with the earlier bytes.
    write(plain, QByteArray(2 << 20, 'q'));
    // The path is matched by a part of it, so "shop.varnoke" also covers the temporary
    // "shop.varnoke.partial".
    for (const FileSeam::Fault& fault : {FileSeam::Fault{QStringLiteral("shop.varnoke"), 1 << 20, false, false},
                                         FileSeam::Fault{QStringLiteral("shop.varnoke"), -1, true, false},
                                         FileSeam::Fault{QStringLiteral("shop.varnoke"), -1, false, true}}) {
        FileSeam::set(fault);
        EXPECT_THROW(await(BackupLock::lockTo({1}, folder, locked, plain, QStringLiteral("S"))), FileError);
        // Clears the fault before the next steps. EXPECT_THROW doesn't leave the loop when it
        // fails, so this line is still reached.
        FileSeam::set(std::nullopt);
        EXPECT_TRUE(read(locked) == before);
        EXPECT_FALSE(QFile::exists(locked + QStringLiteral(".partial")));
    }
}

TEST_F(BackupLockTest, KeyFileWritersTakeTurnsAndOneKeyWins) {
    std::vector<QFuture<void>> all;
    // All six calls start before the first is awaited, and each has to read, extend and rewrite
    // the same key file. Without turns, a later write could drop an owner added by an earlier one,
    // or bring in a second data key. The PINs run from 1201 for owner 1 to 1206 for owner 6.
    for (int id = 1; id <= 6; ++id) all.push_back(BackupLock::rememberOwnerPin(folder, id, QStringLiteral("12%1").arg(id, 2, 10, QLatin1Char('0'))));
    for (auto& f : all) await(f);
    for (int id = 1; id <= 6; ++id) EXPECT_TRUE(BackupLock::hasOwner(folder, id)) << id;
    // Every wrap holds the one key in the file: a backup locked for all opens with each PIN.
    write(plain, "x");
    ASSERT_TRUE(await(BackupLock::lockTo({1, 2, 3, 4, 5, 6}, folder, locked, plain, QStringLiteral("S"))));
    for (int id = 1; id <= 6; ++id) {
        await(BackupLock::unlockTo(locked, QStringLiteral("12%1").arg(id, 2, 10, QLatin1Char('0')), out));
        EXPECT_EQ(read(out), "x");
    }
    EXPECT_TRUE(BackupLock::forget(folder));
    EXPECT_FALSE(BackupLock::hasOwner(folder, 1));
    // Forgetting again, with the owners already gone, still counts as success.
    EXPECT_TRUE(BackupLock::forget(folder));
}

TEST_F(BackupLockTest, AStaleWrapIsRepairedAfterAVerifiedPinAndAGoodOneLeftAlone) {
    // Owner 1's wrap holds the folder's data key; owner 2's opens with the right PIN but holds 32
    // other bytes. Confirming a wrap must therefore compare the key inside with the folder's key,
    // not just see whether the PIN decrypts it.
    write(BackupLock::keyFilePath(folder),
          "{\"key\":\"" + b64(dataKey) + "\",\"owners\":{\"1\":" +
              wrapJson(dataKey, QStringLiteral("1111"), "saltsaltsalt", QByteArray(12, '\x01'), 10000) + ",\"2\":" +
              wrapJson(QByteArray(32, 'z'), QStringLiteral("2222"), "saltsaltsalt", QByteArray(12, '\x01'), 10000) + "}}");
    const QByteArray before = read(BackupLock::keyFilePath(folder));
    await(BackupLock::confirmOwnerWrap(folder, 1, QStringLiteral("1111")));
    // Identical bytes show that nothing was wrapped anew, which would have brought a new salt and
    // nonce. The low count of 10000 rounds, against 150000 in a newly made wrap, is no reason to
    // replace it.
    EXPECT_EQ(read(BackupLock::keyFilePath(folder)), before);
    // Made with an old PIN, and one wrapping another shop's key: both wrapped anew.
    await(BackupLock::confirmOwnerWrap(folder, 1, QStringLiteral("1212")));
    await(BackupLock::confirmOwnerWrap(folder, 2, QStringLiteral("2222")));
    write(plain, "y");
    ASSERT_TRUE(await(BackupLock::lockTo({1, 2}, folder, locked, plain, QStringLiteral("S"))));
    await(BackupLock::unlockTo(locked, QStringLiteral("1212"), out));
    EXPECT_EQ(read(out), "y");
    await(BackupLock::unlockTo(locked, QStringLiteral("2222"), out));
    EXPECT_EQ(read(out), "y");
    // Repair replaces wraps, not the data key, so backups locked earlier with that key keep their
    // link to the folder.
    EXPECT_TRUE(read(BackupLock::keyFilePath(folder)).startsWith("{\"key\":\"" + b64(dataKey)));
}

TEST_F(BackupLockTest, AnInvalidKeyFileCountsAsNone) {
    // Four ways to be invalid: a key that decodes to 3 bytes ("AAAA"), owners given as an array,
    // JSON that is cut off, and no key at all. Each reads as an absent file, and the next
    // remembered PIN starts a usable one in its place.
    for (const QByteArray& text : {QByteArray(R"({"key":"AAAA","owners":{}})"), QByteArray(R"({"key":"x","owners":[]})"),
                                   QByteArray("{"), QByteArray(R"({"owners":{"1":{}}})")}) {
        write(BackupLock::keyFilePath(folder), text);
        EXPECT_FALSE(BackupLock::hasOwner(folder, 1));
        EXPECT_FALSE(BackupLock::shopFolderTag(folder));
        await(BackupLock::rememberOwnerPin(folder, 1, QStringLiteral("1111")));
        EXPECT_TRUE(BackupLock::hasOwner(folder, 1)) << text.constData();
        EXPECT_EQ(BackupLock::shopFolderTag(folder)->size(), 8);
    }
}

TEST_F(BackupLockTest, SniffsOnlyTheLockedFormat) {
    write(plain, "SQLite format 3");
    write(out, "");
    // JSON with a format field of another value, so finding an opening brace or the field name is
    // not enough.
    write(locked, "{\"format\":\"varnoke-move-1\"}");
    EXPECT_FALSE(BackupLock::looksLikeLockedBackup(plain));
    EXPECT_FALSE(BackupLock::looksLikeLockedBackup(out));
    EXPECT_FALSE(BackupLock::looksLikeLockedBackup(locked));
    // A path with no file gives false rather than an exception.
    EXPECT_FALSE(BackupLock::looksLikeLockedBackup(dir.filePath(QStringLiteral("none"))));
    // An empty header is enough here: the sniff looks at the format and leaves a full check to the
    // unlock.
    write(locked, "{\"format\":\"varnoke-backup-1\",\"header\":{}}");
    EXPECT_TRUE(BackupLock::looksLikeLockedBackup(locked));
}

TEST_F(BackupLockTest, LockPlainInLocksMatchingFilesAndKeepsRefusedOnes) {
    for (const char* name : {"Varnoke-backup-2024-01-01.sqlite", "Varnoke-backup-2024-01-02.sqlite", "other.sqlite",
                             "Varnoke-backup-2024-01-03.sqlite.partial"})
        write(dir.filePath(QString::fromLatin1(name)), "p");
    std::vector<std::pair<QString, QString>> calls;
    // Stands in for the real lock and succeeds on the first call only, since the size is read
    // after the entry is added: 1 gives true, 2 gives false.
    auto lock = [&](const QString& p, const QString& l) {
        calls.emplace_back(QFileInfo(p).fileName(), QFileInfo(l).fileName());
        return QtFuture::makeReadyFuture(calls.size() == 1);
    };
    EXPECT_EQ(await(BackupLock::lockPlainIn(folder, QStringLiteral("Varnoke-backup-"), lock)), 1);
    // Two calls for four files: "other.sqlite" lacks the prefix, and the ".partial" file lacks the
    // right ending.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].second, QStringLiteral("Varnoke-backup-2024-01-01.varnoke"));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("Varnoke-backup-2024-01-01.sqlite"))));
    // The second lock reported false, so its plain file is the only copy and must stay. A plain
    // file may be removed only after its lock returned true.
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("Varnoke-backup-2024-01-02.sqlite"))));
    EXPECT_EQ(await(BackupLock::lockPlainIn(dir.filePath(QStringLiteral("missing")), QStringLiteral("V"), lock)), 0);
}

TEST_F(BackupLockTest, TheCheckReadsAcrossEveryBlockEdgeAndRefusesAPlainFileThatChanged) {
    await(BackupLock::rememberOwnerPin(folder, 1, QStringLiteral("1111")));
    write(plain, "x");
    ASSERT_TRUE(await(BackupLock::lockTo({1}, folder, locked, plain, QStringLiteral("S"), clock)));
    // The marker is 8 characters long, so head is the offset of the first data character. It stays
    // valid for the later locks because shop name, clock and wrap don't change and the nonce has a
    // fixed length.
    const qint64 head = read(locked).indexOf("\"data\":\"") + 8;
    // Plain sizes whose text ends just before, on and just after a block's edge, with each padding.
    std::vector<qint64> sizes{0, 1, 2, 3};
    for (const qint64 edge : {qint64(1) << 20, qint64(2) << 20})
        for (qint64 n = (edge - head) / 4 * 3 - 6; n <= (edge - head) / 4 * 3 + 6; ++n) sizes.push_back(n);
    QRandomGenerator gen(7);
    for (const qint64 n : sizes) {
        QByteArray db(n, Qt::Uninitialized);
        // Random content makes a block that is skipped, repeated or swapped visible in the
        // comparison, which a run of one letter would hide.
        for (qint64 i = 0; i < n; ++i) db[i] = char(gen.bounded(256));
        write(plain, db);
        ASSERT_TRUE(await(BackupLock::lockTo({1}, folder, locked, plain, QStringLiteral("S"), clock))) << n;
        await(BackupLock::unlockTo(locked, QStringLiteral("1111"), out));
        EXPECT_TRUE(read(out) == db) << n;
        QFile::remove(out);
    }

    // The plain file changing under the lock: after the writer has read it, each write changes it again.
    write(plain, QByteArray(3 << 20, 'p'));
    ASSERT_TRUE(await(BackupLock::lockTo({1}, folder, locked, plain, QStringLiteral("S"), clock)));
    const QByteArray before = read(locked);
    struct Case {
        const char* name;
        std::function<void(QFile&, int)> change;
    };
    // The first two changes keep the length, so only comparing content can find them; the last two
    // add or drop one byte per write. The first write puts in 'b', as n starts at 1.
    const std::vector<Case> cases{
        {"first byte", [](QFile& f, int n) { f.seek(0), f.putChar(char('a' + n % 20)); }},
        {"last byte", [](QFile& f, int n) { f.seek(f.size() - 1), f.putChar(char('a' + n % 20)); }},
        {"grown", [](QFile& f, int) { f.seek(f.size()), f.putChar('g'); }},
        {"shrunk", [](QFile& f, int) { f.resize(f.size() - 1); }},
    };
    for (const Case& c : cases) {
        // Starts from fresh content, because the case before left the plain file changed.
        write(plain, QByteArray(3 << 20, 'p'));
        int calls = 0;
        FileSeam::Fault fault;
        fault.pathContains = QStringLiteral("shop.varnoke");
        fault.onWrite = [&](const QString&) {
            // Local to the callback, so the file is closed and the change flushed before the
            // writer goes on. A failed ASSERT_TRUE here leaves the callback, not the test.
            QFile f(plain);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            c.change(f, ++calls);
        };
        FileSeam::set(fault);
        const QString message = test::messageOf<std::runtime_error>(
            [&] { await(BackupLock::lockTo({1}, folder, locked, plain, QStringLiteral("S"), clock)); });
        // The callback refers to calls and c, which end with this pass of the loop, so it must be
        // removed before then.
        FileSeam::set(std::nullopt);
        EXPECT_EQ(message, QStringLiteral("The locked copy does not match.")) << c.name;
        // The mismatch is found before the new file takes the old one's place, so the earlier
        // backup survives byte for byte.
        EXPECT_TRUE(read(locked) == before) << c.name;
        EXPECT_FALSE(QFile::exists(locked + QStringLiteral(".partial"))) << c.name;
    }
}
