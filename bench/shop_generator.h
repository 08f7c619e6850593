#pragma once

#include <QString>
#include <QtGlobal>

namespace varnoke::bench {

// The size of a generated shop. The defaults are a busy shop after three years.
struct ShopSize {
    int bills = 200000;
    int lines = 1000000;  // about; each bill gets 1 to 9 lines around the mean
    int products = 10000;
    int customers = 5000;
    int days = 3 * 365;   // bills are spread evenly over these days, ending now
    unsigned seed = 20240601;
    // A trade customer beside the others (the last customer): this many of the bills, spread over
    // the years, every other one on credit and still owed.
    int tradeBills = 0;

    // The same busy shop after `years` years: its bills, lines and days grow with the years,
    // the products and customers stay as they are.
    static ShopSize ofYears(int years);
};

// How many years old the benchmarks' large shop is (3 unless the run asks otherwise).
int largeShopYears();
void setLargeShopYears(int years);
// The large shop's catalogue (10,000 products unless asked) and its trade customer's bills (none
// unless asked).
void setLargeShopProducts(int products);
void setTradeCustomerBills(int bills);
// The size of the large shop as asked for.
ShopSize largeShopSize();
// The trade customer's id in the large shop; 0 when it has none.
qint64 tradeCustomerId();

// Fills varnoke.sqlite in `dataFolder` (created and migrated by AppDatabase, so it has the app's
// own schema and indexes) with a shop of the given size: users, products, customers, bills with
// their lines, bills on credit with later payments (oldest first, some part-paid), returns,
// cancelled bills and jobs, all numbered from the one receipt counter in time order. One
// transaction of prepared inserts on the bare connection. The folder must not hold a shop yet.
void fillShop(const QString& dataFolder, const ShopSize& size = {});

// The folder of the cached large shop (ShopSize::ofYears(largeShopYears())), generated on first
// use under the benchmark program's folder (the build folder) and kept there for later runs, one
// folder per size. Opening it once here
// adds any index the app has gained since it was generated.
QString cachedLargeShopFolder();

// Copies the cached large shop into `dataFolder` (an empty folder), so a benchmark may write
// to it freely.
void copyLargeShopTo(const QString& dataFolder);

} // namespace varnoke::bench
