-- SPDX-License-Identifier: GPL-3.0-or-later
-- The class journal: one row in runs for every finished multiplication run,
-- twenty rows in answers for its questions, with how long each took, and the
-- pupils' practice beside them.  The same statements create the tables in
-- the pupil's local SQLite journal and on a school's PostgreSQL server; the
-- program runs them itself when the tables are missing.
--
-- An administrator who wants the pupils' account to insert and nothing
-- more creates the tables with this file as the owner, then:
--   GRANT USAGE ON SCHEMA public TO pupils;
--   GRANT INSERT ON runs, answers, practice_sessions, practice_answers TO pupils;
-- (server-setup.sql does so, and gives a server made before the answers'
-- times their column; the program inserts with ON CONFLICT DO NOTHING, which needs no other
-- right; naming the column, ON CONFLICT (run_id), would need SELECT on it).  The teacher's account needs SELECT, and DELETE for
-- erasing a pupil's data.

CREATE TABLE IF NOT EXISTS runs (
    run_id             TEXT    PRIMARY KEY,  -- random UUID, lower case, no braces
    finished_utc       TEXT    NOT NULL,     -- 'YYYY-MM-DDTHH:MM:SS.zzzZ', when the results were listed
    utc_offset_minutes INTEGER NOT NULL,     -- the computer's local offset from UTC at that moment
    -- The pupil's texts, UTF-8, as typed but for control characters, which
    -- are kept as blanks, and for their length: at most 200 characters
    -- each, so that the three always fit in a row of runs_by_class.
    first_name         TEXT    NOT NULL CHECK (length(first_name) <= 200),
    surname            TEXT    NOT NULL CHECK (length(surname) <= 200),
    class_name         TEXT    NOT NULL CHECK (length(class_name) <= 200),
    right_count        INTEGER NOT NULL,     -- 0 to 20
    grade              INTEGER NOT NULL,     -- 2 to 5
    program_version    TEXT    NOT NULL,
    host_name          TEXT    NOT NULL
);

CREATE TABLE IF NOT EXISTS answers (
    run_id      TEXT    NOT NULL REFERENCES runs (run_id) ON DELETE CASCADE,
    question_no INTEGER NOT NULL,            -- 1 to 20, in the order asked
    factor1     INTEGER NOT NULL,
    factor2     INTEGER NOT NULL,
    product     INTEGER NOT NULL,            -- the right product
    typed_text  TEXT    NOT NULL             -- what the pupil typed, UTF-8, kept as the names are
                CHECK (length(typed_text) <= 200),
    typed_value BIGINT  NOT NULL,            -- the number it was read as
    -- From the question's showing to the press that answered it; NULL in
    -- runs kept before the journal kept it.  A server made before this
    -- column gets it from server-setup.sql.
    answer_ms   BIGINT,
    PRIMARY KEY (run_id, question_no)
);

CREATE INDEX IF NOT EXISTS runs_by_class ON runs (class_name, surname, first_name);

-- The teacher's report chooses runs by pupil and by days, and lists them by
-- time; it adds these itself on a server made before they were here.
CREATE INDEX IF NOT EXISTS runs_by_pupil ON runs (surname, first_name);

CREATE INDEX IF NOT EXISTS runs_by_time ON runs (finished_utc, run_id);

-- Practice: a pupil's sessions of the facts he gets wrong, and every answer
-- of them, each kept the moment it is given.  The texts are kept as the
-- runs' are.
CREATE TABLE IF NOT EXISTS practice_sessions (
    session_id         TEXT    PRIMARY KEY,  -- random UUID, lower case, no braces
    started_utc        TEXT    NOT NULL,     -- 'YYYY-MM-DDTHH:MM:SS.zzzZ'
    ended_utc          TEXT,                 -- NULL until it ends, and for good when the program was cut off
    utc_offset_minutes INTEGER NOT NULL,     -- the computer's local offset from UTC at its start
    first_name         TEXT    NOT NULL CHECK (length(first_name) <= 200),
    surname            TEXT    NOT NULL CHECK (length(surname) <= 200),
    class_name         TEXT    NOT NULL CHECK (length(class_name) <= 200),
    program_version    TEXT    NOT NULL,
    host_name          TEXT    NOT NULL
);

CREATE TABLE IF NOT EXISTS practice_answers (
    session_id   TEXT    NOT NULL REFERENCES practice_sessions (session_id) ON DELETE CASCADE,
    answer_no    INTEGER NOT NULL,           -- 1, 2 ... in the order given
    factor1      INTEGER NOT NULL,
    factor2      INTEGER NOT NULL,
    typed_text   TEXT    NOT NULL CHECK (length(typed_text) <= 200),
    is_right     INTEGER NOT NULL,           -- 1 right, 0 wrong
    answer_ms    BIGINT,                     -- from the fact's showing to the answer
    shown_first  INTEGER NOT NULL,           -- 1 when the answer had been shown before it was typed
    answered_utc TEXT    NOT NULL,
    PRIMARY KEY (session_id, answer_no)
);

-- The teacher's report chooses a class's or pupil's practice by the names;
-- it adds this itself on a server made before it was here.
CREATE INDEX IF NOT EXISTS practice_sessions_by_class ON practice_sessions (class_name, surname, first_name);
