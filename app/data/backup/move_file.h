#pragma once

#include "data/json/ordered_json.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace varnoke {

// The readable part of a move file: which shop it carries and when its snapshot was taken.
struct MoveHeader {
    QString shop;  // exactly as the settings row held it; may be empty
    QDateTime created;

    json::Value toJson() const;
    // Both members must be text, "created" an ISO 8601 date and time; std::invalid_argument else.
    static MoveHeader fromJson(const json::Value& v);
    bool operator==(const MoveHeader&) const = default;
};

// A whole shop database encrypted with a key derived from its owner's PIN, so the same PIN opens
// it on any computer: one compact JSON object ("varnoke-move-1"). Snapshot and file are streamed
// through in one pass, never held whole (a file re-written in another member order is read whole);
// every operation is synchronous (callers run it on a worker). Failures the user can cause are
// RestoreException; file failures are FileError.
namespace MoveFile {

inline constexpr const char* kFormat = "varnoke-move-1";
inline constexpr int kIterations = 150000;
// A work factor outside this range is taken for a damaged file, so a crafted one cannot keep the
// derivation going for hours behind a dialog that cannot be closed.
inline constexpr qint64 kMinIterations = 10000;
inline constexpr qint64 kMaxIterations = 10000000;

void write(const QString& target, const MoveHeader& header, const QString& pin, const QString& snapshotFile,
           int iterations = kIterations);
void decryptTo(const QString& moveFile, const QString& pin, const QString& outputFile);
MoveHeader readHeader(const QString& moveFile);
// Whether the first 40 bytes carry the format member as the writer puts it first. Never fails.
bool looksLikeMoveFile(const QString& file);
// The additional authenticated data: {"format","header","iter"} in that order, compact.
QByteArray aad(const json::Value& header, qint64 iterations);

} // namespace MoveFile

} // namespace varnoke
