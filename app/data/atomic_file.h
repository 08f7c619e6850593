#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>

namespace varnoke {

// A failure of the file system, in the system's own words ("No space left on device"), with the
// system's error number where there is one.
class FileError : public std::runtime_error {
public:
    explicit FileError(const QString& message, int systemError = 0);
    QString message() const { return QString::fromUtf8(what()); }
    int systemError() const { return systemError_; }
    // The disk had no room for the write.
    bool diskFull() const;

private:
    int systemError_ = 0;
};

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
};
void set(std::optional<Fault> fault);
} // namespace FileSeam

} // namespace varnoke
