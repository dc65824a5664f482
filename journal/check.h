// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The administrator's check of the journal's settings, as the program would
// use them at its next start: the settings files and what they set, the
// local journal (whether it can be written, how many runs it holds and how
// many wait for the server) and, with a server, whether it can be reached and
// whether the account may insert, tried in a transaction that is rolled back.
// Nothing is kept: no run, no table, no journal file.  A password is never
// part of a line.  Every wait on the server is bounded by the watch the
// pupils' program uses, and each line is given as soon as it is known, so
// that a stall shows where it stopped.

#include <QString>

#include <functional>

namespace journal {

struct CheckLine {
    int depth = 0;       // 0: a heading, 1 and 2: its facts
    bool fault = false;  // something that does not work
    QString text;        // Russian, one line
};

using CheckSay = std::function<void(const CheckLine&)>;

void CheckSettings(const QString& systemFile, const QString& userFile, const CheckSay& say);

}  // namespace journal
