#pragma once
// The module-level state of all four units at once: what a fresh start of
// the program holds (tests start every case from it).

// Resets PupilRecord, MultiplicationState, QuadraticState and
// ResultsCounters to their values at program load.
void ResetModuleState();
