/*
 * Replaces files so that a reader of the target finds the old content or the complete new one.
 * AtomicFile fills a work file, finish puts it on disk and closes it, and commit renames it over
 * the target; the write and copy helpers run that sequence. Failures leave as FileError with the
 * system's error number, which diskFull, cannotWrite and gone sort into causes, and placedIn and
 * goneIfMissing tie them to a chosen folder. One process-wide FileSeam fault, guarded by a mutex,
 * can make these steps fail on purpose.
 */
#include "data/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <system_error>

#include <cerrno>
#include <cstring>
#include <fcntl.h>

#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace varnoke {

FileError::FileError(const QString& message, int systemError, QString path, FilePlace place)
    : std::runtime_error(message.toStdString()), systemError_(systemError), path_(std::move(path)), place_(place) {}

// A used-up quota counts as a full disk. The guard is there because not every platform defines
// EDQUOT.
bool FileError::diskFull() const {
#ifdef EDQUOT
    if (systemError_ == EDQUOT) return true;
#endif
    return systemError_ == ENOSPC;
}

bool FileError::cannotWrite() const { return systemError_ == EROFS || systemError_ == EACCES || systemError_ == EPERM; }

bool FileError::gone() const {
    switch (systemError_) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
    // A drive pulled out in the middle of a transfer may report no more than an I/O error, so EIO
    // counts as gone.
    case EIO:
#ifdef ESTALE
    case ESTALE:
#endif
#ifdef ENOTCONN
    case ENOTCONN:
#endif
#ifdef EHOSTDOWN
    case EHOSTDOWN:
#endif
#ifdef ENOMEDIUM
    case ENOMEDIUM:
#endif
        return true;
    default: return false;
    }
}

namespace {

bool isInside(const QString& path, const QString& folder) {
    if (path.isEmpty() || folder.isEmpty()) return false;
    const QString p = QDir::cleanPath(QDir::fromNativeSeparators(path));
    const QString f = QDir::cleanPath(QDir::fromNativeSeparators(folder));
    // The slash keeps a sibling out: "/media/usb2/x" does not start with "/media/usb/". A root
    // folder already ends in one. Only the text is compared, so links are not resolved.
    return p == f || p.startsWith(f.endsWith(u'/') ? f : f + u'/');
}

} // namespace

// Rethrows to learn the type, so failure must not be null. A failure of another type, one already
// placed or one from outside the folder comes back as the same pointer.
std::exception_ptr placedIn(std::exception_ptr failure, const QString& chosenFolder) {
    try {
        std::rethrow_exception(failure);
    } catch (const FileError& e) {
        if (e.place() != FilePlace::chosenFolder && isInside(e.path(), chosenFolder))
            return std::make_exception_ptr(e.inChosenFolder());
    } catch (...) {
    }
    return failure;
}

namespace {

std::mutex& seamMutex() {
    static std::mutex m;
    return m;
}
std::optional<FileSeam::Fault>& seamFault() {
    static std::optional<FileSeam::Fault> f;
    return f;
}
// Returns a copy taken under the lock. Callers run the fault's hooks after the lock is released,
// so a hook may itself call FileSeam::set. An empty pathContains matches every path.
std::optional<FileSeam::Fault> faultFor(const QString& path) {
    std::lock_guard lock(seamMutex());
    const auto& f = seamFault();
    if (!f || (!f->pathContains.isEmpty() && !path.contains(f->pathContains))) return std::nullopt;
    return f;
}

QString systemText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// The error comes in by value because building the message may change errno.
[[noreturn]] void fail(const QString& what, const QString& path, int error) {
    throw FileError(QStringLiteral("%1 %2: %3").arg(what, QDir::toNativeSeparators(path), systemText(error)), error, path);
}

#ifdef _WIN32
int openForWrite(const QString& path) {
    return _wopen(reinterpret_cast<const wchar_t*>(path.utf16()), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY,
                  _S_IREAD | _S_IWRITE);
}
int openForRead(const QString& path) {
    return _wopen(reinterpret_cast<const wchar_t*>(path.utf16()), _O_RDONLY | _O_BINARY);
}
// _write takes an unsigned count and returns an int, so a round is capped at 1 GiB; the loop in
// AtomicFile::write sends the rest.
qint64 writeSome(int fd, const char* p, qint64 n) { return _write(fd, p, unsigned(std::min<qint64>(n, 1 << 30))); }
qint64 readSome(int fd, char* p, qint64 n) { return _read(fd, p, unsigned(n)); }
int syncFd(int fd) { return _commit(fd); }
int closeFd(int fd) { return _close(fd); }
#else
// The program's files are its account's alone, also a work file left over with other rights.
int openForWrite(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // The mode given to open counts only for a file it creates, so one that already existed needs
    // this call.
    if (fd >= 0) ::fchmod(fd, 0600);
    return fd;
}
int openForRead(const QString& path) { return ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC); }
qint64 writeSome(int fd, const char* p, qint64 n) { return ::write(fd, p, size_t(n)); }
qint64 readSome(int fd, char* p, qint64 n) { return ::read(fd, p, size_t(n)); }
int syncFd(int fd) { return ::fsync(fd); }
int closeFd(int fd) { return ::close(fd); }
#endif

void syncFolderOf(const QString& path) {
#ifndef _WIN32
    // The rename is only durable once the folder's entry is on disk too.
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The rename has already happened by now, so a folder that cannot be opened is not reported as
    // a failure.
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
#else
    Q_UNUSED(path);
#endif
}

} // namespace

void FileSeam::set(std::optional<Fault> fault) {
    std::lock_guard lock(seamMutex());
    seamFault() = std::move(fault);
}

// partial_ is worked out from target_, so target_ has to stay declared first. Opening empties a
// leftover work file; the target is not touched before commit.
AtomicFile::AtomicFile(QString target) : target_(std::move(target)), partial_(partialOf(target_)) {
    fd_ = openForWrite(partial_);
    if (fd_ < 0) fail(QStringLiteral("Could not create"), partial_, errno);
}

AtomicFile::~AtomicFile() {
    if (fd_ >= 0) closeFd(fd_);
    // Covers each way out without a commit, including a write that threw and a rename that failed.
    if (!committed_) QFile::remove(partial_);
}

void AtomicFile::write(const char* data, qint64 size) {
    if (fd_ < 0) throw FileError(QStringLiteral("Could not write %1: the file is closed").arg(partial_));
    if (const auto f = faultFor(partial_); f && f->onWrite) f->onWrite(partial_);
    // Looked up afresh, since onWrite may have changed the fault. With failAfterBytes 10, written_
    // 8 and size 5, room is 2: two bytes go out, written_ becomes 10 and a full disk is reported.
    // A negative limit turns this off.
    if (const auto f = faultFor(partial_); f && f->failAfterBytes >= 0 && written_ + size > f->failAfterBytes) {
        const qint64 room = f->failAfterBytes - written_;
        if (room > 0) writeSome(fd_, data, room);
        written_ += std::max<qint64>(room, 0);
        fail(QStringLiteral("Could not write"), partial_, ENOSPC);
    }
    while (size > 0) {
        // The system may take fewer bytes than offered, so the loop moves on by what was taken. An
        // interrupted call is simply repeated.
        const qint64 n = writeSome(fd_, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(QStringLiteral("Could not write"), partial_, errno);
        }
        data += n;
        size -= n;
        written_ += n;
    }
}

void AtomicFile::finish() {
    // Lets a caller finish early and commit later, as commit calls this again.
    if (finished_) return;
    if (const auto f = faultFor(partial_); f && f->failSync) fail(QStringLiteral("Could not save"), partial_, EIO);
    // Must come before the rename, or after a power cut the target's name could lead to content
    // that never reached the disk.
    if (syncFd(fd_) != 0) fail(QStringLiteral("Could not save"), partial_, errno);
    const int fd = fd_;
    // Cleared before the close, so the destructor does not close the same number again if closing
    // fails.
    fd_ = -1;
    if (closeFd(fd) != 0) fail(QStringLiteral("Could not save"), partial_, errno);
    finished_ = true;
}

void AtomicFile::commit() {
    finish();
    replaceFile(partial_, target_);
    committed_ = true;
}

void writeFileAtomically(const QString& target, const QByteArray& bytes) {
    AtomicFile file(target);
    file.write(bytes);
    file.commit();
}

void copyFileAtomically(const QString& source, const QString& target) {
    // Opened before the work file is created, so a missing source leaves nothing behind.
    const int in = openForRead(source);
    if (in < 0) fail(QStringLiteral("Could not open"), source, errno);
    struct Closer {
        int fd;
        ~Closer() { closeFd(fd); }
    } closer{in};
    AtomicFile out(target);
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = readSome(in, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(QStringLiteral("Could not read"), source, errno);
        }
        if (n == 0) break;
        out.write(buffer.constData(), n);
    }
    out.commit();
}

void syncFile(const QString& path) {
    if (const auto f = faultFor(path); f && f->failSync) fail(QStringLiteral("Could not save"), path, EIO);
#ifdef _WIN32
    const int fd = _wopen(reinterpret_cast<const wchar_t*>(path.utf16()), _O_RDWR | _O_BINARY);
#else
    // Opened for writing although nothing is written: on Windows, flushing needs a handle with
    // write access.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
#endif
    if (fd < 0) fail(QStringLiteral("Could not open"), path, errno);
    const int rc = syncFd(fd);
    // Kept at once, because closing may overwrite errno.
    const int error = errno;
    closeFd(fd);
    if (rc != 0) fail(QStringLiteral("Could not save"), path, error);
}

// Both paths must lie on the same file system for rename to work. On Windows the error number
// stays 0, since GetLastError is not an errno value; diskFull, cannotWrite and gone then all
// answer false.
void replaceFile(const QString& from, const QString& to) {
    if (const auto f = faultFor(to); f && f->failRename) fail(QStringLiteral("Could not rename"), from, EACCES);
#ifdef _WIN32
    if (!MoveFileExW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(from).utf16()),
                     reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(to).utf16()),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        throw FileError(QStringLiteral("Could not rename %1 (error %2)").arg(QDir::toNativeSeparators(from)).arg(GetLastError()), 0,
                        from);
#else
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        fail(QStringLiteral("Could not rename"), from, errno);
    syncFolderOf(to);
#endif
}

namespace {

void touching(const QString& path) {
    if (const auto f = faultFor(path); f && f->onFolder) f->onFolder(path);
}

} // namespace

void FileSeam::readingAhead(const QString& path) {
    if (const auto f = faultFor(path); f && f->onReadAhead) f->onReadAhead(path);
}

void makeFolders(const QString& folder) {
    touching(folder);
    std::error_code why;
    std::filesystem::create_directories(std::filesystem::path(folder.toStdU16String()), why);
    // A folder that already exists is a success. The second test catches a path that turns out to
    // be something else, reported as ENOTDIR.
    if (!why && QFileInfo(folder).isDir()) return;
    const int error = why ? why.value() : ENOTDIR;
    fail(QStringLiteral("Could not create"), folder, error);
}

bool folderExists(const QString& folder) {
    touching(folder);
    return QFileInfo(folder).isDir();
}

// Swaps the failure for one that says the folder is missing. Its ENOENT makes gone answer true,
// and its place keeps placedIn from changing it.
std::exception_ptr goneIfMissing(std::exception_ptr failure, const QString& chosenFolder) {
    if (chosenFolder.isEmpty() || folderExists(chosenFolder)) return failure;
    return std::make_exception_ptr(FileError(QStringLiteral("The folder %1 is not there any more").arg(QDir::toNativeSeparators(chosenFolder)),
                                             ENOENT, chosenFolder, FilePlace::chosenFolder));
}

QStringList listFiles(const QString& folder, const QStringList& nameFilters) {
    touching(folder);
    // Gives bare names in name order, hidden files included, and an empty list for a missing
    // folder.
    return QDir(folder).entryList(nameFilters, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

bool removeFileIfExists(const QString& path) {
    touching(path);
    QFile f(path);
    // True means the file is not there afterwards, so one that was already absent counts as
    // removed.
    if (!f.exists()) return true;
    return f.remove();
}

} // namespace varnoke
