// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/set_up_guard.h"

#include <gtest/gtest.h>

namespace testsupport {

namespace {

// A test of a suite whose set-up has failed reaches OnTestStart as every
// test does, as the current test, before GoogleTest records it skipped: a
// failure added there makes it a failed test, printed as one.
class SetUpGuard : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        const ::testing::TestSuite* suite = ::testing::UnitTest::GetInstance()->current_test_suite();
        if (suite && suite->ad_hoc_test_result().Failed())
            ADD_FAILURE() << "the set-up of " << suite->name() << " failed (see above): the test did not run";
    }
};

}  // namespace

void GuardSuiteSetUps() { ::testing::UnitTest::GetInstance()->listeners().Append(new SetUpGuard); }

}  // namespace testsupport
