// The backup key file of the data folder, which anyone with the folder can change.
#include "data/backup/backup_lock.h"
#include "fuzz_support.h"

using namespace varnoke;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString folder = fuzz::folder();
    fuzz::writeInput(fuzz::bytes(data, size), "backup_lock.json");
    BackupLock::hasOwner(folder, 1);
    BackupLock::hasOwner(folder, 2);
    BackupLock::shopFolderTag(folder);
    return 0;
}
