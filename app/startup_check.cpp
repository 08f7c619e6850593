/*
 * Decides, before the shop opens, whether a plain message should be shown instead of starting.
 * checkStartup gathers the paths and hands them to findStartupProblem, which takes everything as
 * arguments and so can be run on chosen folders. A portable copy is checked for its place and for
 * a writable data folder; every copy is then checked for data with a too new schema.
 */
#include "startup_check.h"

#include "data/atomic_file.h"
#include "data/data_folder.h"
#include "data/db_errors.h"
#include "l10n/strings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace varnoke {

const char* const kUnzipFirstText =
    "Unzip Varnoke first.\n\nRight-click the Varnoke zip file, choose \"Extract All\", then open Varnoke from the new folder.";
const char* const kCannotSaveText =
    "Varnoke can't save in this folder.\n\nMove the Varnoke folder to your Desktop or Documents and open it from there.";

// A directory is resolved whole. For anything else only the parent is resolved and the name is put
// back, because canonicalFilePath() is empty for a path that does not exist. If the parent is
// missing too, the path is used as given.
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

QString diskFullStartupText() {
    const QString en = QString::fromUtf8(kDiskFullMessage);
    return en + QStringLiteral("\n\n") + S::sinhala().known(en);
}

namespace {

enum class Probe { written, diskFull, refused };

// A small file written, flushed and deleted: whether the folder takes writes, and when not,
// whether for want of room (the folder is fine then; moving it would not help).
Probe writeProbe(const QString& dataFolder) {
    const QString path = QDir(dataFolder).filePath(QStringLiteral(".write-test"));
    try {
        writeFileAtomically(path, QByteArrayLiteral("ok"));
    } catch (const FileError& e) {
        return e.diskFull() ? Probe::diskFull : Probe::refused;
    } catch (...) {
        return Probe::refused;
    }
    // A folder that takes the file but will not let it be deleted counts as refused.
    return QFile::remove(path) ? Probe::written : Probe::refused;
}

} // namespace

std::optional<QString> findStartupProblem(const QString& dataFolder, const QString& programPath, bool portable,
                                          const QString& tempFolder) {
    if (portable) {
        const QString program = lowerPath(programPath);
        const QString temp = lowerPath(tempFolder);
        // The separator is added so that only paths inside the folder match: with "c:/temp",
        // "c:/temp/x.exe" matches and "c:/temperature/x.exe" does not. This comes before the write
        // probe, since a temporary folder usually takes writes and would pass it.
        if (program.startsWith(temp + u'\\') || program.startsWith(temp + u'/')) return QString::fromUtf8(kUnzipFirstText);
        switch (writeProbe(dataFolder)) {
        case Probe::written: break;
        // The language of the shop is in the data it cannot open yet: both are shown.
        case Probe::diskFull: return diskFullStartupText();
        case Probe::refused: return QString::fromUtf8(kCannotSaveText);
        }
    }
    const auto version = schemaVersionOf(QDir(dataFolder).filePath(QStringLiteral("varnoke.sqlite")));
    // A version equal to the highest known one is fine, and so is having no version to read; only
    // a higher number stops the start.
    if (version && *version > kHighestSchemaVersion) return QString::fromUtf8(kOlderThanDataText);
    return std::nullopt;
}

QFuture<std::optional<QString>> checkStartup() {
    std::optional<QString> problem;
    try {
        const QString program = runningProgramPath();
        const QString dataFolder = varnokeDataDirectorySync();
        const bool portable = portableDataFolder(program).has_value();
        // The checks run within this call, so the returned future is already finished.
        problem = findStartupProblem(dataFolder, program, portable, QDir::tempPath());
    } catch (...) {
        problem = std::nullopt;
    }
    return QtFuture::makeReadyFuture(problem);
}

} // namespace varnoke
