/*
 * Turns the bytes of an update manifest into an UpdateManifest and answers what the updater asks
 * of it: whether it is newer, which notes to show and which package fits. Release, version and
 * build must be there, while notes and files may be missing. A package entry that is present but
 * malformed rejects the whole manifest, so a parsed one holds complete entries.
 */
#include "data/update/update_manifest.h"

#include "data/json/ordered_json.h"

#include <QRegularExpression>

namespace varnoke {

namespace {

// Drives which entries of "files" are read: a new target needs a place here and a name in
// updateTargetName, or its entry is passed over like any unknown key.
const UpdateTarget kTargets[] = {UpdateTarget::mac, UpdateTarget::windowsSetup, UpdateTarget::windowsPortable};

UpdatePackage readPackage(const json::Value& entry, UpdateTarget target, const QString& expectedHost) {
    static const QRegularExpression hex64(QStringLiteral("^[0-9A-Fa-f]{64}$"));
    const auto bad = [target] { return UpdateFormatException(QStringLiteral("bad file entry: ") + updateTargetName(target)); };
    const json::Value* url = entry.find("url");
    // A missing or non-text url becomes an empty one, which the test below refuses, so every url
    // problem ends in the same exception.
    const QUrl parsed(url && url->isString() ? url->text() : QString(), QUrl::StrictMode);
    // The package must come over https from the host the caller expects; host names are compared
    // without regard to case.
    if (!parsed.isValid() || parsed.isRelative() || parsed.scheme() != QLatin1String("https") || parsed.host().isEmpty() ||
        parsed.host().compare(expectedHost, Qt::CaseInsensitive) != 0)
        throw bad();
    const json::Value* sha = entry.find("sha256");
    if (!sha || !sha->isString() || !hex64.match(sha->text()).hasMatch()) throw bad();
    const json::Value* size = entry.find("size");
    if (!size || !size->isInteger() || size->integer < 1) throw bad();
    // Lower case matches what Qt's toHex produces, so the digest can be compared as plain text.
    return {parsed, sha->text().toLower(), size->integer};
}

} // namespace

// These names are the keys under "files" as well as the text in errors, so changing one changes
// the manifest format.
QString updateTargetName(UpdateTarget target) {
    switch (target) {
    case UpdateTarget::mac: return QStringLiteral("mac");
    case UpdateTarget::windowsSetup: return QStringLiteral("windowsSetup");
    case UpdateTarget::windowsPortable: return QStringLiteral("windowsPortable");
    }
    return {};
}

UpdateManifest UpdateManifest::parse(const QByteArray& bytes, const QString& expectedHost) {
    const std::optional<json::Value> doc = json::parse(bytes);
    if (!doc) throw UpdateFormatException(QStringLiteral("not JSON"));
    if (!doc->isObject()) throw UpdateFormatException(QStringLiteral("not an object"));
    const json::Value* release = doc->find("release");
    const json::Value* version = doc->find("version");
    const json::Value* build = doc->find("build");
    // Each pointer is tested before it is used. The version must be present as text but is not
    // kept; builds are compared by number.
    if (!release || !release->isString() || !version || !version->isString() || !build || !build->isInteger() ||
        build->integer < 1)
        throw UpdateFormatException(QStringLiteral("release, version or build missing"));

    UpdateManifest m;
    m.release = release->text();
    m.build = build->integer;
    if (const json::Value* notes = doc->find("notes"); notes && notes->isObject()) {
        // Odd notes are dropped, not refused: ["a", 5, "b"] keeps "a" and "b", and a language
        // whose value is no array is skipped.
        for (const auto& [key, value] : notes->members) {
            if (!value.isArray()) continue;
            QStringList lines;
            for (const json::Value& item : value.items)
                if (item.isString()) lines.append(item.text());
            m.notes[QString::fromUtf8(key)] = lines;
        }
    }
    if (const json::Value* files = doc->find("files"); files && files->isObject()) {
        for (UpdateTarget target : kTargets) {
            const json::Value* entry = files->find(updateTargetName(target));
            // An absent target is simply not offered, and package then answers none for it; an
            // object with bad contents throws from readPackage.
            if (!entry || !entry->isObject()) continue;
            m.files[target] = readPackage(*entry, target, expectedHost);
        }
    }
    return m;
}

bool UpdateManifest::isNewerThan(const QString& runningVersion) const {
    bool ok = false;
    // Takes what follows the last '+': "1.3.0+20" gives 20, so build 21 is newer and build 20 is
    // not. Without a '+', "1.3.0" is no number and counts as 0, which makes every parsed manifest
    // newer.
    const qint64 running = runningVersion.split(u'+').last().toLongLong(&ok);
    return (ok ? running : 0) < build;
}

QStringList UpdateManifest::notesFor(const QString& language) const {
    // A language listed with an empty array counts as found and gives no lines; English steps in
    // only when the language is absent.
    if (auto it = notes.find(language); it != notes.end()) return it->second;
    if (auto it = notes.find(QStringLiteral("en")); it != notes.end()) return it->second;
    return {};
}

std::optional<UpdatePackage> UpdateManifest::package(UpdateTarget target) const {
    if (auto it = files.find(target); it != files.end()) return it->second;
    return std::nullopt;
}

} // namespace varnoke
