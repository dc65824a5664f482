// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The pupils' practice on the page: beside who needs help a line per
// practising pupil (facts learnt, the weeks, the time, why to look), under
// each pupil the 81 facts by standing, and for the class how many are not
// yet fluent in each fact and whether practice shows in the tests.  A page
// of a summary without practice holds none of it, nor its style.

#include <vector>

#include "report/counting/summary.h"
#include "report/page/html.h"

namespace report {

// Whether any class of the summary practised: the page then carries the
// practice's style sheet too.
bool ShowsPractice(const Summary& summary);

// Beside who needs help: a line per practising pupil of `pupils` (those
// the class's page lists), then per pupil who only practised.
void PracticeList(html::Writer& out, const ClassSummary& klass, const std::vector<const PupilSummary*>& pupils);

// The class's facts not yet fluent, one cell a fact (folded: a × b and
// b × a in one, the upper triangle), and the tests after practice.
void ClassPracticePart(html::Writer& out, const ClassSummary& klass, bool fold);

// Under a pupil's line: the 81 facts coloured by standing, with the key.
void PupilPracticePicture(html::Writer& out, const PupilSummary& pupil);

// The overview's columns of the practice, where a class practised: how
// many of each class practise, how many of them to look at.
void PracticeOverviewHeadings(html::Writer& out);
void PracticeOverviewCells(html::Writer& out, const ClassSummary& klass);

// A pupil who only practised in the dates: their own section, as the
// pupils who took a test have theirs.
void PractisingOnlyPupil(html::Writer& out, const PupilSummary& pupil);

}  // namespace report
