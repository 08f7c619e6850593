/*
 * Encrypts a shop's plain backup file under a random data key and decrypts it again with an
 * owner's PIN. The key file in the data folder holds that key, plus copies of it encrypted under
 * keys derived from PINs (wraps). A locked file carries wraps but not the bare key, so unlockTo
 * needs no key file. rememberOwnerPin must have stored a wrap for one of the given owners before
 * lockTo or lockInto can write anything. Locking streams the data into JSON, reads the result back
 * against the plain file and only then commits it; unlocking commits its output only after the tag
 * matches.
 */
#include "data/backup/backup_lock.h"

#include "data/atomic_file.h"
#include "data/backup/crypto.h"
#include "data/backup/worker.h"
#include "data/db/database.h"
#include "data/iso_time.h"
#include "data/json/ordered_json.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace varnoke::BackupLock {

namespace {

// The messages follow how far a reader got: not our format at all, no wrap that the PIN opens, a
// tag that does not match, or a structure that cannot be used.
const QString kNotABackup = QStringLiteral("That is not a Varnoke backup. Pick a file that ends in \".varnoke\" or \".sqlite\".");
const QString kWrongPin = QStringLiteral("That PIN doesn't open this backup. Use an owner's PIN the shop had when it was made.");
const QString kChanged = QStringLiteral("That backup file is damaged, or it was changed.");
const QString kDamaged = QStringLiteral("That backup file is damaged.");

// Bounds on the work a file may ask for before anything is derived.
constexpr qint64 kMinIterations = 10000;
// At this ceiling two wraps make exactly 20000000 rounds in total and still pass; a third puts the
// file over kMaxTotalIterations.
constexpr qint64 kMaxIterations = 10000000;
constexpr int kMaxWraps = 64;
constexpr qint64 kMaxTotalIterations = 20000000;

// Pieces of under a megabyte: a lock at every start holds a few MB, whatever the shop's size.
constexpr qint64 kPlainPiece = 3 << 18;   // a multiple of 3: its base64 has no padding
// A full plain piece of 786432 bytes becomes exactly 1048576 characters of base64, so a full piece
// on the writing side matches a full one on the reading side.
constexpr qint64 kTextPiece = 4 << 18;    // a multiple of 4
// What the check allows before and after the big member: the wraps and the tag, with room over.
constexpr qsizetype kHeadLimit = 1 << 20;
constexpr qsizetype kTailLimit = 64 << 10;
// A string longer than this comes out of the span parse as an offset and a size into the text
// instead of a copy. bytesOf and readShopName refuse such spans, so in practice only the data may
// be that long.
constexpr qsizetype kSpanOver = 4096;

// The data key encrypted under a key derived from one owner's PIN: salt and iter feed the
// derivation, nonce and mac belong to the encryption, and key is the ciphertext. Values from a
// file come through wrapOf, which enforces the sizes and the range of iter.
struct Wrap {
    QByteArray salt;
    qint64 iter = 0;
    QByteArray nonce;
    QByteArray key;
    QByteArray mac;
};

// The decoded key file: the bare data key, and the wraps as JSON members named by user id. The
// wraps stay undecoded, so a broken one does not stop the file from loading.
struct KeyFile {
    QByteArray key;
    json::Value owners = json::Value::object_();
};

// Every writer of one folder's key file takes this in turn.
std::shared_ptr<std::mutex> writerLock(const QString& dataFolder) {
    // guard protects only the map and is held briefly; the returned mutex is the one held during
    // the slow work. Handing it out as a shared pointer lets a worker keep it after the caller has
    // gone.
    static std::mutex guard;
    static std::map<QString, std::shared_ptr<std::mutex>> locks;
    // The absolute path is the key, so a relative and an absolute spelling of the same folder get
    // the same mutex.
    const QString key = QFileInfo(dataFolder).absoluteFilePath();
    std::lock_guard lock(guard);
    auto& m = locks[key];
    if (!m) m = std::make_shared<std::mutex>();
    return m;
}

// Decodes a base64 string member. With a size given the decoded length must match it; with the
// default of -1 any length but zero will do. A missing member, another type, a span or bad base64
// gives none.
std::optional<QByteArray> bytesOf(const json::Value* v, int size = -1) {
    if (!v || !v->isString() || v->isSpan()) return std::nullopt;
    auto b = crypto::unbase64(v->bytes);
    if (!b || (size >= 0 && b->size() != size) || (size < 0 && b->isEmpty())) return std::nullopt;
    return b;
}

// Gives a wrap only when its members are present with the right sizes and iter lies within the
// bounds, both ends included. This costs no key derivation, so it can run over a whole file before
// the expensive openWrap.
std::optional<Wrap> wrapOf(const json::Value& v) {
    if (!v.isObject()) return std::nullopt;
    Wrap w;
    const json::Value* iter = v.find("iter");
    if (!iter || !iter->isInteger() || iter->integer < kMinIterations || iter->integer > kMaxIterations) return std::nullopt;
    w.iter = iter->integer;
    auto salt = bytesOf(v.find("salt"));
    auto nonce = bytesOf(v.find("nonce"), crypto::kNonceSize);
    auto key = bytesOf(v.find("key"), crypto::kKeySize);
    auto mac = bytesOf(v.find("mac"), crypto::kTagSize);
    if (!salt || !nonce || !key || !mac) return std::nullopt;
    w.salt = *salt;
    w.nonce = *nonce;
    w.key = *key;
    w.mac = *mac;
    return w;
}

// A wrong PIN derives a different key, the wrap's tag then fails to match, and the result is none.
// The cast to int cannot overflow because wrapOf caps iter at 10000000. The cost is one full key
// derivation per call.
std::optional<QByteArray> openWrap(const Wrap& w, const QString& pin) {
    const crypto::WipedBytes typed(pin.toUtf8());
    const crypto::WipedBytes wrapping(crypto::pbkdf2Sha256(typed.bytes, w.salt, int(w.iter)));
    return crypto::aesGcmDecrypt(wrapping.bytes, w.nonce, w.key, w.mac);
}

// Encrypts the data key under the PIN with a new salt and nonce, so wrapping the same key with the
// same PIN twice gives different members. The PIN itself is not stored. The member names must stay
// those that wrapOf looks up.
json::Value makeWrap(const QByteArray& dataKey, const QString& pin) {
    const QByteArray salt = crypto::randomBytes(12);
    const QByteArray nonce = crypto::randomBytes(crypto::kNonceSize);
    const crypto::WipedBytes typed(pin.toUtf8());
    const crypto::WipedBytes wrapping(crypto::pbkdf2Sha256(typed.bytes, salt, kIterations));
    const crypto::Sealed sealed = crypto::aesGcmEncrypt(wrapping.bytes, nonce, dataKey);
    json::Value w = json::Value::object_();
    w.add(QStringLiteral("salt"), json::Value::string_(QString::fromLatin1(crypto::base64(salt))));
    w.add(QStringLiteral("iter"), json::Value::integer_(kIterations));
    w.add(QStringLiteral("nonce"), json::Value::string_(QString::fromLatin1(crypto::base64(nonce))));
    w.add(QStringLiteral("key"), json::Value::string_(QString::fromLatin1(crypto::base64(sealed.ciphertext))));
    w.add(QStringLiteral("mac"), json::Value::string_(QString::fromLatin1(crypto::base64(sealed.tag))));
    return w;
}

// None covers a missing, unreadable and malformed file alike; callers cannot tell these apart. The
// wraps are not checked here, so whoever uses one must pass it through wrapOf.
std::optional<KeyFile> loadKeyFile(const QString& dataFolder) {
    QFile f(keyFilePath(dataFolder));
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    auto doc = json::parse(f.readAll());
    if (!doc || !doc->isObject()) return std::nullopt;
    const json::Value* owners = doc->find("owners");
    auto key = bytesOf(doc->find("key"), crypto::kKeySize);
    if (!owners || !owners->isObject() || !key) return std::nullopt;
    return KeyFile{*key, *owners};
}

// Readers such as hasOwner and lockNow do not take the writer lock, so the file has to be replaced
// in one step: they must find either the old text or the new one.
void saveKeyFile(const QString& dataFolder, const KeyFile& k) {
    json::Value doc = json::Value::object_();
    doc.add(QStringLiteral("key"), json::Value::string_(QString::fromLatin1(crypto::base64(k.key))));
    doc.add(QStringLiteral("owners"), k.owners);
    writeFileAtomically(keyFilePath(dataFolder), json::write(doc));
}

// Sets owners[id] to the wrap: an existing member keeps its place, a new one goes last.
void putWrap(json::Value& owners, qint64 userId, json::Value wrap) {
    const QByteArray id = QByteArray::number(userId);
    bool replaced = false;
    // The walk goes on after the first match to drop repeats: with members 3, 7, 3 and a new wrap
    // for 3, the first is replaced and the last erased, leaving 3, 7.
    for (auto it = owners.members.begin(); it != owners.members.end();) {
        if (it->first != id) {
            ++it;
        } else if (!replaced) {
            it->second = wrap;
            replaced = true;
            ++it;
        } else {
            it = owners.members.erase(it);  // a duplicate from a hand-edited file
        }
    }
    if (!replaced) owners.members.emplace_back(id, std::move(wrap));
}

// A locked file read into memory (mapped when large), its structure decoded.
struct LockedDoc {
    // The file must outlive text, which may point straight into its mapping. Being declared first,
    // it is destroyed last.
    QFile file;
    QByteArray text;
    json::Value doc;
    // Points into text or into doc, not at a copy of its own. Once decodeDoc has run, neither may
    // be changed while the data is still being read.
    const char* data = nullptr;
    qint64 dataSize = 0;
    json::Value header;
    json::Value owners;
    QByteArray nonce;
    QByteArray mac;
};

// The "not a Varnoke backup" message for text that is not one.
void takeDoc(LockedDoc& d, std::optional<json::Value> doc) {
    if (!doc || !doc->isObject()) throw RestoreException(kNotABackup);
    const json::Value* format = doc->find("format");
    if (!format || !format->isString() || format->bytes != kFormat) throw RestoreException(kNotABackup);
    d.doc = std::move(*doc);
}

// Step one of every reader.
void openDoc(LockedDoc& d, const QString& path) {
    d.file.setFileName(path);
    if (!d.file.open(QIODevice::ReadOnly)) throw RestoreException(kNotABackup);
    const qint64 size = d.file.size();
    // Over a megabyte the file is mapped and text only refers to the mapping, so a large backup is
    // not copied into memory. Smaller files are read outright.
    if (size > (1 << 20)) {
        uchar* mapped = d.file.map(0, size);
        if (!mapped) throw RestoreException(kDamaged);
        d.text = QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), size);
    } else {
        d.text = d.file.readAll();
    }
    takeDoc(d, json::parseWithSpans(d.text, kSpanOver));
}

// Everything else a reader needs, checked before any work: otherwise "damaged".
void decodeDoc(LockedDoc& d) {
    const json::Value* header = d.doc.find("header");
    const json::Value* owners = d.doc.find("owners");
    const json::Value* data = d.doc.find("data");
    auto nonce = bytesOf(d.doc.find("nonce"), crypto::kNonceSize);
    auto mac = bytesOf(d.doc.find("mac"), crypto::kTagSize);
    if (!header || !header->isObject() || !owners || !owners->isObject() || !data || !data->isString() || !nonce || !mac)
        throw RestoreException(kDamaged);
    d.header = *header;
    d.owners = *owners;
    d.nonce = *nonce;
    d.mac = *mac;
    // Long data came back as a span, so its characters are found in text by offset; short data was
    // copied into the parsed document. Both branches point past the opening quote and leave the
    // quotes out of the size.
    if (data->isSpan()) {
        d.data = d.text.constData() + data->spanOffset;
        d.dataSize = data->spanSize;
    } else {
        d.data = data->bytes.constData();
        d.dataSize = data->bytes.size();
    }
    // Base64 with its padding comes in groups of four characters. Refusing other lengths here lets
    // decryptBody cut at multiples of four without splitting a group. Empty data passes.
    if (d.dataSize % 4 != 0) throw RestoreException(kDamaged);
}

// The associated data: the compact text of {"format", "header", "owners"}.
QByteArray associatedData(const json::Value& header, const json::Value& owners) {
    // Writer and readers both build this text, and it must come out byte for byte the same or the
    // tag fails. The order of the members is therefore part of the file format, and writeLocked
    // also uses this text as the start of the file.
    json::Value a = json::Value::object_();
    a.add(QStringLiteral("format"), json::Value::string_(QString::fromLatin1(kFormat)));
    a.add(QStringLiteral("header"), header);
    a.add(QStringLiteral("owners"), owners);
    return json::write(a);
}

// Decrypts the body piece by piece into `sink`; false when it does not authenticate. Bad base64
// is damage.
template <class Sink> bool decryptBody(const LockedDoc& d, const QByteArray& key, const QByteArray& aad, Sink sink) {
    // The sink gets plain data before the tag has been checked, so the caller must not treat it as
    // genuine until this returns true.
    crypto::GcmStream gcm(crypto::GcmStream::Mode::decrypt, key, d.nonce, aad);
    // The pieces' buffers are kept from piece to piece, so the memory is not taken and given
    // back hundreds of times.
    QByteArray sealed(kTextPiece / 4 * 3, Qt::Uninitialized), plain(kTextPiece / 4 * 3, Qt::Uninitialized);
    // For 2500000 characters the pieces are 1048576, 1048576 and 402848, and only the third is
    // decoded as the last. Empty data skips the loop and leaves just the tag to check.
    for (qint64 at = 0; at < d.dataSize; at += kTextPiece) {
        const qint64 n = std::min(kTextPiece, d.dataSize - at);
        const bool last = at + n == d.dataSize;
        // Padding may stand only at the very end of the data, so a '=' in an earlier piece is
        // damage.
        if (!last && std::memchr(d.data + at, '=', size_t(n))) throw RestoreException(kDamaged);
        const qint64 bytes = crypto::decodeBase64(d.data + at, n, sealed.data(), last);
        if (bytes < 0) throw RestoreException(kDamaged);
        gcm.update(sealed.constData(), bytes, plain.data());
        // The piece is a view of the buffer that the next round overwrites; a sink must use or
        // copy it before returning.
        sink(QByteArray::fromRawData(plain.constData(), bytes));
    }
    return gcm.finishDecrypt(d.mac);
}

void writeLocked(AtomicFile& out, const QString& plainFile, const QByteArray& key, const QByteArray& nonce,
                 const json::Value& header, const json::Value& owners) {
    QFile plain(plainFile);
    if (!plain.open(QIODevice::ReadOnly))
        throw FileError(QStringLiteral("Could not open %1: %2").arg(QDir::toNativeSeparators(plainFile), plain.errorString()));
    const QByteArray aad = associatedData(header, owners);
    // The file is the associated data's object, then the nonce, the data and the tag.
    QByteArray head = aad.left(aad.size() - 1);
    // The associated data's closing brace was cut off above, so these members continue the same
    // object. The data's string stays open until the loop has written the body.
    head += ",\"nonce\":\"" + crypto::base64(nonce) + "\",\"data\":\"";
    out.write(head);
    crypto::GcmStream gcm(crypto::GcmStream::Mode::encrypt, key, nonce, aad);
    // One set of buffers for every piece.
    QByteArray piece(kPlainPiece, Qt::Uninitialized), sealed(kPlainPiece, Qt::Uninitialized),
        text(kPlainPiece / 3 * 4, Qt::Uninitialized);
    for (;;) {
        const qint64 got = plain.read(piece.data(), kPlainPiece);
        if (got < 0)
            throw FileError(QStringLiteral("Could not read %1: %2").arg(QDir::toNativeSeparators(plainFile), plain.errorString()));
        if (got == 0) break;
        gcm.update(piece.constData(), got, sealed.data());
        out.write(text.constData(), crypto::encodeBase64(sealed.constData(), got, text.data()));
        // A short read is taken as the end of the file. Padding from encodeBase64 can then appear
        // only in the final piece, which the readers rely on.
        if (got < kPlainPiece) break;
    }
    // The tag is known only after the last piece, which is why mac stands behind the data. This
    // also closes the data string and the object.
    out.write("\",\"mac\":\"" + crypto::base64(gcm.finishEncrypt()) + "\"}");
}

// Where the big member's text begins: just past the opening quote of the top-level "data"
// value, or -1 when `head` does not reach it yet.
qsizetype bodyStart(const QByteArray& head) {
    // A small scanner is needed because the text breaks off in the middle of the data string and
    // cannot be parsed yet. It tracks nesting and strings so that only a key at depth 1 counts: in
    // {"header":{"data":"x"},"data":"AB the inner key is at depth 2 and is passed over, and the
    // result is the index of A.
    int depth = 0;
    bool inString = false, escape = false, keyNext = false, isKey = false, afterData = false, afterColon = false;
    qsizetype stringStart = 0;
    for (qsizetype i = 0; i < head.size(); ++i) {
        const char c = head.at(i);
        if (inString) {
            // The character after a backslash is skipped, so an escaped quote in a shop name does
            // not end the string.
            if (escape) escape = false;
            else if (c == '\\') escape = true;
            else if (c == '"') {
                inString = false;
                afterData = isKey && head.mid(stringStart, i - stringStart) == "data";
            }
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
        if (afterColon) {
            if (c == '"') return i + 1;
            afterColon = false;
        }
        if (afterData) {
            afterData = false;
            if (c == ':') {
                afterColon = true;
                continue;
            }
        }
        if (c == '"') {
            inString = true;
            // At depth 1 only a string following '{' or ',' is a key; a value that happens to read
            // data is not taken for one.
            isKey = depth == 1 && keyNext;
            keyNext = false;
            stringStart = i + 1;
        } else if (c == '{' || c == '[') {
            keyNext = ++depth == 1;
        } else if (c == '}' || c == ']') {
            --depth;
        } else if (c == ',') {
            keyNext = depth == 1;
        }
    }
    return -1;
}

// Reads the written file back as any reader would, in blocks of a megabyte: the members around
// the data as text, the data decoded, decrypted and compared with the plain file block by block,
// the tag at the end. Neither file is ever held whole.
void checkLocked(const QString& partial, const QString& plainFile, const QByteArray& key) {
    const auto mismatch = [] { return std::runtime_error("The locked copy does not match."); };
    QFile locked(partial), plain(plainFile);
    if (!locked.open(QIODevice::ReadOnly) || !plain.open(QIODevice::ReadOnly)) throw mismatch();
    QByteArray block(kTextPiece, Qt::Uninitialized);
    const auto readBlock = [&]() -> qint64 {
        const qint64 got = locked.read(block.data(), kTextPiece);
        if (got < 0) throw mismatch();
        return got;
    };

    // The members before the data, up to its opening quote.
    QByteArray head;
    // The scan starts over from the beginning after each block, and the quote normally turns up in
    // the first. A head that would pass two megabytes, or a file ending before the quote, is a
    // mismatch.
    qsizetype start = -1;
    qint64 got = 0;
    while (start < 0) {
        got = readBlock();
        if (got == 0 || head.size() + got > kHeadLimit + kTextPiece) throw mismatch();
        head.append(block.constData(), got);
        start = bodyStart(head);
    }
    // What the block held past the head goes to the data below.
    const qint64 over = head.size() - start;
    // These bytes are the start of the data, moved to the front of the block as though just read.
    // They fit, since the quote was found in the latest block and fewer bytes than that block held
    // can follow it.
    std::memmove(block.data(), head.constData() + start, size_t(over));
    got = over;
    head.truncate(start);

    LockedDoc front;
    try {
        // head ends with the data's opening quote, so adding a quote and a brace makes a complete
        // document with empty data. That gives the header, owners and nonce needed before
        // decrypting can start.
        takeDoc(front, json::parse(head + "\"}"));
    } catch (const RestoreException&) {
        throw mismatch();
    }
    const json::Value* header = front.doc.find("header");
    const json::Value* owners = front.doc.find("owners");
    const auto nonce = bytesOf(front.doc.find("nonce"), crypto::kNonceSize);
    if (!header || !header->isObject() || !owners || !owners->isObject() || !nonce) throw mismatch();
    const QByteArray aad = associatedData(*header, *owners);

    // The key comes from the caller and not from a wrap, so this checks the body and the tag but
    // does not try any PIN.
    crypto::GcmStream gcm(crypto::GcmStream::Mode::decrypt, key, *nonce, aad);
    // The data's text waiting for whole groups: a group is held back until the next block shows
    // whether it is the last, where padding may stand.
    QByteArray text(kTextPiece + 8, Qt::Uninitialized), sealed(kTextPiece / 4 * 3 + 6, Qt::Uninitialized),
        expected(kTextPiece / 4 * 3 + 6, Qt::Uninitialized);
    qint64 waiting = 0;
    QByteArray tail;
    bool ended = false;
    for (;;) {
        if (!ended) {
            // Base64 contains no quote, so the first one ends the data. From there on the bytes,
            // quote included, belong to the tail.
            const char* quote = static_cast<const char*>(std::memchr(block.constData(), '"', size_t(got)));
            const qint64 body = quote ? quote - block.constData() : got;
            std::memcpy(text.data() + waiting, block.constData(), size_t(body));
            waiting += body;
            if (quote) {
                ended = true;
                tail.append(quote, got - body);
            }
            // With 10 characters waiting, 2 are held and 8 decoded; with 12, a whole group of 4 is
            // held, as it might be the last. At most 4 are carried over, which the 8 spare bytes
            // in text allow for. At the end nothing is held.
            const qint64 held = ended ? 0 : (waiting % 4 == 0 ? std::min<qint64>(4, waiting) : waiting % 4);
            const qint64 now = waiting - held;
            if (ended && now % 4 != 0) throw mismatch();
            const qint64 bytes = crypto::decodeBase64(text.constData(), now, sealed.data(), ended);
            if (bytes < 0) throw mismatch();
            // Decrypts in place: sealed holds plain data from here on and is compared with the
            // same number of bytes from the plain file.
            gcm.update(sealed.constData(), bytes, sealed.data());
            if (plain.read(expected.data(), bytes) != bytes ||
                std::memcmp(expected.constData(), sealed.constData(), size_t(bytes)) != 0)
                throw mismatch();
            std::memmove(text.data(), text.constData() + now, size_t(held));
            waiting = held;
        } else {
            tail.append(block.constData(), got);
        }
        if (tail.size() > kTailLimit) throw mismatch();
        got = readBlock();
        if (got == 0) break;
    }
    // The data must have been closed by a quote, and the plain file must be used up; otherwise a
    // locked copy that stops early would pass as a match.
    if (!ended || !plain.atEnd()) throw mismatch();

    // The whole text with the data left out parses as any reader's would, with the same members.
    LockedDoc whole;
    try {
        // head ends in the data's opening quote and tail begins with its closing one, so joined
        // they are the written file with empty data. Hence dataSize must be 0 below.
        takeDoc(whole, json::parse(head + tail));
        decodeDoc(whole);
    } catch (const RestoreException&) {
        throw mismatch();
    }
    if (whole.dataSize != 0 || whole.nonce != *nonce || associatedData(whole.header, whole.owners) != aad) throw mismatch();
    // The tag comes from the tail, so it can be checked only once the whole file has been read. It
    // covers the header and owners as well as the data.
    if (!gcm.finishDecrypt(whole.mac)) throw mismatch();
}

} // namespace

QString keyFilePath(const QString& dataFolder) { return QDir(dataFolder).filePath(QStringLiteral("backup_lock.json")); }

// Adds or replaces one owner's wrap on a worker. A key file that does not load is replaced by one
// with a new random key; files locked earlier still open, because they carry their own wraps.
// Failures reach the caller through the future.
QFuture<void> rememberOwnerPin(const QString& dataFolder, qint64 userId, crypto::HeldPin pin) {
    auto lock = writerLock(dataFolder);
    return runOnWorker([dataFolder, userId, pin, lock] {
        // Held across load, change and save. Two PINs remembered at the same moment would
        // otherwise both start from the old file, and the later save would drop the other's wrap.
        std::lock_guard hold(*lock);
        KeyFile k;
        if (auto loaded = loadKeyFile(dataFolder)) k = std::move(*loaded);
        else k.key = crypto::randomBytes(crypto::kKeySize);
        putWrap(k.owners, userId, makeWrap(k.key, pin.text()));
        saveKeyFile(dataFolder, k);
    });
}

// Tells whether a well-formed wrap is stored for the user, not whether the present PIN opens it;
// confirmOwnerWrap finds that out. It reads the file on the calling thread.
bool hasOwner(const QString& dataFolder, qint64 userId) {
    const auto k = loadKeyFile(dataFolder);
    if (!k) return false;
    const json::Value* w = k->owners.find(QString::number(userId));
    return w && wrapOf(*w);
}

// Repairs a stored wrap that is malformed or does not open with this PIN. It does nothing without
// a key file or for a user with no wrap, so it does not add owners. The caller must have verified
// the PIN, since a wrong one would replace a good wrap.
QFuture<void> confirmOwnerWrap(const QString& dataFolder, qint64 userId, crypto::HeldPin pin) {
    auto lock = writerLock(dataFolder);
    return runOnWorker([dataFolder, userId, pin, lock] {
        try {
            std::lock_guard hold(*lock);
            auto k = loadKeyFile(dataFolder);
            if (!k) return;
            const json::Value* stored = k->owners.find(QString::number(userId));
            if (!stored) return;
            if (const auto w = wrapOf(*stored)) {
                const auto opened = openWrap(*w, pin.text());
                // The usual case ends here after one derivation and no write. Comparing with the
                // key also catches a wrap that opens but holds some other data key.
                if (opened && *opened == k->key) return;
            }
            putWrap(k->owners, userId, makeWrap(k->key, pin.text()));
            saveKeyFile(dataFolder, *k);
        } catch (...) {
            // Tried again at the next verified PIN.
        }
    });
}

// True means the key file is gone, including when there was none. It waits on the calling thread
// for a writer already at work, so that writer cannot put the file back after the removal.
bool forget(const QString& dataFolder) {
    auto lock = writerLock(dataFolder);
    std::lock_guard hold(*lock);
    QFile::remove(keyFilePath(dataFolder));
    return !QFile::exists(keyFilePath(dataFolder));
}

namespace {

// Locks one file on the calling thread. False means there is no key file or no usable wrap among
// the given owners, and nothing has been written; trouble after that point is thrown.
bool lockNow(const QSet<qint64>& ownerIds, const QString& dataFolder, const QString& lockedFile, const QString& plainFile,
             const QString& shopName, const QString& created, PlainCopy plain) {
    const auto k = loadKeyFile(dataFolder);
    if (!k) return false;
    json::Value owners = json::Value::object_();
    for (const auto& [name, wrap] : k->owners.members) {
        bool ok = false;
        const qint64 id = name.toLongLong(&ok);
        // A wrap no reader would take would make the whole file unreadable.
        if (ok && ownerIds.contains(id) && wrapOf(wrap)) owners.members.emplace_back(name, wrap);
    }
    if (owners.members.empty()) return false;
    json::Value header = json::Value::object_();
    header.add(QStringLiteral("shop"), json::Value::string_(shopName));
    header.add(QStringLiteral("created"), json::Value::string_(created));
    // The data key stays the same from backup to backup, and GCM must not see the same nonce twice
    // under one key, so each lock draws a new one.
    const QByteArray nonce = crypto::randomBytes(crypto::kNonceSize);
    AtomicFile out(lockedFile);
    writeLocked(out, plainFile, k->key, nonce, header, owners);
    // The order matters: finish the partial file, check it, give it its final name, and only then
    // delete the plain one. A failed check throws before commit, so the plain copy is still there.
    out.finish();
    checkLocked(out.partialPath(), plainFile, k->key);
    out.commit();
    if (plain == PlainCopy::goes) QFile::remove(plainFile);
    return true;
}

} // namespace

// Same work as lockInto, with a promise made and started here for callers that have none of their
// own.
QFuture<bool> lockTo(const QSet<qint64>& ownerIds, const QString& dataFolder, const QString& lockedFile,
                     const QString& plainFile, const QString& shopName, Clock clock, PlainCopy plain) {
    auto done = std::make_shared<QPromise<bool>>();
    done->start();
    QFuture<bool> answer = done->future();
    lockInto(std::move(done), ownerIds, dataFolder, lockedFile, plainFile, shopName, plain, std::move(clock));
    return answer;
}

// Answers through a promise the caller has already started. The result or the exception is set on
// the pool's thread, and the promise is finished in both cases.
void lockInto(std::shared_ptr<QPromise<bool>> done, const QSet<qint64>& ownerIds, const QString& dataFolder,
              const QString& lockedFile, const QString& plainFile, const QString& shopName, PlainCopy plain, Clock clock) {
    // Read before the job is queued, so the header shows when the lock was asked for and not when
    // the pool got round to it.
    const QString created = isoLocal(clock());
    backupPool().start([done, ownerIds, dataFolder, lockedFile, plainFile, shopName, created, plain] {
        {
            // Seconds of encrypting and checking run only when the till leaves the processor free.
            const IdleWhileRunning idle;
            try {
                done->addResult(lockNow(ownerIds, dataFolder, lockedFile, plainFile, shopName, created, plain));
            } catch (...) {
                done->setException(std::current_exception());
            }
        }
        // Outside the inner block, so idle has been destroyed before anyone waiting on the future
        // hears of the end.
        done->finish();
    });
}

// Locks the plain files one after another and counts those whose plain copy is gone afterwards. A
// file that fails is passed over and not counted, and a folder that cannot be listed gives 0, so
// the future does not carry an exception.
QFuture<int> lockPlainIn(const QString& folder, const QString& prefix, LockCallback lock) {
    struct Walk {
        QStringList files;
        int next = 0;
        int count = 0;
        LockCallback lock;
        QPromise<int> done;
    };
    auto walk = std::make_shared<Walk>();
    walk->lock = std::move(lock);
    walk->done.start();
    QFuture<int> result = walk->done.future();
    // The function holds a pointer to itself so that the callbacks can call it for the next file.
    // That cycle keeps it alive between steps and has to be broken at the end.
    auto step = std::make_shared<std::function<void()>>();
    *step = [walk, step] {
        if (walk->next >= walk->files.size()) {
            walk->done.addResult(walk->count);
            walk->done.finish();
            *step = nullptr;  // break the cycle
            // Clearing the function has destroyed the running closure, so walk and step must not
            // be used after it.
            return;
        }
        const QString plain = walk->files.at(walk->next++);
        // The 7 characters cut off are ".sqlite", which the listing below guarantees: day.sqlite
        // becomes day.varnoke.
        const QString locked = plain.left(plain.size() - 7) + QStringLiteral(".varnoke");
        QFuture<bool> f;
        try {
            f = walk->lock(plain, locked);
        } catch (...) {
            // A callback that throws at once is treated like one whose future fails: on to the
            // next file.
            return (*step)();
        }
        whenDone(
            f, QCoreApplication::instance(),
            [walk, step, plain](bool ok) {
                if (!ok) return (*step)();
                // A lock that lets the plain copy go has removed it already.
                whenDone(
                    runOnWorker([plain] { return removeFileIfExists(plain); }), QCoreApplication::instance(),
                    [walk, step](bool gone) {
                        if (gone) ++walk->count;
                        (*step)();
                    },
                    [step](std::exception_ptr) { (*step)(); });
            },
            [step](std::exception_ptr) { (*step)(); });
    };
    // The folder may be on a stick or a share, slow to answer: listed on a worker.
    whenDone(
        runOnWorker([folder, prefix] {
            QStringList files;
            for (const QString& name : listFiles(folder))
                if (name.startsWith(prefix) && name.endsWith(QLatin1String(".sqlite"))) files << QDir(folder).filePath(name);
            return files;
        }),
        QCoreApplication::instance(),
        [walk, step](const QStringList& files) {
            walk->files = files;
            (*step)();
        },
        [step](std::exception_ptr) { (*step)(); });
    return result;
}

// Decrypts into outputFile on a worker, trying the PIN against the wraps in turn. Any owner's PIN
// will do, and the caller need not say whose it is.
QFuture<void> unlockTo(const QString& lockedFile, const QString& typed, const QString& outputFile) {
    return runOnWorker([lockedFile, pin = crypto::HeldPin(typed), outputFile] {
        LockedDoc d;
        openDoc(d, lockedFile);
        std::vector<Wrap> wraps;
        try {
            decodeDoc(d);
            // The count, shape and total rounds are checked over all the wraps before the first
            // derivation. A single malformed wrap refuses the whole file, which is why lockNow
            // leaves such wraps out.
            if (d.owners.members.size() > size_t(kMaxWraps)) throw RestoreException(kDamaged);
            qint64 total = 0;
            for (const auto& [name, w] : d.owners.members) {
                auto wrap = wrapOf(w);
                if (!wrap) throw RestoreException(kDamaged);
                total += wrap->iter;
                wraps.push_back(std::move(*wrap));
            }
            if (total > kMaxTotalIterations) throw RestoreException(kDamaged);
        } catch (const RestoreException&) {
            throw;
        } catch (...) {
            throw RestoreException(kDamaged);
        }
        std::optional<QByteArray> key;
        for (const Wrap& w : wraps) {
            key = openWrap(w, pin.text());
            if (key && key->size() == crypto::kKeySize) break;
            key.reset();
        }
        // Also reached when the file has no wraps at all.
        if (!key) throw RestoreException(kWrongPin);
        const QByteArray aad = associatedData(d.header, d.owners);
        AtomicFile out(outputFile);
        bool authentic = false;
        try {
            authentic = decryptBody(d, *key, aad, [&](const QByteArray& piece) { out.write(piece); });
        } catch (const RestoreException&) {
            // Damage found in the base64 keeps its own message, and a FileError from writing the
            // output passes through below, so a full disk is not reported as a damaged backup.
            throw;
        } catch (const FileError&) {
            throw;
        } catch (...) {
            throw RestoreException(kDamaged);
        }
        // Header and owners are part of the associated data, so an altered shop name ends here
        // just like altered data. The output has not been committed at this point.
        if (!authentic) throw RestoreException(kChanged);
        out.commit();
    });
}

// The header is stored unencrypted, so no PIN is needed. The tag is not checked either: the name
// is simply what the file says.
QString readShopName(const QString& lockedFile) {
    LockedDoc d;
    openDoc(d, lockedFile);
    const json::Value* header = d.doc.find("header");
    const json::Value* shop = header && header->isObject() ? header->find("shop") : nullptr;
    if (!shop || !shop->isString() || shop->isSpan()) throw RestoreException(kDamaged);
    return shop->text();
}

// A quick test on the first 40 bytes without parsing. It relies on format being the first member
// and on the text having no spaces, as writeLocked produces it. A file that cannot be opened gives
// false.
bool looksLikeLockedBackup(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray head = f.read(40);
    return head.contains(QByteArray("\"format\":\"") + kFormat + '"');
}

// The first 4 bytes of an HMAC under the data key, as 8 hex digits. The tag stays the same while
// PINs and owners change, and becomes another one only with a new data key.
std::optional<QString> shopFolderTag(const QString& dataFolder) {
    const auto k = loadKeyFile(dataFolder);
    if (!k) return std::nullopt;
    return QString::fromLatin1(crypto::hmacSha256(k->key, "Varnoke Backups folder").left(4).toHex());
}

} // namespace varnoke::BackupLock
