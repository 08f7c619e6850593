#pragma once

#include "data/app_database.h"
#include "support/core_util.h"

#include <QTemporaryDir>


#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace varnoke::test {

// A fresh shop database for each test.
class RepoTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::unique_ptr<AppDatabase> db = std::make_unique<AppDatabase>(dir.path());

    template <class F> auto sql(F&& f) { return await(db->run(std::forward<F>(f))); }
};

// Records every value a watched query emits.
template <class T> struct Recorder {
    std::vector<T> values;
    Watched<T> watched;  // a watched query lives as long as its owner keeps it
    Subscription sub;
    explicit Recorder(const Watched<T>& w) : watched(w) {
        // An announcement of a write made just before may still be on its way to the UI thread;
        // let it arrive first so it is not counted as a write after the subscription.
        pump(30);
        sub = watched.listen([this](const T& v) { values.push_back(v); });
    }
    // Waits for the n-th value, then lets a little more time pass so extra emissions would show.
    bool waitFor(size_t n) {
        const bool ok = waitUntil([&] { return values.size() >= n; });
        pump(100);
        return ok;
    }
};

} // namespace varnoke::test
