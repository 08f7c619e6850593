// The locked backup reader: a file picked to restore from comes from anywhere.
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
    const QString file = fuzz::writeInput(input, "backup.varnoke");
    const QString out = fuzz::path("restored.sqlite");
    BackupLock::looksLikeLockedBackup(file);
    try {
        BackupLock::readShopName(file);
    } catch (const RestoreException&) {
    }
    // The seeds open with this PIN, so a changed body reaches the decryption.
    if (fuzz::roundsAsked(input) > fuzz::kRoundsToDerive) return 0;
    try {
        BackupLock::unlockTo(file, QStringLiteral("1234"), out).waitForFinished();
    } catch (const RestoreException&) {
    }
    QFile::remove(out);
    return 0;
}
