/*
 * Describes the shop's tables as macro lists and expands them into C++ types. VK_ALL_TABLES calls
 * the macro it is handed once per table and passes along the name of that table's column list; the
 * macro then calls the list with another macro that handles one column. Below, this declares a
 * record for rows read, a companion for values to write and a description that links both to the
 * SQL names. The list macros stay defined, because tables.cpp expands them again for the function
 * bodies. Column order sets the positions used in ColumnValue and readAt(), while result rows are
 * matched by name.
 */
#pragma once

// The 13 tables of the shop database, each declared once. The row record, the companion, the
// reader and the column list of a table are all derived from its one column list below, so their
// field order cannot drift apart.
//
// COL(field, sqlName, kind, nullable, required, default, references, cascade, maxLength)

#include "data/db/column_kinds.h"
#include "data/db/sql_value.h"
#include "data/db/table_info.h"
#include "data/db/value.h"

#include <QJsonObject>
#include <QList>
#include <QPair>

#include <type_traits>
#include <utility>
#include <vector>

// Gives the time of the insert in whole Unix seconds, the same unit SqlValue uses for a QDateTime.
// The cast is needed because strftime returns text, and SQLite demands the outer parentheses
// around a default that is an expression. CURRENT_TIMESTAMP is in UTC, so the computer's time zone
// plays no part.
#define VK_NOW "(CAST(strftime('%s', CURRENT_TIMESTAMP) AS INTEGER))"

// Holds a single row in practice of the defaults: id defaults to 1 and is the primary key without
// being automatic, so a second insert that leaves id out fails. Text defaults have SQL quotes
// inside the C++ string ("'Rs'"), numbers and flags do not; without the inner quotes SQLite would
// not read them as text. Receipt and quotation numbers have separate counters, both starting at
// 1001. The two logo columns are BlobK, which alone makes them secret, so their bytes are hidden
// in messages.
#define VK_SETTINGS_COLUMNS(COL)                                                              \
    COL(id, "id", IntK, false, false, "1", "", false, 0)                                      \
    COL(shopName, "shop_name", TextK, false, false, "'My Shop'", "", false, 0)                \
    COL(address, "address", TextK, true, false, "", "", false, 0)                             \
    COL(phone, "phone", TextK, true, false, "", "", false, 0)                                 \
    COL(currencySymbol, "currency_symbol", TextK, false, false, "'Rs'", "", false, 0)         \
    COL(logoPath, "logo_path", TextK, true, false, "", "", false, 0)                          \
    COL(receiptPaperSize, "receipt_paper_size", TextK, false, false, "'80mm'", "", false, 0)  \
    COL(nextReceiptNo, "next_receipt_no", IntK, false, false, "1001", "", false, 0)           \
    COL(setupDone, "setup_done", FlagK, false, false, "0", "", false, 0)                      \
    COL(showHelpTips, "show_help_tips", FlagK, false, false, "1", "", false, 0)               \
    COL(country, "country", TextK, false, false, "'LK'", "", false, 0)                        \
    COL(autoLockMinutes, "auto_lock_minutes", IntK, false, false, "5", "", false, 0)          \
    COL(appLanguage, "app_language", TextK, false, false, "'en'", "", false, 0)               \
    COL(billLanguage, "bill_language", TextK, false, false, "'en'", "", false, 0)             \
    COL(logoPng, "logo_png", BlobK, true, false, "", "", false, 0)                            \
    COL(logoBwPng, "logo_bw_png", BlobK, true, false, "", "", false, 0)                       \
    COL(billNote, "bill_note", TextK, true, false, "", "", false, 0)                          \
    COL(nextQuotationNo, "next_quotation_no", IntK, false, false, "1001", "", false, 0)       \
    COL(quotationDays, "quotation_days", IntK, false, false, "14", "", false, 0)              \
    COL(rollLogoColour, "roll_logo_colour", FlagK, false, false, "0", "", false, 0)           \
    COL(a4Stamp, "a4_stamp", FlagK, false, false, "1", "", false, 0)                          \
    COL(autoUpdateCheck, "auto_update_check", FlagK, false, false, "1", "", false, 0)         \
    COL(jobsOn, "jobs_on", FlagK, false, false, "0", "", false, 0)

// The id is not marked required although it cannot be NULL, because SQLite assigns it. The role
// has no default and must be chosen for each new user. The SQL name pin_hash is compared as text
// in tables.cpp to hide the value in messages; renaming the column here without changing it there
// would let the hash show. A new user is active and has not seen the guide.
#define VK_USERS_COLUMNS(COL)                                                                 \
    COL(id, "id", IntK, false, false, "", "", false, 0)                                       \
    COL(name, "name", TextK, false, true, "", "", false, 150)                                 \
    COL(role, "role", UserRoleK, false, true, "", "", false, 0)                               \
    COL(pinHash, "pin_hash", TextK, false, true, "", "", false, 0)                            \
    COL(isActive, "is_active", FlagK, false, false, "1", "", false, 0)                        \
    COL(guideSeen, "guide_seen", FlagK, false, false, "0", "", false, 0)                      \
    COL(createdAt, "created_at", TimeK, false, false, VK_NOW, "", false, 0)

// A missing barcode must be stored as NULL, not as an empty text: the column is unique, and two
// empty texts would collide while NULLs do not. The sku has no such key and may repeat. Price and
// cost treat a missing value differently: price falls back to 0, cost stays NULL, so an unknown
// cost can be told from a cost of zero.
#define VK_PRODUCTS_COLUMNS(COL)                                                              \
    COL(id, "id", IntK, false, false, "", "", false, 0)                                       \
    COL(name, "name", TextK, false, true, "", "", false, 150)                                 \
    COL(sku, "sku", TextK, true, false, "", "", false, 0)                                     \
    COL(barcode, "barcode", TextK, true, false, "", "", false, 0)                             \
    COL(priceCents, "price_cents", IntK, false, false, "0", "", false, 0)                     \
    COL(costPriceCents, "cost_price_cents", IntK, true, false, "", "", false, 0)              \
    COL(trackStock, "track_stock", FlagK, false, false, "1", "", false, 0)                    \
    COL(stockQty, "stock_qty", IntK, false, false, "0", "", false, 0)                         \
    COL(lowStockThreshold, "low_stock_threshold", IntK, false, false, "5", "", false, 0)      \
    COL(createdAt, "created_at", TimeK, false, false, VK_NOW, "", false, 0)

// The last number of an entry is the longest text allowed, so a mobile number has 1 to 20
// characters and a name 1 to 150. The limit goes into ColumnInfo and not into the SQL, so a write
// that skips a check of maxLength is not stopped by SQLite. The mobile number has no unique key;
// two customers can share one.
#define VK_CUSTOMERS_COLUMNS(COL)                                                             \
    COL(id, "id", IntK, false, false, "", "", false, 0)                                       \
    COL(name, "name", TextK, false, true, "", "", false, 150)                                 \
    COL(mobile, "mobile", TextK, false, true, "", "", false, 20)                              \
    COL(address, "address", TextK, true, false, "", "", false, 0)                             \
    COL(nicNumber, "nic_number", TextK, true, false, "", "", false, 0)                        \
    COL(createdAt, "created_at", TimeK, false, false, VK_NOW, "", false, 0)

// One row is one whole cart: its lines sit together in items_json and not in a table of their own,
// so the database cannot check the products in them. User and slot are unique together. The
// default of updated_at works on insert only; an update has to give the new time itself or the old
// one stays. The discount has both an amount, 0 by default, and a percentage that may be NULL.
#define VK_HELD_CARTS_COLUMNS(COL)                                                            \
    COL(id, "id", IntK, false, false, "", "", false, 0)                                       \
    COL(userId, "user_id", IntK, false, true, "", "users", false, 0)                          \
    COL(cartSlot, "cart_slot", IntK, false, true, "", "", false, 0)                           \
    COL(itemsJson, "items_json", TextK, false, true, "", "", false, 0)                        \
    COL(discountCents, "discount_cents", IntK, false, false, "0", "", false, 0)               \
    COL(discountPercent, "discount_percent", RealK, true, false, "", "", false, 0)            \
    COL(customerId, "customer_id", IntK, true, false, "", "customers", false, 0)              \
    COL(paymentMethod, "payment_method", TextK, false, false, "'cash'", "", false, 0)         \
    COL(dueDays, "due_days", IntK, true, false, "", "", false, 0)                             \
    COL(updatedAt, "updated_at", TimeK, false, false, VK_NOW, "", false, 0)                   \
    COL(note, "note", TextK, true, false, "", "", false, 0)

// Three columns refer to users: user_id, voided_by and edited_by. A query that joins more than one
// of them needs a different name for each join, which selectColumnsAs() and the prefix of map()
// allow. receipt_no may be NULL and is otherwise unique. voided_at, edited_at, paid_at and
// job_status start as NULL, so a reader must handle the empty optional. The payment status
// defaults to 'paid', which means a sale still owed has to state its status when it is written.
#define VK_SALES_COLUMNS(COL)                                                                 \
    COL(id, "id", IntK, false, false, "", "", false, 0)                                       \
    COL(userId, "user_id", IntK, false, true, "", "users", false, 0)                          \
    COL(customerId, "customer_id", IntK, true, false, "", "customers", false, 0)              \
    COL(receiptNo, "receipt_no", IntK, true, false, "", "", false, 0)                         \
    COL(totalCents, "total_cents", IntK, false, false, "0", "", false, 0)                     \
    COL(discountCents, "discount_cents", IntK, false, false, "0", "", false, 0)               \
    COL(discountPercent, "discount_percent", RealK, true, false, "", "", false, 0)            \
    COL(cashGivenCents, "cash_given_cents", IntK, true, false, "", "", false, 0)              \
    COL(paymentMethod, "payment_method", TextK, false, false, "'cash'", "", false, 0)         \
    COL(tillPaidCents, "till_paid_cents", IntK, false, false, "0", "", false, 0)              \
    COL(paymentStatus, "payment_status", PaymentStatusK, false, false, "'paid'", "", false, 0) \
    COL(dueDate, "due_date", TimeK, true, false, "", "", false, 0)                            \
    COL(paidAt, "paid_at", TimeK, true, false, "", "", false, 0)                              \
    COL(voidedAt, "voided_at", TimeK, true, false, "", "", false, 0)                          \
    COL(voidedBy, "voided_by", IntK, true, false, "", "users", false, 0)                      \
    COL(createdAt, "created_at", TimeK, false, false, VK_NOW, "", false, 0)                   \
    COL(note, "note", TextK, true, false, "", "", false, 0)                                   \
    COL(editedAt, "edited_at", TimeK, true, false, "", "", false, 0)                          \
    COL(editedBy, "edited_by", IntK, true, false, "", "users", false, 0)                      \
    COL(jobStatus, "job_status", JobStatusK, true, false, "", "", false, 0)                   \
    COL(jobDue, "job_due", TimeK, true, false, "", "", false, 0)                              \
    COL(jobStatusAt, "job_status_at", TimeK, true, false, "", "", false, 0)

// The only reference here that cascades is sale_id: with foreign keys on, deleting a sale deletes
// its lines, but a product that a line still points to cannot be deleted. The line stores a name
// and a price of its own, so it can be read without the product, whose id may be NULL. An unknown
// cost is NULL and not 0.
#define VK_SALE_ITEMS_COLUMNS(COL)                                                            \
    COL(id, "id", IntK, false, false, "", "", false, 0)                                       \
    COL(saleId, "sale_id", IntK, false, true, "", "sales", true, 0)                           \
    COL(productId, "product_id", IntK, true, false, "", "products", false, 0)                 \
    COL(name, "name", TextK, false, true, "", "", false, 150)                                 \
    COL(qty, "qty", IntK, false, true, "", "", false, 0)                                      \
    COL(priceAtSaleCents, "price_at_sale_cents", IntK, false, true, "", "", false, 0)         \
    COL(costAtSaleCents, "cost_at_sale_cents", IntK, true, false, "", "", false, 0)

// The total is required, while its division over sales is kept in payment_sales. The unique key on
// receipt_no covers this table alone, so the database does not notice the same number in sales. A
// payment without a customer is allowed.
#define VK_PAYMENTS_COLUMNS(COL)                                                              \
    COL(id, "id", IntK, false, false, "", "", false, 0)                                       \
    COL(customerId, "customer_id", IntK, true, false, "", "customers", false, 0)              \
    COL(userId, "user_id", IntK, false, true, "", "users", false, 0)                          \
    COL(receiptNo, "receipt_no", IntK, true, false, "", "", false, 0)                         \
    COL(totalAmountCents, "total_amount_cents", IntK, false, true, "", "", false, 0)          \
    COL(paymentMethod, "payment_method", TextK, false, false, "'cash'", "", false, 0)         \
    COL(createdAt, "created_at", TimeK, false, false, VK_NOW, "", false, 0)                   \
    COL(editedAt, "edited_at", TimeK, true, false, "", "", false, 0)                          \
    COL(editedBy, "edited_by", IntK, true, false, "", "users", false, 0)

// Links payments to sales in both directions: one payment can cover several sales and one sale can
// have several payments. A payment of 5000 cents might be two rows here, 3000 for one sale and
// 2000 for another. Deleting either side removes the link through the cascade. There is no id
// column; the pair of ids is the key, so paying more on the same pair means changing the row, not
// adding one.
#define VK_PAYMENT_SALES_COLUMNS(COL)                                                         \
    COL(paymentId, "payment_id", IntK, false, true, "", "payments", true, 0)                  \
    COL(saleId, "sale_id", IntK, false, true, "", "sales", true, 0)                           \
    COL(amountAppliedCents, "amount_applied_cents", IntK, false, true, "", "", false, 0)

// Unlike the lines of a sale, a refund does not cascade: with foreign keys on, a sale that has a
// refund cannot be deleted until the refund is gone. The payment method is required, so paying
// back in cash is never assumed.
#define VK_REFUNDS_COLUMNS(COL)                                                               \
    COL(id, "id", IntK, false, false, "", "", false, 0)                                       \
    COL(saleId, "sale_id", IntK, false, true, "", "sales", false, 0)                          \
    COL(userId, "user_id", IntK, false, true, "", "users", false, 0)                          \
    COL(amountCents, "amount_cents", IntK, false, true, "", "", false, 0)                     \
    COL(paymentMethod, "payment_method", TextK, false, true, "", "", false, 0)                \
    COL(createdAt, "created_at", TimeK, false, false, VK_NOW, "", false, 0)

// The key is the refund together with the sale line, so a line appears at most once in a refund
// and its quantity goes into that one row; a later refund of the same line gets a row of its own.
// Deleting the refund removes its items, but a sale line with a refund item is held in place by
// its reference.
#define VK_REFUND_ITEMS_COLUMNS(COL)                                                          \
    COL(refundId, "refund_id", IntK, false, true, "", "refunds", true, 0)                     \
    COL(saleItemId, "sale_item_id", IntK, false, true, "", "sale_items", false, 0)            \
    COL(qty, "qty", IntK, false, true, "", "", false, 0)                                      \
    COL(amountCents, "amount_cents", IntK, false, true, "", "", false, 0)                     \
    COL(costCents, "cost_cents", IntK, true, false, "", "", false, 0)

// quotation_no is required and unique, in contrast to the receipt number of a sale, which may be
// missing. valid_until has no default, so the writer must work it out. sale_id is empty until a
// sale is linked; from then on that sale cannot be deleted while foreign keys are on, as the
// reference has no cascade. The reference is also a reason to keep quotations after sales in the
// table order.
#define VK_QUOTATIONS_COLUMNS(COL)                                                            \
    COL(id, "id", IntK, false, false, "", "", false, 0)                                       \
    COL(userId, "user_id", IntK, false, true, "", "users", false, 0)                          \
    COL(customerId, "customer_id", IntK, true, false, "", "customers", false, 0)              \
    COL(quotationNo, "quotation_no", IntK, false, true, "", "", false, 0)                     \
    COL(totalCents, "total_cents", IntK, false, true, "", "", false, 0)                       \
    COL(discountCents, "discount_cents", IntK, false, false, "0", "", false, 0)               \
    COL(discountPercent, "discount_percent", RealK, true, false, "", "", false, 0)            \
    COL(validUntil, "valid_until", TimeK, false, true, "", "", false, 0)                      \
    COL(saleId, "sale_id", IntK, true, false, "", "sales", false, 0)                          \
    COL(cancelledAt, "cancelled_at", TimeK, true, false, "", "", false, 0)                    \
    COL(createdAt, "created_at", TimeK, false, false, VK_NOW, "", false, 0)                   \
    COL(note, "note", TextK, true, false, "", "", false, 0)

// Built like sale_items: the lines go when their quotation is deleted, and each keeps its own name
// and price. No cost is stored here, so a cost has to come from elsewhere when it is needed.
#define VK_QUOTATION_ITEMS_COLUMNS(COL)                                                       \
    COL(id, "id", IntK, false, false, "", "", false, 0)                                       \
    COL(quotationId, "quotation_id", IntK, false, true, "", "quotations", true, 0)            \
    COL(productId, "product_id", IntK, true, false, "", "products", false, 0)                 \
    COL(name, "name", TextK, false, true, "", "", false, 150)                                 \
    COL(qty, "qty", IntK, false, true, "", "", false, 0)                                      \
    COL(priceCents, "price_cents", IntK, false, true, "", "", false, 0)

// TABLE(Record, Companion, Description, sqlName, COLUMNS, autoIncrementId, hasRowid, insertArgs)
#define VK_ALL_TABLES(TABLE) \
    TABLE(Setting, SettingsCompanion, SettingsTable, "settings", VK_SETTINGS_COLUMNS, false, false, ()) \
    TABLE(User, UsersCompanion, UsersTable, "users", VK_USERS_COLUMNS, true, false, (QString name, UserRole role, QString pinHash)) \
    TABLE(Product, ProductsCompanion, ProductsTable, "products", VK_PRODUCTS_COLUMNS, true, false, (QString name)) \
    TABLE(Customer, CustomersCompanion, CustomersTable, "customers", VK_CUSTOMERS_COLUMNS, true, false, (QString name, QString mobile)) \
    TABLE(HeldCart, HeldCartsCompanion, HeldCartsTable, "held_carts", VK_HELD_CARTS_COLUMNS, true, false, (qint64 userId, qint64 cartSlot, QString itemsJson)) \
    TABLE(Sale, SalesCompanion, SalesTable, "sales", VK_SALES_COLUMNS, true, false, (qint64 userId)) \
    TABLE(SaleItem, SaleItemsCompanion, SaleItemsTable, "sale_items", VK_SALE_ITEMS_COLUMNS, true, false, (qint64 saleId, QString name, qint64 qty, qint64 priceAtSaleCents)) \
    TABLE(Payment, PaymentsCompanion, PaymentsTable, "payments", VK_PAYMENTS_COLUMNS, true, false, (qint64 userId, qint64 totalAmountCents)) \
    TABLE(PaymentSale, PaymentSalesCompanion, PaymentSalesTable, "payment_sales", VK_PAYMENT_SALES_COLUMNS, false, true, (qint64 paymentId, qint64 saleId, qint64 amountAppliedCents)) \
    TABLE(Refund, RefundsCompanion, RefundsTable, "refunds", VK_REFUNDS_COLUMNS, true, false, (qint64 saleId, qint64 userId, qint64 amountCents, QString paymentMethod)) \
    TABLE(RefundItem, RefundItemsCompanion, RefundItemsTable, "refund_items", VK_REFUND_ITEMS_COLUMNS, false, true, (qint64 refundId, qint64 saleItemId, qint64 qty, qint64 amountCents)) \
    TABLE(Quotation, QuotationsCompanion, QuotationsTable, "quotations", VK_QUOTATIONS_COLUMNS, true, false, (qint64 userId, qint64 quotationNo, qint64 totalCents, QDateTime validUntil)) \
    TABLE(QuotationItem, QuotationItemsCompanion, QuotationItemsTable, "quotation_items", VK_QUOTATION_ITEMS_COLUMNS, true, false, (qint64 quotationId, QString name, qint64 qty, qint64 priceCents))

namespace varnoke {

// A present companion value, by the column's position in its table.
struct ColumnValue {
    // The position counts from 0 over the whole column list, absent columns included, so it can
    // index TableInfo::columns directly.
    int column;
    // A field set to NULL on purpose has an entry with a null value here; an absent field has no
    // entry at all.
    SqlValue value;
};
using ColumnValues = std::vector<ColumnValue>;

// Gives companions of tables without a rowid field an empty base, so one macro can declare both
// sorts.
struct NoRowid {};
// Marks the companions of the two tables whose key is a pair of ids; appendRowid() recognises them
// by this base.
struct WithRowid {
    // Not part of the column list, so collect(), toColumns() and isEmpty() pass over it, and
    // toString() writes it last.
    Value<qint64> rowid;
};

// Expands to a member of a record; for a nullable column the type can also hold no value.
#define VK_RECORD_FIELD(field, sql, K, nul, req, def, ref, cas, len) FieldT<K, nul> field;
// Adds a second layer over the record's type. A nullable column thus has three states in a
// companion: absent, present but NULL, and present with a value. An update relies on the
// difference between leaving a column alone and clearing it.
#define VK_COMPANION_FIELD(field, sql, K, nul, req, def, ref, cas, len) Value<FieldT<K, nul>> field;

// Declares the three types of one table and their hash functions. insertArgs is a parameter list
// with its parentheses, so "insert insertArgs" becomes insert(qint64 userId) for sales; the
// parentheses also keep the commas inside from splitting the macro's arguments. Companions compare
// through toColumns(), so two are equal when the same columns are present with equal raw values.
// readAt() trusts its index array to have one entry for each column, in table order; map(),
// mapOptional() and mapAll() prepare it, and a caller that builds its own must match that length.
#define VK_DECLARE_TABLE(Rec, Comp, Desc, sqlNameLit, COLS, autoId, hasRowid, insertArgs)                       \
    struct Rec {                                                                              \
        COLS(VK_RECORD_FIELD)                                                                 \
        bool operator==(const Rec&) const = default;                                          \
        QString toString() const;                                                             \
        QJsonObject toJson() const;                                                           \
    };                                                                                        \
    size_t qHash(const Rec& r, size_t seed = 0);                                              \
    struct Comp : std::conditional_t<hasRowid, WithRowid, NoRowid> {                             \
        COLS(VK_COMPANION_FIELD)                                                              \
        using Row = Rec;                                                                      \
        /* The insert constructor: required columns given, everything else absent. */        \
        static Comp insert insertArgs;                                                        \
        static const TableInfo& table();                                                      \
        void collect(ColumnValues& out) const;                                                \
        QList<QPair<QString, SqlValue>> toColumns() const;                                    \
        bool isEmpty() const;                                                                 \
        /* hideSecrets writes "Value(hidden)" for the PIN hash and pictures. */               \
        QString toString(bool hideSecrets = false) const;                                     \
        bool operator==(const Comp& o) const { return toColumns() == o.toColumns(); }         \
    };                                                                                        \
    size_t qHash(const Comp& c, size_t seed = 0);                                             \
    struct Desc {                                                                             \
        using Row = Rec;                                                                      \
        using Companion = Comp;                                                               \
        static const TableInfo& info();                                                       \
        static QString sqlName() { return info().sqlName; }                                   \
        /* Reads one result row; with a prefix from the keys "<prefix>.<column>". */          \
        static Rec map(const ResultRow& row, const QString& tablePrefix = {});                \
        /* None when no column of the table holds a value (an outer join without a match). */ \
        static std::optional<Rec> mapOptional(const ResultRow& row, const QString& tablePrefix = {}); \
        static std::vector<Rec> mapAll(const ResultSet& rows, const QString& tablePrefix = {}); \
        static Rec readAt(const ResultRow& row, const int* index);                            \
    };

// Declares the types in the order of VK_ALL_TABLES. Each function declared here without a body has
// its definition in tables.cpp, either in VK_DEFINE_TABLE or, for insert(), written out by hand.
VK_ALL_TABLES(VK_DECLARE_TABLE)

#undef VK_DECLARE_TABLE
#undef VK_RECORD_FIELD
#undef VK_COMPANION_FIELD

template <class Row> struct TableOf;
// Leads from a record type to its description, so a template that knows just the row type can find
// the table: TableOf<Sale>::type is SalesTable. The general template has no body, so using it with
// another type stops the build.
#define VK_TABLE_OF(Rec, Comp, Desc, sqlNameLit, COLS, autoId, rowid, insertArgs)                            \
    template <> struct TableOf<Rec> { using type = Desc; };
// Must come after the declarations above, since it names the record and description types.
VK_ALL_TABLES(VK_TABLE_OF)
#undef VK_TABLE_OF

// The schema order: the order in which a new database creates its tables.
const std::vector<const TableInfo*>& schemaTables();
// Gives null when no table has exactly this SQL name.
const TableInfo* tableInfoByName(const QString& sqlName);

} // namespace varnoke
