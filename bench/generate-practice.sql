-- SPDX-License-Identifier: GPL-3.0-or-later
-- The pupils' practice added to a generated journal (generate-journal.sql,
-- the same :classes and :pupils): :answers practice answers in sessions of
-- 40, over the weeks the runs span (:runs runs, one every half minute).  A
-- quarter of the pupils never practise; a quarter practise about daily
-- (three sessions in five); the other half now and then.  Answers 12 s
-- apart, most right, times 0.8 to 4.8 s; every tenth answer copied from
-- the screen after an error; every twentieth session cut off (no end).
--   sqlite3 FILE '.parameter set :answers 1000000' '.parameter set :runs 1000000' \
--     '.parameter set :classes 400' '.parameter set :pupils 25' '.read bench/generate-practice.sql'
PRAGMA journal_mode = WAL;
PRAGMA synchronous = OFF;
PRAGMA cache_size = -262144;
BEGIN;
CREATE TEMP TABLE pq (n INTEGER PRIMARY KEY);
WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 40) INSERT INTO pq SELECT n FROM c;
CREATE TEMP TABLE ps (k INTEGER PRIMARY KEY, h INTEGER, pupil INTEGER, started INTEGER, session_id TEXT);
WITH RECURSIVE c(k) AS (SELECT 0 UNION ALL SELECT k + 1 FROM c WHERE k + 1 < :answers / 40)
INSERT INTO ps
SELECT k, h,
       CASE WHEN k % 5 < 3 THEN 4 * ((h / 5) % (:classes * :pupils / 4)) + 1
            ELSE 4 * ((h / 5) % (:classes * :pupils / 4)) + 2 + k % 2 END,
       1788242400 + CAST(k AS INTEGER) * 31 * :runs / (:answers / 40) + h % 600,
       printf('%08x-%04x-4%03x-%04x-%012x', h, (h / 11) % 65536, (h / 17) % 4096, 32768 + (k * 7919) % 16384, k)
  FROM (SELECT k, (k * 2246822519 + 777) % 4294967296 AS h FROM c);
INSERT INTO practice_sessions (session_id, started_utc, ended_utc, utc_offset_minutes, first_name, surname, class_name,
                               program_version, host_name)
SELECT session_id, strftime('%Y-%m-%dT%H:%M:%S.000Z', started, 'unixepoch'),
       CASE WHEN k % 20 = 19 THEN NULL ELSE strftime('%Y-%m-%dT%H:%M:%S.000Z', started + 40 * 12 + 5, 'unixepoch') END,
       180, 'Ученик' || (pupil % :pupils + 1), 'Фамилия' || (pupil / :pupils + 1) || '-' || (pupil % :pupils + 1),
       (2 + (pupil / :pupils) / 3) || substr('АБВ', (pupil / :pupils) % 3 + 1, 1), '1.0.0', 'class-pc-' || (pupil % 30 + 1)
  FROM ps;
INSERT INTO practice_answers (session_id, answer_no, factor1, factor2, typed_text, is_right, answer_ms, shown_first,
                              answered_utc)
SELECT session_id, n, f / 9 + 1, f % 9 + 1, CAST((f / 9 + 1) * (f % 9 + 1) + 1 - is_right AS TEXT), is_right,
       800 + (h / 7 + n * 613) % 4000, CASE WHEN n % 10 = 0 THEN 1 ELSE 0 END,
       strftime('%Y-%m-%dT%H:%M:%S.000Z', started + n * 12, 'unixepoch')
  FROM (SELECT ps.session_id, ps.h, ps.started, pq.n, (ps.pupil * 7 + pq.n * 11 + ps.k) % 81 AS f,
               CASE WHEN (ps.h / 3 + pq.n * 7919) % 100 < 85 THEN 1 ELSE 0 END AS is_right
          FROM ps CROSS JOIN pq)
 ORDER BY session_id, n;
COMMIT;
