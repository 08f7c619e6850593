/*
 * Runs file and folder changes through one shared, optional hook. Each operation announces its
 * kind and path through before() just ahead of the change, so a hook that throws leaves that
 * change undone. Calls that find nothing to do return without reaching the hook.
 */
#include "data/backup/restore_steps.h"

#include "data/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <mutex>

namespace varnoke::RestoreSteps {

namespace {
std::mutex& hookMutex() {
    static std::mutex m;
    return m;
}
Hook& theHook() {
    static Hook h;
    return h;
}
QString shown(const QString& path) { return QDir::toNativeSeparators(path); }
} // namespace

void setHook(Hook hook) {
    std::lock_guard lock(hookMutex());
    theHook() = std::move(hook);
}

void before(const QString& kind, const QString& path) {
    // The hook is copied under the lock and called after it is released, so a hook may call
    // setHook() or before() itself without deadlocking on the non-recursive mutex.
    Hook h;
    {
        std::lock_guard lock(hookMutex());
        h = theHook();
    }
    if (h) h(kind, path);
}

void rename(const QString& from, const QString& to) {
    before(QStringLiteral("rename"), from);
    replaceFile(from, to);
}

void remove(const QString& path) {
    // exists() follows links and is false for a dangling one, so the second test lets such a link
    // be deleted too.
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) return;
    before(QStringLiteral("remove"), path);
    QFile f(path);
    if (!f.remove()) throw FileError(QStringLiteral("Could not delete %1: %2").arg(shown(path), f.errorString()));
}

bool removeQuietly(const QString& path) {
    // A throw from the hook also ends here as false.
    try {
        remove(path);
        return true;
    } catch (...) {
        return false;
    }
}

void copy(const QString& from, const QString& to) {
    before(QStringLiteral("copy"), to);
    copyFileAtomically(from, to);
}

void makeFolder(const QString& path) {
    if (QFileInfo(path).isDir()) return;
    // One call covers the whole path, even when mkpath() creates several parents.
    before(QStringLiteral("folder"), path);
    if (!QDir().mkpath(path)) throw FileError(QStringLiteral("Could not create the folder %1").arg(shown(path)));
}

void removeFolder(const QString& path) {
    if (!QFileInfo::exists(path)) return;
    before(QStringLiteral("remove"), path);
    QDir d(path);
    if (!d.removeRecursively() || QFileInfo::exists(path))
        throw FileError(QStringLiteral("Could not delete the folder %1").arg(shown(path)));
}

void renameFolder(const QString& from, const QString& to) {
    before(QStringLiteral("rename"), from);
    if (!QDir().rename(from, to))
        throw FileError(QStringLiteral("Could not rename the folder %1 to %2").arg(shown(from), shown(to)));
}

} // namespace varnoke::RestoreSteps
