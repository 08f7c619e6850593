#include "data/db/migrations.h"

namespace varnoke::migration {

namespace {

// Indexes for the shop's reads on years of data. They are created after the migration on every
// opening; they change no table and no stored value, so any schema version can carry them.
const char* const kStatements[] = {
    // --- bills, payments, returns ---
    // A bill's lines, payment links and returns are read by the bill; the name rides along so
    // the bill search reads line names from the index alone.
    "CREATE INDEX IF NOT EXISTS idx_sale_items_sale ON sale_items (sale_id, name)",
    // The applied amount rides along: what a bill owes is summed from this index alone.
    "CREATE INDEX IF NOT EXISTS idx_payment_sales_applied ON payment_sales (sale_id, amount_applied_cents)",
    "CREATE INDEX IF NOT EXISTS idx_refunds_sale ON refunds (sale_id)",
    // A customer's bills. (The bills list by period uses the report index below, which begins
    // with the time.)
    "CREATE INDEX IF NOT EXISTS idx_sales_customer ON sales (customer_id, created_at)",
    // Cancelling a bill frees the quotation it came from.
    "CREATE INDEX IF NOT EXISTS idx_quotations_sale ON quotations (sale_id)",

    // --- held carts, quotations, jobs, reports ---
    // Report ranges of bills, payments and returns by their own time; the bills' index holds
    // what the figures read, so a year of bills is read from it alone.
    "CREATE INDEX IF NOT EXISTS idx_sales_report ON sales (created_at, voided_at, payment_method, total_cents, "
    "till_paid_cents, discount_cents)",
    "CREATE INDEX IF NOT EXISTS idx_payments_created_at ON payments (created_at)",
    "CREATE INDEX IF NOT EXISTS idx_refunds_created_at ON refunds (created_at)",
    // A bill's lines, holding the figures of its costed lines.
    "CREATE INDEX IF NOT EXISTS idx_sale_items_lines ON sale_items (sale_id, cost_at_sale_cents, qty, "
    "price_at_sale_cents, product_id)",
    // The few bills still owed and the few that are jobs, out of years of bills. The owed
    // bills' index holds what their sums read (cancelled or not, total, paid at the till, due
    // date), so every customer's debt comes from it without visiting the bills; it replaces a
    // narrower one of earlier versions.
    "CREATE INDEX IF NOT EXISTS idx_sales_open ON sales (customer_id, voided_at, total_cents, till_paid_cents, "
    "due_date) WHERE payment_status = 'pending'",
    // The jobs' index holds what the jobs list orders and filters by (stage, ready-by day,
    // creation, last change, cancelled), so a window finds its rows' places without visiting a
    // bill's row for each job of years; it replaces a narrower one of earlier versions.
    "CREATE INDEX IF NOT EXISTS idx_sales_job_list ON sales (job_status, job_due, created_at, job_status_at, voided_at) "
    "WHERE job_status IS NOT NULL",

    nullptr,
};

} // namespace

const QStringList& retiredIndexes() {
    // Narrower ones that the indexes above replaced; earlier versions made them.
    static const QStringList names{QStringLiteral("idx_payment_sales_sale"), QStringLiteral("idx_payment_sales_sale_id"),
                                   QStringLiteral("idx_sales_pending"), QStringLiteral("idx_sales_created"),
                                   QStringLiteral("idx_sales_jobs")};
    return names;
}

void ensureIndexes(Executor& ex) {
    for (const QString& name : retiredIndexes()) ex.execute(QStringLiteral("DROP INDEX IF EXISTS \"%1\"").arg(name));
    for (const char* const* s = kStatements; *s; ++s) ex.execute(QString::fromLatin1(*s));
}

} // namespace varnoke::migration
