#include "data/db/database.h"

#include <QCoreApplication>
#include <QSet>

#include <sqlite3.h>

namespace varnoke {

namespace {

// Databases that still exist. When the application object goes, each one finishes its queued
// work and closes, so no worker is still running while the program's statics are torn down.
std::mutex& registryMutex() {
    static std::mutex m;
    return m;
}
QSet<Database*>& registry() {
    static QSet<Database*> r;
    return r;
}

} // namespace

void Database::shutDownAll() {
    QSet<Database*> all;
    {
        std::lock_guard lock(registryMutex());
        all = registry();
    }
    for (Database* db : all) db->shutDown();
}

Database::Database(QObject* parent) : QObject(parent) {
    static std::once_flag routine;
    std::call_once(routine, [] { qAddPostRoutine(&Database::shutDownAll); });
    {
        std::lock_guard lock(registryMutex());
        registry().insert(this);
    }
    thread_ = new QThread();
    thread_->setObjectName(QStringLiteral("shop-database"));
    worker_ = new QObject();
    worker_->moveToThread(thread_);
    thread_->start();
}

Database::~Database() {
    {
        std::lock_guard lock(registryMutex());
        registry().remove(this);
    }
    shutDown();
    delete worker_;
    delete thread_;
}

void Database::shutDown() {
    if (!closed_) close();
    if (thread_->isRunning()) {
        closeFuture_.waitForFinished();
        thread_->wait();
    }
}

void Database::post(std::function<void()> task) {
    QMetaObject::invokeMethod(worker_, std::move(task), Qt::QueuedConnection);
}

Executor& Database::executor() {
    if (workerClosed_) throw DatabaseClosedException();
    if (!ex_) {
        sqlite3* handle = openConnection();
        auto ex = std::make_unique<Executor>(handle);
        try {
            afterOpen(*ex);
        } catch (...) {
            ex.reset();
            sqlite3_close_v2(handle);
            throw;
        }
        ex_ = std::move(ex);
    }
    return *ex_;
}

void Database::publish() {
    if (!ex_) return;
    Announcement a = ex_->takeAnnouncements();
    if (a.isEmpty()) return;
    QSet<QString> tables = tablesOf(a);
    QMetaObject::invokeMethod(
        this, [this, tables] {
            if (!closing_) emit tablesUpdated(tables);
        },
        Qt::QueuedConnection);
}

QFuture<ResultSet> Database::customSelect(const QString& sql, const SqlParams& params) {
    return run([sql, params](Executor& ex) { return ex.select(sql, params); });
}

QFuture<int> Database::customStatement(const QString& sql, const SqlParams& params) {
    return run([sql, params](Executor& ex) { return ex.execute(sql, params); });
}

QFuture<void> Database::close() {
    if (closed_) return closeFuture_;
    closing_ = true;
    closed_ = true;
    auto promise = std::make_shared<QPromise<void>>();
    closeFuture_ = promise->future();
    promise->start();
    post([this, promise] {
        if (ex_) {
            sqlite3* handle = ex_->handle();
            ex_.reset();
            sqlite3_close_v2(handle);
        }
        workerClosed_ = true;
        promise->finish();
        QThread::currentThread()->quit();
    });
    return closeFuture_;
}

} // namespace varnoke
