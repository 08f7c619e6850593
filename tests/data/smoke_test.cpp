/*
 * Opens a database in an empty temporary folder and expects default owner 1.
 */
#include "data/app_database.h"
#include "support/test_util.h"

#include <gtest/gtest.h>

using namespace varnoke;

TEST(Smoke, OpensNewDatabase) {
    QTemporaryDir dir;
    AppDatabase db(dir.path());
    EXPECT_EQ(test::await(db.ensureDefaultOwner()), 1);
}
