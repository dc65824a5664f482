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
\if :{?pupils}
\else
\set pupils pupils
\endif
GRANT USAGE ON SCHEMA public TO :"pupils";
GRANT INSERT ON runs, answers TO :"pupils";
