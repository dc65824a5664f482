// SPDX-License-Identifier: GPL-3.0-or-later
// A suite whose set-up fails on purpose, beside a test that skips on
// purpose, under the real test main: check.cmake runs CTest over them as
// registered by suite_registration.cmake.  Never part of the suite run.

#include <gtest/gtest.h>

namespace {

class BrokenSetUp : public ::testing::Test {
protected:
    static void SetUpTestSuite() { FAIL() << "the set-up fails on purpose"; }
};

TEST_F(BrokenSetUp, First) { SUCCEED(); }
TEST_F(BrokenSetUp, Second) { SUCCEED(); }

TEST(OnPurpose, Skipped) { GTEST_SKIP() << "skipped on purpose"; }

}  // namespace
