/*
 * Assigns fresh values to the units' global state objects; the windows' controls keep their
 * contents.
 */
#include "ModuleState.h"

#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"

void ResetModuleState() {
    PupilRecord = {};
    MultiplicationState = {};
    QuadraticState = {};
    ResultsCounters = {};
}
