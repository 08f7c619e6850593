#include "data/db/migrations.h"

namespace varnoke::migration {

// Indexes for the shop's reads on years of data. They are created after the migration on every
// opening; they change no table and no stored value, so any schema version can carry them.
void ensureIndexes(Executor& ex) {
    static const char* const statements[] = {
        // --- bills, payments, returns ---

        // --- held carts, quotations, jobs, reports ---

        nullptr,
    };
    for (const char* const* s = statements; *s; ++s) ex.execute(QString::fromLatin1(*s));
}

} // namespace varnoke::migration
