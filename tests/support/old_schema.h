#pragma once

#include <QString>

namespace varnoke::test {

// Creates the shop's tables as a program of schema `version` (1 to 12) had them, stores that
// version, and returns the database file. Columns and tables added by later versions are absent.
QString createOldDatabase(const QString& folder, int version);
// Runs SQL directly on a database file (for fixtures and checks outside the access layer).
void execOn(const QString& file, const QString& sql);
QString queryText(const QString& file, const QString& sql);
QByteArray fileBytes(const QString& file);

} // namespace varnoke::test
