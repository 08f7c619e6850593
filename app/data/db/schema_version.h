#pragma once

#include <QString>

#include <optional>

namespace varnoke {

// Shown when the shop file was written by a newer program.
extern const char* const kOlderThanDataText;

// The highest schema version this program opens.
inline constexpr int kHighestSchemaVersion = 13;

// The schema version stored in a database file, read through a read-only handle; none when the
// file is missing or unreadable.
std::optional<int> schemaVersionOf(const QString& file);

} // namespace varnoke
