// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The journal's hooks for tests and tools: starting it at once, reading
// other settings files, waiting for the sender, the last run kept.  The
// windows use journal.h only.

#include <string>

#include "journal/journal.h"

namespace journal {

// Keeps a run as Record() of journal.h does, waiting until it is
// committed: for tools, not for the windows.  Returns the run's identifier, or an empty string when the run
// was not kept.
std::string Record(const Run& run);

// Starts the journal at once, as StartWhenWaiting does once the window waits.
void Start();
// Reads the settings from these two files instead of the administrator's
// and the user's (empty strings restore those).
void UseSettingsFiles(const std::string& systemFile, const std::string& userFile);
// Waits until the sender has no run left to try, at most `timeoutMs`;
// false when it is still busy.  True at once without a sender.
bool SenderIdle(int timeoutMs);
// The identifier of the last run kept by Record(), empty when the last run
// was not kept (or, for the windows' Record, is not kept yet).
std::string LastRunId();

}  // namespace journal
