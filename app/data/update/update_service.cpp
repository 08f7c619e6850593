/*
 * Runs the update check and the package downloads as asynchronous HTTP jobs whose outcomes arrive
 * through futures. Fetch drives one GET and reports to three callbacks: status, body pieces, end.
 * httpGet gathers a body in memory, and check chains two such fetches, the manifest and then its
 * signature, before it verifies and parses. download streams to a partial file while hashing and
 * commits it only when size and digest match. The callbacks of one job share their state through
 * shared pointers without locks, so everything relies on running on one thread with an event loop.
 */
#include "data/update/update_service.h"

#include "data/atomic_file.h"
#include "data/db/database.h"
#include "data/db/errors.h"
#include "data/update/update_signature.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QPromise>
#include <QSslConfiguration>
#include <QTimer>

#include <openssl/evp.h>

namespace varnoke {

namespace {

// 1,048,576 bytes. It limits both what the reply buffers and what one read takes, so a chunk is
// never larger and a slow consumer holds the network back instead of filling memory.
constexpr qint64 kReadBuffer = 1 << 20;

// SHA-256 fed piece by piece (OpenSSL's, several times faster than Qt's on a large package).
class Sha256 {
public:
    Sha256() : ctx_(EVP_MD_CTX_new()) {
        if (!ctx_ || EVP_DigestInit_ex(ctx_, EVP_sha256(), nullptr) != 1) throw std::runtime_error("SHA-256 is not available");
    }
    ~Sha256() { EVP_MD_CTX_free(ctx_); }
    // The context is a raw owned pointer; a copy would free it twice.
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    void add(const QByteArray& bytes) {
        if (EVP_DigestUpdate(ctx_, bytes.constData(), std::size_t(bytes.size())) != 1) throw std::runtime_error("SHA-256 failed");
    }
    // Finalises the digest, so it may be called once and no add() may follow. SHA-256 gives n = 32
    // bytes, hence 64 lower-case digits that compare directly with UpdatePackage::sha256.
    QString hex() {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int n = 0;
        if (EVP_DigestFinal_ex(ctx_, digest, &n) != 1) throw std::runtime_error("SHA-256 failed");
        return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(n)).toHex());
    }

private:
    EVP_MD_CTX* ctx_;
};

// Gives a future that has already finished with `e`, so a caller handles an early failure the same
// way as one from the transfer.
template <class T> QFuture<T> failed(std::exception_ptr e) {
    QPromise<T> p;
    QFuture<T> f = p.future();
    p.start();
    p.setException(e);
    p.finish();
    return f;
}

// The first two are phases of one timer: `connect` runs until the request is sent, `headers` from
// then until a final status is accepted.
struct Limits {
    std::chrono::milliseconds connect;
    std::chrono::milliseconds headers;
    std::chrono::milliseconds idle;
    bool followRedirects = true;
};

// One GET over a client of its own, with deadlines for the connection and for the headers (the
// idle gap between chunks is the request's transfer time-out). It calls `onHeaders` once the
// status is known, `onChunk` per piece of the body, and `onEnd` once, with the failure or none;
// any callback may stop it by throwing. The client and its connection go when it ends.
class Fetch : public QObject {
public:
    using OnHeaders = std::function<void(int status)>;
    using OnChunk = std::function<void(const QByteArray& chunk)>;
    using OnEnd = std::function<void(std::exception_ptr)>;

    // The request starts here, and the object deletes itself in finished(), so whoever creates it
    // must not delete it or keep an unguarded pointer. `limits` and `config` are used only during
    // construction.
    Fetch(const QUrl& url, const Limits& limits, const UpdateConfig& config, OnHeaders onHeaders, OnChunk onChunk, OnEnd onEnd)
        : url_(url), onHeaders_(std::move(onHeaders)), onChunk_(std::move(onChunk)), onEnd_(std::move(onEnd)) {
        nam_ = new QNetworkAccessManager(this);
        QNetworkRequest request(url);
        // The following policy refuses a step from https down to http, which finished() sees as
        // InsecureRedirectError. With the manual policy a 3xx is itself the final answer and
        // reaches onHeaders, so a download answered with 302 fails.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             limits.followRedirects ? QNetworkRequest::NoLessSafeRedirectPolicy
                                                    : QNetworkRequest::ManualRedirectPolicy);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setTransferTimeout(int(limits.idle.count()));
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        // These are added to the default authorities; they don't replace them.
        if (!config.extraTrustedCertificates.isEmpty()) ssl.addCaCertificates(config.extraTrustedCertificates);
        request.setSslConfiguration(ssl);

        deadline_ = new QTimer(this);
        deadline_->setSingleShot(true);
        connect(deadline_, &QTimer::timeout, this, [this] {
            stop(std::make_exception_ptr(std::runtime_error(sent_ ? "the website did not answer in time"
                                                                 : "could not connect in time")));
        });
        headerMs_ = int(limits.headers.count());
        deadline_->start(int(limits.connect.count()));

        reply_ = nam_->get(request);
        reply_->setReadBufferSize(kReadBuffer);
        connect(reply_, &QNetworkReply::requestSent, this, [this] {
            // The signal can come again, for instance after a redirect. Only the first one
            // restarts the timer, so a chain of redirects shares a single header deadline.
            if (sent_ || headersSeen_) return;
            sent_ = true;
            deadline_->start(headerMs_);
        });
        connect(reply_, &QNetworkReply::metaDataChanged, this, [this] { headers(); });
        connect(reply_, &QNetworkReply::readyRead, this, [this] { read(); });
        connect(reply_, &QNetworkReply::finished, this, [this] { finished(); });
    }

    // Ends the fetch with `failure` (none: a stop that the caller already accounts for).
    void stop(std::exception_ptr failure) {
        if (ended_) return;
        // The first failure wins: the abort below causes an error of its own, which must not hide
        // the real reason. finished() then reports what is stored here.
        if (!failure_) failure_ = failure;
        // Not from inside the reply's own signal: Qt's reply does not expect to be aborted there.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (reply_ && !reply_->isFinished()) reply_->abort();
            },
            Qt::QueuedConnection);
    }

private:
    // Reached from metaDataChanged, read() and finished(), whichever comes first with a valid
    // status; headersSeen_ makes onHeaders_ run at most once.
    void headers() {
        if (headersSeen_ || ended_ || failure_) return;
        const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid()) return;
        const int code = status.toInt();
        // A redirect that the client follows is not the answer yet.
        if (reply_->request().attribute(QNetworkRequest::RedirectPolicyAttribute).toInt() !=
                QNetworkRequest::ManualRedirectPolicy &&
            code >= 300 && code < 400 && reply_->hasRawHeader("Location"))
            return;
        headersSeen_ = true;
        deadline_->stop();
        guarded([&] { onHeaders_(code); });
    }
    void read() {
        if (ended_) return;
        // After a failure the remaining bytes are dropped unseen; the callbacks must not hear of
        // them while the queued abort is pending.
        if (failure_) {
            reply_->readAll();
            return;
        }
        headers();
        // Still no final status, as with the body of a redirect that is being followed: those
        // bytes are not part of the answer.
        if (!headersSeen_) {
            reply_->readAll();
            return;
        }
        // The flags are tested again for every chunk because onChunk_ may throw, which sets
        // failure_ through guarded() and must keep the rest of the buffer from being delivered.
        while (!ended_ && !failure_ && reply_->bytesAvailable() > 0) {
            const QByteArray chunk = reply_->read(kReadBuffer);
            if (chunk.isEmpty()) break;
            guarded([&] { onChunk_(chunk); });
        }
    }
    void finished() {
        if (ended_) return;
        // Bytes may still be buffered when the reply finishes. They are delivered before the
        // outcome is decided, since onChunk_ can still reject them.
        if (!failure_ && reply_->error() == QNetworkReply::NoError) read();
        if (!failure_ && reply_->error() == QNetworkReply::NoError && !headersSeen_) headers();
        std::exception_ptr result = failure_;
        // The order matters. A 404 is also a network error to Qt, so the status is tested before
        // the general error to give callers the typed exception. A cancelled reply without a
        // stored failure is taken as the idle time-out.
        if (!result) {
            const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            // A redirect refused for leaving https carries its 3xx status, but the update was not
            // reached at all: not a sign that it is not online yet.
            if (reply_->error() == QNetworkReply::InsecureRedirectError)
                result = std::make_exception_ptr(std::runtime_error("the website sent Varnoke to an address without https"));
            else if (status.isValid() && status.toInt() != 200)
                result = std::make_exception_ptr(UpdateHttpStatusException(status.toInt(), url_));
            else if (reply_->error() == QNetworkReply::OperationCanceledError)
                result = std::make_exception_ptr(std::runtime_error("the connection stalled"));
            else if (reply_->error() != QNetworkReply::NoError)
                result = std::make_exception_ptr(std::runtime_error(reply_->errorString().toStdString()));
        }
        // Set before the callback runs, so a stop() from inside it does nothing.
        ended_ = true;
        deadline_->stop();
        reply_->deleteLater();
        reply_ = nullptr;
        // The client goes with this object, after the caller heard the end.
        deleteLater();
        // Moved into a local so that whatever the callback captured is released on return, not
        // only when the object is deleted later.
        OnEnd end = std::move(onEnd_);
        end(result);
    }
    // Runs a callback and turns an exception into stop(), because exceptions must not travel
    // through Qt's signal dispatch.
    template <class F> void guarded(F&& f) {
        try {
            f();
        } catch (...) {
            stop(std::current_exception());
        }
    }

    QUrl url_;
    OnHeaders onHeaders_;
    OnChunk onChunk_;
    OnEnd onEnd_;
    QNetworkAccessManager* nam_ = nullptr;
    QPointer<QNetworkReply> reply_;
    QTimer* deadline_ = nullptr;
    int headerMs_ = 0;
    bool sent_ = false;
    bool headersSeen_ = false;
    bool ended_ = false;
    // Also acts as the stop flag: once set, neither onHeaders_ nor onChunk_ is called again.
    std::exception_ptr failure_;
};

// Changes the path alone, so a query survives: "/a/m.json?x=1" becomes "/a/m.json.sig?x=1".
QUrl signatureUrl(const QUrl& manifest) {
    QUrl sig = manifest;
    sig.setPath(manifest.path() + QStringLiteral(".sig"));
    return sig;
}

} // namespace

UpdateHttpStatusException::UpdateHttpStatusException(int status, const QUrl& url)
    : std::runtime_error(QStringLiteral("the website answered %1 for %2").arg(status).arg(url.toString()).toStdString()),
      status_(status), url_(url) {}

UpdateService::UpdateService(UpdateConfig config, QObject* parent) : QObject(parent), config_(std::move(config)) {}

UpdateService::~UpdateService() = default;

QFuture<QByteArray> UpdateService::httpGet(const QUrl& url) {
    auto promise = std::make_shared<QPromise<QByteArray>>();
    QFuture<QByteArray> future = promise->future();
    promise->start();
    auto body = std::make_shared<QByteArray>();
    const qint64 cap = config_.maxDocumentBytes;
    const Limits limits{config_.checkConnectTimeout, config_.checkHeaderTimeout, config_.checkIdleTimeout, true};
    // The fetch has no parent and its callbacks do not capture the service, so it can run to its
    // end after the service is gone.
    new Fetch(
        url, limits, config_,
        [url](int status) {
            if (status != 200) throw UpdateHttpStatusException(status, url);
        },
        [body, cap](const QByteArray& chunk) {
            // Tested before appending, so the body never grows past the cap. With a cap of 100 and
            // 60 bytes held, a chunk of 40 is accepted and one of 41 ends the fetch.
            if (body->size() + chunk.size() > cap) throw std::runtime_error("too big");
            body->append(chunk);
        },
        [promise, body](std::exception_ptr failure) {
            if (failure) {
                promise->setException(failure);
            } else {
                promise->addResult(*body);
            }
            promise->finish();
        });
    return future;
}

QFuture<UpdateCheck> UpdateService::check() {
    auto promise = std::make_shared<QPromise<UpdateCheck>>();
    QFuture<UpdateCheck> future = promise->future();
    promise->start();
    // Completes the promise; every path through check() must reach it exactly once, or the caller
    // waits for ever or gets a second result.
    const auto done = [promise](UpdateCheck c) {
        promise->addResult(std::move(c));
        promise->finish();
    };
    // Serves both fetches. Only an HTTP status means notAvailable; everything else, including a
    // time-out or a document over the cap, becomes noInternet.
    const auto fetchFailed = [done](std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const UpdateHttpStatusException&) {
            done({UpdateCheckResult::notAvailable, std::nullopt});
        } catch (...) {
            done({UpdateCheckResult::noInternet, std::nullopt});
        }
    };
    const QUrl manifestUrl = config_.manifestUrl;
    whenDone(
        httpGet(manifestUrl), this,
        [this, done, fetchFailed, manifestUrl](const QByteArray& manifest) {
            whenDone(
                httpGet(signatureUrl(manifestUrl)), this,
                [this, done, manifest, manifestUrl](const QByteArray& signature) {
                    // The signature covers the raw bytes, so it is checked on them before parsing;
                    // a manifest that fails here never reaches the parser.
                    if (!UpdateSignature::verify(manifest, signature, config_.publicKey, config_.signingPrefix)) {
                        done({UpdateCheckResult::badFile, std::nullopt});
                        return;
                    }
                    try {
                        // The host comes from the configured address, not from where a redirect
                        // led, so packages are held to the configured host.
                        UpdateManifest m = UpdateManifest::parse(manifest, manifestUrl.host());
                        const bool newer = m.isNewerThan(config_.appVersion);
                        done({newer ? UpdateCheckResult::available : UpdateCheckResult::upToDate, std::move(m)});
                    } catch (...) {
                        done({UpdateCheckResult::badFile, std::nullopt});
                    }
                },
                fetchFailed);
        },
        fetchFailed);
    return future;
}

QFuture<QString> UpdateService::download(const UpdatePackage& package, const QString& folder, const QString& fileName,
                                         std::shared_ptr<UpdateCancel> cancel, std::function<void(double)> progress) {
    if (!QDir().mkpath(folder))
        return failed<QString>(std::make_exception_ptr(
            FileError(QStringLiteral("could not make the folder %1").arg(QDir::toNativeSeparators(folder)))));
    if (!cancel) cancel = std::make_shared<UpdateCancel>();
    const QString target = QDir(folder).filePath(fileName);
    auto promise = std::make_shared<QPromise<QString>>();
    QFuture<QString> future = promise->future();
    promise->start();

    // Shared by the three callbacks. `file` stays null until a 200 arrives, so a refused request
    // never opens a partial file.
    struct State {
        std::unique_ptr<AtomicFile> file;
        Sha256 hash;
        qint64 total = 0;
    };
    auto state = std::make_shared<State>();
    // A copy, because the callbacks run after this function has returned and the caller's package
    // may be gone.
    const UpdatePackage pkg = package;
    const Limits limits{config_.downloadConnectTimeout, config_.downloadHeaderTimeout, config_.downloadIdleTimeout, false};
    auto* fetch = new Fetch(
        package.url, limits, config_,
        [state, target](int status) {
            if (status != 200) throw UpdateException(QStringLiteral("the website answered %1").arg(status));
            state->file = std::make_unique<AtomicFile>(target);
        },
        [state, pkg, cancel, progress](const QByteArray& chunk) {
            if (cancel->cancelled()) throw UpdateException(QStringLiteral("stopped"));
            state->total += chunk.size();
            // Stops at the first byte too many without writing that chunk: with a size of 1000 and
            // 990 received, a chunk of 20 makes 1010 and fails. It also keeps the division below
            // from meeting a size of 0, since chunks are never empty.
            if (state->total > pkg.size) throw UpdateException(QStringLiteral("the file is bigger than it should be"));
            state->file->write(chunk);
            state->hash.add(chunk);
            if (progress) progress(double(state->total) / double(pkg.size));
        },
        [state, pkg, cancel, promise, target](std::exception_ptr failure) {
            // The transfer is over, so a later cancel() only sets the flag.
            cancel->setOnCancel({});
            try {
                if (failure) std::rethrow_exception(failure);
                if (!state->file) throw UpdateException(QStringLiteral("the file did not arrive whole"));
                state->file->finish();
                // A wrong size fails without computing the digest.
                if (state->total != pkg.size || state->hash.hex() != pkg.sha256)
                    throw UpdateException(QStringLiteral("the file did not arrive whole"));
                // Renamed over an earlier file in one step: that one stays until this one is whole.
                state->file->commit();
                state->file.reset();
                promise->addResult(target);
            } catch (const UpdateException&) {
                state->file.reset();  // deletes the partial file
                promise->setException(std::current_exception());
            } catch (...) {
                state->file.reset();
                // A cancelled download reads "stopped" even when another error was the first to
                // surface.
                const QString text = cancel->cancelled() ? QStringLiteral("stopped") : errorText(std::current_exception());
                promise->setException(std::make_exception_ptr(UpdateException(text)));
            }
            promise->finish();
        });
    // The token may outlive the fetch; the guard turns null when the fetch deletes itself, and
    // cancel() then finds nothing to stop.
    QPointer<QObject> guard(fetch);
    cancel->setOnCancel([guard] {
        if (auto* f = static_cast<Fetch*>(guard.data())) f->stop(std::make_exception_ptr(UpdateException(QStringLiteral("stopped"))));
    });
    // A token cancelled before this call had no hook to run, so its flag is looked at once more.
    // The future still ends through the normal end callback.
    if (cancel->cancelled()) fetch->stop(std::make_exception_ptr(UpdateException(QStringLiteral("stopped"))));
    return future;
}

} // namespace varnoke
