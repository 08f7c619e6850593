/*
 * Expands the column lists of tables.h a second time, now into code: table descriptions, row
 * readers, text, JSON and hash output, and the list of values a companion carries. A result row is
 * read by first resolving column names to positions (indexPlan) and then filling the record field
 * by field (readAt). A companion goes the other way: collect() pairs each present field with its
 * column position, and toColumns() turns the positions into SQL names. The descriptions are built
 * on first use and live until the program ends, so pointers to them stay valid.
 */
#include "data/db/tables.h"

#include "data/db/stored_names.h"

#include <QHash>

#include <stdexcept>

namespace varnoke {

// The text carries no time zone, so equal clock times in two zones read the same. An invalid time
// gives an empty text.
QString timeText(const QDateTime& t) {
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

// Seventeen significant digits are enough to read the same double back. A whole number gets ".0"
// so that it still looks like a real: 5 becomes "5.0", while "1e+20", "nan" and "inf" contain one
// of the tested letters and stay as they are.
QString realText(double d) {
    QString s = QString::number(d, 'g', 17);
    if (!s.contains(u'.') && !s.contains(u'e') && !s.contains(u'n') && !s.contains(u'i')) s += QStringLiteral(".0");
    return s;
}

namespace {

// Fills one column description from the arguments of a COL entry. What depends on the kind K (SQL
// type, flag, enum) is taken from the type, not from the entry, so a list cannot contradict its
// own kind.
template <class K>
ColumnInfo makeColumn(const char* field, const char* sql, bool nullable, bool required, const char* def,
                      const char* ref, bool cascade, int maxLen, bool autoIdTable) {
    ColumnInfo c;
    c.field = QString::fromLatin1(field);
    c.sqlName = QString::fromLatin1(sql);
    c.sqlType = QString::fromLatin1(K::sqlType);
    c.nullable = nullable;
    c.required = required;
    c.defaultSql = QString::fromLatin1(def);
    c.refTable = QString::fromLatin1(ref);
    c.cascade = cascade;
    c.maxLength = maxLen;
    c.flag = std::is_same_v<K, FlagK>;
    c.enumColumn = isEnumKind<K>;
    // The id of settings is not automatic, since that table passes false here; its key comes from
    // addKeys instead.
    c.autoId = autoIdTable && c.sqlName == QLatin1String("id");
    // The same rule is written out again in VK_COMPANION_TEXT; a new secret column has to be added
    // in both places.
    c.secret = std::is_same_v<K, BlobK> || c.sqlName == QLatin1String("pin_hash");
    return c;
}

// Keys that are not a plain AUTOINCREMENT id, by table.
void addKeys(TableInfo& t) {
    // The two link tables have no id of their own: the pair of ids is the key, so the same pair
    // cannot be stored twice.
    static const QHash<QString, QStringList> primary{
        {QStringLiteral("settings"), {QStringLiteral("id")}},
        {QStringLiteral("payment_sales"), {QStringLiteral("payment_id"), QStringLiteral("sale_id")}},
        {QStringLiteral("refund_items"), {QStringLiteral("refund_id"), QStringLiteral("sale_item_id")}},
    };
    // SQLite treats NULLs as different from each other in a UNIQUE key. Many products without a
    // barcode and many sales without a receipt number can therefore exist, but two equal barcodes
    // cannot, and a user has at most one held cart per slot.
    static const QHash<QString, QList<QStringList>> unique{
        {QStringLiteral("products"), {{QStringLiteral("barcode")}}},
        {QStringLiteral("held_carts"), {{QStringLiteral("user_id"), QStringLiteral("cart_slot")}}},
        {QStringLiteral("sales"), {{QStringLiteral("receipt_no")}}},
        {QStringLiteral("payments"), {{QStringLiteral("receipt_no")}}},
        {QStringLiteral("quotations"), {{QStringLiteral("quotation_no")}}},
    };
    // A table that is not listed gets an empty list, which createSql() reads as no constraint.
    t.primaryKey = primary.value(t.sqlName);
    t.uniqueKeys = unique.value(t.sqlName);
}

// Converts one raw value by the column's kind. The table and position serve only to name the
// column in the error.
template <class K, bool Nullable>
FieldT<K, Nullable> readField(const SqlValue& v, const TableInfo& t, int i) {
    if constexpr (Nullable) {
        if (v.isNull()) return std::nullopt;
        return K::fromSql(v);
    } else {
        // A column left out of the query also arrives here as NULL, because its index is -1.
        // Leaving a required column out of a SELECT therefore throws instead of giving a made-up
        // zero.
        if (v.isNull())
            throw std::invalid_argument(QStringLiteral("Row of %1 has no value for the required column %2")
                                            .arg(t.sqlName, t.columns[size_t(i)].sqlName)
                                            .toStdString());
        return K::fromSql(v);
    }
}

// Absent is tested before hidden, so a hidden text still tells whether a secret was given at all.
template <class T> QString companionValueText(const Value<T>& v, QString (*text)(const T&), bool hide) {
    if (!v.present()) return QStringLiteral("Value.absent()");
    if (hide) return QStringLiteral("Value(hidden)");
    return QStringLiteral("Value(") + text(v.get()) + u')';
}

// The branch is chosen at compile time, because companions without the WithRowid base have no
// rowid member to name.
template <class C> void appendRowid(const C& c, QStringList& parts) {
    if constexpr (std::is_base_of_v<WithRowid, C>)
        parts << QStringLiteral("rowid: ") +
                     companionValueText<qint64>(c.rowid, [](const qint64& v) { return QString::number(v); }, false);
}

// Looks up each table column once per result, so that reading many rows needs no further name
// lookups. With the prefix "s", total_cents is sought as "s.total_cents", the name
// selectColumnsAs() gives it. A column that is not found keeps -1, which reads as NULL.
std::vector<int> indexPlan(const TableInfo& t, const ResultColumns* cols, const QString& prefix) {
    std::vector<int> idx(t.columns.size(), -1);
    if (!cols) return idx;
    const QString p = prefix.isEmpty() ? QString() : prefix + u'.';
    for (size_t i = 0; i < t.columns.size(); ++i) idx[i] = cols->indexOf(p + t.columns[i].sqlName);
    return idx;
}

} // namespace

// The position found here is the same numbering that ColumnValue and readAt() use, starting at 0.
int TableInfo::indexOf(const QString& name) const {
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].sqlName == name) return int(i);
    return -1;
}

const ColumnInfo& TableInfo::column(const QString& name) const {
    int i = indexOf(name);
    // An unknown name is a programming error, so it throws; indexOf() is the way to ask without an
    // exception.
    if (i < 0) throw std::invalid_argument(("No column " + name + " in " + sqlName).toStdString());
    return columns[size_t(i)];
}

// Writes one column for both CREATE TABLE and ADD COLUMN, so the two cannot differ. For user_id of
// sales the type is followed by NOT NULL REFERENCES users (id). The maximum length does not appear
// in the SQL, so the database itself does not check it.
QString TableInfo::columnDefinition(const ColumnInfo& c) const {
    QString d = u'"' + c.sqlName + QStringLiteral("\" ") + c.sqlType + (c.nullable ? QStringLiteral(" NULL") : QStringLiteral(" NOT NULL"));
    // The default is pasted in as written, which is why text defaults in the lists carry their own
    // SQL quotes, as in 'cash'.
    if (!c.defaultSql.isEmpty()) d += QStringLiteral(" DEFAULT ") + c.defaultSql;
    if (c.autoId) d += QStringLiteral(" PRIMARY KEY AUTOINCREMENT");
    if (!c.refTable.isEmpty()) {
        // SQLite enforces references and cascades only on connections where foreign keys are
        // switched on.
        d += QStringLiteral(" REFERENCES ") + c.refTable + QStringLiteral(" (id)");
        if (c.cascade) d += QStringLiteral(" ON DELETE CASCADE");
    }
    if (c.flag) d += QStringLiteral(" CHECK (\"") + c.sqlName + QStringLiteral("\" IN (0, 1))");
    return d;
}

// Columns come first because SQLite accepts table constraints only after them; for payment_sales
// the statement ends with PRIMARY KEY (payment_id, sale_id). IF NOT EXISTS leaves an existing
// table untouched, so a column new to the list does not reach an old database this way;
// addColumnSql() makes the statement for that.
QString TableInfo::createSql() const {
    QStringList parts;
    for (const auto& c : columns) parts << columnDefinition(c);
    if (!primaryKey.isEmpty()) parts << QStringLiteral("PRIMARY KEY (") + primaryKey.join(QStringLiteral(", ")) + u')';
    for (const auto& u : uniqueKeys) parts << QStringLiteral("UNIQUE (") + u.join(QStringLiteral(", ")) + u')';
    return QStringLiteral("CREATE TABLE IF NOT EXISTS \"") + sqlName + QStringLiteral("\" (") +
           parts.join(QStringLiteral(", ")) + QStringLiteral(");");
}

// SQLite adds a NOT NULL column only when it has a default other than NULL, and refuses a computed
// default such as VK_NOW on a table with rows. Key constraints from addKeys are not part of the
// statement.
QString TableInfo::addColumnSql(const QString& columnSqlName) const {
    return QStringLiteral("ALTER TABLE ") + sqlName + QStringLiteral(" ADD COLUMN ") +
           columnDefinition(column(columnSqlName)) + u';';
}

// The dot in the alias keeps equal column names of joined tables apart: "s" gives "s"."id" AS
// "s.id". Passing that same name as the prefix to map() reads the columns back.
QString TableInfo::selectColumnsAs(const QString& name) const {
    QStringList parts;
    // Both arguments go in with one arg() call, so a percent sign inside the name is not taken for
    // a placeholder.
    for (const auto& c : columns)
        parts << QStringLiteral("\"%1\".\"%2\" AS \"%1.%2\"").arg(name, c.sqlName);
    return parts.join(QStringLiteral(", "));
}

// These column macros work on local names of the function that expands them, here t and autoId.
// Renaming such a local means renaming it in the macro too.
#define VK_INFO_COLUMN(field, sql, K, nul, req, def, ref, cas, len) \
    t.columns.push_back(makeColumn<K>(#field, sql, nul, req, def, ref, cas, len, autoId));
// The preprocessor joins the field name and ": " into one literal, so the text shows the C++ field
// name, not the SQL one.
#define VK_TEXT_FIELD(field, sql, K, nul, req, def, ref, cas, len) \
    parts << QStringLiteral(#field ": ") + fieldText<K>(field);
// JSON keys are the C++ field names, such as shopName; renaming a field in a list changes the JSON
// as well.
#define VK_JSON_FIELD(field, sql, K, nul, req, def, ref, cas, len) o.insert(QStringLiteral(#field), fieldJson<K>(field));
// Each field's hash becomes the seed of the next, so the same values in other fields give a
// different hash.
#define VK_HASH_FIELD(field, sql, K, nul, req, def, ref, cas, len) seed = fieldHash<K>(r.field, seed);
// The counter also moves past absent fields, which keeps it equal to the column's position.
// SalesCompanion::insert(7) gives one entry with column 1, as id at position 0 is absent.
#define VK_COLLECT_FIELD(field, sql, K, nul, req, def, ref, cas, len) \
    if (field.present()) out.push_back({i, fieldToSql<K>(field.get())});                     \
    ++i;
// Tests presence, not content: a field set to NULL on purpose counts as present.
#define VK_PRESENT_FIELD(field, sql, K, nul, req, def, ref, cas, len) any = any || field.present();
// The lambda captures nothing so that it can turn into the plain function pointer
// companionValueText takes, and the value type is spelled out because it cannot be deduced from a
// lambda.
#define VK_COMPANION_TEXT(field, sql, K, nul, req, def, ref, cas, len)                        \
    parts << QStringLiteral(#field ": ") +                                                   \
                 companionValueText<FieldT<K, nul>>(                                          \
                     field, [](const FieldT<K, nul>& v) { return fieldText<K>(v); },           \
                     hideSecrets && (std::is_same_v<K, BlobK> || QLatin1String(sql) == QLatin1String("pin_hash")));
// Index holds the result position for table column i; both lists run in table order, so i must
// advance once per field.
#define VK_READ_FIELD(field, sql, K, nul, req, def, ref, cas, len) \
    r.field = readField<K, nul>(row.at(index[i]), info(), i);     \
    ++i;

// Defines the members of one table's record, companion and description. The description is built
// once, inside a function static, which C++ makes safe for several threads. mapAll() resolves
// names from the first row and uses those positions for the rest, so its rows must come from one
// result. mapOptional() gives none when the table's columns are NULL throughout, which keeps an
// unmatched outer join from throwing in readField. A companion's hash uses the text form, so a
// present NULL and an empty text hash alike, though they compare unequal.
#define VK_DEFINE_TABLE(Rec, Comp, Desc, sqlNameLit, COLS, autoIdLit, hasRowid, insertArgs)      \
    const TableInfo& Desc::info() {                                                           \
        static const TableInfo table = [] {                                                   \
            TableInfo t;                                                                      \
            const bool autoId = autoIdLit;                                                    \
            t.sqlName = QStringLiteral(sqlNameLit);                                           \
            t.recordName = QStringLiteral(#Rec);                                              \
            t.companionName = QStringLiteral(#Comp);                                          \
            t.hasRowidField = hasRowid;                                                          \
            COLS(VK_INFO_COLUMN)                                                              \
            addKeys(t);                                                                       \
            return t;                                                                         \
        }();                                                                                  \
        return table;                                                                         \
    }                                                                                         \
    Rec Desc::readAt(const ResultRow& row, const int* index) {                                \
        Rec r;                                                                                \
        int i = 0;                                                                            \
        COLS(VK_READ_FIELD)                                                                   \
        return r;                                                                             \
    }                                                                                         \
    Rec Desc::map(const ResultRow& row, const QString& tablePrefix) {                         \
        auto idx = indexPlan(info(), row.columns().get(), tablePrefix);                       \
        return readAt(row, idx.data());                                                       \
    }                                                                                         \
    std::optional<Rec> Desc::mapOptional(const ResultRow& row, const QString& tablePrefix) {  \
        auto idx = indexPlan(info(), row.columns().get(), tablePrefix);                       \
        bool any = false;                                                                     \
        for (int i : idx) any = any || !row.at(i).isNull();                                   \
        if (!any) return std::nullopt;                                                        \
        return readAt(row, idx.data());                                                       \
    }                                                                                         \
    std::vector<Rec> Desc::mapAll(const ResultSet& rows, const QString& tablePrefix) {        \
        std::vector<Rec> out;                                                                 \
        if (rows.empty()) return out;                                                         \
        out.reserve(rows.size());                                                             \
        auto idx = indexPlan(info(), rows.front().columns().get(), tablePrefix);              \
        for (const auto& row : rows) out.push_back(readAt(row, idx.data()));                  \
        return out;                                                                           \
    }                                                                                         \
    QString Rec::toString() const {                                                           \
        QStringList parts;                                                                    \
        COLS(VK_TEXT_FIELD)                                                                   \
        return QStringLiteral(#Rec "(") + parts.join(QStringLiteral(", ")) + u')';            \
    }                                                                                         \
    QJsonObject Rec::toJson() const {                                                         \
        QJsonObject o;                                                                        \
        COLS(VK_JSON_FIELD)                                                                   \
        return o;                                                                             \
    }                                                                                         \
    size_t qHash(const Rec& r, size_t seed) {                                                 \
        COLS(VK_HASH_FIELD)                                                                   \
        return seed;                                                                          \
    }                                                                                         \
    const TableInfo& Comp::table() { return Desc::info(); }                                   \
    void Comp::collect(ColumnValues& out) const {                                             \
        int i = 0;                                                                            \
        COLS(VK_COLLECT_FIELD)                                                                \
    }                                                                                         \
    bool Comp::isEmpty() const {                                                              \
        bool any = false;                                                                     \
        COLS(VK_PRESENT_FIELD)                                                                \
        return !any;                                                                          \
    }                                                                                         \
    QList<QPair<QString, SqlValue>> Comp::toColumns() const {                                 \
        ColumnValues values;                                                                  \
        collect(values);                                                                      \
        QList<QPair<QString, SqlValue>> out;                                                  \
        for (auto& v : values) out.append({table().columns[size_t(v.column)].sqlName, v.value}); \
        return out;                                                                           \
    }                                                                                         \
    QString Comp::toString(bool hideSecrets) const {                                          \
        QStringList parts;                                                                    \
        COLS(VK_COMPANION_TEXT)                                                               \
        appendRowid(*this, parts);                                                            \
        return QStringLiteral(#Comp "(") + parts.join(QStringLiteral(", ")) + u')';           \
    }                                                                                         \
    size_t qHash(const Comp& c, size_t seed) {                                                \
        for (const auto& [name, value] : c.toColumns()) {                                     \
            seed = qHash(name, seed);                                                         \
            seed = qHash(value.toText(), seed);                                               \
        }                                                                                     \
        return seed;                                                                          \
    }

// One use of the macro above for each table. The insert() functions are not part of it and follow
// by hand further down.
VK_ALL_TABLES(VK_DEFINE_TABLE)

const std::vector<const TableInfo*>& schemaTables() {
// Taking the address calls info(), so the first call of schemaTables() builds the descriptions
// that do not exist yet.
#define VK_SCHEMA_ENTRY(Rec, Comp, Desc, sqlNameLit, COLS, autoId, rowid, insertArgs) &Desc::info(),
    static const std::vector<const TableInfo*> all{VK_ALL_TABLES(VK_SCHEMA_ENTRY)};
#undef VK_SCHEMA_ENTRY
    // A referenced table stands before the tables that refer to it: sales before sale_items,
    // refunds and quotations, for example. Code that fills tables in this order finds the parent
    // rows in place.
    return all;
}

namespace {
// Columns of other kinds add no entry, so a lookup for them ends in an empty list.
template <class K> void addStoredNames(QHash<QString, QStringList>& out, const char* table, const char* column) {
    if constexpr (isEnumKind<K>) {
        QStringList names;
        // The order of the names is the order in which EnumNames lists them.
        for (const char* name : EnumNames<typename K::T>::names) names << QString::fromLatin1(name);
        out.insert(QLatin1String(table) + u'.' + QLatin1String(column), names);
    }
}
} // namespace

// Builds the map on the first call and then only reads it. Keys have the form
// "sales.payment_status", which keeps equal column names of different tables apart.
QStringList storedNames(const QString& table, const QString& column) {
    static const QHash<QString, QStringList> names = [] {
        QHash<QString, QStringList> m;
// A column entry does not know its table, so the table macro below sets tableName in a block of
// its own around each list.
#define VK_NAMES_COLUMN(field, sql, K, nul, req, def, ref, cas, len) addStoredNames<K>(m, tableName, sql);
#define VK_NAMES_TABLE(Rec, Comp, Desc, sqlNameLit, COLS, autoId, rowid, insertArgs) \
    {                                                                                \
        const char* tableName = sqlNameLit;                                          \
        COLS(VK_NAMES_COLUMN)                                                        \
    }
        VK_ALL_TABLES(VK_NAMES_TABLE)
#undef VK_NAMES_TABLE
#undef VK_NAMES_COLUMN
        // Text columns that hold names all the same: how money was paid or given back, and the
        // till's choice of a held sale, which may also be to pay later.
        const QStringList paid{QStringLiteral("cash"), QStringLiteral("card"), QStringLiteral("bank")};
        for (const char* table : {"sales", "payments", "refunds"}) m.insert(QLatin1String(table) + QStringLiteral(".payment_method"), paid);
        // Held carts accept four names, the three above and then payLater. These columns are plain
        // text, so the expansion above has made no entry that this would replace.
        m.insert(QStringLiteral("held_carts.payment_method"), paid + QStringList{QStringLiteral("payLater")});
        return m;
    }();
    // An unknown table or column gives an empty list, not an error.
    return names.value(table + u'.' + column);
}

// Compares the exact SQL name, case included, and gives null for an unknown one, which callers
// must expect.
const TableInfo* tableInfoByName(const QString& sqlName) {
    for (const TableInfo* t : schemaTables())
        if (t->sqlName == sqlName) return t;
    return nullptr;
}

// Each settings column is nullable or has a default, so nothing must be given and the row fills
// itself from the SQL defaults.
SettingsCompanion SettingsCompanion::insert() { return {}; }

// The insert functions set just the columns marked required in tables.h; the rest stay absent, so
// the database gives the id and the defaults. When a column's required mark changes, its insert()
// has to change with it.
UsersCompanion UsersCompanion::insert(QString name, UserRole role, QString pinHash) {
    UsersCompanion c;
    c.name = std::move(name);
    c.role = role;
    c.pinHash = std::move(pinHash);
    return c;
}

// With only a name, the defaults give price 0, stock tracking on, stock 0 and a low stock
// threshold of 5.
ProductsCompanion ProductsCompanion::insert(QString name) {
    ProductsCompanion c;
    c.name = std::move(name);
    return c;
}

// The bounds of 150 and 20 characters are recorded in the column list; nothing is checked while
// the companion is built.
CustomersCompanion CustomersCompanion::insert(QString name, QString mobile) {
    CustomersCompanion c;
    c.name = std::move(name);
    c.mobile = std::move(mobile);
    return c;
}

// A second insert for the same user and slot breaks the unique key, so an existing cart has to be
// updated or removed first.
HeldCartsCompanion HeldCartsCompanion::insert(qint64 userId, qint64 cartSlot, QString itemsJson) {
    HeldCartsCompanion c;
    c.userId = userId;
    c.cartSlot = cartSlot;
    c.itemsJson = std::move(itemsJson);
    return c;
}

// The total is left at its default of 0, the status at 'paid' and the receipt number at NULL, so a
// caller sets what the sale really needs before writing it.
SalesCompanion SalesCompanion::insert(qint64 userId) {
    SalesCompanion c;
    c.userId = userId;
    return c;
}

// The product id and the cost stay absent and are stored as NULL unless the caller adds them.
SaleItemsCompanion SaleItemsCompanion::insert(qint64 saleId, QString name, qint64 qty, qint64 priceAtSaleCents) {
    SaleItemsCompanion c;
    c.saleId = saleId;
    c.name = std::move(name);
    c.qty = qty;
    c.priceAtSaleCents = priceAtSaleCents;
    return c;
}

// The customer and the receipt number are left out and may stay NULL.
PaymentsCompanion PaymentsCompanion::insert(qint64 userId, qint64 totalAmountCents) {
    PaymentsCompanion c;
    c.userId = userId;
    c.totalAmountCents = totalAmountCents;
    return c;
}

// The first two values form the primary key; the order of the arguments matters, as the three
// share one type.
PaymentSalesCompanion PaymentSalesCompanion::insert(qint64 paymentId, qint64 saleId, qint64 amountAppliedCents) {
    PaymentSalesCompanion c;
    c.paymentId = paymentId;
    c.saleId = saleId;
    c.amountAppliedCents = amountAppliedCents;
    return c;
}

// The payment method has no default here, unlike in sales and payments, so the caller must name
// it.
RefundsCompanion RefundsCompanion::insert(qint64 saleId, qint64 userId, qint64 amountCents, QString paymentMethod) {
    RefundsCompanion c;
    c.saleId = saleId;
    c.userId = userId;
    c.amountCents = amountCents;
    c.paymentMethod = std::move(paymentMethod);
    return c;
}

// The cost stays absent, and so NULL, unless the caller sets it.
RefundItemsCompanion RefundItemsCompanion::insert(qint64 refundId, qint64 saleItemId, qint64 qty, qint64 amountCents) {
    RefundItemsCompanion c;
    c.refundId = refundId;
    c.saleItemId = saleItemId;
    c.qty = qty;
    c.amountCents = amountCents;
    return c;
}

// The number must be new among the quotations, since the table has a unique key on it.
QuotationsCompanion QuotationsCompanion::insert(qint64 userId, qint64 quotationNo, qint64 totalCents,
                                                QDateTime validUntil) {
    QuotationsCompanion c;
    c.userId = userId;
    c.quotationNo = quotationNo;
    c.totalCents = totalCents;
    c.validUntil = std::move(validUntil);
    return c;
}

// A line without a product id is valid; its name and price are required in any case.
QuotationItemsCompanion QuotationItemsCompanion::insert(qint64 quotationId, QString name, qint64 qty,
                                                        qint64 priceCents) {
    QuotationItemsCompanion c;
    c.quotationId = quotationId;
    c.name = std::move(name);
    c.qty = qty;
    c.priceCents = priceCents;
    return c;
}

} // namespace varnoke
