# A target runs moc only when its sources declare Qt meta objects: the moc step and its empty
# compilation otherwise cost every test program several seconds for nothing.
function(kv_moc_only_where_needed target text)
    if(NOT text MATCHES "Q_OBJECT|Q_GADGET|Q_NAMESPACE")
        set_target_properties(${target} PROPERTIES AUTOMOC OFF)
    endif()
endfunction()

# One static library per source folder: every .cpp and .h of the folder, headers included from the root.
function(kv_library name)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    list(FILTER _sources INCLUDE REGEX "\\.cpp$")
    if(_sources)
        file(GLOB _all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
        add_library(${name} STATIC ${_all})
        set(_text "")
        foreach(_one ${_all})
            file(READ ${_one} _content)
            string(APPEND _text "${_content}")
        endforeach()
        kv_moc_only_where_needed(${name} "${_text}")
        target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
        target_link_libraries(${name} PUBLIC ${ARG_DEPS})
        kv_library_build_options(${name})
    else()
        # A folder without sources yet still gives its dependents the include path.
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
        target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    endif()
endfunction()

# One test program per tests/<folder>/tst_*.cpp, each discovered by CTest. GUI gives the programs an
# application with widgets; the engine's tests run without them. The tests of 5 s or more carry the
# CTest label "slow": those named in tests/slow.txt, and every test of the programs (tst_name) that
# SLOW names.
function(kv_tests)
    cmake_parse_arguments(ARG "GUI" "LOCK" "DEPS;SLOW" ${ARGN})
    # LOCK names a resource no two tests of these programs use at once (for example the process
    # table, where one test's stand-in browser would stop another test's restore).
    set(_lock "")
    if(ARG_LOCK)
        set(_lock RESOURCE_LOCK ${ARG_LOCK})
    endif()
    if(ARG_GUI)
        set(_main kv_testmain_gui)
    else()
        set(_main kv_testmain)
    endif()
    file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/slow.txt)
    file(STRINGS ${PROJECT_SOURCE_DIR}/tests/slow.txt _slowList REGEX "^[A-Za-z0-9_]+\\.[A-Za-z0-9_]+$")
    foreach(_file ${_tests})
        get_filename_component(_name ${_file} NAME_WE)
        file(RELATIVE_PATH _rel ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
        string(REPLACE "/" "_" _prefix ${_rel})
        set(_target ${_prefix}_${_name})
        add_executable(${_target} ${_file})
        target_link_libraries(${_target} PRIVATE ${_main} kv_testsupport ${ARG_DEPS})
        set_target_properties(${_target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
        kv_test_build_options(${_target})
        # The slow tests this program defines.
        file(READ ${_file} _source)
        kv_moc_only_where_needed(${_target} "${_source}")
        set(_slow "")
        if(_name IN_LIST ARG_SLOW)
            set(_slow "*")
        else()
            foreach(_test ${_slowList})
                string(REPLACE "." ";" _parts ${_test})
                list(GET _parts 0 _suite)
                list(GET _parts 1 _case)
                if(_source MATCHES "TEST(_F)?\\(${_suite}, *${_case}\\)")
                    list(APPEND _slow ${_test})
                endif()
            endforeach()
        endif()
        if(_slow STREQUAL "*")
            gtest_discover_tests(${_target}
                DISCOVERY_MODE PRE_TEST
                DISCOVERY_TIMEOUT 60
                PROPERTIES TIMEOUT 300 LABELS slow ${_lock})
        elseif(_slow)
            string(JOIN ":" _filter ${_slow})
            gtest_discover_tests(${_target}
                DISCOVERY_MODE PRE_TEST
                DISCOVERY_TIMEOUT 60
                TEST_FILTER "-${_filter}"
                PROPERTIES TIMEOUT 300 ${_lock})
            gtest_discover_tests(${_target}
                DISCOVERY_MODE PRE_TEST
                DISCOVERY_TIMEOUT 60
                TEST_FILTER "${_filter}"
                PROPERTIES TIMEOUT 300 LABELS slow ${_lock})
        else()
            gtest_discover_tests(${_target}
                DISCOVERY_MODE PRE_TEST
                DISCOVERY_TIMEOUT 60
                PROPERTIES TIMEOUT 300 ${_lock})
        endif()
    endforeach()
endfunction()

# One benchmark program per bench/bench_*.cpp.
function(kv_benchmarks)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    file(GLOB _benches CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/bench_*.cpp)
    foreach(_file ${_benches})
        get_filename_component(_name ${_file} NAME_WE)
        add_executable(${_name} ${_file})
        target_link_libraries(${_name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
        set_target_properties(${_name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
    endforeach()
endfunction()
