// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The file syncs of the test process, seen where they happen: this support
// defines fsync() and fdatasync() for the whole process (the test program
// exports them, so SQLite's calls come here too), records each sync with
// its file and whether the window thread made it, and can hold the syncs of
// chosen files made off the window thread, as a slow disk would, until the
// test lets them go.

#include <string>
#include <vector>

namespace syncwatch {

struct Sync {
    std::string file;   // the path of the synced file or folder
    bool windowThread;  // made by the process's main thread
};

// Forgets the syncs recorded so far.
void Clear();
std::vector<Sync> Syncs();
// The syncs recorded of files whose path contains `part`.
std::vector<Sync> SyncsOf(const std::string& part);

// From now on, a sync of a file whose path contains `part` made off the
// window thread waits until Release() (at most 20 seconds).
void Hold(const std::string& part);
void Release();
// How many syncs are waiting now.
int Held();

}  // namespace syncwatch
