// The backup settings file beside the shop: read whatever it holds, and written back it reads
// the same.
#include "data/backup/backup_settings.h"
#include "fuzz_support.h"

using namespace varnoke;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString folder = fuzz::folder();
    fuzz::writeInput(fuzz::bytes(data, size), "backup_settings.json");
    const BackupSettings s = BackupSettings::load(folder);
    s.save(folder);
    if (!(BackupSettings::load(folder) == s)) abort();
    return 0;
}
