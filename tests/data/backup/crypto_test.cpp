#include "data/backup/crypto.h"

#include <gtest/gtest.h>

using namespace varnoke;
using namespace varnoke::crypto;

namespace {
QByteArray hex(const char* h) { return QByteArray::fromHex(QByteArray(h)); }
} // namespace

TEST(Crypto, Pbkdf2MatchesThePublishedVectors) {
    // RFC 7914, section 11.
    EXPECT_EQ(pbkdf2Sha256("passwd", "salt", 1, 64),
              hex("55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
                  "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"));
    EXPECT_EQ(pbkdf2Sha256("Password", "NaCl", 80000, 64),
              hex("4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
                  "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d"));
}

TEST(Crypto, GcmMatchesThePublishedVectorWithAssociatedData) {
    // The published AES-256-GCM test case 16 (McGrew and Viega), with associated data.
    const QByteArray key = hex("feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308");
    const QByteArray nonce = hex("cafebabefacedbaddecaf888");
    const QByteArray plain = hex("d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a72"
                                 "1c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b39");
    const QByteArray aad = hex("feedfacedeadbeeffeedfacedeadbeefabaddad2");
    const Sealed s = aesGcmEncrypt(key, nonce, plain, aad);
    EXPECT_EQ(s.ciphertext, hex("522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa"
                                "8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662"));
    EXPECT_EQ(s.tag, hex("76fc6ece0f4e1768cddf8853bb2d551b"));
    EXPECT_EQ(aesGcmDecrypt(key, nonce, s.ciphertext, s.tag, aad), plain);

    // Streaming in odd pieces gives the same bytes.
    GcmStream enc(GcmStream::Mode::encrypt, key, nonce, aad);
    QByteArray out;
    enc.update(plain.constData(), 7, out);
    enc.update(plain.constData() + 7, plain.size() - 7, out);
    EXPECT_EQ(out, s.ciphertext);
    EXPECT_EQ(enc.finishEncrypt(), s.tag);

    // Any change, a short tag (which OpenSSL would accept) or other associated data: refused.
    QByteArray flipped = s.ciphertext;
    flipped[3] = char(flipped[3] ^ 1);
    EXPECT_FALSE(aesGcmDecrypt(key, nonce, flipped, s.tag, aad));
    EXPECT_FALSE(aesGcmDecrypt(key, nonce, s.ciphertext, s.tag.left(12), aad));
    EXPECT_FALSE(aesGcmDecrypt(key, nonce, s.ciphertext, s.tag, aad + "x"));
    EXPECT_THROW(aesGcmEncrypt(key.left(16), nonce, plain), CryptoError);
    EXPECT_THROW(aesGcmEncrypt(key, nonce.left(8), plain), CryptoError);
}

// A PIN or a key made from one is overwritten where it lay, not only let go.
TEST(Crypto, WipeOverwritesASecretWhereItLay) {
    QByteArray key = pbkdf2Sha256("1234", "salt", 10000);
    const QByteArray keyThere = QByteArray::fromRawData(key.constData(), key.size());
    wipe(key);
    EXPECT_TRUE(key.isEmpty());
    EXPECT_EQ(keyThere, QByteArray(kKeySize, '\0'));

    QString pin(4, u'7');
    const QString pinThere = QString::fromRawData(pin.constData(), pin.size());
    wipe(pin);
    EXPECT_TRUE(pin.isEmpty());
    EXPECT_EQ(pinThere, QString(4, QChar(0)));
}

TEST(Crypto, RandomBytesComeFromTheInjectedSource) {
    EXPECT_EQ(randomBytes(32).size(), 32);
    EXPECT_NE(randomBytes(16), randomBytes(16));
    setRandomSource([](int n) { return QByteArray(n, '\x07'); });
    EXPECT_EQ(randomBytes(4), QByteArray(4, '\x07'));
    setRandomSource({});
    EXPECT_NE(randomBytes(4), QByteArray(4, '\x07'));
}

TEST(Crypto, HmacAndStrictBase64) {
    // RFC 4231, test case 2.
    EXPECT_EQ(hmacSha256("Jefe", "what do ya want for nothing?"),
              hex("5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"));
    EXPECT_EQ(base64("any carnal pleas"), "YW55IGNhcm5hbCBwbGVhcw==");
    EXPECT_EQ(unbase64("YW55IGNhcm5hbCBwbGVhcw=="), QByteArray("any carnal pleas"));
    EXPECT_EQ(unbase64(""), QByteArray());
    for (const char* bad : {"YW55IGNhcm5hbCBwbGVhcw", "YW55IGNhcm5hbCBwbGVhcw=", "YW55IGNh cm5hbCBwbGVhcw==",
                            "YW55IGNhcm5hbCBwbGVhcx==", "YW5=IGNhcm5hbCBwbGVhcw==", "YW55-GNhcm5hbCBwbGVhcw==",
                            "YW55IGNhcm5hbCBwbGVhcw==\n"})
        EXPECT_FALSE(unbase64(bad)) << bad;
}

TEST(Crypto, Base64AgreesWithAnIndependentCodecOnEveryByteAndLength) {
    // Every byte value in every position of a group, and the lengths that end in each padding.
    QByteArray all;
    for (int i = 0; i < 256 * 3; ++i) all.append(char((i * 7 + i / 256) & 0xFF));
    for (qsizetype n : {0, 1, 2, 3, 4, 5, 766, 767, 768}) {
        const QByteArray bytes = all.left(n);
        SCOPED_TRACE(n);
        EXPECT_EQ(base64(bytes), bytes.toBase64());
        EXPECT_EQ(unbase64(bytes.toBase64()), bytes);
    }
    // A piece of a longer text takes no padding; the final piece does, at its end only.
    const QByteArray text = all.left(8).toBase64();  // "...=" after two groups
    char out[12];
    EXPECT_EQ(decodeBase64(text.constData(), 8, out, false), 6);
    EXPECT_EQ(decodeBase64(text.constData(), 12, out, false), -1);
    EXPECT_EQ(decodeBase64(text.constData(), 12, out, true), 8);
    EXPECT_EQ(QByteArray(out, 8), all.left(8));
    EXPECT_EQ(decodeBase64(text.constData(), 10, out, true), -1);
}

namespace {

// What the holder's seam saw: the bytes of each PIN as they were overwritten.
struct WipesSeen {
    std::shared_ptr<std::vector<QByteArray>> seen = std::make_shared<std::vector<QByteArray>>();
    WipesSeen() {
        varnoke::crypto::HeldPin::setWipeSeen([seen = seen](const QByteArray& b) { seen->push_back(b); });
    }
    ~WipesSeen() { varnoke::crypto::HeldPin::setWipeSeen({}); }
};

// A PIN held by the screen and by a job's capture is overwritten once both let it go, never
// while one of them still reads it.
TEST(HeldPin, TheLastHolderOverwritesTheBytes) {
    using varnoke::crypto::HeldPin;
    WipesSeen wipes;
    QString typed = QStringLiteral("4821");
    auto screen = std::make_unique<HeldPin>(typed);
    std::function<QString()> job = [pin = *screen] { return pin.text(); };
    typed.fill(u'0');
    EXPECT_EQ(screen->text(), "4821");  // a buffer of its own
    screen.reset();
    EXPECT_TRUE(wipes.seen->empty());
    EXPECT_EQ(job(), "4821");
    job = nullptr;
    ASSERT_EQ(wipes.seen->size(), 1u);
    EXPECT_EQ(wipes.seen->front(), QByteArray(4 * int(sizeof(QChar)), '\0'));
    EXPECT_TRUE(HeldPin().isEmpty());
}

} // namespace
