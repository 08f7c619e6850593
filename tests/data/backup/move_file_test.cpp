/*
 * Tests the move file, a JSON text that carries a whole shop encrypted under a PIN, from writing
 * it to reading its header and decrypting it again. Most tests write a good file from made-up
 * bytes, change its JSON or raw text, then check either the exact bytes that come out or the
 * message of the refusal and that no output is left. The messages fall into three kinds: the text
 * is not a move file, a field is malformed, or the tag does not fit, which is reported as a wrong
 * PIN. The last test makes writes fail through FileSeam, a static switch that has to be cleared
 * after each use.
 */
#include "data/atomic_file.h"
#include "data/backup/backup_lock.h"
#include "data/backup/crypto.h"
#include "data/backup/move_file.h"
#include "support/core_util.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace varnoke;
using varnoke::test::messageOf;

namespace {

const QString kNotMove = "That is not a Varnoke move file. Choose the file that ends in \".varnoke\".";
const QString kDamaged = "That move file is damaged.";
const QString kWrongPin = "That PIN doesn't open this file. Use the PIN of the owner who made it.";

QByteArray readAll(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}
// The assertion leaves only this helper, so a test goes on after a failed open, with the failure
// recorded.
void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}
// Makes bytes that look random but depend only on size and seed, so a test can build the expected
// content again without keeping it. The top byte of each step is used because the low bits of such
// a generator repeat after a short cycle.
QByteArray somePlain(qsizetype size, char seed = 7) {
    QByteArray b(size, Qt::Uninitialized);
    quint32 x = quint32(seed) * 2654435761u + 1;
    for (qsizetype i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        b[i] = char(x >> 24);
    }
    return b;
}

// Gives a pointer into the object so that a test can change a value in place. It is null when the
// key is missing, and it no longer holds once members are added or removed.
json::Value* member(json::Value& obj, const char* key) {
    for (auto& m : obj.members)
        if (m.first == key) return &m.second;
    return nullptr;
}

class MoveFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
    const MoveHeader header{"Kamal & Sons", QDateTime(QDate(2025, 3, 4), QTime(9, 7, 3, 120))};

    // The snapshot is written to the same plain.sqlite each time, so a later call replaces the
    // content that an earlier move file was made from.
    QString makeFile(const QByteArray& plain, const QString& name = "shop.varnoke", const QString& pin = "0123") {
        writeAll(path("plain.sqlite"), plain);
        MoveFile::write(path(name), header, pin, path("plain.sqlite"));
        return path(name);
    }
    // Rewrites the file's JSON through `edit`.
    void edit(const QString& file, const std::function<void(json::Value&)>& change) {
        // Works only on text that parses and writes it out again whole. Changes that break the
        // JSON, or that depend on exact positions, are made on the raw bytes instead.
        auto v = json::parse(readAll(file));
        ASSERT_TRUE(v);
        change(*v);
        writeAll(file, json::write(*v));
    }
};

TEST_F(MoveFileTest, RoundTripsNamesAndSizesInTheWritersLayout) {
    struct Case {
        QString shop;
        qsizetype size;
    };
    // Sizes around the writer's 3 MiB pieces and a base64 group.
    const Case cases[] = {{"", 0}, {"Kamal \"& Sons\" \\ Ltd", 1}, {"සුමනා වෙළඳසැල", 3 << 20}, {"A", (3 << 20) + 2}};
    // The sizes cover each ending of base64: 0 bytes give empty data, 1 byte ends in two padding
    // signs, 3 MiB divides by 3 and needs none, and two bytes more end in one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shop.toStdString() + " / " + std::to_string(c.size));
        const QByteArray plain = somePlain(c.size);
        writeAll(path("plain.sqlite"), plain);
        const MoveHeader h{c.shop, QDateTime(QDate(2024, 12, 31), QTime(23, 59, 58, 7))};
        MoveFile::write(path("m.varnoke"), h, "0007", path("plain.sqlite"));

        const QByteArray text = readAll(path("m.varnoke"));
        // The start of the text is checked byte for byte because looksLikeMoveFile depends on it.
        // The time has three digits of milliseconds, so 7 is written as .007.
        EXPECT_TRUE(text.startsWith("{\"format\":\"varnoke-move-1\",\"header\":{\"shop\":"));
        EXPECT_TRUE(text.contains("\"created\":\"2024-12-31T23:59:58.007\"},\"iter\":150000,\"salt\":\""));
        const auto v = json::parse(text);
        ASSERT_TRUE(v);
        QList<QByteArray> keys;
        for (const auto& m : v->members) keys << m.first;
        EXPECT_EQ(keys, (QList<QByteArray>{"format", "header", "iter", "salt", "nonce", "data", "mac"}));
        EXPECT_EQ(crypto::unbase64(v->find("salt")->bytes)->size(), 12);
        // GCM adds no padding, so the decoded data is exactly as long as the snapshot. The 16
        // bytes of the tag are kept apart, in "mac".
        EXPECT_EQ(crypto::unbase64(v->find("data")->bytes)->size(), c.size);
        EXPECT_EQ(crypto::unbase64(v->find("mac")->bytes)->size(), 16);

        EXPECT_TRUE(MoveFile::looksLikeMoveFile(path("m.varnoke")));
        EXPECT_EQ(MoveFile::readHeader(path("m.varnoke")), h);
        MoveFile::decryptTo(path("m.varnoke"), "0007", path("out.sqlite"));
        EXPECT_EQ(readAll(path("out.sqlite")), plain);
        EXPECT_FALSE(QFile::exists(path("m.varnoke.partial")));
        EXPECT_FALSE(QFile::exists(path("out.sqlite.partial")));
    }
}

TEST_F(MoveFileTest, TwoWritesOfOneSnapshotDifferInEveryRandomPart) {
    const QByteArray plain = somePlain(5000);
    makeFile(plain, "a.varnoke");
    makeFile(plain, "b.varnoke");
    const auto a = json::parse(readAll(path("a.varnoke")));
    const auto b = json::parse(readAll(path("b.varnoke")));
    // PIN, header and snapshot are the same in both files, so the difference comes from the new
    // salt and nonce drawn for each write. Using a nonce twice with one key would break GCM.
    for (const char* key : {"salt", "nonce", "data", "mac"}) EXPECT_NE(a->find(key)->bytes, b->find(key)->bytes) << key;
    // Writing over an existing file replaces it.
    makeFile(somePlain(10, 3), "a.varnoke");
    MoveFile::decryptTo(path("a.varnoke"), "0123", path("out"));
    EXPECT_EQ(readAll(path("out")), somePlain(10, 3));
}

TEST_F(MoveFileTest, OpensFilesOtherWritersMayMake) {
    const QByteArray plain = somePlain(777);
    writeAll(path("plain.sqlite"), plain);
    // Another work factor: the reader takes it from the file.
    MoveFile::write(path("iter.varnoke"), header, "4321", path("plain.sqlite"), 20000);
    MoveFile::decryptTo(path("iter.varnoke"), "4321", path("out1"));
    EXPECT_EQ(readAll(path("out1")), plain);

    // Extra header members, authenticated in their order: a file written with them opens...
    json::Value extra = header.toJson();
    extra.add("till", json::Value::integer_(2));
    extra.add("note", json::Value::string_("සුමනා \"x\""));
    const QByteArray salt = crypto::randomBytes(12), nonce = crypto::randomBytes(12);
    const QByteArray key = crypto::pbkdf2Sha256("4321", salt, 10000);
    // The header and the count are authenticated with the data, so the same `extra` and the same
    // 10000 must go into the file below, or the tag would not fit.
    const auto sealed = crypto::aesGcmEncrypt(key, nonce, plain, MoveFile::aad(extra, 10000));
    json::Value file = json::Value::object_();
    file.add("format", json::Value::string_("varnoke-move-1"));
    file.add("header", extra);
    file.add("iter", json::Value::integer_(10000));
    file.add("salt", json::Value::string_(QString::fromLatin1(crypto::base64(salt))));
    file.add("nonce", json::Value::string_(QString::fromLatin1(crypto::base64(nonce))));
    file.add("data", json::Value::string_(QString::fromLatin1(crypto::base64(sealed.ciphertext))));
    file.add("mac", json::Value::string_(QString::fromLatin1(crypto::base64(sealed.tag))));
    const QByteArray compact = json::write(file);
    writeAll(path("extra.varnoke"), compact);
    // The members that the reader does not know are left out of the result, which equals the plain
    // header.
    EXPECT_EQ(MoveFile::readHeader(path("extra.varnoke")), header);
    MoveFile::decryptTo(path("extra.varnoke"), "4321", path("out2"));
    EXPECT_EQ(readAll(path("out2")), plain);

    // ...and keeps opening re-written with blanks or another member first, though not sniffed.
    QByteArray spaced = compact;
    // Puts blanks between the JSON tokens, where they change no value. Decryption still works, so
    // what is authenticated must be built from the parsed values and not from the text as it
    // stands in the file.
    spaced.replace(",\"", ", \n\"").replace("\":", "\": ").insert(1, "  ");
    writeAll(path("spaced.varnoke"), spaced);
    EXPECT_FALSE(MoveFile::looksLikeMoveFile(path("spaced.varnoke")));
    MoveFile::decryptTo(path("spaced.varnoke"), "4321", path("out3"));
    EXPECT_EQ(readAll(path("out3")), plain);
    // Turns the seven members by six places, which brings "mac" to the front and leaves "data"
    // last. The reader therefore cannot count on a fixed order.
    std::rotate(file.members.begin(), file.members.begin() + 6, file.members.end());
    writeAll(path("macfirst.varnoke"), json::write(file));
    EXPECT_FALSE(MoveFile::looksLikeMoveFile(path("macfirst.varnoke")));
    MoveFile::decryptTo(path("macfirst.varnoke"), "4321", path("out4"));
    EXPECT_EQ(readAll(path("out4")), plain);
    // The extra members are part of what was authenticated.
    member(*member(file, "header"), "till")->integer = 3;
    writeAll(path("edited.varnoke"), json::write(file));
    EXPECT_EQ(messageOf<RestoreException>([&] { MoveFile::decryptTo(path("edited.varnoke"), "4321", path("x")); }), kWrongPin);
}

TEST_F(MoveFileTest, RefusesDamagedAndForeignFilesWithoutWritingOutput) {
    const QByteArray plain = somePlain(4096);
    const QString good = makeFile(plain, "good.varnoke");
    const QByteArray goodText = readAll(good);
    auto str = [](const QByteArray& b) { return json::Value::string_(QString::fromLatin1(b)); };

    struct Case {
        const char* name;
        std::function<void(const QString&)> damage;
        QString message;
        QString pin = "0123";
    };
    // The message shows how far the reader came. Well-formed values that were changed reach the
    // tag check and read as a wrong PIN; text that is no JSON object of this format is not a move
    // file; a missing, malformed or out-of-range field is damage. So 'A' changed to 'B' in the
    // data gives the PIN message, while '*' is not base64 and gives damage. Counts of 9999 and
    // 10000001 are refused, whereas 10000 was accepted in the test before.
    const std::vector<Case> cases = {
        {"wrong pin", [](const QString&) {}, kWrongPin, "0124"},
        {"shop edited", [&](const QString& f) { edit(f, [&](json::Value& v) { member(*member(v, "header"), "shop")->bytes = "Kamal & Son"; }); }, kWrongPin},
        {"data byte", [&](const QString& f) { edit(f, [&](json::Value& v) { member(v, "data")->bytes[100] = member(v, "data")->bytes[100] == 'A' ? 'B' : 'A'; }); }, kWrongPin},
        {"tag byte", [&](const QString& f) { edit(f, [&](json::Value& v) { auto t = *crypto::unbase64(member(v, "mac")->bytes); t[0] = char(t[0] ^ 1); *member(v, "mac") = str(crypto::base64(t)); }); }, kWrongPin},
        {"iter lowered in range", [&](const QString& f) { edit(f, [&](json::Value& v) { member(v, "iter")->integer = 149999; }); }, kWrongPin},
        {"truncated", [&](const QString& f) { writeAll(f, goodText.left(goodText.size() - 30)); }, kNotMove},
        {"empty", [&](const QString& f) { writeAll(f, {}); }, kNotMove},
        {"text", [&](const QString& f) { writeAll(f, "hello, this is a note"); }, kNotMove},
        {"array", [&](const QString& f) { writeAll(f, "[1,2]"); }, kNotMove},
        {"locked backup", [&](const QString& f) { edit(f, [&](json::Value& v) { member(v, "format")->bytes = "varnoke-backup-1"; }); }, kNotMove},
        {"missing", [&](const QString& f) { QFile::remove(f); }, kNotMove},
        {"iter too small", [&](const QString& f) { edit(f, [&](json::Value& v) { member(v, "iter")->integer = 9999; }); }, kDamaged},
        {"iter too large", [&](const QString& f) { edit(f, [&](json::Value& v) { member(v, "iter")->integer = 10000001; }); }, kDamaged},
        {"iter as text", [&](const QString& f) { edit(f, [&](json::Value& v) { *member(v, "iter") = str("150000"); }); }, kDamaged},
        {"short nonce", [&](const QString& f) { edit(f, [&](json::Value& v) { *member(v, "nonce") = str(crypto::base64(QByteArray(8, 'n'))); }); }, kDamaged},
        {"empty salt", [&](const QString& f) { edit(f, [&](json::Value& v) { *member(v, "salt") = str(""); }); }, kDamaged},
        {"short tag", [&](const QString& f) { edit(f, [&](json::Value& v) { *member(v, "mac") = str(crypto::base64(QByteArray(15, 't'))); }); }, kDamaged},
        {"bad base64", [&](const QString& f) { edit(f, [&](json::Value& v) { member(v, "data")->bytes[10] = '*'; }); }, kDamaged},
        {"no header", [&](const QString& f) { edit(f, [&](json::Value& v) { v.members.erase(v.members.begin() + 1); }); }, kDamaged},
        {"no data", [&](const QString& f) { edit(f, [&](json::Value& v) { v.members.erase(v.members.begin() + 5); }); }, kDamaged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString f = path("bad.varnoke");
        // Starts again from the good text, so that damage from one case does not carry over to the
        // next.
        writeAll(f, goodText);
        c.damage(f);
        EXPECT_EQ(messageOf<RestoreException>([&] { MoveFile::decryptTo(f, c.pin, path("out.sqlite")); }), c.message);
        // Neither the output nor its partial file may remain, since the tag can be checked only
        // after the data has been read.
        EXPECT_FALSE(QFile::exists(path("out.sqlite")));
        EXPECT_FALSE(QFile::exists(path("out.sqlite.partial")));
    }
}

TEST_F(MoveFileTest, LargeFilesReadTheSameInAnyLayoutAndRefuseDamageAnywhere) {
    // Over two read buffers of text, ending in padding, so faults can sit across a buffer's edge.
    const QByteArray plain = somePlain((2 << 20) + 1);
    const QString good = makeFile(plain, "good.varnoke");
    const QByteArray goodText = readAll(good);
    // The 8 is the length of `"data":"`, so `data` is the position of the first base64 character
    // and `dataEnd` that of the closing quote.
    const qsizetype data = goodText.indexOf("\"data\":\"") + 8;
    const qsizetype dataEnd = goodText.indexOf('"', data);
    // The faults below sit around the first buffer's edge and need data that runs well past it.
    ASSERT_GT(dataEnd - data, 2 << 20);

    // Builds a change at an offset counted from the start of the data. It captures by value
    // because its arguments are gone by the time the change runs. An empty `with` deletes a
    // character, which leaves the last group short.
    auto at = [&](qsizetype offset, const QByteArray& with, int replacing = 1) {
        return [=](QByteArray& t) { t.replace(data + offset, replacing, with); };
    };
    struct Case {
        const char* name;
        std::function<void(QByteArray&)> change;
        QString message;  // empty: opens to the same bytes
        QString headerMessage = {};
    };
    const qsizetype edge = (1 << 20) - data;  // the first character after the first read buffer
    // An escaped slash means the same character in JSON, so that file still opens, even with the
    // escape near the buffer's edge. A raw line break is not allowed inside a JSON string, so it
    // spoils the whole text and not just the data. `headerMessage` is set only for such broken
    // text: bad base64 leaves the header readable.
    const std::vector<Case> cases = {
        {"as written", [](QByteArray&) {}, {}},
        {"an escaped character in the data", [&](QByteArray& t) { const qsizetype i = t.indexOf('/', data + edge); t.insert(i, '\\'); }, {}},
        {"a member after the tag", [](QByteArray& t) { t.insert(t.size() - 1, ",\"note\":[1,{\"a\":\"}\"}]"); }, {}},
        {"the data last", [&](QByteArray& t) {
             // Takes the member from its opening quote to the closing quote of its value, then
             // removes it with the comma before it, which is why the removal starts at data - 9
             // and is one longer. It goes back in just before the final brace.
             const QByteArray member = t.mid(data - 8, dataEnd + 1 - (data - 8));
             t.remove(data - 9, member.size() + 1);
             t.insert(t.size() - 1, "," + member);
         }, {}},
        {"padding inside", at(edge, "="), kDamaged},
        {"padding before the buffer's edge", at(edge - 1, "="), kDamaged},
        {"a stray character in the last group", at(dataEnd - data - 3, "*"), kDamaged},
        {"a group short", at(edge + 5, "", 1), kDamaged},
        {"a second data member", [](QByteArray& t) { t.insert(t.size() - 1, ",\"data\":\"QUJD\""); }, kWrongPin},
        {"a line break in the data", at(edge + 2, "\n"), kNotMove, kNotMove},
        {"cut inside the data", [&](QByteArray& t) { t.truncate(data + edge + 10); }, kNotMove, kNotMove},
        {"cut after the data", [&](QByteArray& t) { t.truncate(dataEnd + 1); }, kNotMove, kNotMove},
        {"bytes after the object", [](QByteArray& t) { t.append("x"); }, kNotMove, kNotMove},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray text = goodText;
        c.change(text);
        const QString f = path("edited.varnoke");
        writeAll(f, text);
        // Removes the output of the case before, so that what is found afterwards comes from this
        // one.
        QFile::remove(path("out.sqlite"));
        if (c.headerMessage.isEmpty()) EXPECT_EQ(MoveFile::readHeader(f), header);
        else EXPECT_EQ(messageOf<RestoreException>([&] { MoveFile::readHeader(f); }), c.headerMessage);
        if (c.message.isEmpty()) {
            MoveFile::decryptTo(f, "0123", path("out.sqlite"));
            EXPECT_EQ(readAll(path("out.sqlite")), plain);
        } else {
            EXPECT_EQ(messageOf<RestoreException>([&] { MoveFile::decryptTo(f, "0123", path("out.sqlite")); }), c.message);
            EXPECT_FALSE(QFile::exists(path("out.sqlite")));
        }
        EXPECT_FALSE(QFile::exists(path("out.sqlite.partial")));
    }
}

TEST_F(MoveFileTest, ReadsHeadersAndSniffs) {
    const QString good = makeFile(somePlain(100));
    // Editing the header breaks the tag, but readHeader takes no PIN and cannot check it. It
    // returns what the file says, which is proved only when the file is decrypted.
    edit(good, [](json::Value& v) { member(*member(v, "header"), "created")->bytes = "2025-03-04T09:07:03Z"; });
    EXPECT_EQ(MoveFile::readHeader(good).shop, "Kamal & Sons");
    edit(good, [](json::Value& v) { member(*member(v, "header"), "created")->bytes = "yesterday"; });
    EXPECT_EQ(messageOf<RestoreException>([&] { MoveFile::readHeader(good); }), kDamaged);
    edit(good, [](json::Value& v) { *member(*member(v, "header"), "shop") = json::Value::integer_(4); });
    EXPECT_EQ(messageOf<RestoreException>([&] { MoveFile::readHeader(good); }), kDamaged);
    writeAll(path("note.txt"), "not json");
    EXPECT_EQ(messageOf<RestoreException>([&] { MoveFile::readHeader(path("note.txt")); }), kNotMove);

    writeAll(path("short"), "{\"format\":\"varnoke-move-1\"");
    // The sniff looks only at how the text begins, so even this cut-off object passes. True means
    // the file is worth trying, not that it will open.
    EXPECT_TRUE(MoveFile::looksLikeMoveFile(path("short")));
    writeAll(path("locked"), "{\"format\":\"varnoke-backup-1\",\"header\":{}}");
    EXPECT_FALSE(MoveFile::looksLikeMoveFile(path("locked")));
    // Valid JSON with the right format, but not at the start, so it is not recognised. A missing
    // path and a folder also give false and do not throw.
    writeAll(path("late"), "{\"header\":{\"shop\":\"x\"},\"format\":\"varnoke-move-1\"}");
    EXPECT_FALSE(MoveFile::looksLikeMoveFile(path("late")));
    EXPECT_FALSE(MoveFile::looksLikeMoveFile(path("nothing-here")));
    EXPECT_FALSE(MoveFile::looksLikeMoveFile(dir.path()));
}

TEST_F(MoveFileTest, CreatedIsReadInEveryIso8601Form) {
    const QString f = makeFile(somePlain(100));
    // The same morning in two forms: a text without a zone is local time and must equal `at`, one
    // with a zone is converted to local. 10:30 at +0530 is 05:00 UTC, and 00:00 at -05 is also
    // 05:00 UTC.
    const QDateTime at(QDate(2025, 6, 9), QTime(10, 30), Qt::LocalTime);
    const QDateTime utc5(QDate(2025, 6, 9), QTime(5, 0), Qt::UTC);
    // Several texts name one moment: "10,5" is ten and a half hours, and both day 160 and Monday
    // of week 24 are 9 June 2025. 24:00 is midnight at the end of the day, so 8 June becomes 9
    // June at 0:00, but 24:30 does not exist. 2025 has no day 366, and a date may not mix the
    // forms with and without hyphens.
    const std::pair<const char*, std::optional<QDateTime>> cases[] = {
        {"2025-06-09T10:30:00.000", at},
        {"20250609T103000", at},
        {"20250609T1030", at},
        {"2025-06-09T10:30", at},
        {"2025-06-09T10,5", at},
        {"2025-06-09T10:30:00.000123", at},
        {"2025-W24-1T10:30:00", at},
        {"2025W241T103000", at},
        {"2025-160T10:30", at},
        {"2025160T1030", at},
        {"2025-06-08T24:00", QDateTime(QDate(2025, 6, 9), QTime(0, 0), Qt::LocalTime)},
        {"2025-06-09T05:00:00Z", utc5.toLocalTime()},
        {"20250609T103000+0530", utc5.toLocalTime()},
        {"2025-06-09T00:00-05", QDateTime(QDate(2025, 6, 9), QTime(5, 0), Qt::UTC).toLocalTime()},
        {"2025-0609T10:30", std::nullopt},
        {"2025-W54-1T10:00", std::nullopt},
        {"2025-366T10:00", std::nullopt},
        {"2025-06-09T25:00", std::nullopt},
        {"2025-06-09T24:30", std::nullopt},
        {"2025-02-30T10:00", std::nullopt},
        {"yesterday", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        // The copy `text = text` is needed because a lambda cannot capture a structured binding
        // directly before C++20.
        edit(f, [text = text](json::Value& v) { member(*member(v, "header"), "created")->bytes = text; });
        if (expected) EXPECT_EQ(MoveFile::readHeader(f).created, *expected);
        else EXPECT_EQ(messageOf<RestoreException>([&] { MoveFile::readHeader(f); }), kDamaged);
    }
}

TEST_F(MoveFileTest, AFailedWriteLeavesTheEarlierFile) {
    const QString target = makeFile(somePlain(1000, 1));
    const QByteArray before = readAll(target);
    // Other content and another size than the first snapshot, so a write that got through in whole
    // or in part would show in the comparison.
    writeAll(path("plain.sqlite"), somePlain(200000, 2));
    // The faults apply to paths containing the target's name, so the snapshot can be read and it
    // is the writing of the move file that fails, in three different ways.
    for (const FileSeam::Fault& fault : {FileSeam::Fault{"shop.varnoke", 5000}, FileSeam::Fault{"shop.varnoke", -1, true},
                                         FileSeam::Fault{"shop.varnoke", -1, false, true}}) {
        FileSeam::set(fault);
        EXPECT_THROW(MoveFile::write(target, header, "0123", path("plain.sqlite")), FileError);
        FileSeam::set(std::nullopt);
        EXPECT_EQ(readAll(target), before);
    }
    // Here it is the source that is missing. The caller gets the same kind of exception, and no
    // empty target is left behind.
    EXPECT_THROW(MoveFile::write(path("x.varnoke"), header, "0123", path("no-such-snapshot")), FileError);
    EXPECT_FALSE(QFile::exists(path("x.varnoke")));
}

} // namespace
