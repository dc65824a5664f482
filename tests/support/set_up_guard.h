// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// GoogleTest marks the tests of a suite skipped when the suite's
// SetUpTestSuite fails, and CTest counts a skipped test as no failure: a
// broken set-up would let the run pass.  With the guard, each such test
// fails instead, naming the set-up.

namespace testsupport {

// Appends the guard to GoogleTest's listeners; call once, after
// InitGoogleTest.
void GuardSuiteSetUps();

}  // namespace testsupport
