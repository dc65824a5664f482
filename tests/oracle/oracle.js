// SPDX-License-Identifier: GPL-3.0-or-later
// ts-fsrs on the practice scheduler's table: reads the table as JSON,
//   {"sequences": [{"name": "...", "answers": [[ms, grade], ...], "now": ms}]}
// (ms of the pupil's local clock, grades 1 Again, 2 Hard, 3 Good), and
// writes a line per answer and one per sequence's moment `now`:
//   step <name> <index> <elapsed days> <recall> <stability> <difficulty> <interval>
//   now <name> <elapsed days> <recall>
// Each answer is one step of FSRS-6's memory (FSRS.next_state), so that an
// answer on the same day moves stability by the short-term formula whatever
// ts-fsrs's learning steps would do; the days are calendar days, as the
// scheduler counts them.
'use strict';

const fs = require('fs');
const { fsrs, generatorParameters, FSRSVersion } = require('ts-fsrs');

const f = fsrs(generatorParameters({
    request_retention: 0.9,
    maximum_interval: 30,
    enable_fuzz: false,
    enable_short_term: true,
}));

const DAY = 24 * 60 * 60 * 1000;
const days = (earlier, later) => Math.max(0, Math.floor(later / DAY) - Math.floor(earlier / DAY));

const table = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const lines = [`version ${FSRSVersion}`];
for (const sequence of table.sequences) {
    let memory = null;
    let last = null;
    sequence.answers.forEach(([at, grade], index) => {
        const elapsed = last === null ? 0 : days(last, at);
        const recall = memory === null ? 0 : f.forgetting_curve(elapsed, memory.stability);
        memory = f.next_state(memory, elapsed, grade);
        const interval = f.next_interval(memory.stability, elapsed);
        lines.push(['step', sequence.name, index, elapsed, recall, memory.stability, memory.difficulty, interval].join(' '));
        last = at;
    });
    const elapsed = days(last, sequence.now);
    lines.push(['now', sequence.name, elapsed, f.forgetting_curve(elapsed, memory.stability)].join(' '));
}
process.stdout.write(lines.join('\n') + '\n');
