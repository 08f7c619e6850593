#pragma once

// Shop databases made on disk for the restore and moving tests, and ways to compare them.

#include "data/app_database.h"
#include "data/repos/product_repo.h"
#include "data/repos/sale_repo.h"
#include "data/repos/user_repo.h"
#include "support/old_schema.h"
#include "support/core_util.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>

#include <functional>
#include <stdexcept>

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace varnoke::test {

struct ShopSpec {
    QString name = QStringLiteral("Kamal Stores");
    QString ownerPin = QStringLiteral("1234");
    int bills = 3;
    std::optional<QString> adminPin;
};

// "varnoke.sqlite" of the current schema in `folder`: the shop's name, an owner, setup done, and
// a few products and bills. Closed again when this returns.
inline QString makeShop(const QString& folder, const ShopSpec& spec = {}) {
    QDir().mkpath(folder);
    {
        AppDatabase db(folder);
        await(db.run([&](Executor& ex) {
            UserRepo::addUser(ex, QStringLiteral("Owner"), spec.ownerPin, UserRole::owner);
            if (spec.adminPin) UserRepo::addUser(ex, QStringLiteral("Admin"), *spec.adminPin, UserRole::admin);
            ex.execute(QStringLiteral("UPDATE settings SET shop_name = ?, setup_done = 1, next_receipt_no = ? WHERE id = 1"),
                       {spec.name, qint64(1001 + spec.bills)});
            for (int i = 0; i < spec.bills; ++i) {
                ex.execute(QStringLiteral("INSERT INTO products (name, price_cents) VALUES (?, ?)"),
                           {QStringLiteral("%1 item %2").arg(spec.name).arg(i), qint64(100 * (i + 1))});
                ex.execute(QStringLiteral("INSERT INTO sales (user_id, total_cents, receipt_no) VALUES (1, ?, ?)"),
                           {qint64(250 * (i + 1)), qint64(1001 + i)});
            }
        }));
        await(db.close());
    }
    return QDir(folder).filePath(QStringLiteral("varnoke.sqlite"));
}

// The table's statement with `from` put as `to` (and `after` added at its end), made again
// empty: for a look-alike of the program's table.
inline void remakeTable(const QString& file, const QString& table, const QString& from, const QString& to,
                        const QString& after = {}) {
    QString sql = queryText(file, QStringLiteral("SELECT sql FROM sqlite_master WHERE name = '%1'").arg(table));
    if (!from.isEmpty()) {
        if (!sql.contains(from)) throw std::runtime_error(("no " + from + " in " + sql).toStdString());
        sql.replace(from, to);
    }
    execOn(file, QStringLiteral("DROP TABLE \"%1\"; %2%3;").arg(table, sql, after));
}

// The shop a crafted file starts from, in `place`: one the program made (version 0), owner PIN 9999,
// or an empty one of an older version.
inline QString shopToCraft(const QString& place, int version) {
    if (version == 0) return makeShop(place, {.name = QStringLiteral("X"), .ownerPin = QStringLiteral("9999")});
    QDir().mkpath(place);
    return createOldDatabase(place, version);
}

// Shop files that look like a shop to a reader of their text or to a count of their columns,
// but that SQLite makes something else of or that would stop the till; each is made in its own
// folder under `folder`, owner PIN 9999 (the older ones have no owner yet).
struct CraftedShop {
    const char* name;
    QString file;
};
inline std::vector<CraftedShop> craftedShops(const QString& folder) {
    using Edit = std::function<void(const QString&)>;
    auto sql = [](const char* text) -> Edit { return [text](const QString& f) { execOn(f, QString::fromUtf8(text)); }; };
    auto remake = [](const char* table, const char* from, const char* to, const char* after = "") -> Edit {
        return [=](const QString& f) {
            remakeTable(f, QString::fromUtf8(table), QString::fromUtf8(from), QString::fromUtf8(to), QString::fromUtf8(after));
        };
    };
    struct Case {
        const char* name;
        int version;  // 0: the newest, made by the program
        Edit edit;
    };
    const Case cases[] = {
        {"virtual table, two blanks", 0, sql("DROP TABLE products; CREATE  VIRTUAL TABLE products USING dbstat;")},
        {"virtual table, lower case and a comment", 0, sql("DROP TABLE quotations; create /* note */ virtual table quotations using dbstat;")},
        {"virtual table by a schema edit", 0,
         sql("DROP TABLE held_carts; PRAGMA writable_schema = ON; INSERT INTO sqlite_master VALUES "
             "('table', 'held_carts', 'held_carts', 0, 'CREATE/**/VIRTUAL TABLE held_carts USING dbstat');")},
        {"virtual table edited to a plain statement", 0,
         sql("DROP TABLE held_carts; CREATE VIRTUAL TABLE held_carts USING dbstat; PRAGMA writable_schema = ON; "
             "UPDATE sqlite_master SET sql = 'CREATE TABLE held_carts (id INTEGER PRIMARY KEY)' WHERE name = 'held_carts';")},
        {"a column missing", 0, sql("ALTER TABLE customers DROP COLUMN nic_number;")},
        {"a column more", 0, sql("ALTER TABLE products ADD COLUMN spare TEXT;")},
        {"a hidden generated column", 0, sql("ALTER TABLE sales ADD COLUMN g INTEGER GENERATED ALWAYS AS (1) VIRTUAL;")},
        {"the stock a generated column", 0,
         remake("products", "\"stock_qty\" INTEGER NOT NULL DEFAULT 0", "\"stock_qty\" INTEGER GENERATED ALWAYS AS (0) STORED")},
        {"a unique index on a bill's lines", 0, sql("CREATE UNIQUE INDEX one_line ON sale_items (sale_id);")},
        {"an index of another's", 0, sql("CREATE INDEX extra_ix ON sales (total_cents, receipt_no);")},
        {"the program's index name on another index", 0,
         sql("DROP INDEX idx_sale_items_sale; CREATE UNIQUE INDEX idx_sale_items_sale ON sale_items (sale_id, name);")},
        {"a unique column more", 0,
         remake("sale_items", "\"sale_id\" INTEGER NOT NULL", "\"sale_id\" INTEGER NOT NULL UNIQUE")},
        {"the products' id without its key", 0, remake("products", "\"id\" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT", "\"id\" INTEGER NULL")},
        {"the products without rowid", 0,
         remake("products", "\"id\" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT", "\"id\" INTEGER NOT NULL PRIMARY KEY", " WITHOUT ROWID")},
        {"a strict table", 0, remake("products", "", "", " STRICT")},
        {"a column of another type", 0, remake("products", "\"price_cents\" INTEGER", "\"price_cents\" TEXT")},
        {"a column that may be empty", 0, remake("products", "\"name\" TEXT NOT NULL", "\"name\" TEXT NULL")},
        {"a column of another default", 0, remake("sales", "\"payment_status\" TEXT NOT NULL DEFAULT 'paid'", "\"payment_status\" TEXT NOT NULL DEFAULT 'pending'")},
        {"version 12 without a column it has", 12, sql("ALTER TABLE products DROP COLUMN low_stock_threshold;")},
        {"version 12 with a unique index on a bill's lines", 12, sql("CREATE UNIQUE INDEX one_line ON sale_items (sale_id);")},
        {"version 4 with the stock a generated column", 4,
         remake("products", "\"stock_qty\" INTEGER NOT NULL DEFAULT 0", "\"stock_qty\" INTEGER GENERATED ALWAYS AS (0) STORED")},
    };
    std::vector<CraftedShop> out;
    int n = 0;
    for (const Case& c : cases) {
        const QString file = shopToCraft(QDir(folder).filePath(QStringLiteral("crafted%1").arg(n++)), c.version);
        c.edit(file);
        out.push_back({c.name, file});
    }
    return out;
}

// The statement of a table as SQLite keeps it, with `from` put as `to`, rows and all: clauses that
// no pragma shows (conflict clauses, checks, collations) written in as a crafted file has them.
inline void editStatement(const QString& file, const QString& table, const QString& from, const QString& to) {
    const QString sql = queryText(file, QStringLiteral("SELECT sql FROM sqlite_master WHERE name = '%1'").arg(table));
    if (!sql.contains(from)) throw std::runtime_error(("no " + from + " in " + sql).toStdString());
    QString edited = sql;
    edited.replace(from, to);
    edited.replace(QLatin1String("'"), QLatin1String("''"));
    execOn(file, QStringLiteral("PRAGMA writable_schema = ON; UPDATE sqlite_master SET sql = '%1' WHERE name = '%2';")
                     .arg(edited, table));
}

// Shop files that pass for the program's own by what the inspection reads, but whose schema would
// change what the program does, or that hold a value the program cannot read back; each made from
// a shop the program made (or an older one, with an owner added) in its own folder under
// `folder`, owner PIN 9999, products 1 to 3 and bills 1001 to 1003.
struct TamperedShop {
    const char* name;
    QString file;
    // What a person meets in the shop once it is brought in; none for a file refused as damaged.
    std::function<void(AppDatabase&)> afterwards;
};
inline std::vector<TamperedShop> tamperedShops(const QString& folder) {
    using Check = std::function<void(AppDatabase&)>;
    auto count = [](AppDatabase& db, const char* table) {
        return await(db.run([table](Executor& ex) {
            return ex.selectValue(QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(table))).toInt();
        }));
    };
    auto sell = [](AppDatabase& db, qint64 productId, qint64 priceCents) {
        CheckoutArgs bill;
        bill.userId = 1;
        bill.lines = {CartLine{productId, std::nullopt, 1, priceCents, std::nullopt}};
        return await(SaleRepo(db).checkout(bill));
    };
    auto addProduct = [](AppDatabase& db, const QString& name, std::optional<QString> barcode, qint64 stock = 0) {
        ProductsCompanion p = ProductsCompanion::insert(name);
        if (barcode) p.barcode = *barcode;
        p.stockQty = stock;
        return await(ProductRepo(db).create(p));
    };
    // A product with a barcode that another has is refused with its message, and nothing goes.
    const Check barcodeStaysItsOwn = [=](AppDatabase& db) {
        EXPECT_EQ(messageOf<DuplicateBarcodeException>([&] { addProduct(db, QStringLiteral("Copy"), QStringLiteral("X-1")); }),
                  QStringLiteral("A product with barcode \"X-1\" already exists."));
        EXPECT_EQ(count(db, "products"), 3);
        EXPECT_EQ(await(ProductRepo(db).findByBarcode(QStringLiteral("X-1")))->id, 1);
    };
    // A bill that draws a number another bill has is refused, and the other bill stays whole.
    const Check billNumberStaysItsOwn = [=](AppDatabase& db) {
        EXPECT_ANY_THROW(sell(db, 1, 100));
        EXPECT_EQ(count(db, "sales"), 3);
        EXPECT_EQ(await(db.run([](Executor& ex) {
                      return ex.selectValue(QStringLiteral("SELECT total_cents FROM sales WHERE receipt_no = 1001")).toInt();
                  })),
                  250);
    };
    const Check noStockSells = [=](AppDatabase& db) {
        const qint64 product = addProduct(db, QStringLiteral("Last one"), std::nullopt, 0);
        sell(db, product, 500);
        EXPECT_EQ(await(db.run([product](Executor& ex) {
                      return ex.selectValue(QStringLiteral("SELECT stock_qty FROM products WHERE id = ?"), {product}).toInt();
                  })),
                  -1);
    };
    const Check largeBillCompletes = [=](AppDatabase& db) {
        const qint64 product = addProduct(db, QStringLiteral("Chair"), std::nullopt, 5);
        const qint64 bill = sell(db, product, 150000);
        EXPECT_EQ(await(db.run([bill](Executor& ex) {
                      return ex.selectValue(QStringLiteral("SELECT total_cents FROM sales WHERE id = ?"), {bill}).toInt();
                  })),
                  150000);
    };
    const Check barcodesDifferByCase = [=](AppDatabase& db) {
        addProduct(db, QStringLiteral("Small"), QStringLiteral("ab12"));
        addProduct(db, QStringLiteral("Large"), QStringLiteral("AB12"));
        EXPECT_EQ(await(ProductRepo(db).findByBarcode(QStringLiteral("AB12")))->name, QStringLiteral("Large"));
        EXPECT_EQ(await(ProductRepo(db).findByBarcode(QStringLiteral("ab12")))->name, QStringLiteral("Small"));
    };
    const Check sortsByBarcode = [=](AppDatabase& db) {
        addProduct(db, QStringLiteral("Coded"), QStringLiteral("B-2"));
        EXPECT_EQ(await(db.run([](Executor& ex) {
                      return ex.select(QStringLiteral("SELECT id FROM products ORDER BY barcode, id")).size();
                  })),
                  4u);
        EXPECT_EQ(await(ProductRepo(db).search(QStringLiteral("Coded"))).size(), 1u);
    };
    const Check billsGoOnFromTheLast = [=](AppDatabase& db) {
        const qint64 bill = sell(db, 1, 100);
        EXPECT_EQ(bill, 4);
        EXPECT_EQ(addProduct(db, QStringLiteral("Next"), std::nullopt), 4);
    };

    const Check heldToPayLater = [=](AppDatabase& db) {
        EXPECT_EQ(await(db.run([](Executor& ex) {
                      return ex.selectValue(QStringLiteral("SELECT payment_method FROM held_carts")).toText();
                  })),
                  QStringLiteral("payLater"));
    };

    using Edit = std::function<void(const QString&)>;
    auto sql = [](const char* text) -> Edit { return [text](const QString& f) { execOn(f, QString::fromUtf8(text)); }; };
    auto statement = [](const char* table, const char* from, const char* to, const char* before = "") -> Edit {
        return [=](const QString& f) {
            if (*before) execOn(f, QString::fromUtf8(before));
            editStatement(f, QString::fromUtf8(table), QString::fromUtf8(from), QString::fromUtf8(to));
        };
    };
    struct Case {
        const char* name;
        int version;  // 0: the newest, made by the program
        Edit edit;
        Check afterwards;
    };
    const char* const stockCheck = "\"stock_qty\" INTEGER NOT NULL DEFAULT 0 CHECK (stock_qty >= 0)";
    const char* const totalCheck = "\"total_cents\" INTEGER NOT NULL DEFAULT 0 CHECK (total_cents < 100000)";
    const Case cases[] = {
        {"barcodes replace on conflict", 0,
         statement("products", "UNIQUE (barcode)", "UNIQUE (barcode) ON CONFLICT REPLACE",
                   "UPDATE products SET barcode = 'X-1' WHERE id = 1;"),
         barcodeStaysItsOwn},
        {"bill numbers replace on conflict", 0,
         statement("sales", "UNIQUE (receipt_no)", "UNIQUE (receipt_no) ON CONFLICT REPLACE",
                   "UPDATE settings SET next_receipt_no = 1001;"),
         billNumberStaysItsOwn},
        {"stock kept from going below nothing", 0,
         statement("products", "\"stock_qty\" INTEGER NOT NULL DEFAULT 0", stockCheck), noStockSells},
        {"stock kept from going below nothing, version 12", 12,
         statement("products", "\"stock_qty\" INTEGER NOT NULL DEFAULT 0", stockCheck), noStockSells},
        {"bills kept under Rs 1,000", 0, statement("sales", "\"total_cents\" INTEGER NOT NULL DEFAULT 0", totalCheck),
         largeBillCompletes},
        {"bills kept under Rs 1,000, version 4", 4,
         statement("sales", "\"total_cents\" INTEGER NOT NULL DEFAULT 0", totalCheck), largeBillCompletes},
        {"barcodes alike in any case", 0, statement("products", "\"barcode\" TEXT NULL", "\"barcode\" TEXT NULL COLLATE NOCASE"),
         barcodesDifferByCase},
        {"barcodes in an order SQLite does not know", 0,
         statement("products", "\"barcode\" TEXT NULL", "\"barcode\" TEXT NULL COLLATE shop_order"), sortsByBarcode},
        {"id counters at the top", 0, sql("UPDATE sqlite_sequence SET seq = 9223372036854775807;"), billsGoOnFromTheLast},
        {"a text in an amount", 0, sql("UPDATE products SET price_cents = 'Rs 100' WHERE id = 2;"), {}},
        {"a blob in a name", 0, sql("UPDATE products SET name = x'c0ffee' WHERE id = 3;"), {}},
        {"a role of no one's", 0, sql("UPDATE users SET role = 'manager';"), {}},
        {"no settings row", 0, sql("DELETE FROM settings;"), {}},
        {"no settings row, version 12", 12, sql("DELETE FROM settings;"), {}},
        {"two settings rows", 0,
         sql("CREATE TEMP TABLE two AS SELECT * FROM settings; UPDATE two SET id = 2; INSERT INTO settings SELECT * FROM two;"), {}},
        {"only settings row 2", 0, sql("UPDATE settings SET id = 2;"), {}},
        {"a bill paid in a method of no one's", 0, sql("UPDATE sales SET payment_method = 'bitcoin' WHERE id = 2;"), {}},
        {"a bill paid in a method of no one's, version 4", 4,
         sql("INSERT INTO sales (user_id, total_cents, payment_method) VALUES (1, 100, 'bitcoin');"), {}},
        {"a payment in a method of no one's", 0,
         sql("INSERT INTO payments (user_id, total_amount_cents, payment_method) VALUES (1, 100, 'bitcoin');"), {}},
        {"money given back to pay later", 0,
         sql("INSERT INTO refunds (sale_id, user_id, amount_cents, payment_method) VALUES (1, 1, 100, 'payLater');"), {}},
        {"a held sale in a method of no one's", 0,
         sql("INSERT INTO held_carts (user_id, cart_slot, items_json, payment_method) VALUES (1, 1, '[]', 'credit');"), {}},
        {"a sale held to pay later", 0,
         sql("INSERT INTO held_carts (user_id, cart_slot, items_json, payment_method) VALUES (1, 1, '[]', 'payLater');"),
         heldToPayLater},
    };
    std::vector<TamperedShop> out;
    int n = 0;
    for (const Case& c : cases) {
        const QString file = shopToCraft(QDir(folder).filePath(QStringLiteral("tampered%1").arg(n++)), c.version);
        if (c.version != 0) {
            execOn(file, QStringLiteral("UPDATE settings SET shop_name = 'X'; "
                                        "INSERT INTO users (name, role, pin_hash) VALUES ('Owner', 'owner', '%1'); "
                                        "INSERT INTO products (name) VALUES ('a'), ('b'), ('c');")
                             .arg(UserRepo::hashPin(QStringLiteral("9999"))));
        }
        c.edit(file);
        out.push_back({c.name, file, c.afterwards});
    }
    return out;
}

// Every row of every table, in row order, as text; empty when the file cannot be read or fails
// its integrity check.
inline QString shopDigest(const QString& file) {
    if (!QFile::exists(file)) return {};
    sqlite3* db = nullptr;
    QString out;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return {};
    }
    auto each = [db](const QString& sql, const std::function<void(sqlite3_stmt*)>& row) {
        sqlite3_stmt* st = nullptr;
        bool ok = sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK;
        int rc = SQLITE_DONE;
        while (ok && (rc = sqlite3_step(st)) == SQLITE_ROW) row(st);
        sqlite3_finalize(st);
        return ok && rc == SQLITE_DONE;
    };
    QString check;
    bool ok = each(QStringLiteral("PRAGMA integrity_check"), [&](sqlite3_stmt* st) {
        check += QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    });
    QStringList tables;
    ok = ok && check == QLatin1String("ok") &&
         each(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"), [&](sqlite3_stmt* st) {
             tables << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
         });
    for (const QString& t : tables) {
        out += t + QLatin1Char(':');
        ok = ok && each(QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(t), [&](sqlite3_stmt* st) {
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                const auto* v = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
                out += v ? QString::fromUtf8(v) : QStringLiteral("<null>");
                out += QLatin1Char(',');
            }
            out += QLatin1Char(';');
        });
    }
    sqlite3_close(db);
    return ok ? out : QString();
}

// Every row of each of the program's tables in rowid order, each column by its name with the
// kind SQLite holds it as, and the id counters by table: what a restore must keep, wherever an
// upgrade put the columns. Empty when the file cannot be read.
inline QString rowsByName(const QString& file) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return {};
    }
    QString out;
    bool ok = true;
    auto add = [&](const QString& sql) {
        sqlite3_stmt* st = nullptr;
        ok = ok && sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK;
        while (ok && sqlite3_step(st) == SQLITE_ROW) {
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                const int kind = sqlite3_column_type(st, i);
                const QByteArray bytes(static_cast<const char*>(sqlite3_column_blob(st, i)), sqlite3_column_bytes(st, i));
                out += QString::number(kind) + u':' + QString::fromLatin1(bytes.toHex()) + u',';
            }
            out += u';';
        }
        sqlite3_finalize(st);
    };
    for (const TableInfo* t : schemaTables()) {
        QStringList cols{QStringLiteral("rowid")};
        for (const ColumnInfo& c : t->columns) cols << u'"' + c.sqlName + u'"';
        out += u'\n' + t->sqlName + u':';
        add(QStringLiteral("SELECT %1 FROM \"%2\" ORDER BY rowid").arg(cols.join(u','), t->sqlName));
    }
    out += QStringLiteral("\ncounters:");
    add(QStringLiteral("SELECT name, seq FROM sqlite_sequence ORDER BY name"));
    sqlite3_close(db);
    return ok ? out : QString();
}

// Every file under `folder` with its bytes, keyed by relative path.
inline QMap<QString, QByteArray> folderBytes(const QString& folder) {
    QMap<QString, QByteArray> m;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        m.insert(QDir(folder).relativeFilePath(f), fileBytes(f));
    }
    return m;
}

inline void copyFolder(const QString& from, const QString& to) {
    QDir().mkpath(to);
    QDirIterator it(from, QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        const QString target = QDir(to).filePath(QDir(from).relativeFilePath(f));
        if (it.fileInfo().isDir()) QDir().mkpath(target);
        else QFile::copy(f, target);
    }
}

// Opens the shop database of a folder as the program does (swapping in a staged restore first)
// and closes it again.
inline void openAsProgram(const QString& folder) {
    AppDatabase db(folder);
    await(db.run([](Executor& ex) { ex.select(QStringLiteral("SELECT count(*) FROM settings")); }));
    await(db.close());
}

} // namespace varnoke::test
