# SPDX-License-Identifier: GPL-3.0-or-later
# CTest's verdict on a suite whose set-up fails: its tests are failed, not
# skipped, so the run fails; a test that skips itself is still skipped.
#   cmake -DPROBE=<program> -DWORK=<folder> -P check.cmake
set(registration ${CMAKE_CURRENT_LIST_DIR}/../suite_registration.cmake)
file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR} -B ${WORK} -DPROBE=${PROBE}
                        -DREGISTRATION=${registration}
                RESULT_VARIABLE configured OUTPUT_VARIABLE said ERROR_VARIABLE said)
if(NOT configured EQUAL 0)
    message(FATAL_ERROR "the fixture project does not configure:\n${said}")
endif()
execute_process(COMMAND ${CMAKE_CTEST_COMMAND} --test-dir ${WORK} --timeout 60
                RESULT_VARIABLE verdict OUTPUT_VARIABLE said ERROR_VARIABLE said)
set(wrong)
if(verdict EQUAL 0)
    list(APPEND wrong "the run passed")
endif()
foreach(test BrokenSetUp.First BrokenSetUp.Second)
    if(NOT said MATCHES "Test +#[0-9]+: ${test} [ .]*\\*+Failed")
        list(APPEND wrong "${test} is not failed")
    endif()
endforeach()
if(NOT said MATCHES "Test +#[0-9]+: OnPurpose.Skipped [ .]*\\**Skipped")
    list(APPEND wrong "OnPurpose.Skipped is not skipped")
endif()
if(NOT said MATCHES "2 tests failed out of 3")
    list(APPEND wrong "not two of three tests failed")
endif()
if(wrong)
    list(JOIN wrong "; " wrong)
    message(FATAL_ERROR "${wrong}:\n${said}")
endif()
