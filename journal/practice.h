// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Practice in the class journal, as a practice window sees it: a session of
// a pupil's practice begun, each answer kept the moment it is given, the
// session ended, and the pupil's answers so far read back (the test's and
// the practice's) for choosing what to practise.  Plain C++: the texts are
// UTF-8, kept as the runs' are (journal/texts.h).
//
// Everything goes through the keeper's thread, as the runs do: a call
// returns at once, and its `done` is called on this thread's event loop
// once the answer is committed durably (a killed process or a power cut
// loses at most the answer being typed) or is known not to be (journal
// off, or a failure, reported on standard error as the runs' are).  With a
// server, ended sessions go to it as the runs do.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace journal {

// The pupil's names as typed at the registration.
struct Pupil {
    std::string firstName;
    std::string surname;
    std::string className;
};

// One answer of a practice session.
struct PracticeAnswer {
    int factor1 = 0;
    int factor2 = 0;
    std::string typedText;  // what the pupil typed, UTF-8
    bool right = false;
    std::optional<std::int64_t> milliseconds;  // from the fact's showing to the answer
    bool shownFirst = false;                   // the answer had been shown before the pupil typed it
};

// One answer of the pupil's history.
struct PastAnswer {
    enum class Kind { Test, Practice };
    Kind kind = Kind::Test;
    std::string answeredUtc;  // YYYY-MM-DDTHH:MM:SS.zzzZ; a test answer: when its run was listed
    int factor1 = 0;
    int factor2 = 0;
    bool right = false;
    std::optional<std::int64_t> milliseconds;  // none in runs kept before the times were
    bool shownFirst = false;                   // always false for a test answer
    // The run's or the practice session's identifier: the answers of one
    // sitting share it (a session's count of new facts follows the last).
    // Empty for an answer only the server holds, which also counts as a
    // test's, not shown first: pupil_facts gives neither.
    std::string sitting;
};

using Done = std::function<void(bool kept)>;

// Begins a session of `pupil` now; returns its identifier (a random UUID),
// empty with the journal off.
std::string BeginPractice(const Pupil& pupil, Done done);
// Keeps one answer of the session, numbered after the ones kept before.
void KeepPracticeAnswer(const std::string& sessionId, const PracticeAnswer& answer, Done done);
// Ends the session now.  A session never ended (the program was cut off)
// keeps its answers and no end.
void EndPractice(const std::string& sessionId, Done done);

// The teacher's fluency threshold ([practice] threshold=, held within 2 to
// 6 s), read with the journal's settings; none when not set.
std::optional<std::int64_t> PracticeThresholdMs();

// Reads the pupil's answers, oldest first: the test's and the practice's
// of every run and session of the local journal whose names are this
// pupil's as the report tells them (journal/history.h, SamePupil), and,
// with a server, those pupil_facts gives there, each answer once.  A server
// that fails or does not answer within seconds leaves the local answers,
// said on standard error.  `done` gets false and nothing when the journal
// is off or the local journal cannot be read.
void ReadPupilHistory(const Pupil& pupil, std::function<void(bool read, std::vector<PastAnswer> answers)> done);

}  // namespace journal
