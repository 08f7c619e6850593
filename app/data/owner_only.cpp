/*
 * Keeps folders and files to the running account through Unix modes; on Windows only the making of
 * folders is left. makeOwnerOnlyFolders and createOwnerOnlyFile ask for the narrow mode at
 * creation, while makeOwnerOnlyFolder and keepOwnerOnly narrow afterwards through setMode.
 */
#include "data/owner_only.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <filesystem>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace varnoke {

namespace {
#ifndef Q_OS_WIN
void setMode(const QString& path, mode_t mode) {
    // A link is never followed: whatever it points at is not the program's to change.
    struct stat st {};
    const QByteArray name = QFile::encodeName(path);
    if (::lstat(name.constData(), &st) != 0 || S_ISLNK(st.st_mode)) return;
    // The mask takes in the set-id and sticky bits, so a folder at 01700 is brought to 0700 as
    // well.
    if ((st.st_mode & 07777) != mode) ::chmod(name.constData(), mode);
}
#endif
} // namespace

bool makeOwnerOnlyFolder(const QString& folder) {
    if (!QDir().mkpath(folder)) return false;
#ifndef Q_OS_WIN
    setMode(folder, 0700);
#endif
    return true;
}

std::error_code makeOwnerOnlyFolders(const QString& base, const QStringList& names) {
    QString path = base;
    for (const QString& name : names) {
        path = QDir(path).filePath(name);
#ifndef Q_OS_WIN
        const QByteArray encoded = QFile::encodeName(path);
        // A name that exists is no error yet: it may be a folder from an earlier call or a plain
        // file, which the next check tells apart.
        if (::mkdir(encoded.constData(), 0700) != 0 && errno != EEXIST) return {errno, std::generic_category()};
        if (!QFileInfo(path).isDir()) return std::make_error_code(std::errc::not_a_directory);
        setMode(path, 0700);
#else
        std::error_code why;
        std::filesystem::create_directory(std::filesystem::path(path.toStdU16String()), why);
        if (why) return why;
        if (!QFileInfo(path).isDir()) return std::make_error_code(std::errc::not_a_directory);
#endif
    }
    return {};
}

void createOwnerOnlyFile(const QString& file) {
#ifndef Q_OS_WIN
    // O_EXCL makes the call fail on an existing file, whose content and mode then stay as they
    // are.
    const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
#else
    (void)file;
#endif
}

void keepOwnerOnly(const QString& root) {
#ifndef Q_OS_WIN
    const QFileInfo top(root);
    if (top.isSymLink() || !top.exists()) return;
    if (!top.isDir()) return setMode(root, 0600);
    setMode(root, 0700);
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isSymLink()) continue;
        setMode(path, info.isDir() ? 0700 : 0600);
    }
#else
    (void)root;
#endif
}

} // namespace varnoke
