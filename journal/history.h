// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The pupil's history for the practice: which runs and sessions are the
// pupil's, the pupil's answers on the school's server, and the two put
// together without counting an answer twice.

#include <QString>

#include <chrono>
#include <vector>

#include "journal/practice.h"

namespace journal {

// Whether names kept in a journal are the pupil's, as the teacher's report
// tells one pupil from another (report::NameKey, report::ClassKey) without
// its typing slips and everyday forms of given names: case, «ё» as «е»,
// blanks at the ends and runs of them inside, Latin letters typed for the
// Cyrillic ones they look like, the surname and the first name swapped or
// typed into one field, and a class written with or without a blank,
// hyphen or dot before its letter («5 А» is «5а»).  Everything pupil_facts
// on the server compares, and more: whatever of this computer's answers
// the server finds, the local history holds as well.
bool SamePupil(const Pupil& kept, const Pupil& pupil);

// The pupil's answers on the school's server through pupil_facts, oldest
// first: false with a Russian `problem` when the server cannot be reached
// before `deadline`, refuses (no such function, or not for this account),
// or answers what no pupil_facts gives.  No wait lasts beyond `deadline`
// (nor libpq's start-up beyond kHistoryStartUpSeconds).  Server answers
// carry no sitting.
bool ReadServerHistory(const QString& connection, const Pupil& pupil, std::chrono::steady_clock::time_point deadline,
                       std::vector<PastAnswer>* answers, QString* problem);

// The start-up of the server's connection, and the longest the window
// waits for the server's answers before it is given the local ones alone.
constexpr int kHistoryStartUpSeconds = 2;
constexpr std::chrono::milliseconds kHistoryBound{4000};

// The local answers and those of the server, each once, oldest first.
std::vector<PastAnswer> MergeHistories(std::vector<PastAnswer> local, const std::vector<PastAnswer>& server);

}  // namespace journal
