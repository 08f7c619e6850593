#pragma once

// A disk with no free byte, as SQLite meets one: stands in for SQLite's default file system for
// the files of one folder (every file when none is named). Once full, a write that would make a file longer, or a file made
// longer, fails as the system's full disk makes SQLite fail (SQLITE_FULL); reads, and writes
// inside a file's length, go on. Freed again, every call goes to the system's own file system.
// The program's own files (not SQLite's) are filled through FileSeam.

#include <QByteArray>
#include <QString>

#include <atomic>
#include <mutex>

#include <sqlite3.h>

namespace varnoke::test {

class FullDisk {
public:
    // Registered as the default file system: the connections opened from now on use it.
    explicit FullDisk(const QString& folder) {
        State& s = state();
        {
            std::lock_guard lock(s.mutex);
            s.folder = folder.toUtf8();
        }
        s.full = false;
        if (!s.real) {
            s.real = sqlite3_vfs_find(nullptr);
            s.vfs = *s.real;
            s.vfs.zName = "varnoke-test-full-disk";
            s.vfs.pNext = nullptr;
            s.vfs.szOsFile = int(sizeof(Shim)) + s.real->szOsFile;
            s.vfs.xOpen = &open;
        }
        sqlite3_vfs_register(&s.vfs, 1);
    }
    ~FullDisk() {
        state().full = false;
        sqlite3_vfs_register(state().real, 1);
        sqlite3_vfs_unregister(&state().vfs);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    void fill() { state().full = true; }
    void makeRoom() { state().full = false; }

private:
    struct State {
        sqlite3_vfs* real = nullptr;
        sqlite3_vfs vfs{};
        std::mutex mutex;
        QByteArray folder;
        std::atomic<bool> full{false};
    };
    // SQLite keeps the file system's address, so it lives as long as the program.
    static State& state() {
        static State s;
        return s;
    }
    // The system's file follows this one in the memory SQLite gives for it.
    struct Shim {
        sqlite3_file base;
        bool struck;
        sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
    };
    static Shim* shim(sqlite3_file* f) { return reinterpret_cast<Shim*>(f); }
    static sqlite3_file* real(sqlite3_file* f) { return shim(f)->real(); }
    static bool refuses(sqlite3_file* f, sqlite3_int64 end) {
        if (!shim(f)->struck || !state().full) return false;
        sqlite3_int64 size = 0;
        if (real(f)->pMethods->xFileSize(real(f), &size) != SQLITE_OK) return false;
        return end > size;
    }

    static int open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
        State& s = state();
        Shim* me = shim(file);
        me->base.pMethods = nullptr;
        {
            std::lock_guard lock(s.mutex);
            me->struck = name && (s.folder.isEmpty() || QByteArray(name).startsWith(s.folder));
        }
        const int rc = s.real->xOpen(s.real, name, me->real(), flags, outFlags);
        if (me->real()->pMethods) me->base.pMethods = &methods();
        return rc;
    }

    static const sqlite3_io_methods& methods() {
        static const sqlite3_io_methods m = [] {
            sqlite3_io_methods io{};
            io.iVersion = 3;
            io.xClose = [](sqlite3_file* f) {
                const int rc = real(f)->pMethods->xClose(real(f));
                f->pMethods = nullptr;
                return rc;
            };
            io.xRead = [](sqlite3_file* f, void* p, int n, sqlite3_int64 at) { return real(f)->pMethods->xRead(real(f), p, n, at); };
            io.xWrite = [](sqlite3_file* f, const void* p, int n, sqlite3_int64 at) {
                if (refuses(f, at + n)) return SQLITE_FULL;
                return real(f)->pMethods->xWrite(real(f), p, n, at);
            };
            io.xTruncate = [](sqlite3_file* f, sqlite3_int64 size) {
                if (refuses(f, size)) return SQLITE_FULL;
                return real(f)->pMethods->xTruncate(real(f), size);
            };
            io.xSync = [](sqlite3_file* f, int flags) { return real(f)->pMethods->xSync(real(f), flags); };
            io.xFileSize = [](sqlite3_file* f, sqlite3_int64* size) { return real(f)->pMethods->xFileSize(real(f), size); };
            io.xLock = [](sqlite3_file* f, int level) { return real(f)->pMethods->xLock(real(f), level); };
            io.xUnlock = [](sqlite3_file* f, int level) { return real(f)->pMethods->xUnlock(real(f), level); };
            io.xCheckReservedLock = [](sqlite3_file* f, int* out) { return real(f)->pMethods->xCheckReservedLock(real(f), out); };
            io.xFileControl = [](sqlite3_file* f, int op, void* arg) {
                // A file made longer ahead of its writes is a write past its end.
                if (op == SQLITE_FCNTL_SIZE_HINT && refuses(f, *static_cast<sqlite3_int64*>(arg))) return SQLITE_FULL;
                return real(f)->pMethods->xFileControl(real(f), op, arg);
            };
            io.xSectorSize = [](sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); };
            io.xDeviceCharacteristics = [](sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); };
            io.xShmMap = [](sqlite3_file* f, int region, int size, int extend, void volatile** p) {
                return real(f)->pMethods->xShmMap(real(f), region, size, extend, p);
            };
            io.xShmLock = [](sqlite3_file* f, int offset, int n, int flags) { return real(f)->pMethods->xShmLock(real(f), offset, n, flags); };
            io.xShmBarrier = [](sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); };
            io.xShmUnmap = [](sqlite3_file* f, int deleteFlag) { return real(f)->pMethods->xShmUnmap(real(f), deleteFlag); };
            // Pages are read through xRead, so nothing is mapped past a write's check.
            io.xFetch = [](sqlite3_file*, sqlite3_int64, int, void** p) {
                *p = nullptr;
                return SQLITE_OK;
            };
            io.xUnfetch = [](sqlite3_file*, sqlite3_int64, void*) { return SQLITE_OK; };
            return io;
        }();
        return m;
    }
};

} // namespace varnoke::test
