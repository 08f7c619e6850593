// Writes the fuzz targets' seed files with the program's own writers (small files; locked ones
// with 10,000 rounds): fuzz_seeds <corpus folder>. Each run makes new keys and nonces, so commit
// the output only when a format changes.
#include "data/backup/backup_lock.h"
#include "data/backup/backup_settings.h"
#include "data/backup/crypto.h"
#include "data/backup/move_file.h"
#include "data/json/ordered_json.h"
#include "data/repos/held_cart_repo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <openssl/evp.h>
#include <sqlite3.h>

#include <cstdio>
#include <memory>

using namespace varnoke;

namespace {

// Set once by main before the first put(), which builds each seed's path from it.
QString corpus;

// Each target has its own subfolder, made when needed, and a seed of the same name is replaced. A
// short write ends the program with status 1 rather than leaving a cut seed behind a successful
// run.
void put(const char* target, const char* name, const QByteArray& bytes) {
    const QString dir = QDir(corpus).filePath(QString::fromLatin1(target));
    QDir().mkpath(dir);
    QFile f(QDir(dir).filePath(QString::fromLatin1(name)));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s/%s\n", target, name);
        std::exit(1);
    }
}

QByteArray read(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) std::exit(1);
    return f.readAll();
}

QByteArray b64(const QByteArray& b) { return crypto::base64(b); }

// A wrap of the data key as the key file keeps it, with 10,000 rounds instead of the program's own.
json::Value wrap(const QByteArray& dataKey, const QString& pin) {
    // The PIN and this salt give the key that encrypts the data key. Salt and nonce are new in
    // each call, so two owners' wraps of the same data key share no bytes by design, and the salt
    // must be stored for the PIN to open the wrap again.
    const QByteArray salt = crypto::randomBytes(12);
    const QByteArray nonce = crypto::randomBytes(crypto::kNonceSize);
    const auto sealed = crypto::aesGcmEncrypt(crypto::pbkdf2Sha256(pin.toUtf8(), salt, 10000), nonce, dataKey);
    json::Value w = json::Value::object_();
    w.add(QStringLiteral("salt"), json::Value::string_(QString::fromLatin1(b64(salt))));
    // Must be the count used for the derivation above, or the PIN derives another key. 10,000 is
    // also the least that roundsAsked() counts: a key file with two wraps asks for 20,000, under
    // the 40,000 of kRoundsToDerive, so the target still derives.
    w.add(QStringLiteral("iter"), json::Value::integer_(10000));
    w.add(QStringLiteral("nonce"), json::Value::string_(QString::fromLatin1(b64(nonce))));
    w.add(QStringLiteral("key"), json::Value::string_(QString::fromLatin1(b64(sealed.ciphertext))));
    // The GCM tag is kept apart from the ciphertext; with a wrong PIN the tag does not match,
    // which is how a reader can tell.
    w.add(QStringLiteral("mac"), json::Value::string_(QString::fromLatin1(b64(sealed.tag))));
    return w;
}

// A small real SQLite file to lock.
QString smallDatabase(const QString& folder) {
    const QString path = QDir(folder).filePath(QStringLiteral("plain.sqlite"));
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    // The page size has to come before the first table, since SQLite fixes it when the database is
    // first written. 512 bytes is the smallest it takes and keeps the seed short. The second name
    // puts multi-byte UTF-8 into the file.
    sqlite3_exec(db, "PRAGMA page_size=512; CREATE TABLE products(id INTEGER PRIMARY KEY, name TEXT);"
                     "INSERT INTO products(name) VALUES('Tea'),('සීනි');", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return path;
}

QByteArray manifest(const QByteArray& extra) {
    // The extra text lands inside "files", after the windowsPortable member, and the closing
    // braces end "files" and then the manifest. So it must be empty or start with a comma followed
    // by a whole member.
    return R"({"release":"1.4.0","version":"1.4.0+21","build":21,"notes":{"en":["Faster bills"],"si":["වේගවත් බිල්"]},)"
           R"("files":{"windowsPortable":{"url":"https://updates.example.test/varnoke-1.4.0.zip","sha256":")" +
           QByteArray(64, 'a') + R"(","size":5242880})" + extra + "}}";
}

QByteArray signedManifest(const QByteArray& body) {
    // A new key pair is made in each call and its private half is dropped at the end, so the
    // signature can be checked only with the public key on the second line of the result.
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> pctx(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr),
                                                                      &EVP_PKEY_CTX_free);
    EVP_PKEY* raw = nullptr;
    EVP_PKEY_keygen_init(pctx.get());
    EVP_PKEY_keygen(pctx.get(), &raw);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(raw, &EVP_PKEY_free);
    // An Ed25519 public key is 32 bytes and its signature 64. The sizes go in as the room
    // available and come back as the bytes written.
    QByteArray pub(32, '\0');
    size_t pubSize = 32;
    EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(pub.data()), &pubSize);
    // The signature covers this first line as well as the body, but the line is not in the output:
    // a reader has to put it in front of the body again before verifying.
    const QByteArray message = "Varnoke-update-v1\n" + body;
    QByteArray sig(64, '\0');
    size_t sigSize = 64;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // No digest is named because Ed25519 does its own hashing; OpenSSL signs with it only in one
    // call over the whole message, not in pieces.
    EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get());
    EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(sig.data()), &sigSize,
                   reinterpret_cast<const unsigned char*>(message.constData()), message.size());
    return b64(sig) + "\n" + b64(pub) + "\n" + body;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds <corpus folder>\n");
        return 2;
    }
    corpus = QString::fromLocal8Bit(argv[1]);
    QTemporaryDir work;
    const QString folder = work.path();
    const QString plain = smallDatabase(folder);
    const QString shop = QStringLiteral("Lanka \"Tools\" ශ්‍රී");

    // The key file with two owners, and the locked backups it makes.
    const QByteArray dataKey = crypto::randomBytes(crypto::kKeySize);
    // The member names are the owner ids as text, the same 1 and 2 that lockTo() is given below.
    // Both wraps hold one data key, so either PIN leads to it.
    json::Value owners = json::Value::object_();
    owners.add(QStringLiteral("1"), wrap(dataKey, QStringLiteral("1234")));
    owners.add(QStringLiteral("2"), wrap(dataKey, QStringLiteral("5678")));
    json::Value keyFile = json::Value::object_();
    keyFile.add(QStringLiteral("key"), json::Value::string_(QString::fromLatin1(b64(dataKey))));
    keyFile.add(QStringLiteral("owners"), owners);
    QFile kf(BackupLock::keyFilePath(folder));
    kf.open(QIODevice::WriteOnly);
    kf.write(json::write(keyFile));
    // Closed before anything reads it back, so that no bytes are still in the buffer when put()
    // copies the file and lockTo() works from the folder.
    kf.close();
    put("key_file", "two_owners.json", read(BackupLock::keyFilePath(folder)));
    put("ordered_json", "key_file.json", read(BackupLock::keyFilePath(folder)));

    const QString locked = QDir(folder).filePath(QStringLiteral("locked.varnoke"));
    const QString empty = QDir(folder).filePath(QStringLiteral("empty.sqlite"));
    // Leaves a file of zero bytes, for seeds whose body is empty; the temporary QFile closes it at
    // the end of the statement.
    QFile(empty).open(QIODevice::WriteOnly);
    // result() waits for the locking to finish, so the file is complete when it is read on the
    // next line.
    if (!BackupLock::lockTo({1}, folder, locked, plain, shop).result()) return 1;
    put("locked_backup", "one_owner.varnoke", read(locked));
    // Writes to the same path as the seed before, which is already copied into the corpus. Here
    // the shop name is empty too.
    if (!BackupLock::lockTo({1, 2}, folder, locked, empty, QString()).result()) return 1;
    put("locked_backup", "two_owners_empty.varnoke", read(locked));

    // Move files.
    const QString move = QDir(folder).filePath(QStringLiteral("shop.varnoke"));
    MoveFile::write(move, MoveHeader{shop, QDateTime(QDate(2024, 3, 5), QTime(9, 7, 3, 120))}, QStringLiteral("1234"),
                    plain, 10000);
    put("move_file", "small_shop.varnoke", read(move));
    // The other end of the range from the first move file: no shop name, no body and a time
    // without milliseconds.
    MoveFile::write(move, MoveHeader{QString(), QDateTime(QDate(2025, 12, 31), QTime(23, 59, 59))}, QStringLiteral("1234"),
                    empty, 10000);
    put("move_file", "empty_shop.varnoke", read(move));

    // Backup settings, full and empty.
    BackupSettings s;
    s.folderPath = QStringLiteral("/media/usb/Varnoke Backups");
    s.bookmark = QStringLiteral("token");
    s.lastVersion = QStringLiteral("1.3.0+20");
    s.lastBackupAt = QDateTime(QDate(2024, 3, 5), QTime(9, 7, 3, 120));
    s.lastExternalAt = QDateTime(QDate(2024, 3, 4), QTime(23, 0));
    s.lastExternalError = QStringLiteral("The backup folder is full.");
    s.needsOwner = true;
    // Saved to one fixed file in the work folder, so this content must be copied out before the
    // default settings below replace it.
    s.save(folder);
    put("backup_settings", "full.json", read(BackupSettings::filePath(folder)));
    put("ordered_json", "backup_settings.json", read(BackupSettings::filePath(folder)));
    BackupSettings().save(folder);
    put("backup_settings", "empty.json", read(BackupSettings::filePath(folder)));

    // Held carts: products, custom lines and an advance.
    const QByteArray cart = HeldCartRepo::encodeItems({HeldItem{7, std::nullopt, std::nullopt, 2},
                                                      HeldItem{std::nullopt, QStringLiteral("Repair ශ්‍රී \"x\""), 150000, 1}},
                                                     50000, QStringLiteral("card")).toUtf8();
    put("held_cart", "lines_and_advance.json", cart);
    // One product line alone, with an advance of zero.
    put("held_cart", "one_line.json",
        HeldCartRepo::encodeItems({HeldItem{1, std::nullopt, std::nullopt, 60}}, 0, QStringLiteral("cash")).toUtf8());
    put("ordered_json", "held_cart.json", cart);

    // Update manifests as the maker serves them, and one signed.
    put("update_manifest", "portable.json", manifest(""));
    // Adds a second file through the extra text, with its leading comma. It differs from the first
    // in having a port in the address, a digest in capital letters and a size of 1.
    put("update_manifest", "two_files.json",
        manifest(R"(,"windowsSetup":{"url":"https://updates.example.test:8443/setup.exe","sha256":")" + QByteArray(64, 'B') +
                 R"(","size":1})"));
    put("ordered_json", "manifest.json", manifest(""));
    put("update_signature", "signed.txt", signedManifest(manifest("")));

    // Typed money and phone numbers: the country, a line feed, the text.
    const char* typed[][2] = {{"LK", "077 123 4567"}, {"LK", "+94771234567"}, {"US", "(202) 555-0143"},
                              {"GB", "+44 20 7946 0958"}, {"LK", "1,234.50"}, {"LK", "0x1F"}, {"LK", "-2.5e2"},
                              {"XX", "1000000000"}, {"LK", "০৭৭১২৩৪৫৬৭"}};
    // Raised before use, so the nine rows become typed_1.txt to typed_9.txt; the first holds "LK",
    // a line feed and "077 123 4567", the shape splitAtLine() takes apart. New rows belong at the
    // end, or the later seeds change their names.
    int i = 0;
    for (const auto& [country, text] : typed)
        put("typed_text", qPrintable(QStringLiteral("typed_%1.txt").arg(++i)), QByteArray(country) + "\n" + text);
    std::printf("seeds written to %s\n", argv[1]);
    return 0;
}
