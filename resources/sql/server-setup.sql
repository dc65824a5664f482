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

-- What the practice needs of one pupil from every computer of the school:
-- for each fact a × b (1 to 9 each) every answer's time, right or not,
-- and its milliseconds, from the runs and from the practice; nothing else
-- (no grade, no other pupil, no text typed).  The pupils' account may run
-- it and read nothing itself.  The names are compared as the teacher's
-- report compares them, as far as SQL goes: case (Russian and Latin
-- letters, whatever the database's locale), ё as е, blanks at the ends and
-- runs of blanks inside, the surname and the first name swapped; a class
-- without its blanks ("5 А" is "5а").  Left out: the report's merging of
-- typing slips and of a class written otherwise ("5-А").  Owned by
-- whoever runs this file, the owner of the tables, who switches it off
-- with
--   REVOKE EXECUTE ON FUNCTION pupil_facts(text, text, text) FROM pupils;

-- A name as compared; a class with `no_blanks`.
CREATE OR REPLACE FUNCTION pupil_name_key(name text, no_blanks boolean) RETURNS text
LANGUAGE sql IMMUTABLE
SET search_path = pg_catalog
AS $fn$
    SELECT lower(translate(regexp_replace(btrim(name), '\s+', CASE WHEN no_blanks THEN '' ELSE ' ' END, 'g'),
                           'АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯё', 'абвгдеежзийклмнопрстуфхцчшщъыьэюяе'))
$fn$;

CREATE OR REPLACE FUNCTION pupil_facts(class_name text, surname text, first_name text)
RETURNS TABLE (factor1 integer, factor2 integer, answered_utc text, is_right boolean, answer_ms bigint)
LANGUAGE plpgsql STABLE SECURITY DEFINER
SET search_path = public, pg_temp
SET statement_timeout = '3s'
AS $fn$
DECLARE
    c text;
    s text;
    f text;
BEGIN
    IF class_name IS NULL OR surname IS NULL OR first_name IS NULL
       OR length(class_name) > 200 OR length(surname) > 200 OR length(first_name) > 200 THEN
        RAISE EXCEPTION 'pupil_facts takes a class, a surname and a first name of at most 200 characters each'
            USING ERRCODE = '22023';
    END IF;
    c := pupil_name_key(class_name, true);
    s := pupil_name_key(surname, false);
    f := pupil_name_key(first_name, false);
    IF c = '' OR s = '' OR f = '' THEN
        RAISE EXCEPTION 'pupil_facts takes three names that are not blank' USING ERRCODE = '22023';
    END IF;
    RETURN QUERY
    SELECT a.factor1, a.factor2, r.finished_utc, a.typed_value = a.product, a.answer_ms
      FROM runs r JOIN answers a ON a.run_id = r.run_id
     WHERE pupil_name_key(r.class_name, true) = c
       AND ((pupil_name_key(r.surname, false) = s AND pupil_name_key(r.first_name, false) = f)
            OR (pupil_name_key(r.surname, false) = f AND pupil_name_key(r.first_name, false) = s))
       AND a.factor1 BETWEEN 1 AND 9 AND a.factor2 BETWEEN 1 AND 9
    UNION ALL
    SELECT q.factor1, q.factor2, q.answered_utc, q.is_right = 1, q.answer_ms
      FROM practice_sessions p JOIN practice_answers q ON q.session_id = p.session_id
     WHERE pupil_name_key(p.class_name, true) = c
       AND ((pupil_name_key(p.surname, false) = s AND pupil_name_key(p.first_name, false) = f)
            OR (pupil_name_key(p.surname, false) = f AND pupil_name_key(p.first_name, false) = s))
       AND q.factor1 BETWEEN 1 AND 9 AND q.factor2 BETWEEN 1 AND 9
     ORDER BY 3, 1, 2;
END
$fn$;
REVOKE ALL ON FUNCTION pupil_facts(text, text, text) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION pupil_facts(text, text, text) TO :"pupils";
