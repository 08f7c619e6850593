/*
 * Checks the parts an update check is built from, without a network. Manifest text is parsed
 * against an expected host into a release, a build, notes and packages, and the build number
 * decides whether it is newer than the running program. The signature check covers a prefix line
 * followed by the exact manifest bytes. The last tests turn settings into a configuration with its
 * address, key and limits, and keep the time of the last check in a small JSON file.
 */
#include "app_version.h"
#include "data/update/update_config.h"
#include "data/update/update_manifest.h"
#include "data/update/update_signature.h"
#include "data/update/update_state.h"
#include "support/https_test_server.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace varnoke;

namespace {

const QString kHost = QStringLiteral("updates.example.test");
// A well-formed SHA-256 in hex: 64 digits for 32 bytes. Parsing looks at the form only, so no file
// needs to match it.
const QByteArray kSha = QByteArray(64, 'a');

// The files argument is the inside of the "files" object, pasted in as raw text, so a test can
// write entries no JSON writer would produce. An empty one gives "files":{}.
QByteArray manifestWith(const QByteArray& files, const QByteArray& extra = {}) {
    return R"({"release":"1.4.0","version":"1.4.0+21","build":21)" + extra + R"(,"files":{)" + files + "}}";
}
// The size is text and not a number so that its spelling survives: "10.0" and "0" reach the parser
// just as written.
QByteArray entry(const QByteArray& url, const QByteArray& sha = kSha, const QByteArray& size = "1000") {
    return R"({"url":")" + url + R"(","sha256":")" + sha + R"(","size":)" + size + "}";
}

// Gives the parser's message, or "<parsed>" when nothing was thrown, so input that is wrongly
// accepted shows up as a mismatch. Other exception types aren't caught and fail the test by
// themselves.
QString parseError(const QByteArray& bytes) {
    try {
        UpdateManifest::parse(bytes, kHost);
    } catch (const UpdateFormatException& e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("<parsed>");
}

// The input mixes good and odd parts. The host is matched without regard to case, and port 8443
// doesn't make it another host. Unknown keys are passed over, the number 7 is dropped from the
// English notes while its neighbours stay, and "fr" vanishes because its value isn't a list.
TEST(UpdateManifestParse, ReadsEveryFieldAndKeepsTheDigestInLowerCase) {
    const QByteArray bytes = R"({"release":"1.4.0","version":"1.4.0+21","build":21,"date":"2025-01-01","x":1,
        "notes":{"en":["Faster bills", 7, "Sinhala receipts"],"si":["වේගවත් බිල්"],"fr":"not a list"},
        "files":{"windowsSetup":{"url":"https://UPDATES.example.test/s.exe","sha256":")" +
                             QByteArray(64, 'C') + R"(","size":5242880,"extra":true},
                 "windowsPortable":{"url":"https://updates.example.test:8443/p.zip","sha256":")" + kSha +
                             R"(","size":1}}})";
    const UpdateManifest m = UpdateManifest::parse(bytes, kHost);
    EXPECT_EQ(m.release, "1.4.0");
    EXPECT_EQ(m.build, 21);
    EXPECT_EQ(m.notesFor("en"), QStringList({"Faster bills", "Sinhala receipts"}));
    EXPECT_EQ(m.notesFor("si"), QStringList({QStringLiteral("වේගවත් බිල්")}));
    EXPECT_EQ(m.notes.count("fr"), 0u);
    // An assertion that stops the test, since the lines below dereference the package.
    ASSERT_TRUE(m.package(UpdateTarget::windowsSetup));
    EXPECT_EQ(m.package(UpdateTarget::windowsSetup)->sha256, QString(64, u'c'));
    EXPECT_EQ(m.package(UpdateTarget::windowsSetup)->size, 5242880);
    EXPECT_EQ(m.package(UpdateTarget::windowsPortable)->url, QUrl("https://updates.example.test:8443/p.zip"));
    EXPECT_FALSE(m.package(UpdateTarget::mac));
}

TEST(UpdateManifestParse, RefusesWhatCannotBeTrusted) {
    struct Case {
        const char* what;
        QByteArray bytes;
        const char* error;
    };
    // Each file entry has one flaw and is otherwise right, so the error can only come from that
    // flaw. 21.0 and 10.0 equal whole numbers but are refused, so the parser has to look at how a
    // number is written and not only at its value. The message names the platform whose entry is
    // bad, and one bad entry refuses the whole manifest.
    const Case cases[] = {
        {"not JSON", "{\"release\":", "not JSON"},
        {"not UTF-8", "{\"release\":\"\xff\"}", "not JSON"},
        {"an array", "[1,2]", "not an object"},
        {"build as a real", R"({"release":"1.4.0","version":"v","build":21.0})", "release, version or build missing"},
        {"build as text", R"({"release":"1.4.0","version":"v","build":"21"})", "release, version or build missing"},
        {"build 0", R"({"release":"1.4.0","version":"v","build":0})", "release, version or build missing"},
        {"no version", R"({"release":"1.4.0","build":21})", "release, version or build missing"},
        {"version a number", R"({"release":"1.4.0","version":1,"build":21})", "release, version or build missing"},
        {"mac over http", manifestWith(R"("mac":)" + entry("http://updates.example.test/m.dmg")), "bad file entry: mac"},
        {"another host", manifestWith(R"("windowsSetup":)" + entry("https://elsewhere.test/s.exe")),
         "bad file entry: windowsSetup"},
        {"a relative url", manifestWith(R"("windowsSetup":)" + entry("/s.exe")), "bad file entry: windowsSetup"},
        {"63 digits", manifestWith(R"("windowsPortable":)" + entry("https://updates.example.test/p.zip", QByteArray(63, 'a'))),
         "bad file entry: windowsPortable"},
        {"not hex", manifestWith(R"("windowsPortable":)" + entry("https://updates.example.test/p.zip", QByteArray(63, 'a') + "g")),
         "bad file entry: windowsPortable"},
        {"size 0", manifestWith(R"("windowsPortable":)" + entry("https://updates.example.test/p.zip", kSha, "0")),
         "bad file entry: windowsPortable"},
        {"size a real", manifestWith(R"("windowsPortable":)" + entry("https://updates.example.test/p.zip", kSha, "10.0")),
         "bad file entry: windowsPortable"},
        {"url missing", manifestWith(R"("windowsSetup":{"sha256":")" + kSha + R"(","size":1})"), "bad file entry: windowsSetup"},
    };
    for (const Case& c : cases) EXPECT_EQ(parseError(c.bytes), QString::fromUtf8(c.error)) << c.what;
}

// Unlike an object with a bad field, an entry that is no object at all ("soon" or null) is skipped
// and the manifest still parses. Missing files and notes of the wrong type are no error either.
TEST(UpdateManifestParse, AbsentOrOddEntriesAreNoPackage) {
    const UpdateManifest none = UpdateManifest::parse(R"({"release":"1.4.0","version":"v","build":21,"notes":[1]})", kHost);
    EXPECT_TRUE(none.files.empty());
    EXPECT_TRUE(none.notesFor("en").isEmpty());
    const UpdateManifest odd = UpdateManifest::parse(manifestWith(R"("mac":"soon","windowsSetup":null)"), kHost);
    EXPECT_TRUE(odd.files.empty());
}

TEST(UpdateManifest, NewerByBuildNumberOnly) {
    UpdateManifest m;
    // A release below the running 1.3.0, to show that it plays no part in the comparison.
    m.release = QStringLiteral("0.1");
    // An equal build isn't newer: 20 against 20 is false, 21 is true. A running version with no
    // number after a plus, such as "1.3.0" or "1.3.0+x", loses even to build 1. The first row
    // spells out the tuple type, which the other rows take over.
    for (auto [build, running, newer] : {std::tuple{20, "1.3.0+20", false}, {21, "1.3.0+20", true}, {19, "1.3.0+20", false},
                                         {1, "1.3.0", true}, {1, "1.3.0+x", true}, {21, "2+3+20", true}}) {
        m.build = build;
        EXPECT_EQ(m.isNewerThan(QString::fromLatin1(running)), newer) << build << " against " << running;
    }
    // Without a version, against this program's own, whatever its build number is.
    const QString own = QString::fromLatin1(appVersion);
    // Build 0 is below or equal to any real build, and 2^40 is above them. The large one also
    // needs a 64-bit comparison: cut to 32 bits, 2^40 becomes 0 and would no longer be newer.
    for (auto [build, newer] : {std::pair{qint64(0), false}, {qint64(1) << 40, true}}) {
        m.build = build;
        EXPECT_EQ(m.isNewerThan(own), newer) << build;
        EXPECT_EQ(m.isNewerThan(), newer) << build;
    }
}

// The fallback goes to English only. While just Sinhala notes exist, asking for English gives
// none; once English is there, Tamil, which has no notes, gets the English ones.
TEST(UpdateManifest, NotesFallBackToEnglishThenToNone) {
    UpdateManifest m;
    m.notes[QStringLiteral("si")] = {QStringLiteral("සිංහල")};
    EXPECT_TRUE(m.notesFor("en").isEmpty());
    EXPECT_EQ(m.notesFor("si").size(), 1);
    m.notes[QStringLiteral("en")] = {QStringLiteral("English")};
    EXPECT_EQ(m.notesFor("ta"), QStringList({"English"}));
}

TEST(UpdateSignatureVerify, OnlyTheSignedBytesUnderTheRightKeyAndPrefix) {
    test::TestSigner signer, other;
    const QByteArray prefix = "Varnoke-update-v1\n";
    const QByteArray manifest = manifestWith({});
    const QByteArray sig = signer.signatureText(prefix, manifest);
    EXPECT_TRUE(UpdateSignature::verify(manifest, sig, signer.publicKey(), prefix));
    // White space around the Base64 text, such as line ends added to the signature file, must not
    // spoil a good signature.
    EXPECT_TRUE(UpdateSignature::verify(manifest, "  " + sig.trimmed() + "\r\n\n", signer.publicKey(), prefix));

    QByteArray changed = manifest;
    // The manifest ends in "}}", so this turns the first of the two braces into "!". The length
    // stays the same and a single byte differs.
    changed[changed.size() - 2] = '!';
    EXPECT_FALSE(UpdateSignature::verify(changed, sig, signer.publicKey(), prefix));
    EXPECT_FALSE(UpdateSignature::verify(manifest, sig, other.publicKey(), prefix));
    // The signature is bound to the prefix, so one made for v1 doesn't hold under v2 even with the
    // same key and manifest.
    EXPECT_FALSE(UpdateSignature::verify(manifest, sig, signer.publicKey(), "Varnoke-update-v2\n"));
    // Signed without the prefix line.
    EXPECT_FALSE(UpdateSignature::verify(manifest, signer.sign(manifest).toBase64(), signer.publicKey(), prefix));
    // 63 bytes, not Base64, empty, a key of the wrong size, an all-zero key.
    EXPECT_FALSE(UpdateSignature::verify(manifest, signer.sign(prefix + manifest).left(63).toBase64(), signer.publicKey(), prefix));
    EXPECT_FALSE(UpdateSignature::verify(manifest, "not base64!", signer.publicKey(), prefix));
    EXPECT_FALSE(UpdateSignature::verify(manifest, "", signer.publicKey(), prefix));
    EXPECT_FALSE(UpdateSignature::verify(manifest, sig, signer.publicKey().left(31), prefix));
    EXPECT_FALSE(UpdateSignature::verify(manifest, sig, QByteArray(32, '\0'), prefix));
}

// The address, the key and the prefix are the only inputs. The manifest's path is added to the
// address, the 64 hex digits become 32 bytes, and the prefix gains the line break that is part of
// the signed bytes.
TEST(UpdateConfigFromSettings, BuildsTheAddressAndRefusesMalformedSettings) {
    const QString key = QStringLiteral("3B6A27BCCEB6A42D62A3A8D02A6F0D73653215771DE243A63AC048A18B59DA29");
    const UpdateConfig c = makeUpdateConfig(QStringLiteral("https://updates.example.test:8443"), key,
                                            QStringLiteral("Varnoke-update-v1"));
    EXPECT_EQ(c.manifestUrl, QUrl("https://updates.example.test:8443/varnoke/update/latest.json"));
    EXPECT_EQ(c.publicKey.toHex().toUpper(), key.toLatin1());
    EXPECT_EQ(c.signingPrefix, "Varnoke-update-v1\n");
    // No version is passed in, so this value comes from the program itself, and the literal has to
    // change along with it.
    EXPECT_EQ(c.appVersion, "1.3.0+20");
    // The time-outs and the cap of the documents.
    EXPECT_EQ(c.checkConnectTimeout.count(), 15000);
    EXPECT_EQ(c.checkHeaderTimeout.count(), 20000);
    EXPECT_EQ(c.checkIdleTimeout.count(), 20000);
    EXPECT_EQ(c.downloadConnectTimeout.count(), 20000);
    EXPECT_EQ(c.downloadHeaderTimeout.count(), 30000);
    EXPECT_EQ(c.downloadIdleTimeout.count(), 60000);
    // 256 times 1024 bytes. The service tests check this limit to the byte, so they have to change
    // with it.
    EXPECT_EQ(c.maxDocumentBytes, 262144);
    EXPECT_TRUE(c.extraTrustedCertificates.isEmpty());

    // Each of these calls spoils one argument and keeps the other two right: among them plain
    // http, a path after the host, a key of 62 digits (31 bytes) and a prefix without its "v".
    EXPECT_THROW(makeUpdateConfig("http://updates.example.test", key, "Varnoke-update-v1"), std::invalid_argument);
    EXPECT_THROW(makeUpdateConfig("https://updates.example.test/x", key, "Varnoke-update-v1"), std::invalid_argument);
    EXPECT_THROW(makeUpdateConfig("https://updates.example.test", QString(64, u'0'), "Varnoke-update-v1"), std::invalid_argument);
    EXPECT_THROW(makeUpdateConfig("https://updates.example.test", key.left(62), "Varnoke-update-v1"), std::invalid_argument);
    EXPECT_THROW(makeUpdateConfig("https://updates.example.test", key, "Varnoke-update-1"), std::invalid_argument);
    // The port as the configure step takes it: 1 to 65535, no leading zeros.
    const std::pair<const char*, bool> ports[] = {{":1", true},      {":65535", true},  {":443", true},  {"", true},
                                                  {":0", false},     {":08443", false}, {":65536", false},
                                                  {":99999", false}, {":", false},      {"\n", false}};
    // An empty port is fine, but a colon without digits isn't. The row with only a line break
    // needs a match of the whole text, since a pattern ending in $ would also match before a final
    // line break.
    for (const auto& [port, ok] : ports) {
        const QString prefix = QStringLiteral("https://updates.example.test") + QString::fromLatin1(port);
        if (ok) EXPECT_NO_THROW(makeUpdateConfig(prefix, key, "Varnoke-update-v1")) << port;
        else EXPECT_THROW(makeUpdateConfig(prefix, key, "Varnoke-update-v1"), std::invalid_argument) << port;
    }
    // This build has no update settings: updates are off.
    EXPECT_FALSE(builtUpdateConfig());
}

// A missing file, text that isn't JSON, a wrong type and a string that is no date all read as "no
// check yet", so a damaged file can't stop the program from checking again.
TEST(UpdateStateFile, KeepsTheLastCheckAndTreatsAnythingOddAsNone) {
    QTemporaryDir dir;
    EXPECT_FALSE(UpdateState::lastCheck(dir.path()));
    const QDateTime t(QDate(2025, 3, 5), QTime(9, 7, 3, 120));
    UpdateState::saveLastCheck(dir.path(), t);
    EXPECT_EQ(UpdateState::lastCheck(dir.path()), t);
    QFile f(dir.filePath("update_check.json"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The time is written as local time, with milliseconds and without a zone offset, which is why
    // it reads back equal to the local time saved above.
    EXPECT_EQ(f.readAll(), R"({"lastCheck":"2025-03-05T09:07:03.120"})");
    f.close();
    for (const QByteArray& bad : {QByteArray("garbage"), QByteArray(R"({"lastCheck":12})"),
                                  QByteArray(R"({"lastCheck":"yesterday"})"), QByteArray("[]")}) {
        // Truncating matters because the texts differ in length: the end of a longer one would
        // otherwise stay behind a shorter one.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bad);
        f.close();
        EXPECT_FALSE(UpdateState::lastCheck(dir.path())) << bad.toStdString();
    }
    // A folder that cannot be written is no failure.
    UpdateState::saveLastCheck(dir.filePath("missing/folder"), t);
}

} // namespace
