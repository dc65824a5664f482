// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The class journal as the windows see it: every finished run is kept, in
// the pupil's local SQLite journal first and, when the settings name a
// PostgreSQL server, on the server too.  Plain C++: the texts are UTF-8.
//
// A journal that cannot be written never stops the test: every failure is
// one line on standard error ("school-quiz: journal: ...") and the test goes
// on exactly as without a journal.

#include <functional>
#include <string>

#include "journal/run.h"

namespace journal {

// Called when the registration window is about to wait for the pupil: once
// it waits, the journal reads its settings and starts its keeper, which
// opens the local journal off the user-interface thread and folds in the
// runs kept beside it while it was locked; with a server, the sender starts
// once the journal is ready and delivers the runs not delivered yet.
// Nothing of the journal is touched before.  Later calls do nothing.
void StartWhenWaiting();

// Keeps a finished run without waiting for the disk: returns at once, and
// `whenKept` is called on this thread's event loop once the run is committed
// durably (it survives a killed process or a power cut from then on), in the
// local journal or, when another program holds the journal locked, in a
// file of its own beside it, folded in later; with false when the run is
// not kept (journal off: at once; or a failure, reported).  The run then
// goes to the sender.  Returns the run's identifier, empty with the journal
// off.
std::string Record(const Run& run, std::function<void(bool kept)> whenKept);

// At the end of the program: the sender delivers what is waiting, for at
// most 6 s (kLongestStop, journal/sender.h: a server that stalls is given
// up on the client's side), and the journal closes.  What is not delivered
// stays in the local journal.  When the process ends through exit() instead (Qt's,
// on losing the display), the journal's threads end first, within two
// seconds, or are left to the ending process.
// The journal may be started again afterwards.
void Stop();

// Tests and tools start, read and wait on the journal through testing.h.

}  // namespace journal
