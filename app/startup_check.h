#pragma once

#include "data/db/schema_version.h"

#include <QFuture>
#include <QString>

#include <optional>

namespace varnoke {

extern const char* const kUnzipFirstText;
extern const char* const kCannotSaveText;

// The full-disk sentence in English, then in Sinhala: at start the shop's language is not read yet.
QString diskFullStartupText();
// The checks themselves; the first problem found is the result.
std::optional<QString> findStartupProblem(const QString& dataFolder, const QString& programPath, bool portable,
                                          const QString& tempFolder);
// The problem text to show, or none to start normally. Never fails: a check that cannot be made
// never stops the program.
QFuture<std::optional<QString>> checkStartup();
// A path in the form used for comparing: links resolved where possible, lower case.
QString lowerPath(const QString& path);

} // namespace varnoke
