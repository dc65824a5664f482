# SPDX-License-Identifier: GPL-3.0-or-later
# How the tests of a GoogleTest program become CTest tests, each of its own,
# with its bound and its label.  suite_test() in tests/CMakeLists.txt builds
# the suites with it; tests/set_up_failure/ registers a suite with it too,
# so that CTest's verdict on a suite whose set-up fails is the one this
# registration gives.
include(GoogleTest)

# suite_register(<target> <seconds> [SLOW])
# Each test of <target> is bounded by <seconds> (the test main's watchdog)
# and <seconds> + 30 (CTest), and labelled "quick", or "slow" with SLOW,
# but for those that label_tests() names.
function(suite_register target seconds)
    cmake_parse_arguments(PARSE_ARGV 2 arg "SLOW" "" "")
    set(label quick)
    set(other slow)
    if(arg_SLOW)
        set(label slow)
        set(other quick)
    endif()
    math(EXPR timeout "${seconds} + 30")
    set_target_properties(${target} PROPERTIES SUITE_SECONDS ${seconds} SUITE_LABELS ${label})
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST
        PROPERTIES ENVIRONMENT "SCHOOL_QUIZ_TEST_SECONDS=${seconds}" TIMEOUT ${timeout})
    # The tests are discovered when CTest runs, so are their labels: this
    # file runs after the discovery's own, over the list it leaves.  The
    # names of parameterised tests carry a comment after "  #", left out
    # of the name matched.  CTest adds labels to those a test has: each
    # test is labelled once, here.
    set(exceptions "${CMAKE_CURRENT_BINARY_DIR}/${target}_${other}.cmake")
    file(REMOVE "${exceptions}")
    set(file "${CMAKE_CURRENT_BINARY_DIR}/${target}_labels.cmake")
    file(WRITE "${file}"
        "set(patterns)\n"
        "include(\"${exceptions}\" OPTIONAL)\n"
        "list(JOIN patterns \"|\" pattern)\n"
        "foreach(entry IN LISTS ${target}_TESTS)\n"
        "    string(REGEX REPLACE \"  #.*\" \"\" test \"\${entry}\")\n"
        "    set(label ${label})\n"
        "    if(patterns AND test MATCHES \"^(\${pattern})$\")\n"
        "        set(label ${other})\n"
        "    endif()\n"
        "    set_tests_properties(\"\${entry}\" PROPERTIES LABELS \${label})\n"
        "endforeach()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${file}")
endfunction()

# label_tests(<target> slow|quick <regex>...)
# The tests of a registered suite whose names match one of the regular
# expressions (the whole name as CTest gives it: Suite.Test,
# Prefix/Suite.Test/Case) take this label, the other than the suite's.
function(label_tests target label)
    get_target_property(suite ${target} SUITE_LABELS)
    if(label STREQUAL suite OR NOT label MATCHES "^(slow|quick)$")
        message(FATAL_ERROR "label_tests(${target} ${label}): the label is the other of the suite's (${suite})")
    endif()
    foreach(pattern IN LISTS ARGN)
        file(APPEND "${CMAKE_CURRENT_BINARY_DIR}/${target}_${label}.cmake" "list(APPEND patterns [==[${pattern}]==])\n")
    endforeach()
endfunction()
