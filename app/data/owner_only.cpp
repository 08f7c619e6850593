#include "data/owner_only.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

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

void createOwnerOnlyFile(const QString& file) {
#ifndef Q_OS_WIN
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
