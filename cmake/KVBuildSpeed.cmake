# What keeps a clean build and every test quick on two cores: a compiler cache where the machine has
# one, a fast linker, precompiled Qt and test headers, and test programs with line tables only.

option(KV_PCH "Precompile the Qt and test headers" ON)
set(KV_LINKER "auto" CACHE STRING "Linker: auto (mold, then lld, then the default), mold, lld or default")

# The compiler cache, unless the caller chose a launcher. Precompiled headers are cached only with
# this sloppiness; a ccache launcher given by the caller gets it too.
set(_kv_sloppiness "pch_defines,time_macros,include_file_mtime,include_file_ctime")
if(NOT DEFINED ENV{CCACHE_SLOPPINESS} OR "$ENV{CCACHE_SLOPPINESS}" STREQUAL "")
    set(_kv_ccache_env CCACHE_SLOPPINESS=${_kv_sloppiness})
else()
    set(_kv_ccache_env CCACHE_SLOPPINESS=$ENV{CCACHE_SLOPPINESS},${_kv_sloppiness})
endif()
foreach(_lang C CXX)
    if(NOT CMAKE_${_lang}_COMPILER_LAUNCHER)
        find_program(KV_CCACHE ccache)
        if(KV_CCACHE)
            set(CMAKE_${_lang}_COMPILER_LAUNCHER ${KV_CCACHE})
        endif()
    endif()
    list(GET CMAKE_${_lang}_COMPILER_LAUNCHER 0 _kv_launcher)
    get_filename_component(_kv_launcher_name "${_kv_launcher}" NAME)
    if(_kv_launcher_name STREQUAL "ccache" AND KV_PCH)
        set(CMAKE_${_lang}_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env ${_kv_ccache_env} ${CMAKE_${_lang}_COMPILER_LAUNCHER})
    endif()
endforeach()
message(STATUS "Compiler launcher: ${CMAKE_CXX_COMPILER_LAUNCHER}")

# The fastest linker at hand; the setup script installs mold.
include(CheckLinkerFlag)
set(_kv_linkers "")
if(KV_LINKER STREQUAL "auto")
    set(_kv_linkers mold lld)
elseif(NOT KV_LINKER STREQUAL "default")
    set(_kv_linkers ${KV_LINKER})
endif()
foreach(_ld ${_kv_linkers})
    check_linker_flag(CXX "-fuse-ld=${_ld}" KV_HAVE_LINKER_${_ld})
    if(KV_HAVE_LINKER_${_ld})
        add_link_options(-fuse-ld=${_ld})
        message(STATUS "Linker: ${_ld}")
        break()
    elseif(NOT KV_LINKER STREQUAL "auto")
        message(FATAL_ERROR "The linker ${_ld} was asked for but does not work here")
    endif()
endforeach()

# The headers nearly every source includes, precompiled once for the libraries and once for the tests.
# GCC takes a precompiled header only where every macro it was made with is defined the same way, so
# each is made by a target of its own holding nothing but the flags that all its users share: those of
# kv_platform for the libraries, those of kv_testsupport for the tests.
set(KV_PCH_HEADERS
    <QByteArray> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QList> <QMap> <QMutex> <QMutexLocker>
    <QString> <QStringList> <QThread> <QVector> <functional> <memory> <vector>)
if(KV_PCH)
    file(WRITE ${CMAKE_BINARY_DIR}/kv_pch.cpp "// Only here to make the precompiled headers.\n")
    add_library(kv_pch OBJECT ${CMAKE_BINARY_DIR}/kv_pch.cpp)
    set_target_properties(kv_pch PROPERTIES AUTOMOC OFF)
    target_link_libraries(kv_pch PRIVATE kv_platform)
    target_precompile_headers(kv_pch PRIVATE ${KV_PCH_HEADERS})
    if(KV_BUILD_TESTS)
        add_library(kv_testpch OBJECT ${CMAKE_BINARY_DIR}/kv_pch.cpp)
        set_target_properties(kv_testpch PROPERTIES AUTOMOC OFF)
        target_link_libraries(kv_testpch PRIVATE kv_testsupport)
        target_precompile_headers(kv_testpch PRIVATE <gtest/gtest.h> <QCoreApplication> <QDeadlineTimer>
            <QElapsedTimer> <QTemporaryDir> ${KV_PCH_HEADERS})
        target_compile_options(kv_testpch PRIVATE $<$<CONFIG:RelWithDebInfo,Debug>:-g1> $<$<CONFIG:RelWithDebInfo>:-O1>)
    endif()
endif()

# The libraries above kv_platform reuse the precompiled headers made with its flags.
function(kv_library_build_options target)
    get_target_property(_type ${target} TYPE)
    if(KV_PCH AND NOT _type STREQUAL "INTERFACE_LIBRARY" AND NOT target STREQUAL "kv_platform")
        target_precompile_headers(${target} REUSE_FROM kv_pch)
    endif()
endfunction()

# Test programs (kv_testsupport makes the flags, so it cannot take the headers made from them): the
# tests' precompiled headers (GoogleTest and Qt), and line tables only, enough for a
# stack trace, so that a hundred programs do not each carry full debug information. Their own code
# is compiled at -O1, a quarter quicker than -O2; the libraries they test keep the build's level.
function(kv_test_build_options target)
    if(KV_PCH AND NOT target STREQUAL "kv_testsupport")
        target_precompile_headers(${target} REUSE_FROM kv_testpch)
    endif()
    target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Debug>:-g1> $<$<CONFIG:RelWithDebInfo>:-O1>)
endfunction()
