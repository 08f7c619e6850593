// The backup key file of the data folder, which anyone with the folder can change.
#include "data/backup/backup_lock.h"
#include "fuzz_support.h"
#include "openssl_blocks.h"

using namespace varnoke;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::keepOpensslBlocks();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input = fuzz::bytes(data, size);
    const QString folder = fuzz::folder();
    fuzz::writeInput(input, "backup_lock.json");
    BackupLock::hasOwner(folder, 1);
    BackupLock::hasOwner(folder, 2);
    BackupLock::shopFolderTag(folder);
    // A verified PIN opens its wrap, and one that does not open is made again and the file written
    // back, with any other member (a duplicate of a hand-edited file too) as it was.
    if (fuzz::roundsAsked(input) > fuzz::kRoundsToDerive) return 0;
    BackupLock::confirmOwnerWrap(folder, 1, QStringLiteral("1234")).waitForFinished();
    BackupLock::hasOwner(folder, 1);
    return 0;
}
