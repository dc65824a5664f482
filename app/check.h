// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// school-quiz --check: the administrator's check of a pupil's computer.
// Prints in Russian what the journal's settings set and whether the local
// journal and the server work, without a window or a display.

namespace app {

// Whether the command line asks for the check.
bool AsksForCheck(int argc, char** argv);

// Runs the check on the administrator's and the user's settings files;
// 0 when everything works, 1 otherwise.
int Check(int argc, char** argv);

}  // namespace app
