/*
 * Decides where the shop's data lives: a portable folder beside the program wins, and the per-user
 * folder is created only when there is none.
 */
#include "data/data_folder.h"
#include "data/owner_only.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>


#include <stdexcept>

namespace varnoke {

std::optional<QString> portableDataFolder(const QString& programPath) {
    const QString folder = QFileInfo(programPath).absolutePath() + QStringLiteral("/Shop Data");
    if (QFileInfo(folder).isDir()) return folder;
    return std::nullopt;
}

// Symbolic links are resolved, so a program started through a link looks for the portable folder
// beside the real file.
QString runningProgramPath() {
    return QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
}

QString perUserDataFolder() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString folder = base + QStringLiteral("/Ostrivane/Varnoke");
    if (!makeOwnerOnlyFolder(folder))
        throw std::runtime_error(("Could not create the data folder " + folder).toStdString());
    return folder;
}

QString varnokeDataDirectorySync() {
    if (auto portable = portableDataFolder(runningProgramPath())) return *portable;
    return perUserDataFolder();
}

// The lookup runs at once on the calling thread; a failure comes out of the future instead of
// being thrown here.
QFuture<QString> varnokeDataDirectory() {
    try {
        return QtFuture::makeReadyFuture(varnokeDataDirectorySync());
    } catch (...) {
        QPromise<QString> p;
        p.start();
        p.setException(std::current_exception());
        p.finish();
        return p.future();
    }
}

} // namespace varnoke
