# SPDX-License-Identifier: GPL-3.0-or-later
cmake_policy(SET CMP0007 NEW)
# Installs the build tree into a fresh prefix and checks what a desktop user
# needs is there: the program, the comment files, the journal's schema, the
# icon, the manual pages, the AppStream metadata and a desktop entry whose
# folder holds the comment files; the teacher's report with its own icon,
# pages, metadata and entry, which opens the page in the browser, and the
# server's set-up.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${PREFIX}" RESULT_VARIABLE failed OUTPUT_QUIET)
if(failed)
    message(FATAL_ERROR "cmake --install failed")
endif()
set(quiz share/applications/io.github.school_quiz.Quiz.desktop)
set(report share/applications/io.github.school_quiz.Report.desktop)
set(practice share/applications/io.github.school_quiz.Practice.desktop)
foreach(file bin/school-quiz bin/school-quiz-report ${quiz} ${report} ${practice}
             etc/school-quiz/a2.txn etc/school-quiz/a3.txn etc/school-quiz/a4.txn
             etc/school-quiz/a5.txn share/school-quiz/journal-schema.sql
             share/school-quiz-teacher/journal-schema.sql share/school-quiz-teacher/server-setup.sql
             share/school-quiz/given-names.txt share/school-quiz-teacher/given-names.txt
             share/icons/hicolor/256x256/apps/school-quiz.png share/icons/hicolor/48x48/apps/school-quiz.png
             share/icons/hicolor/256x256/apps/school-quiz-report.png
             share/icons/hicolor/48x48/apps/school-quiz-report.png
             share/man/man1/school-quiz.1 share/man/man1/school-quiz-report.1
             share/man/ru/man1/school-quiz.1 share/man/ru/man1/school-quiz-report.1
             share/metainfo/io.github.school_quiz.Quiz.metainfo.xml
             share/metainfo/io.github.school_quiz.Report.metainfo.xml)
    if(NOT EXISTS "${PREFIX}/${file}")
        message(FATAL_ERROR "not installed: ${file}")
    endif()
endforeach()
file(STRINGS "${PREFIX}/${quiz}" entry ENCODING UTF-8)
list(FIND entry "Name=Тест на умножение" name)
list(FIND entry "Exec=${PREFIX}/bin/school-quiz" exec)
list(FIND entry "Path=${PREFIX}/etc/school-quiz" path)
if(name LESS 0 OR exec LESS 0 OR path LESS 0)
    message(FATAL_ERROR "the desktop entry does not start the program in the folder of the comment files:\n${entry}")
endif()

file(STRINGS "${PREFIX}/${practice}" entry ENCODING UTF-8)
list(FIND entry "Name=Тренировка: таблица умножения" name)
list(FIND entry "Exec=${PREFIX}/bin/school-quiz --practice" exec)
list(FIND entry "Path=${PREFIX}/etc/school-quiz" path)
if(name LESS 0 OR exec LESS 0 OR path LESS 0)
    message(FATAL_ERROR "the practice's desktop entry does not start the practice:\n${entry}")
endif()

file(STRINGS "${PREFIX}/${report}" entry ENCODING UTF-8)
list(FIND entry "Name=Журнал результатов" name)
list(FIND entry "Exec=${PREFIX}/bin/school-quiz-report --open" exec)
list(FIND entry "Categories=Education;" menu)
if(name LESS 0 OR exec LESS 0 OR menu LESS 0)
    message(FATAL_ERROR "the report's desktop entry does not open the page from the Education menu:\n${entry}")
endif()

# The schema the packages hold is the one the program creates its tables from.
file(READ "${PREFIX}/share/school-quiz/journal-schema.sql" pupils)
file(READ "${PREFIX}/share/school-quiz-teacher/journal-schema.sql" teacher)
if(NOT pupils STREQUAL teacher)
    message(FATAL_ERROR "the two packages' schema files differ")
endif()
