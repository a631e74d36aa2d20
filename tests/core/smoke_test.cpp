/*
 * Checks that ComputePi sets pi to its single-precision value.
 */
#include <gtest/gtest.h>

#include "core/records.h"

TEST(Smoke, PiIsSinglePrecision) {
    ComputePi();
    EXPECT_EQ(pi, 3.14159274f);
}
