// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A fresh program for each test case and benchmark: the module-level state
// of all four units as a start of the program holds it.

#include "forms/Unit1.h"
#include "forms/Unit2.h"
#include "forms/Unit3.h"
#include "forms/Unit4.h"

// Resets PupilRecord, MultiplicationState, QuadraticState and
// ResultsCounters to their values at program load.
inline void ResetModuleState() {
    PupilRecord = {};
    MultiplicationState = {};
    QuadraticState = {};
    ResultsCounters = {};
}
