cmake_policy(SET CMP0007 NEW)
# Installs the build tree into a fresh prefix and checks what a desktop user
# needs is there: the program, the comment files, the journal's schema, the
# icon and a desktop entry whose folder holds the comment files; the
# teacher's report and its entry, which opens the page in the browser.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${PREFIX}" RESULT_VARIABLE failed OUTPUT_QUIET)
if(failed)
    message(FATAL_ERROR "cmake --install failed")
endif()
foreach(file bin/school-quiz bin/school-quiz-report share/applications/school-quiz-report.desktop
             share/school-quiz/a2.txn share/school-quiz/a3.txn share/school-quiz/a4.txn
             share/school-quiz/a5.txn share/school-quiz/journal-schema.sql
             share/icons/hicolor/256x256/apps/school-quiz.png
             share/icons/hicolor/48x48/apps/school-quiz.png share/applications/school-quiz.desktop)
    if(NOT EXISTS "${PREFIX}/${file}")
        message(FATAL_ERROR "not installed: ${file}")
    endif()
endforeach()
file(STRINGS "${PREFIX}/share/applications/school-quiz.desktop" entry ENCODING UTF-8)
list(FIND entry "Name=Тест на умножение" name)
list(FIND entry "Exec=${PREFIX}/bin/school-quiz" exec)
list(FIND entry "Path=${PREFIX}/share/school-quiz" path)
if(name LESS 0 OR exec LESS 0 OR path LESS 0)
    message(FATAL_ERROR "the desktop entry does not start the program in the folder of the comment files:\n${entry}")
endif()
foreach(grade 2 3 4 5)
    if(NOT EXISTS "${PREFIX}/share/school-quiz/a${grade}.txn")
        message(FATAL_ERROR "the entry's folder lacks a${grade}.txn")
    endif()
endforeach()

file(STRINGS "${PREFIX}/share/applications/school-quiz-report.desktop" report ENCODING UTF-8)
list(FIND report "Name=Журнал результатов" name)
list(FIND report "Exec=${PREFIX}/bin/school-quiz-report --open" exec)
list(FIND report "Categories=Education;" menu)
if(name LESS 0 OR exec LESS 0 OR menu LESS 0)
    message(FATAL_ERROR "the report's desktop entry does not open the page from the Education menu:\n${report}")
endif()
