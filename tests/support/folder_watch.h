#pragma once

// What the program does in a folder (making, looking into, listing, removing, writing), seen
// through FileSeam with the thread it ran on; optionally each call stalls, as a stick gone to
// sleep or a lost share does. The window's events are timed meanwhile.

#include "data/atomic_file.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

namespace varnoke::test {

class FolderWatch {
public:
    explicit FolderWatch(const QString& folder, int stallMs = 0) : seen_(std::make_shared<Seen>()) {
        QThread* window = QCoreApplication::instance()->thread();
        auto note = [seen = seen_, window, stallMs](const QString& path) {
            {
                std::lock_guard lock(seen->mutex);
                ++seen->calls;
                if (QThread::currentThread() == window) seen->onWindowThread << path;
            }
            if (stallMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(stallMs));
        };
        FileSeam::Fault f;
        f.pathContains = folder;
        f.onWrite = note;
        f.onFolder = note;
        FileSeam::set(f);
        // The longest the window's thread went without its timer coming round.
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] {
            longestGapMs_ = std::max(longestGapMs_, clock_.restart());
        });
        clock_.start();
        timer_.start();
    }
    ~FolderWatch() { FileSeam::set(std::nullopt); }
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    int calls() const {
        std::lock_guard lock(seen_->mutex);
        return seen_->calls;
    }
    QStringList onWindowThread() const {
        std::lock_guard lock(seen_->mutex);
        return seen_->onWindowThread;
    }
    qint64 longestGapMs() const { return longestGapMs_; }

private:
    struct Seen {
        mutable std::mutex mutex;
        int calls = 0;
        QStringList onWindowThread;
    };
    std::shared_ptr<Seen> seen_;
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 longestGapMs_ = 0;
};

} // namespace varnoke::test
