# Common helpers of the build.

set(KESTOR_QT_LIBS Qt5::Core Qt5::Gui Qt5::Widgets Qt5::Network Qt5::SerialPort Qt5::Sql Qt5::Xml Qt5::PrintSupport)

# Precompiled headers: the Qt headers are compiled once per configuration for all libraries (kestor_pch_qt) and once
# for all tests and test fixtures (kestor_pch_test); every other target reuses one of the two. A reused header
# is valid only where the compile flags and the Qt module macros (QT_*_LIB) are those of its donor, so
# kestor_use_pch() also gives the target the donor's Qt modules; GCC checks the rest (-Winvalid-pch, an error
# with -Werror). KESTOR_PCH=OFF builds without them.
if(KESTOR_PCH)
    add_library(kestor_pch_qt STATIC ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
    set_target_properties(kestor_pch_qt PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
    target_link_libraries(kestor_pch_qt PRIVATE ${KESTOR_QT_LIBS} Qt5::Concurrent)
    target_precompile_headers(kestor_pch_qt PRIVATE ${PROJECT_SOURCE_DIR}/cmake/pch_qt.h)
    if(KESTOR_BUILD_TESTS)
        add_library(kestor_pch_test STATIC ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
        set_target_properties(kestor_pch_test PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
        target_link_libraries(kestor_pch_test PRIVATE ${KESTOR_QT_LIBS} Qt5::Concurrent Qt5::Test)
        target_precompile_headers(kestor_pch_test PRIVATE ${PROJECT_SOURCE_DIR}/cmake/pch_test.h)
    endif()
endif()

# kestor_use_pch(<target> QT|TEST)
function(kestor_use_pch target kind)
    if(NOT KESTOR_PCH)
        return()
    endif()
    if(kind STREQUAL "TEST" AND TARGET kestor_pch_test)
        target_link_libraries(${target} PRIVATE ${KESTOR_QT_LIBS} Qt5::Concurrent Qt5::Test)
        target_precompile_headers(${target} REUSE_FROM kestor_pch_test)
    elseif(kind STREQUAL "QT")
        target_link_libraries(${target} PRIVATE ${KESTOR_QT_LIBS} Qt5::Concurrent)
        target_precompile_headers(${target} REUSE_FROM kestor_pch_qt)
    endif()
endfunction()

# One copy of the test isolation object for every test executable.
if(KESTOR_BUILD_TESTS AND NOT KESTOR_BUILD_FUZZ)
    add_library(kestor_test_isolation OBJECT ${PROJECT_SOURCE_DIR}/tests/support/test_isolation.cpp)
    set_target_properties(kestor_test_isolation PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
endif()

# kestor_add_subsystem(<name> [DEPS <targets>...] [EXCLUDE <files>...])
# Builds the static library kestor_<name> from every .cpp/.h of the calling folder.
function(kestor_add_subsystem name)
    cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.ui
        ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
    foreach(ex ${ARG_EXCLUDE})
        list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${ex})
    endforeach()
    if(NOT sources)
        set(sources ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
    endif()
    add_library(kestor_${name} STATIC ${sources})
    target_include_directories(kestor_${name} PUBLIC ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(kestor_${name} PUBLIC ${KESTOR_QT_LIBS} ${ARG_DEPS})
    kestor_use_pch(kestor_${name} QT)
endfunction()

# kestor_add_qtest(<name> SOURCES <files>... [LIBS <targets>...] [LABELS <labels>...] [TIMEOUT <s>])
# One Qt Test executable and one ctest entry. Every test runs offscreen with its own HOME and XDG folders,
# so it never reads or writes the user's real settings (also when the binary is started by hand).
function(kestor_add_qtest name)
    cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES} $<TARGET_OBJECTS:kestor_test_isolation>)
    target_link_libraries(${name} PRIVATE Qt5::Test ${ARG_LIBS})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
    # A test is one source or a few with fixtures of their own in anonymous namespaces: compiled apart.
    set_target_properties(${name} PROPERTIES UNITY_BUILD OFF)
    if(KESTOR_PCH)
        # The test header holds qtry_timeout.h; a second -include ahead of it would make GCC skip the header.
        kestor_use_pch(${name} TEST)
    else()
        target_compile_options(${name} PRIVATE -include ${PROJECT_SOURCE_DIR}/tests/support/qtry_timeout.h)
    endif()
    add_test(NAME ${name} COMMAND ${name})
    set(home ${CMAKE_BINARY_DIR}/test-home/${name})
    file(MAKE_DIRECTORY ${home})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    set_tests_properties(${name} PROPERTIES
        TIMEOUT ${ARG_TIMEOUT}
        WORKING_DIRECTORY ${home}
        LABELS "${ARG_LABELS}"
        ENVIRONMENT "KESTOR_TEST_ISOLATED=1;QT_QPA_PLATFORM=offscreen;HOME=${home};XDG_CONFIG_HOME=${home}/.config;XDG_DATA_HOME=${home}/.local/share;XDG_CACHE_HOME=${home}/.cache;XDG_RUNTIME_DIR=${home}/.runtime;KESTOR_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data;KESTOR_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()

# kestor_skip_without_broker(<tests>...)
# Tests whose every case needs the AMQP test broker (CLOUD_REQUIRE_BROKER): without one they show as skipped in
# ctest instead of passed. Not for a test with cases that run without the broker: a match would hide their failures.
# Under scripts/test.sh, which starts the broker, a missing broker fails them (KESTOR_REQUIRE_BROKER=1).
function(kestor_skip_without_broker)
    foreach(t ${ARGN})
        if(TEST ${t})
            set_tests_properties(${t} PROPERTIES SKIP_REGULAR_EXPRESSION "no AMQP test broker [(]start it")
        endif()
    endforeach()
endfunction()
