#pragma once

#include "support/core_util.h"

#include <QCoreApplication>
#include <QDir>
#include <QWidget>

namespace varnoke::test {

// The shown widget of that type (and name) under `root`: screens and dialogs that went away may
// still wait for deletion, hidden.
template <class W = QWidget> W* shownIn(const QObject* root, const QString& name = {}) {
    if (!root) return nullptr;
    for (W* w : root->findChildren<W*>(name))
        if (w->isVisible()) return w;
    return nullptr;
}
// Waits until such a widget is shown, as a person waits for what appears after a step that runs
// on a worker; null when the time is up, which the caller checks before using it.
template <class W = QWidget> W* waitShown(const QObject* root, const QString& name = {}, int timeoutMs = 5000) {
    W* found = nullptr;
    waitUntil([&] { return (found = shownIn<W>(root, name)) != nullptr; }, timeoutMs);
    return found;
}

// Where a test saves a picture for people to look at: "pictures" under the test program's build
// folder, so two checkouts or two builds never share one.
inline QString picturePath(const QString& name) {
    const QString folder = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("pictures"));
    QDir().mkpath(folder);
    return QDir(folder).filePath(name);
}

} // namespace varnoke::test
