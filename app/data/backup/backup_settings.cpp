/*
 * Keeps the backup settings as one JSON object on disk: load turns the text into a struct,
 * copyWith makes an altered copy, and save writes the whole of toJson again. Reading is strict for
 * text and lenient for the rest, because a text field of the wrong type empties the whole result
 * while a bad date, flag or day costs just itself. Nothing merges with the file at saving time, so
 * a caller loads, changes and saves in that order.
 */
#include "data/backup/backup_settings.h"

#include "data/atomic_file.h"
#include "data/iso_time.h"

#include <QDir>
#include <QFile>

namespace varnoke {

namespace {

struct Unreadable {};

// A missing key and a JSON null both read as none. Another type, such as a number under
// "folderPath", throws to load, which drops the fields already read and returns empty settings.
std::optional<QString> textField(const json::Value& doc, const char* key) {
    const json::Value* v = doc.find(key);
    if (!v || v->isNull()) return std::nullopt;
    if (!v->isString()) throw Unreadable{};
    return v->text();
}

std::optional<QDateTime> dateField(const json::Value& doc, const char* key) {
    const json::Value* v = doc.find(key);
    if (!v || !v->isString()) return std::nullopt;
    return parseIsoLocal(v->text());
}

json::Value orNull(const std::optional<QString>& s) { return s ? json::Value::string_(*s) : json::Value::null(); }
json::Value orNull(const std::optional<QDateTime>& t) {
    return t ? json::Value::string_(isoLocal(*t)) : json::Value::null();
}

} // namespace

QString BackupSettings::filePath(const QString& dataFolder) {
    return QDir(dataFolder).filePath(QStringLiteral("backup_settings.json"));
}

BackupSettings BackupSettings::load(const QString& dataFolder) {
    QFile f(filePath(dataFolder));
    if (!f.open(QIODevice::ReadOnly)) return {};
    const auto doc = json::parse(f.readAll());
    if (!doc || !doc->isObject()) return {};
    try {
        BackupSettings s;
        s.folderPath = textField(*doc, "folderPath");
        s.bookmark = textField(*doc, "bookmark");
        s.lastVersion = textField(*doc, "lastVersion");
        s.lastExternalError = textField(*doc, "lastExternalError");
        s.lastBackupAt = dateField(*doc, "lastBackupAt");
        s.lastExternalAt = dateField(*doc, "lastExternalAt");
        // A missing or non-boolean flag reads as false, and non-string entries among the days are
        // skipped.
        const json::Value* owner = doc->find("needsOwner");
        s.needsOwner = owner && owner->isBool() && owner->boolean;
        if (const json::Value* days = doc->find("daysClockBehind"); days && days->isArray())
            for (const json::Value& d : days->items)
                if (d.isString()) s.daysClockBehind << d.text();
        return s;
    } catch (const Unreadable&) {
        return {};
    }
}

void BackupSettings::save(const QString& dataFolder) const { writeFileAtomically(filePath(dataFolder), json::write(toJson())); }

// For a clearable field, present() tells "set to none" from "not mentioned". lastVersion and
// lastBackupAt have no such state, so they can be replaced here but not cleared. A present empty
// day list does clear the days, and toJson then leaves that key out.
BackupSettings BackupSettings::copyWith(const Changes& c) const {
    BackupSettings s = *this;
    if (c.folderPath.present()) s.folderPath = c.folderPath.get();
    if (c.bookmark.present()) s.bookmark = c.bookmark.get();
    if (c.lastVersion) s.lastVersion = c.lastVersion;
    if (c.lastBackupAt) s.lastBackupAt = c.lastBackupAt;
    if (c.lastExternalAt.present()) s.lastExternalAt = c.lastExternalAt.get();
    if (c.lastExternalError.present()) s.lastExternalError = c.lastExternalError.get();
    if (c.needsOwner) s.needsOwner = *c.needsOwner;
    if (c.daysClockBehind) s.daysClockBehind = *c.daysClockBehind;
    return s;
}

json::Value BackupSettings::toJson() const {
    json::Value v = json::Value::object_();
    v.add(QStringLiteral("folderPath"), orNull(folderPath));
    v.add(QStringLiteral("bookmark"), orNull(bookmark));
    v.add(QStringLiteral("lastVersion"), orNull(lastVersion));
    v.add(QStringLiteral("lastBackupAt"), orNull(lastBackupAt));
    v.add(QStringLiteral("lastExternalAt"), orNull(lastExternalAt));
    v.add(QStringLiteral("lastExternalError"), orNull(lastExternalError));
    v.add(QStringLiteral("needsOwner"), json::Value::boolean_(needsOwner));
    if (!daysClockBehind.isEmpty()) {
        json::Value days;
        days.kind = json::Value::Kind::array;
        for (const QString& d : daysClockBehind) days.items.push_back(json::Value::string_(d));
        v.add(QStringLiteral("daysClockBehind"), std::move(days));
    }
    return v;
}

} // namespace varnoke
