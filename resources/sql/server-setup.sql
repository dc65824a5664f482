-- SPDX-License-Identifier: GPL-3.0-or-later
-- The rights of the pupils' account on the school's server.  Run by the
-- owner of the database (the teacher's account) once the tables are made
-- from journal-schema.sql:
--
--   psql -h db.school.example -U teacher -d school_quiz -f journal-schema.sql
--   psql -h db.school.example -U teacher -d school_quiz -f server-setup.sql
--
-- The pupils' account may insert runs and nothing more: it cannot read,
-- change or delete what it wrote.  Its name is pupils unless given with
-- -v pupils=NAME.  The owner reads everything and may delete (erasing a
-- pupil's data); it needs nothing more here.
--
-- Run again with each new version's journal-schema.sql: a server made
-- before the answers' times gets their column here (journal-schema.sql only
-- creates what is missing, the same statements serving SQLite), and the
-- pupils' account the right to insert into every table of the journal.
\if :{?pupils}
\else
\set pupils pupils
\endif
GRANT USAGE ON SCHEMA public TO :"pupils";
ALTER TABLE answers ADD COLUMN IF NOT EXISTS answer_ms BIGINT;
GRANT INSERT ON runs, answers, practice_sessions, practice_answers TO :"pupils";
