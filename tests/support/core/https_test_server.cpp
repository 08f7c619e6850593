/*
 * Runs an HTTPS server on the local machine that answers by path from a table of routes, and signs
 * test data with an Ed25519 key made on the spot. The Worker lives in the server's own thread,
 * where each socket gathers a request, looks up its route and sends the body in pieces as its
 * queues drain. Routes and hit counts are shared with the test's thread under the mutex. Shutting
 * down and deleting the Worker are handed to its thread and waited for. The constructor returns
 * only once the port is known, so url() works straight away.
 */
#include "support/https_test_server.h"

#include <QDateTime>
#include <QPointer>
#include <QSemaphore>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTimer>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace varnoke::test {

namespace {

// The pointer leads into the BIO's own memory, so the bytes are copied here and the BIO may be
// freed afterwards.
QByteArray pemOf(BIO* bio) {
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    return QByteArray(data, int(n));
}

void addExtension(X509* cert, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The certificate stands as both issuer and subject, as it signs itself.
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) throw std::runtime_error("certificate extension");
    // X509_add_ext stores a copy (-1 puts it last), so the extension made here is still ours to
    // free.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// A self-signed certificate for 127.0.0.1 and localhost, valid for a day either side of now.
std::pair<QSslCertificate, QSslKey> makeLocalhostCertificate() {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    if (!key) throw std::runtime_error("key");
    X509* cert = X509_new();
    // The version field counts from zero: 2 means X.509 v3, which extensions need.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), long(QDateTime::currentSecsSinceEpoch() & 0x7fffffff));
    X509_gmtime_adj(X509_getm_notBefore(cert), -86400);
    X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    addExtension(cert, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(cert, NID_key_usage, "critical,digitalSignature,keyCertSign");
    addExtension(cert, NID_ext_key_usage, "serverAuth");
    // url() names the host by its IP address, which clients check against the IP entry; a DNS
    // entry alone would not match it.
    addExtension(cert, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    // The signature covers every field and extension set above, so signing has to come last.
    X509_sign(cert, key, EVP_sha256());
    BIO* certBio = BIO_new(BIO_s_mem());
    BIO* keyBio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(certBio, cert);
    PEM_write_bio_PrivateKey(keyBio, key, nullptr, nullptr, 0, nullptr, nullptr);
    // Going through PEM turns OpenSSL's objects into Qt's, which keep nothing of the originals, so
    // those can be freed below.
    QSslCertificate c(pemOf(certBio), QSsl::Pem);
    QSslKey k(pemOf(keyBio), QSsl::Ec, QSsl::Pem);
    BIO_free(certBio);
    BIO_free(keyBio);
    X509_free(cert);
    EVP_PKEY_free(key);
    return {c, k};
}

const char* reason(int status) {
    switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 404: return "Not Found";
    default: return "Status";
    }
}

} // namespace

// ---- signer

TestSigner::TestSigner() {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    EVP_PKEY* key = nullptr;
    if (!ctx || EVP_PKEY_keygen_init(ctx) != 1 || EVP_PKEY_keygen(ctx, &key) != 1) throw std::runtime_error("ed25519 key");
    EVP_PKEY_CTX_free(ctx);
    key_ = key;
}

TestSigner::~TestSigner() { EVP_PKEY_free(static_cast<EVP_PKEY*>(key_)); }

// A raw Ed25519 public key is 32 bytes; n takes the buffer's size in and brings the written length
// out.
QByteArray TestSigner::publicKey() const {
    QByteArray out(32, '\0');
    size_t n = 32;
    EVP_PKEY_get_raw_public_key(static_cast<EVP_PKEY*>(key_), reinterpret_cast<unsigned char*>(out.data()), &n);
    return out;
}

QByteArray TestSigner::sign(const QByteArray& message) const {
    QByteArray out(64, '\0');
    size_t n = 64;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // Ed25519 does its own hashing, so no digest is named, and OpenSSL signs with it only in one
    // call over the whole message.
    EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, static_cast<EVP_PKEY*>(key_));
    EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
                   reinterpret_cast<const unsigned char*>(message.constData()), size_t(message.size()));
    EVP_MD_CTX_free(ctx);
    return out;
}

// The signature covers the prefix and the manifest joined with nothing between them, so the prefix
// must bring its own line break. The 64 signature bytes become 88 characters of Base64, 89 with
// the newline.
QByteArray TestSigner::signatureText(const QByteArray& prefixLine, const QByteArray& manifest) const {
    return sign(prefixLine + manifest).toBase64() + '\n';
}

// ---- server

class HttpsTestServer::Worker : public QObject {
public:
    // Has to run in the server's thread, since the QSslServer made here belongs to the thread that
    // creates it.
    Worker(HttpsTestServer& owner, const QSslCertificate& cert, const QSslKey& key) : owner_(owner) {
        server_ = new QSslServer(this);
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        conf.setLocalCertificate(cert);
        conf.setPrivateKey(key);
        conf.setPeerVerifyMode(QSslSocket::VerifyNone);
        server_->setSslConfiguration(conf);
        QObject::connect(server_, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket* s = server_->nextPendingConnection()) accept(qobject_cast<QSslSocket*>(s));
        });
        // Port 0 lets the system choose a free port, so servers can run side by side; port() tells
        // which it was.
        server_->listen(QHostAddress::LocalHost, 0);
    }
    quint16 port() const { return server_->serverPort(); }
    // Closes the listener first, so no new connection arrives, then drops the open ones without
    // sending what is queued. Sockets already deleted have become null in the list.
    void shutDown() {
        server_->close();
        for (const QPointer<QSslSocket>& s : sockets_)
            if (s) s->abort();
    }

private:
    // The state of one answer, where sent <= sendUpTo <= bodySize. The route is a copy, so a later
    // setRoute() does not alter an answer under way.
    struct Conn {
        QByteArray request;
        bool answered = false;
        Route route;
        qint64 sent = 0;
        qint64 bodySize = 0;
        qint64 sendUpTo = 0;
    };

    void accept(QSslSocket* socket) {
        if (!socket) return;
        ++owner_.connections_;
        sockets_.append(socket);
        // The handlers below share this state and keep it alive until the socket, and its
        // connections with it, is gone.
        auto conn = std::make_shared<Conn>();
        QObject::connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QSslSocket::readyRead, socket, [this, socket, conn] {
            conn->request += socket->readAll();
            // A request may come in several reads, so nothing happens before the blank line that
            // ends its headers. Only the first request on a connection is answered.
            if (conn->answered || !conn->request.contains("\r\n\r\n")) return;
            conn->answered = true;
            // "GET /a HTTP/1.1" gives "/a"; a query string would stay part of the path.
            const QList<QByteArray> first = conn->request.left(conn->request.indexOf("\r\n")).split(' ');
            const QString path = first.size() > 1 ? QString::fromUtf8(first[1]) : QString();
            answer(socket, conn, owner_.routeFor(path));
        });
        // pump() waits on both the plain and the encrypted queue, so the draining of either must
        // wake it.
        QObject::connect(socket, &QSslSocket::bytesWritten, socket, [this, socket, conn] { pump(socket, conn); });
        QObject::connect(socket, &QSslSocket::encryptedBytesWritten, socket, [this, socket, conn] { pump(socket, conn); });
    }

    void answer(QSslSocket* socket, const std::shared_ptr<Conn>& conn, const Route& route) {
        conn->route = route;
        if (route.mode == Route::Mode::stallHeaders) return;
        conn->bodySize = route.generatedSize >= 0 ? route.generatedSize : route.body.size();
        // With cutShort a body of 100 bytes is announced as 101, so the close leaves the client
        // one byte short.
        const qint64 announced = route.mode == Route::Mode::cutShort ? conn->bodySize + 1 : conn->bodySize;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(route.status) + ' ' + reason(route.status) + "\r\n";
        head += "Content-Length: " + QByteArray::number(announced) + "\r\n";
        head += "Content-Type: application/octet-stream\r\n";
        if (!route.location.isEmpty()) head += "Location: " + route.location + "\r\n";
        head += "Connection: close\r\n\r\n";
        socket->write(head);
        switch (route.mode) {
        case Route::Mode::stallBody: conn->sendUpTo = conn->bodySize / 2; break;
        case Route::Mode::trickle: {
            conn->sendUpTo = 0;
            // A child of the socket, so it ends with the connection even in mid-body.
            auto* timer = new QTimer(socket);
            QObject::connect(timer, &QTimer::timeout, socket, [this, socket, conn, timer] {
                // Raises the ceiling by a step: a body of 2500 with trickleBytes at 1000 goes up
                // to 1000, 2000, then 2500.
                conn->sendUpTo = std::min(conn->bodySize, conn->sendUpTo + conn->route.trickleBytes);
                if (conn->sendUpTo >= conn->bodySize) timer->stop();
                pump(socket, conn);
            });
            timer->start(route.trickleMs);
            break;
        }
        default: conn->sendUpTo = conn->bodySize;
        }
        pump(socket, conn);
    }

    // Keeps a little in the socket's buffer, so a large body never sits in memory whole.
    void pump(QSslSocket* socket, const std::shared_ptr<Conn>& conn) {
        // The socket's signals can come before any answer, when sent and bodySize are both 0 and
        // the test for closing below could pass.
        if (!conn->answered || conn->route.mode == Route::Mode::stallHeaders) return;
        // Both the plain and the encrypted queue count: a slow reader must hold the sender back.
        while (conn->sent < conn->sendUpTo && socket->bytesToWrite() + socket->encryptedBytesToWrite() < (1 << 20)) {
            const qint64 n = std::min<qint64>(conn->sendUpTo - conn->sent, 256 * 1024);
            const QByteArray piece = conn->route.generatedSize >= 0 ? generatedBytes(conn->sent, n)
                                                                   : conn->route.body.mid(conn->sent, n);
            socket->write(piece);
            conn->sent += n;
        }
        // Closes once the whole body has left both queues. stallBody is not among these modes, so
        // its connection stays open with half the body sent.
        if (conn->sent >= conn->bodySize && socket->bytesToWrite() == 0 && socket->encryptedBytesToWrite() == 0 &&
            (conn->route.mode == Route::Mode::whole || conn->route.mode == Route::Mode::trickle ||
             conn->route.mode == Route::Mode::cutShort))
            socket->disconnectFromHost();
    }

    HttpsTestServer& owner_;
    QSslServer* server_;
    QList<QPointer<QSslSocket>> sockets_;
};

HttpsTestServer::HttpsTestServer() {
    const auto [cert, key] = makeLocalhostCertificate();
    certificate_ = cert;
    thread_.setObjectName(QStringLiteral("https-test-server"));
    thread_.start();
    QSemaphore ready;
    // A throwaway object in the new thread gives invokeMethod a target there, so that the Worker
    // is created in the thread it serves.
    auto* holder = new QObject;
    holder->moveToThread(&thread_);
    QMetaObject::invokeMethod(
        holder,
        [this, &ready, cert = cert, key = key, holder] {
            worker_ = new Worker(*this, cert, key);
            port_ = worker_->port();
            delete holder;
            ready.release();
        },
        Qt::QueuedConnection);
    // Until this returns, the lambda may use the local semaphore by reference; afterwards worker_
    // and port_ are set.
    ready.acquire();
}

// The Worker's sockets and timers belong to its thread, so it is deleted there, before the event
// loop is told to quit.
HttpsTestServer::~HttpsTestServer() {
    QMetaObject::invokeMethod(
        worker_, [this] { delete worker_; }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

// On return the port is closed and the connections are dropped. Calling this from the server's own
// thread would deadlock.
void HttpsTestServer::shutDown() {
    QMetaObject::invokeMethod(
        worker_, [this] { worker_->shutDown(); }, Qt::BlockingQueuedConnection);
}

void HttpsTestServer::setRoute(const QString& path, Route route) {
    QMutexLocker lock(&mutex_);
    routes_[path] = std::move(route);
}

HttpsTestServer::Route HttpsTestServer::routeFor(const QString& path) {
    QMutexLocker lock(&mutex_);
    // Counted before the lookup, so hits() also tells of paths that have no route and get the 404.
    ++hits_[path];
    auto it = routes_.find(path);
    if (it != routes_.end()) return *it;
    Route missing;
    missing.status = 404;
    missing.body = "not here";
    return missing;
}

int HttpsTestServer::hits(const QString& path) const {
    QMutexLocker lock(&mutex_);
    return hits_.value(path);
}

// The path follows the port directly, so it must begin with a slash.
QUrl HttpsTestServer::url(const QString& path) const {
    return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(port_).arg(path));
}

// Each byte depends only on its position, so any slice can be made or checked alone. Two bytes
// from offset 65535 cross a block: the first is 7 * 65535 & 0xff = 249, the second starts block 1
// with j = 0 and is 1.
QByteArray HttpsTestServer::generatedBytes(qint64 offset, qint64 size) {
    // Within a block of 65536 the byte is (7 * j + block) & 0xff, as 7 * 65536 is a multiple of 256.
    QByteArray out(size, Qt::Uninitialized);
    auto* p = reinterpret_cast<unsigned char*>(out.data());
    for (qint64 i = 0; i < size;) {
        const qint64 at = offset + i;
        const auto block = unsigned(at / 65536);
        qint64 j = at % 65536;
        const qint64 end = std::min<qint64>(size, i + (65536 - j));
        for (; i < end; ++i, ++j) p[i] = static_cast<unsigned char>(7 * unsigned(j) + block);
    }
    return out;
}

} // namespace varnoke::test
