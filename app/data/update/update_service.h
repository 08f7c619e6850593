#pragma once

#include "data/update/update_config.h"
#include "data/update/update_manifest.h"

#include <QFuture>
#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace varnoke {

enum class UpdateCheckResult { upToDate, available, noInternet, notAvailable, badFile };

struct UpdateCheck {
    UpdateCheckResult result = UpdateCheckResult::noInternet;
    // For upToDate and available.
    std::optional<UpdateManifest> manifest;
};

// A fetch answered with another status than 200.
class UpdateHttpStatusException : public std::runtime_error {
public:
    UpdateHttpStatusException(int status, const QUrl& url);
    int status() const { return status_; }
    QUrl url() const { return url_; }

private:
    int status_;
    QUrl url_;
};

// A failed download; its text is shown as it stands, in English in both languages.
class UpdateException : public std::runtime_error {
public:
    explicit UpdateException(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

// Stops a running download: at once when the download is listening, else at its next chunk.
class UpdateCancel {
public:
    void cancel() {
        cancelled_ = true;
        if (onCancel_) onCancel_();
    }
    bool cancelled() const { return cancelled_; }
    // The running download's way to stop at once; cleared when it ends.
    void setOnCancel(std::function<void()> f) { onCancel_ = std::move(f); }

private:
    bool cancelled_ = false;
    std::function<void()> onCancel_;
};

// The program's two network jobs for updates, over HTTPS with a new client for every fetch: the
// check of the signed manifest, and the download of one package with its size and SHA-256
// verified. Runs on the thread it lives on (the user-interface thread).
class UpdateService : public QObject {
    Q_OBJECT
public:
    explicit UpdateService(UpdateConfig config, QObject* parent = nullptr);
    ~UpdateService() override;

    const UpdateConfig& config() const { return config_; }

    // Never fails: network trouble is noInternet or notAvailable, a bad signature or manifest
    // badFile.
    QFuture<UpdateCheck> check();
    // One document of at most config().maxDocumentBytes, following redirects.
    QFuture<QByteArray> httpGet(const QUrl& url);
    // Streams the package into "<folder>/<fileName>.partial", hashing it on the way, and renames
    // it over "<folder>/<fileName>" when it arrived whole: that path is the result. A failure
    // after the transfer began is an UpdateException and leaves no partial file; an earlier
    // complete file at the final name stays until a new one is complete. A folder that cannot be
    // made fails before the transfer with the system's words.
    QFuture<QString> download(const UpdatePackage& package, const QString& folder, const QString& fileName,
                              std::shared_ptr<UpdateCancel> cancel, std::function<void(double)> progress);

private:
    UpdateConfig config_;
};

} // namespace varnoke
