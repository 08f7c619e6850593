#include "startup_check.h"

#include "data/data_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace varnoke {

const char* const kUnzipFirstText =
    "Unzip Varnoke first.\n\nRight-click the Varnoke zip file, choose \"Extract All\", then open Varnoke from the new folder.";
const char* const kCannotSaveText =
    "Varnoke can't save in this folder.\n\nMove the Varnoke folder to your Desktop or Documents and open it from there.";

QString lowerPath(const QString& path) {
    QString resolved;
    const QFileInfo info(path);
    if (info.isDir()) {
        resolved = info.canonicalFilePath();
    } else {
        const QString parent = QFileInfo(info.absolutePath()).canonicalFilePath();
        if (!parent.isEmpty()) resolved = parent + u'/' + info.fileName();
    }
    if (resolved.isEmpty()) resolved = path;
    return resolved.toLower();
}

namespace {

bool writeProbe(const QString& dataFolder) {
    const QString path = QDir(dataFolder).filePath(QStringLiteral(".write-test"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    const bool written = f.write("ok", 2) == 2 && f.flush() && ::fsync(f.handle()) == 0;
    f.close();
    const bool removed = QFile::remove(path);
    return written && removed;
}

} // namespace

std::optional<QString> findStartupProblem(const QString& dataFolder, const QString& programPath, bool portable,
                                          const QString& tempFolder) {
    if (portable) {
        const QString program = lowerPath(programPath);
        const QString temp = lowerPath(tempFolder);
        if (program.startsWith(temp + u'\\') || program.startsWith(temp + u'/')) return QString::fromUtf8(kUnzipFirstText);
        if (!writeProbe(dataFolder)) return QString::fromUtf8(kCannotSaveText);
    }
    const auto version = schemaVersionOf(QDir(dataFolder).filePath(QStringLiteral("varnoke.sqlite")));
    if (version && *version > kHighestSchemaVersion) return QString::fromUtf8(kOlderThanDataText);
    return std::nullopt;
}

QFuture<std::optional<QString>> checkStartup() {
    std::optional<QString> problem;
    try {
        const QString program = runningProgramPath();
        const QString dataFolder = varnokeDataDirectorySync();
        const bool portable = portableDataFolder(program).has_value();
        problem = findStartupProblem(dataFolder, program, portable, QDir::tempPath());
    } catch (...) {
        problem = std::nullopt;
    }
    return QtFuture::makeReadyFuture(problem);
}

} // namespace varnoke
