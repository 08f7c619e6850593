#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <stdexcept>

namespace varnoke {

// Where a failing file was: in the data folder, on this computer's disk, or in a folder the person
// chose (a USB stick, a share), which they can free, change or plug back in themselves.
enum class FilePlace { dataFolder, chosenFolder };

// A failure of the file system, in the system's own words ("No space left on device"), with the
// system's error number and the file's path where there are some. The person reads it worded by
// its place (failureMessage); these words go to the log.
class FileError : public std::runtime_error {
public:
    explicit FileError(const QString& message, int systemError = 0, QString path = {},
                       FilePlace place = FilePlace::dataFolder);
    QString message() const { return QString::fromUtf8(what()); }
    int systemError() const { return systemError_; }
    const QString& path() const { return path_; }
    FilePlace place() const { return place_; }
    // The same failure, told as one in the folder the person chose.
    FileError inChosenFolder() const { return FileError(message(), systemError_, path_, FilePlace::chosenFolder); }
    // The disk had no room for the write.
    bool diskFull() const;
    // The folder or disk refuses writes (read-only, no permission).
    bool cannotWrite() const;
    // The file's disk or folder is not there any more (a stick pulled out, a share lost).
    bool gone() const;

private:
    int systemError_ = 0;
    QString path_;
    FilePlace place_ = FilePlace::dataFolder;
};

// `failure`, with a FileError about a file inside `chosenFolder` told as the chosen folder's.
std::exception_ptr placedIn(std::exception_ptr failure, const QString& chosenFolder);
// Runs `work`; a FileError it throws about a file inside `chosenFolder` is told as the chosen folder's.
template <class F> auto inChosenFolder(const QString& chosenFolder, F&& work) -> decltype(work()) {
    try {
        return work();
    } catch (...) {
        std::rethrow_exception(placedIn(std::current_exception(), chosenFolder));
    }
}
// `failure`, or, when `chosenFolder` is not there any more, its removal: a stick pulled out mid-way
// is met by whichever step came first, in whatever words. Looks at the folder: on a worker.
std::exception_ptr goneIfMissing(std::exception_ptr failure, const QString& chosenFolder);
// Makes `folder` and the folders above it; a refusal throws a FileError with the system's reason.
void makeFolders(const QString& folder);
// Whether `folder` is there as a folder.
bool folderExists(const QString& folder);
// The names of the files in `folder` matching `nameFilters` (every file when empty), hidden ones
// too, sorted by name; none when the folder is not there.
QStringList listFiles(const QString& folder, const QStringList& nameFilters = {});

// Writes one file whole: into "<target>.partial" (replaced when left over), flushed to disk, then
// renamed over the target in one step, so a reader sees the old file or the new one, never a part.
// Dropped without commit(), the partial file is deleted.
class AtomicFile {
public:
    explicit AtomicFile(QString target);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    void write(const char* data, qint64 size);
    void write(const QByteArray& bytes) { write(bytes.constData(), bytes.size()); }
    // Flushes and closes the partial file, leaving it in place (for a check before the rename).
    void finish();
    // finish(), then renames the partial file over the target.
    void commit();
    const QString& partialPath() const { return partial_; }
    static QString partialOf(const QString& target) { return target + QStringLiteral(".partial"); }

private:
    QString target_;
    QString partial_;
    int fd_ = -1;
    qint64 written_ = 0;
    bool finished_ = false;
    bool committed_ = false;
};

void writeFileAtomically(const QString& target, const QByteArray& bytes);
// Copies in pieces, so a large file never sits in memory whole.
void copyFileAtomically(const QString& source, const QString& target);
// Flushes a file that another writer (SQLite's VACUUM INTO) made to disk.
void syncFile(const QString& path);
// Renames `from` over `to`, replacing it in one step, and makes the rename itself durable.
void replaceFile(const QString& from, const QString& to);
// Deletes a file when it exists; false when it is still there afterwards.
bool removeFileIfExists(const QString& path);

// The seam through which tests make the file system fail. Real runs never set it.
namespace FileSeam {
struct Fault {
    QString pathContains;        // the files it strikes; empty: every file
    qint64 failAfterBytes = -1;  // a write that would take a file past this many bytes fails
    bool failSync = false;       // flushing to disk fails
    bool failRename = false;     // the final rename fails
    // Called before each write into a file it strikes (a slow disk, a process stopped mid-write).
    std::function<void(const QString& path)> onWrite;
    // Called before each making, looking into, listing or removing through the calls above of a
    // folder or file it strikes (a stick gone to sleep, a lost share).
    std::function<void(const QString& path)> onFolder;
    // Called before each read of a file that a whole-file copy reads ahead of its steps.
    std::function<void(const QString& path)> onReadAhead;
};
void set(std::optional<Fault> fault);
// What a read ahead calls before each read.
void readingAhead(const QString& path);
} // namespace FileSeam

} // namespace varnoke
