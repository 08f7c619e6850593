// The move file reader: a move file comes from another computer.
#include "data/backup/backup_lock.h"
#include "data/backup/move_file.h"
#include "fuzz_support.h"
#include "openssl_blocks.h"

using namespace varnoke;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::keepOpensslBlocks();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input = fuzz::bytes(data, size);
    const QString file = fuzz::writeInput(input, "shop.varnoke");
    const QString out = fuzz::path("moved.sqlite");
    MoveFile::looksLikeMoveFile(file);
    try {
        MoveFile::readHeader(file);
    } catch (const RestoreException&) {
    }
    // The seeds open with this PIN, so a changed body reaches the decryption.
    if (fuzz::roundsAsked(input) > fuzz::kRoundsToDerive) return 0;
    try {
        MoveFile::decryptTo(file, QStringLiteral("1234"), out);
    } catch (const RestoreException&) {
    }
    QFile::remove(out);
    return 0;
}
