#include "data/db/migrations.h"

namespace varnoke::migration {

// Indexes for the shop's reads on years of data. They are created after the migration on every
// opening; they change no table and no stored value, so any schema version can carry them.
void ensureIndexes(Executor& ex) {
    static const char* const statements[] = {
        // --- bills, payments, returns ---
        // A bill's lines, payment links and returns are read by the bill; the name rides along so
        // the bill search reads line names from the index alone.
        "CREATE INDEX IF NOT EXISTS idx_sale_items_sale ON sale_items (sale_id, name)",
        "CREATE INDEX IF NOT EXISTS idx_payment_sales_sale ON payment_sales (sale_id)",
        "CREATE INDEX IF NOT EXISTS idx_refunds_sale ON refunds (sale_id)",
        // The bills list by period, newest first; a customer's bills.
        "CREATE INDEX IF NOT EXISTS idx_sales_created ON sales (created_at)",
        "CREATE INDEX IF NOT EXISTS idx_sales_customer ON sales (customer_id, created_at)",
        // Cancelling a bill frees the quotation it came from.
        "CREATE INDEX IF NOT EXISTS idx_quotations_sale ON quotations (sale_id)",

        // --- held carts, quotations, jobs, reports ---

        nullptr,
    };
    for (const char* const* s = statements; *s; ++s) ex.execute(QString::fromLatin1(*s));
}

} // namespace varnoke::migration
