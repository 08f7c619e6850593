/*
 * Runs the update service against a local HTTPS server, first the check and then the download. A
 * check fetches the manifest and its signature from the address with ".sig" added, and ends in one
 * of a few results; the tests set the server's routes and compare. A download goes into a folder
 * under a given name and either leaves the whole, verified file or throws, leaving any earlier
 * file as it was. The server, its routes and the signing key belong to the fixture, so a route
 * stays in force within a test until it is set again.
 */
#include "data/atomic_file.h"
#include "data/update/update_service.h"
#include "support/https_test_server.h"
#include "support/core_util.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

using namespace varnoke;
using namespace varnoke::test;
using Route = HttpsTestServer::Route;
using namespace std::chrono_literals;

namespace {

// Ends in a line break because this is the configured form, used as it is for signing and for
// verifying.
const QByteArray kPrefix = "Varnoke-update-v1\n";
const QString kManifest = QStringLiteral("/varnoke/update/latest.json");

// Each test gets its own server and signing key, which config() ties together. The running build
// is 20, so in these tests a manifest with build 21 is newer and one with 20 or 19 is not.
class UpdateServiceTest : public ::testing::Test {
protected:
    UpdateConfig config() {
        UpdateConfig c;
        c.manifestUrl = server.url(kManifest);
        c.publicKey = signer.publicKey();
        c.signingPrefix = kPrefix;
        c.appVersion = QStringLiteral("1.3.0+20");
        // The test server's certificate is accepted only through this list; a test below clears it
        // to get an untrusted host.
        c.extraTrustedCertificates = {server.certificate()};
        return c;
    }
    // The version here carries no build number, so the result can only come from the "build"
    // field. With a package address the entry has a well-formed digest and size that match no
    // file, which is enough because a check doesn't fetch the package.
    QByteArray manifest(int build, const QByteArray& packageUrl = {}) {
        QByteArray files;
        if (!packageUrl.isEmpty())
            files = R"(,"files":{"windowsPortable":{"url":")" + packageUrl + R"(","sha256":")" + QByteArray(64, 'b') +
                    R"(","size":10}})";
        return R"({"release":"1.4.0","version":"1.4.0","build":)" + QByteArray::number(build) + files + "}";
    }
    // Serves the manifest and its signature (the signature over `signedBytes` when given).
    void publish(const QByteArray& bytes, const QByteArray& signedBytes = {}) {
        // Passing other bytes to sign gives a genuine signature by the right key, only for another
        // manifest. That is how the bad signature case is made.
        Route m;
        m.body = bytes;
        server.setRoute(kManifest, m);
        Route s;
        s.body = signer.signatureText(kPrefix, signedBytes.isEmpty() ? bytes : signedBytes);
        server.setRoute(kManifest + ".sig", s);
    }
    // Builds a new service each time, so no check can lean on what an earlier one fetched.
    UpdateCheck check(const UpdateConfig& c) {
        UpdateService service(c);
        return await(service.check(), 30000);
    }

    HttpsTestServer server;
    TestSigner signer;
};

TEST_F(UpdateServiceTest, CheckResultsByWhatTheHostServes) {
    const QByteArray host = "https://127.0.0.1:" + QByteArray::number(server.port());
    struct Case {
        const char* what;
        std::function<void()> serve;
        UpdateCheckResult result;
    };
    // The rows run in order on one server, and routes left by a row remain. The redirect row still
    // has the 404 signature of the row before it, so its result must come from the manifest's own
    // failure. Content that arrives but can't be accepted is badFile, a 404 on either document is
    // notAvailable, and a transfer that is refused or broken off counts as noInternet.
    const Case cases[] = {
        {"newer", [&] { publish(manifest(21)); }, UpdateCheckResult::available},
        {"same build", [&] { publish(manifest(20)); }, UpdateCheckResult::upToDate},
        {"older", [&] { publish(manifest(19)); }, UpdateCheckResult::upToDate},
        {"bad signature", [&] { publish(manifest(21), manifest(22)); }, UpdateCheckResult::badFile},
        {"package on another host", [&] { publish(manifest(21, "https://elsewhere.test/p.zip")); }, UpdateCheckResult::badFile},
        {"package on this host", [&] { publish(manifest(21, host + "/p.zip")); }, UpdateCheckResult::available},
        {"signed but not JSON", [&] { publish("{nope"); }, UpdateCheckResult::badFile},
        {"manifest 404", [&] { server.setRoute(kManifest, Route{.status = 404, .body = "gone"}); }, UpdateCheckResult::notAvailable},
        {"signature 404",
         [&] {
             publish(manifest(21));
             server.setRoute(kManifest + ".sig", Route{.status = 404});
         },
         UpdateCheckResult::notAvailable},
        {"redirect to plain http",
         [&] { server.setRoute(kManifest, Route{.status = 302, .location = "http://127.0.0.1:" + QByteArray::number(server.port()) + "/x.json"}); },
         UpdateCheckResult::noInternet},
        {"manifest one byte over the cap",
         [&] {
             // The spaces go in right after the opening brace, where JSON allows them, and the
             // padded text is what gets signed. It is therefore valid in every way except its
             // size: 262145 bytes against a cap of 262144.
             QByteArray big = manifest(21);
             big.insert(1, QByteArray(262145 - big.size(), ' '));
             publish(big);
         },
         UpdateCheckResult::noInternet},
    };
    for (const Case& c : cases) {
        c.serve();
        const UpdateCheck got = check(config());
        // Compared as int so that a failure prints plain numbers.
        EXPECT_EQ(int(got.result), int(c.result)) << c.what;
        // A manifest is handed out only for a good answer, newer or not. With any failure there is
        // none, so callers must look at the result before using it.
        const bool withManifest = c.result == UpdateCheckResult::available || c.result == UpdateCheckResult::upToDate;
        EXPECT_EQ(got.manifest.has_value(), withManifest) << c.what;
    }
    // Exactly at the cap is still read.
    QByteArray full = manifest(21);
    full.insert(1, QByteArray(262144 - full.size(), ' '));
    publish(full);
    EXPECT_EQ(int(check(config()).result), int(UpdateCheckResult::available));
}

// Both documents may be moved. The service asks for the signature beside the configured address
// and not beside the place the manifest was redirected to, so a host that moves the manifest has
// to redirect "/old.json.sig" as well.
TEST_F(UpdateServiceTest, ARedirectedManifestIsFollowed) {
    publish(manifest(21));
    Route moved;
    moved.status = 302;
    moved.location = server.url(kManifest).toEncoded();
    server.setRoute("/old.json", moved);
    server.setRoute("/old.json.sig", moved);
    UpdateConfig c = config();
    c.manifestUrl = server.url("/old.json");
    // The signature's address is the manifest's with ".sig": it redirects to the manifest itself,
    // whose bytes are no signature.
    EXPECT_EQ(int(check(c).result), int(UpdateCheckResult::badFile));
    Route sig;
    sig.status = 302;
    sig.location = server.url(kManifest + ".sig").toEncoded();
    server.setRoute("/old.json.sig", sig);
    EXPECT_EQ(int(check(c).result), int(UpdateCheckResult::available));
}

TEST_F(UpdateServiceTest, StallsServerDownAndUntrustedHostsAreNoInternet) {
    // Short limits keep the stalling cases quick. The connect limit is longer because the
    // connection itself does succeed until the server is shut down.
    UpdateConfig quick = config();
    quick.checkConnectTimeout = 2s;
    quick.checkHeaderTimeout = 600ms;
    quick.checkIdleTimeout = 600ms;
    server.setRoute(kManifest, Route{.body = manifest(21), .mode = Route::Mode::stallHeaders});
    EXPECT_EQ(int(check(quick).result), int(UpdateCheckResult::noInternet)) << "no headers";
    // Repeating the 48-byte manifest 50 times gives 2400 bytes, so some of the body can arrive
    // before it stalls.
    server.setRoute(kManifest, Route{.body = manifest(21).repeated(50), .mode = Route::Mode::stallBody});
    EXPECT_EQ(int(check(quick).result), int(UpdateCheckResult::noInternet)) << "stalled body";

    // A certificate nobody vouches for.
    publish(manifest(21));
    // Both documents were just published correctly, so the certificate is the only thing left to
    // object to. The signature set there also serves the trickle case below.
    UpdateConfig untrusted = config();
    untrusted.extraTrustedCertificates.clear();
    EXPECT_EQ(int(check(untrusted).result), int(UpdateCheckResult::noInternet));

    // A body that trickles in within the idle gap arrives.
    server.setRoute(kManifest, Route{.body = manifest(21), .mode = Route::Mode::trickle, .trickleBytes = 20, .trickleMs = 20});
    // 48 bytes in pieces of 20 make three pieces 20 ms apart, far inside the 600 ms idle limit.
    EXPECT_EQ(int(check(quick).result), int(UpdateCheckResult::available)) << "trickle";

    // Has to be the last case, as the server isn't started again.
    server.shutDown();
    EXPECT_EQ(int(check(quick).result), int(UpdateCheckResult::noInternet)) << "server down";
}

// ---- download

class UpdateDownloadTest : public UpdateServiceTest {
protected:
    // The folder is only named here and not created, so the download has to make it.
    void SetUp() override {
        folder = dir.filePath("Varnoke update");
        body = HttpsTestServer::generatedBytes(0, 300000);
        server.setRoute("/p.zip", Route{.body = body});
    }
    // A negative size and an empty digest stand for the true values of the body. They are worked
    // out at the call, so a test that changes the body has to ask for a new package.
    UpdatePackage package(qint64 size = -1, QString sha = {}) {
        return {server.url("/p.zip"), sha.isEmpty() ? sha256(body) : sha, size < 0 ? body.size() : size};
    }
    static QString sha256(const QByteArray& b) {
        return QString::fromLatin1(QCryptographicHash::hash(b, QCryptographicHash::Sha256).toHex());
    }
    // The download's failure text, or "<done>".
    QString downloadFailure(UpdateService& service, const UpdatePackage& p, std::shared_ptr<UpdateCancel> cancel = {},
                            std::function<void(double)> progress = {}) {
        // Only UpdateException is turned into text; another kind of exception leaves this helper
        // and fails the test.
        try {
            await(service.download(p, folder, "Varnoke-1.4.0-build21-Windows-Portable.zip", cancel, progress), 30000);
        } catch (const UpdateException& e) {
            return e.message();
        }
        return QStringLiteral("<done>");
    }
    // Lists whatever files are there and not just the expected name, so a leftover partial file
    // shows up. A folder that doesn't exist gives an empty list.
    QStringList files() const { return QDir(folder).entryList(QDir::Files); }
    // A missing file reads as empty bytes, which can't equal the bodies used here.
    QByteArray finalBytes() const {
        QFile f(QDir(folder).filePath("Varnoke-1.4.0-build21-Windows-Portable.zip"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir dir;
    QString folder;
    QByteArray body;
};

TEST_F(UpdateDownloadTest, AWholePackageArrivesWithItsProgressAndReplacesAnEarlierOne) {
    UpdateService service(config());
    QList<double> progress;
    EXPECT_EQ(downloadFailure(service, package(), {}, [&](double f) { progress.append(f); }), "<done>");
    EXPECT_EQ(finalBytes(), body);
    EXPECT_EQ(files(), QStringList({"Varnoke-1.4.0-build21-Windows-Portable.zip"}));
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_DOUBLE_EQ(progress.last(), 1.0);
    // Equal neighbours are allowed, so the progress may repeat a value but must not go back.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));

    // Much shorter than the first package, 1000 bytes against 300000, so writing over the earlier
    // file without cutting it would leave old bytes at the end and fail the comparison.
    body = HttpsTestServer::generatedBytes(5, 1000);
    server.setRoute("/p.zip", Route{.body = body});
    EXPECT_EQ(downloadFailure(service, package()), "<done>");
    EXPECT_EQ(finalBytes(), body);
}

TEST_F(UpdateDownloadTest, AFailedDownloadLeavesNoPartialAndKeepsTheEarlierFile) {
    UpdateService service(config());
    // Puts a good file in place first. The cases below mean nothing without it, hence the
    // assertion.
    ASSERT_EQ(downloadFailure(service, package()), "<done>");
    const QByteArray earlier = body;

    struct Case {
        const char* what;
        std::function<void()> serve;
        std::function<UpdatePackage()> package;
        QString failure;  // empty: any text
    };
    // The server sends 300000 bytes. A package that promises 300001 fails at the end, with the
    // same message as a wrong digest, while one that promises 299999 fails as too big. Unlike the
    // manifest, a package isn't fetched through a redirect: 302 is reported as an error like 404.
    const Case cases[] = {
        {"a byte short", [&] {}, [&] { return package(body.size() + 1); }, "the file did not arrive whole"},
        {"a byte over", [&] {}, [&] { return package(body.size() - 1); }, "the file is bigger than it should be"},
        {"wrong SHA-256", [&] {}, [&] { return package(-1, QString(64, u'0')); }, "the file did not arrive whole"},
        {"redirect",
         [&] { server.setRoute("/p.zip", Route{.status = 302, .location = server.url("/q.zip").toEncoded()}); },
         [&] { return package(); }, "the website answered 302"},
        {"missing", [&] { server.setRoute("/p.zip", Route{.status = 404}); }, [&] { return package(); },
         "the website answered 404"},
        {"cut short", [&] { server.setRoute("/p.zip", Route{.body = body, .mode = Route::Mode::cutShort}); },
         [&] { return package(body.size() + 1); }, {}},
    };
    for (const Case& c : cases) {
        // Routes outlive a row, so the good one is restored before each. The rows that serve
        // nothing of their own depend on it.
        server.setRoute("/p.zip", Route{.body = body});
        c.serve();
        const QString failure = downloadFailure(service, c.package());
        if (c.failure.isEmpty()) EXPECT_NE(failure, "<done>") << c.what;
        else EXPECT_EQ(failure, c.failure) << c.what;
        EXPECT_EQ(files(), QStringList({"Varnoke-1.4.0-build21-Windows-Portable.zip"})) << c.what;
        EXPECT_EQ(finalBytes(), earlier) << c.what;
    }
}

TEST_F(UpdateDownloadTest, CancelAndStallsStopWithoutLeavingAFile) {
    UpdateConfig quick = config();
    quick.downloadHeaderTimeout = 800ms;
    quick.downloadIdleTimeout = 800ms;
    UpdateService service(quick);

    // 300000 bytes in pieces of 1000 every 20 ms take about six seconds, so the transfer is still
    // running when the cancel comes. The pieces are close enough together that the 800 ms limit
    // can't be what ends it.
    server.setRoute("/p.zip", Route{.body = body, .mode = Route::Mode::trickle, .trickleBytes = 1000, .trickleMs = 20});
    auto cancel = std::make_shared<UpdateCancel>();
    bool cancelled = false;
    const QString failure = downloadFailure(service, package(), cancel, [&](double f) {
        // 0.01 is 3000 bytes, so part of the file has already arrived by then. The flag keeps
        // later progress calls from cancelling a second time.
        if (f > 0.01 && !cancelled) {
            cancelled = true;
            cancel->cancel();
        }
    });
    EXPECT_EQ(failure, "stopped");
    EXPECT_TRUE(files().isEmpty());

    // Cancelled while nothing arrives: it stops at once, not after the idle gap. The gap is a
    // minute here, so however slow the machine, only the cancel can end it within half of that.
    UpdateConfig patient = config();
    patient.downloadHeaderTimeout = 60s;
    patient.downloadIdleTimeout = 60s;
    UpdateService waiting(patient);
    server.setRoute("/p.zip", Route{.body = body, .mode = Route::Mode::stallBody});
    auto stalled = std::make_shared<UpdateCancel>();
    // The timer holds its own share of the cancel object, and it fires while the download is being
    // awaited, with the body already stalled.
    QTimer::singleShot(300, [stalled] { stalled->cancel(); });
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(downloadFailure(waiting, package(), stalled), "stopped");
    EXPECT_LT(t.elapsed(), 30000);
    EXPECT_TRUE(files().isEmpty());

    // Stalls past the time-outs.
    EXPECT_NE(downloadFailure(service, package()), "<done>");
    // In the call above the body stalls, its route still being the one from the patient case. Here
    // not even headers arrive, so the header limit has to end it.
    server.setRoute("/p.zip", Route{.body = body, .mode = Route::Mode::stallHeaders});
    EXPECT_NE(downloadFailure(service, package()), "<done>");
    EXPECT_TRUE(files().isEmpty());
}

TEST_F(UpdateDownloadTest, AFolderThatCannotBeMadeFailsBeforeTheTransfer) {
    QFile blocker(dir.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    UpdateService service(config());
    // A folder can't be made below a plain file, whatever rights the test runs with, so this fails
    // the same way for every user.
    folder = dir.filePath("file/Varnoke update");
    // Calls the service directly because the type matters here: a folder problem is a FileError,
    // which the caller can tell from a failed transfer.
    EXPECT_THROW(await(service.download(package(), folder, "x.zip", {}, {})), FileError);
    // No request reached the server, so the folder is made before anything is fetched.
    EXPECT_EQ(server.hits("/p.zip"), 0);
}

} // namespace
