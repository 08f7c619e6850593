/*
 * Keeps the time of the last update check in a small JSON file. Both functions build the same path
 * through fileIn(), and isoLocal and parseIsoLocal must stay a matching pair for a saved time to
 * be read back.
 */
#include "data/update/update_state.h"

#include "data/atomic_file.h"
#include "data/iso_time.h"
#include "data/json/ordered_json.h"

#include <QDir>
#include <QFile>

namespace varnoke::UpdateState {

namespace {
constexpr qint64 kMaxFileBytes = 4096;
QString fileIn(const QString& dataFolder) { return QDir(dataFolder).filePath(QStringLiteral("update_check.json")); }
} // namespace

std::optional<QDateTime> lastCheck(const QString& dataFolder) {
    QFile file(fileIn(dataFolder));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    // Reads at most 4096 bytes, so an unexpectedly large file costs little; its text is simply cut
    // there.
    const std::optional<json::Value> doc = json::parse(file.read(kMaxFileBytes));
    if (!doc || !doc->isObject()) return std::nullopt;
    const json::Value* last = doc->find("lastCheck");
    if (!last || !last->isString()) return std::nullopt;
    return parseIsoLocal(last->text());
}

void saveLastCheck(const QString& dataFolder, const QDateTime& time) {
    try {
        // Built afresh with this one key; nothing is merged from an existing file.
        json::Value doc = json::Value::object_();
        doc.add(QStringLiteral("lastCheck"), json::Value::string_(isoLocal(time)));
        writeFileAtomically(fileIn(dataFolder), json::write(doc));
    } catch (...) {
        // The time of a check is a convenience; losing it only means an earlier next check.
    }
}

} // namespace varnoke::UpdateState
