// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reading the runs out of one or more journals (SQLite files and school
// servers) and merging them, each run once by its identifier; erasing a
// pupil's runs from them: the report's reading as its callers see it, one
// header per concern.

#include "report/counting/read_summary.h"
#include "report/forget/delete_runs.h"
#include "report/lines/answer_lines.h"
#include "report/lines/run_lines.h"
#include "report/sources/source.h"
#include "report/sources/survey.h"
