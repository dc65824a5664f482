-- SPDX-License-Identifier: GPL-3.0-or-later
-- A generated journal for the report's benchmark, written by SQLite itself
-- into tables made with the journal's schema: :runs runs of the pupils of
-- :classes classes of :pupils pupils each, a run every half minute or so
-- from 1 September 2026 on, twenty distinct pairs per run, each pupil with
-- a care of their own and a few facts they get wrong more often.
--   sqlite3 FILE '.read resources/sql/journal-schema.sql' \
--     '.parameter set :runs 1000000' '.parameter set :classes 400' \
--     '.parameter set :pupils 25' '.read bench/generate-journal.sql'
PRAGMA journal_mode = WAL;
PRAGMA synchronous = OFF;
PRAGMA cache_size = -262144;
BEGIN;
CREATE TEMP TABLE q (q INTEGER PRIMARY KEY);
WITH RECURSIVE n(q) AS (SELECT 1 UNION ALL SELECT q + 1 FROM n WHERE q < 20) INSERT INTO q SELECT q FROM n;
CREATE TEMP TABLE g (i INTEGER PRIMARY KEY, h INTEGER, pupil INTEGER, run_id TEXT);
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < :runs)
INSERT INTO g SELECT i, h, h % (:classes * :pupils),
       printf('%08x-%04x-4%03x-%04x-%012x', h, (h / 7) % 65536, (h / 13) % 4096, 32768 + (i * 7919) % 16384, i)
  FROM (SELECT i, (i * 2654435761 + 12345) % 4294967296 AS h FROM n);
-- Wrong when a pseudo-random number of the run and question falls below
-- the pupil's care, higher for the pupil's weak facts and the 6..9 corner.
CREATE TEMP VIEW a AS
SELECT g.i, g.run_id, g.pupil, q.q AS question_no,
       (g.h / 3 + q.q * 4) % 81 / 9 + 1 AS factor1, (g.h / 3 + q.q * 4) % 81 % 9 + 1 AS factor2,
       ((g.h / 5 + q.q * 7919 + g.i * 31) % 1000) <
         (2 + g.pupil % 20
          + CASE WHEN (g.h / 3 + q.q * 4) % 81 IN (g.pupil % 81, (g.pupil * 7) % 81, (g.pupil * 13) % 81) THEN 250 ELSE 0 END
          + CASE WHEN (g.h / 3 + q.q * 4) % 81 / 9 >= 5 AND (g.h / 3 + q.q * 4) % 81 % 9 >= 5 THEN 30 ELSE 0 END) AS wrong
  FROM g CROSS JOIN q;
INSERT INTO answers (run_id, question_no, factor1, factor2, product, typed_text, typed_value)
SELECT run_id, question_no, factor1, factor2, factor1 * factor2,
       CAST(factor1 * factor2 + wrong AS TEXT), factor1 * factor2 + wrong
  FROM a ORDER BY i, question_no;
INSERT INTO runs (run_id, finished_utc, utc_offset_minutes, first_name, surname, class_name, right_count, grade,
                  program_version, host_name)
SELECT run_id,
       strftime('%Y-%m-%dT%H:%M:%S', 1788242400 + i * 31 + h % 29, 'unixepoch') || printf('.%03dZ', h % 1000),
       180, 'Ученик' || (pupil % :pupils + 1), 'Фамилия' || (pupil / :pupils + 1) || '-' || (pupil % :pupils + 1),
       (2 + (pupil / :pupils) / 3) || substr('АБВ', (pupil / :pupils) % 3 + 1, 1),
       rc, CASE WHEN rc = 20 THEN 5 WHEN rc = 19 THEN 4 WHEN rc = 18 THEN 3 ELSE 2 END,
       '1.0.0', 'class-pc-' || (pupil % 30 + 1)
  FROM (SELECT g.i, g.h, g.pupil, g.run_id,
               20 - (SELECT sum(wrong) FROM a WHERE a.i = g.i) AS rc FROM g);
COMMIT;
