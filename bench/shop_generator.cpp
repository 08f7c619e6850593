/*
 * Builds a made-up shop in an SQLite file and keeps it in a cache for the benchmarks. The setters
 * at the end change shared values that largeShopSize() turns into a ShopSize, so they must be
 * called before the shop is asked for. copyLargeShopTo() gets the cached folder, which is filled
 * through fillShop() and generate() when its file does not exist yet. generate() walks the bills
 * in time order and holds later payments in a queue, so that one receipt counter serves both.
 * Random draws come from one seeded generator, while times count back from the moment of filling.
 */
#include "shop_generator.h"

#include "data/app_database.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>
#include <queue>
#include <random>
#include <stdexcept>
#include <vector>

namespace varnoke::bench {

namespace {

// Bump when the generated content changes, so an old cached file is not reused.
constexpr int kGeneratorVersion = 1;
constexpr const char* kTradeName = "Lanka Hardware Traders";

// A prepared statement on the bare connection; binds by position, steps once, resets.
class Stmt {
public:
    // On a failed prepare SQLite leaves the handle null, so throwing here, where the destructor
    // will not run, leaks nothing.
    Stmt(sqlite3* db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &s_, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("prepare failed: ") + sqlite3_errmsg(db) + " in " + sql);
    }
    ~Stmt() { sqlite3_finalize(s_); }
    // A copy would finalize the same statement twice.
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    Stmt& i(int at, qint64 v) {
        sqlite3_bind_int64(s_, at, v);
        return *this;
    }
    Stmt& null(int at) {
        sqlite3_bind_null(s_, at);
        return *this;
    }
    Stmt& opt(int at, const std::optional<qint64>& v) { return v ? i(at, *v) : null(at); }
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once. It is needed because a sale is bound
    // over several lines: the temporary made from "paid" is gone before sale.run().
    Stmt& t(int at, const QByteArray& v) {
        sqlite3_bind_text(s_, at, v.constData(), int(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Stmt& d(int at, double v) {
        sqlite3_bind_double(s_, at, v);
        return *this;
    }
    // For statements that return no rows: a row counts as a failure here. Bindings are cleared
    // after each run, so a position left unbound next time is NULL, not the previous row's value.
    // The returned id means something only after an INSERT; after an UPDATE it is still that of
    // the last insert.
    qint64 run() {
        if (sqlite3_step(s_) != SQLITE_DONE) throw std::runtime_error(std::string("step failed: ") + sqlite3_errmsg(db_));
        sqlite3_reset(s_);
        sqlite3_clear_bindings(s_);
        return sqlite3_last_insert_rowid(db_);
    }

private:
    sqlite3* db_;
    sqlite3_stmt* s_ = nullptr;
};

const char* const kFirst[] = {"Amal",  "Nimal",  "Kamala", "Sunil", "Dilani", "Ruwan",  "Chamari", "Kasun",
                              "Ishara", "Tharaka", "Malini", "Sanath", "Priya",  "Roshan", "Anoma",   "Lahiru"};
const char* const kLast[] = {"Fernando", "Silva",     "Jayasuriya", "Wickrama", "Bandara", "Gunaratne",
                             "Herath",   "Dissanayake", "Ranasinghe", "Karuna",   "Senanayake", "Mendis"};
const char* const kGoods[] = {"Rice",  "Dhal",   "Sugar", "Tea",    "Soap",    "Biscuit", "Milk powder", "Flour",
                              "Bulb",  "Cable",  "Pen",   "Book",   "Battery", "Charger", "Shampoo",     "Oil",
                              "Salt",  "Noodles", "Coffee", "Candle", "Glue",    "Tape",    "Torch",       "Fan"};

// What the bills need of a product, held in memory so that nothing is read back while filling. The
// entry at index p is the row with id p + 1.
struct Product {
    qint64 price;
    qint64 cost;
    bool track;
    QByteArray name;
};

// A payment on a credit bill, waiting until the bills have reached its time. operator> together
// with std::greater puts the earliest on top of the queue.
struct PendingPayment {
    qint64 at;
    qint64 customerId;
    qint64 saleId;
    qint64 amount;
    bool operator>(const PendingPayment& o) const { return at > o.at; }
};

// Needs empty tables, since ids are counted from 1 rather than looked up, and at least one bill,
// product and customer. Every draw moves the generator on, so adding, dropping or reordering a
// below() or chance() changes all that follows, and kGeneratorVersion must then go up. Some draws
// are made only when the condition before them holds.
void generate(Executor& ex, const ShopSize& size) {
    sqlite3* db = ex.handle();
    std::mt19937_64 rng(size.seed);
    // 0 to n - 1; n must be above 0.
    auto below = [&](qint64 n) { return qint64(rng() % quint64(n)); };
    auto chance = [&](int percent) { return below(100) < percent; };

    // The moment of generation: a cached shop used weeks later ends weeks ago.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const qint64 start = now - qint64(size.days) * 86400;

    Stmt user(db, "INSERT INTO users (name, role, pin_hash, created_at) VALUES (?, ?, '', ?)");
    // The first user in an empty table gets id 1, which voided_by and the refunds name below.
    user.t(1, "Owner").t(2, "owner").i(3, start).run();
    for (int u = 1; u <= 3; ++u) user.t(1, QByteArray("Cashier ") + QByteArray::number(u)).t(2, "cashier").i(3, start).run();
    const int userCount = 4;

    Stmt product(db,
                 "INSERT INTO products (name, sku, barcode, price_cents, cost_price_cents, track_stock, stock_qty, "
                 "low_stock_threshold, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    std::vector<Product> products;
    products.reserve(size_t(size.products));
    for (int p = 0; p < size.products; ++p) {
        Product pr;
        pr.price = 50 * (1 + below(2000));  // Rs 0.50 to Rs 1,000
        // 55 to 84 percent of the price, rounded down: a price of 50 at 55 percent gives 27.
        pr.cost = pr.price * (55 + below(30)) / 100;
        pr.track = chance(80);
        pr.name = QByteArray(kGoods[p % std::size(kGoods)]) + ' ' + QByteArray::number(p + 1);
        product.t(1, pr.name)
            .t(2, "SKU-" + QByteArray::number(p + 1))
            .t(3, "479" + QByteArray::number(100000000 + p))
            .i(4, pr.price);
        if (chance(90)) product.i(5, pr.cost);
        else product.null(5);
        // Stock runs from -10 to 189, so oversold and low products occur. The bills below do not
        // change it.
        product.i(6, pr.track ? 1 : 0).i(7, below(200) - 10).i(8, 5).i(9, start).run();
        products.push_back(pr);
    }

    Stmt customer(db, "INSERT INTO customers (name, mobile, created_at) VALUES (?, ?, ?)");
    for (int c = 0; c < size.customers; ++c) {
        const QByteArray name = QByteArray(kFirst[below(std::size(kFirst))]) + ' ' + kLast[below(std::size(kLast))] +
                                ' ' + QByteArray::number(c + 1);
        customer.t(1, name).t(2, "+9477" + QByteArray::number(1000000 + c * 7)).i(3, start).run();
    }
    // Inserted after all the others, so its id is size.customers + 1; tradeCustomerId() counts on
    // that without asking the database.
    const qint64 tradeId = size.tradeBills > 0 ? customer.t(1, kTradeName).t(2, "+94112345678").i(3, start).run() : 0;
    // Every how many bills one goes to the trade customer: 300 of 200,000 gives 666, so bills 0,
    // 666, 1332 and so on, until tradeCount reaches 300.
    const int tradeEvery = size.tradeBills > 0 ? std::max(1, size.bills / size.tradeBills) : 0;
    int tradeCount = 0;

    Stmt sale(db,
              "INSERT INTO sales (user_id, customer_id, receipt_no, total_cents, discount_cents, discount_percent, "
              "cash_given_cents, payment_method, till_paid_cents, payment_status, due_date, paid_at, voided_at, voided_by, "
              "created_at, job_status, job_due, job_status_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    Stmt item(db,
              "INSERT INTO sale_items (sale_id, product_id, name, qty, price_at_sale_cents, cost_at_sale_cents) "
              "VALUES (?, ?, ?, ?, ?, ?)");
    Stmt payment(db,
                 "INSERT INTO payments (customer_id, user_id, receipt_no, total_amount_cents, payment_method, created_at) "
                 "VALUES (?, ?, ?, ?, ?, ?)");
    Stmt paymentSale(db, "INSERT INTO payment_sales (payment_id, sale_id, amount_applied_cents) VALUES (?, ?, ?)");
    Stmt markPaid(db, "UPDATE sales SET payment_status = 'paid', paid_at = ?, due_date = NULL WHERE id = ?");
    Stmt refund(db,
                "INSERT INTO refunds (sale_id, user_id, amount_cents, payment_method, created_at) VALUES (?, ?, ?, ?, ?)");
    Stmt refundItem(db,
                    "INSERT INTO refund_items (refund_id, sale_item_id, qty, amount_cents, cost_cents) VALUES (?, ?, ?, ?, ?)");

    qint64 receiptNo = 1001;
    std::priority_queue<PendingPayment, std::vector<PendingPayment>, std::greater<>> later;
    const char* const methods[] = {"cash", "card", "bank"};
    // 70 percent cash, the rest split evenly between card and bank.
    auto methodOf = [&] { return QByteArray(methods[chance(70) ? 0 : 1 + below(2)]); };

    // Writes the waiting payments due up to `t`, oldest first. Called before a bill takes its
    // number, so receipt numbers rise with time across bills and payments. The bill itself was
    // already marked paid when its payment was queued.
    auto payDueUntil = [&](qint64 t) {
        while (!later.empty() && later.top().at <= t) {
            const PendingPayment p = later.top();
            later.pop();
            const qint64 paymentId =
                payment.i(1, p.customerId).i(2, 1 + below(userCount)).i(3, receiptNo++).i(4, p.amount).t(5, methodOf()).i(6, p.at).run();
            paymentSale.i(1, paymentId).i(2, p.saleId).i(3, p.amount).run();
        }
    };

    const double step = double(now - start) / size.bills;
    const double meanLines = double(size.lines) / size.bills;
    // Line counts are drawn evenly from 1 to this, which keeps the mean: a mean of 5 gives 1 to 9.
    const int maxLines = std::max(1, int(2 * meanLines - 1));
    for (int b = 0; b < size.bills; ++b) {
        // The random part stays within the bill's own step, so times never run backwards. Three
        // years with 200,000 bills make a step of 473.04 s, so 0 to 472 s are added.
        const qint64 at = start + qint64(b * step) + below(qint64(std::max(1.0, step)));
        payDueUntil(at);

        const int lineCount = 1 + int(below(maxLines));
        struct Line {
            std::optional<qint64> productId;
            QByteArray name;
            qint64 qty, price;
            std::optional<qint64> cost;
        };
        std::vector<Line> lines;
        qint64 gross = 0;
        for (int l = 0; l < lineCount; ++l) {
            Line line;
            line.qty = chance(75) ? 1 : 1 + below(5);
            // Work typed in by hand: no product and no cost, both stored as NULL.
            if (chance(7)) {
                line.name = "Repair work " + QByteArray::number(below(50));
                line.price = 100 * (1 + below(500));
            } else {
                // Popular products sell more often.
                const qint64 p = below(1 + below(size.products));
                // Drawing the bound first favours low indexes: with 3 products, index 0 comes up
                // 11 times in 18, index 1 five times and index 2 twice. Ids start at 1, hence p +
                // 1 below.
                const Product& pr = products[size_t(p)];
                line.productId = p + 1;
                line.name = pr.name;
                line.price = pr.price;
                line.cost = pr.cost;
            }
            gross += line.qty * line.price;
            lines.push_back(line);
        }
        const bool discounted = chance(10);
        // Five percent, rounded down: a gross of 1250 gives 62 off and a total of 1188.
        const qint64 discount = discounted ? gross * 5 / 100 : 0;
        const qint64 total = std::clamp(gross - discount, qint64(0), gross);
        std::optional<qint64> customerId;
        if (chance(35)) customerId = 1 + below(size.customers);
        // Only a bill with a customer can be on credit, as a later payment needs one to belong to.
        bool credit = customerId && chance(30);
        // Replaces the customer drawn above, which is never the trade customer. Its first, third,
        // fifth bill and so on are on credit.
        const bool trade = tradeEvery > 0 && b % tradeEvery == 0 && tradeCount < size.tradeBills;
        if (trade) {
            customerId = tradeId;
            credit = tradeCount++ % 2 == 0;
        }
        // What is paid at the till: all of it, or on credit nothing or a quarter. A trade bill on
        // credit never has an advance.
        const qint64 advance = credit ? (!trade && chance(40) ? total / 4 : 0) : total;
        const bool paid = total - advance < 1;
        const bool job = customerId && chance(3);
        // Only bills paid in full at the till are cancelled, so no payment is ever queued for a
        // cancelled one.
        const bool voided = chance(1) && !credit && !trade;
        const QByteArray method = methodOf();

        sale.i(1, 1 + below(userCount)).opt(2, customerId).i(3, receiptNo++).i(4, total).i(5, discount);
        if (discounted) sale.d(6, 5.0);
        else sale.null(6);
        // The next multiple of 10,000 above the amount: 118,800 gives 120,000, and exactly 10,000
        // gives 20,000.
        if (method == "cash" && advance > 0 && chance(50)) sale.i(7, (advance / 10000 + 1) * 10000);
        else sale.null(7);
        sale.t(8, method).i(9, advance).t(10, paid ? "paid" : "pending");
        // Either a due date or a paid date is set, never both; markPaid keeps to this when it
        // clears due_date.
        if (paid) sale.null(11).i(12, at);
        else sale.i(11, at + 30 * 86400).null(12);
        if (voided) sale.i(13, at + 600).i(14, 1);
        else sale.null(13).null(14);
        sale.i(15, at);
        if (job) {
            const char* const stages[] = {"pending", "inProgress", "ready", "delivered"};
            // Jobs older than 30 days are all delivered; newer ones may be at any stage.
            const bool old = at < now - 30 * 86400;
            sale.t(16, old ? "delivered" : stages[below(4)]).i(17, at + 5 * 86400).i(18, at);
        } else {
            sale.null(16).null(17).null(18);
        }
        const qint64 saleId = sale.run();

        qint64 firstItemId = 0;
        for (const Line& line : lines) {
            item.i(1, saleId).opt(2, line.productId).t(3, line.name).i(4, line.qty).i(5, line.price).opt(6, line.cost);
            const qint64 id = item.run();
            // Row ids start at 1, so 0 means none yet. This is the row of lines.front(), which a
            // return refers to.
            if (!firstItemId) firstItemId = id;
        }

        if (!paid && !voided && !trade) {
            // Most credit bills are paid off within two months; some in part; the rest stay owed.
            const qint64 owed = total - advance;
            const qint64 payAt = at + 86400 * (1 + below(60));
            // Only payments already in the past are made, so the last payDueUntil(now) empties the
            // queue. Of these bills 68 percent are paid off, 17 percent paid by half and 15
            // percent not at all.
            if (payAt < now && chance(85)) {
                const bool full = chance(80);
                later.push({payAt, *customerId, saleId, full ? owed : std::max<qint64>(1, owed / 2)});
                // Marked now, ahead of the payment row, with the payment's own time. A half-paid
                // bill stays pending.
                if (full) markPaid.i(1, payAt).i(2, saleId).run();
            }
        } else if (paid && !voided && advance == total && chance(1)) {
            // A return of the first line's units, its share of the discounted total.
            const Line& first = lines.front();
            // Rounded to the nearest cent in whole numbers: a first line of 350 in a gross of
            // 1250, total 1188, is 332.64 exactly and gives 333.
            const qint64 amount = gross > 0 ? (2 * total * first.qty * first.price + gross) / (2 * gross) : 0;
            const qint64 refundAt = std::min(now, at + 86400 * (1 + below(7)));
            const qint64 refundId = refund.i(1, saleId).i(2, 1).i(3, amount).t(4, method).i(5, refundAt).run();
            refundItem.i(1, refundId).i(2, firstItemId).i(3, first.qty).i(4, amount);
            if (first.cost) refundItem.i(5, *first.cost * first.qty);
            else refundItem.null(5);
            refundItem.run();
        }
    }
    // Payments that fall after the last bill.
    payDueUntil(now);

    // Stores the first unused number, so the next receipt carries on without a repeat.
    Stmt counter(db, "UPDATE settings SET next_receipt_no = ?, setup_done = 1 WHERE id = 1");
    counter.i(1, receiptNo).run();
}

} // namespace

namespace {
// What the run asks for, shared by the functions below and read anew at each call, without a lock.
int theYears = 3;
int theProducts = 10000;
int theTradeBills = 0;
} // namespace

ShopSize ShopSize::ofYears(int years) {
    ShopSize size;
    // Rounded to the nearest: 1 year gives 66,667 bills, 2 give 133,333 and 3 give 200,000.
    size.bills = int((200000LL * years + 1) / 3);
    size.lines = size.bills * 5;
    size.days = 365 * years;
    return size;
}

int largeShopYears() { return theYears; }

void setLargeShopYears(int years) {
    if (years < 1 || years > 30) throw std::invalid_argument("a shop of 1 to 30 years");
    theYears = years;
}

void setLargeShopProducts(int products) {
    if (products < 1 || products > 1000000) throw std::invalid_argument("a catalogue of 1 to 1,000,000 products");
    theProducts = products;
}

void setTradeCustomerBills(int bills) {
    if (bills < 0 || bills > 1000000) throw std::invalid_argument("a trade customer of 0 to 1,000,000 bills");
    theTradeBills = bills;
}

ShopSize largeShopSize() {
    ShopSize size = ShopSize::ofYears(theYears);
    size.products = theProducts;
    // A shop cannot have more trade bills than bills, so generate() gets a step of at least 1.
    size.tradeBills = std::min(theTradeBills, size.bills);
    return size;
}

qint64 tradeCustomerId() {
    const ShopSize size = largeShopSize();
    return size.tradeBills > 0 ? size.customers + 1 : 0;
}

void fillShop(const QString& dataFolder, const ShopSize& size) {
    QDir().mkpath(dataFolder);
    AppDatabase db(dataFolder);
    auto done = db.run([size](Executor& ex) {
        // The file is thrown away when this fails, so it need not survive a crash while filling.
        ex.execute(QStringLiteral("PRAGMA synchronous = OFF"));
        // generate() relies on ids starting at 1, so a folder that already has users is refused
        // before anything is written.
        const SqlValue users = ex.selectValue(QStringLiteral("SELECT COUNT(*) FROM users"));
        if (users.toInt() != 0) throw std::runtime_error("fillShop needs an empty shop");
        ex.transaction([&](Executor& tx) { generate(tx, size); });
        // Gathers the query planner's statistics, so it has to follow the rows.
        ex.execute(QStringLiteral("ANALYZE"));
    });
    done.waitForFinished();
    db.close().waitForFinished();
}

QString cachedLargeShopFolder() {
    const ShopSize size = largeShopSize();
    // The default shop keeps its old name, so a cache made before the options stays in use.
    QString name = QStringLiteral("bench-cache/shop-v%1-%2").arg(kGeneratorVersion).arg(size.bills);
    // The default shop is shop-v1-200000; with 500 products and 300 trade bills it is
    // shop-v1-200000-p500-t300. Lines and days follow from the years, as the bills do, but the
    // seed and the number of customers are not in the name: changing those defaults needs a new
    // kGeneratorVersion.
    if (size.products != ShopSize().products) name += QStringLiteral("-p%1").arg(size.products);
    if (size.tradeBills > 0) name += QStringLiteral("-t%1").arg(size.tradeBills);
    const QString folder = QDir(QCoreApplication::applicationDirPath()).filePath(name);
    const QString file = QDir(folder).filePath(QStringLiteral("varnoke.sqlite"));
    if (!QFileInfo::exists(file)) {
        // Built under a work name, so a broken run never leaves a half shop behind for the next.
        const QString work = folder + QStringLiteral(".partial");
        // What a broken run left may already hold users, which fillShop() refuses.
        QDir(work).removeRecursively();
        fillShop(work, size);
        // The folder may exist without its database file, and a rename does not replace it.
        QDir(folder).removeRecursively();
        if (!QDir().rename(work, folder)) throw std::runtime_error("could not keep the generated shop");
    }
    // Opening runs the migration and adds indexes the app gained since the file was made.
    AppDatabase db(folder);
    db.run([](Executor& ex) { return ex.selectValue(QStringLiteral("SELECT COUNT(*) FROM sales")).toInt(); })
        .waitForFinished();
    // Closed before returning, since copyLargeShopTo() copies the database file alone.
    db.close().waitForFinished();
    return folder;
}

void copyLargeShopTo(const QString& dataFolder) {
    const QString from = QDir(cachedLargeShopFolder()).filePath(QStringLiteral("varnoke.sqlite"));
    QDir().mkpath(dataFolder);
    const QString to = QDir(dataFolder).filePath(QStringLiteral("varnoke.sqlite"));
    // QFile::copy does not overwrite, so an existing file has to go first.
    QFile::remove(to);
    if (!QFile::copy(from, to)) throw std::runtime_error("could not copy the generated shop");
}

} // namespace varnoke::bench
