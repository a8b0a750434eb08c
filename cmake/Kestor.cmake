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

# One copy of the test isolation object for every test program, and one of the main of the folders' test programs.
if(KESTOR_BUILD_TESTS AND NOT KESTOR_BUILD_FUZZ)
    add_library(kestor_test_isolation OBJECT ${PROJECT_SOURCE_DIR}/tests/support/test_isolation.cpp)
    set_target_properties(kestor_test_isolation PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
    target_link_libraries(kestor_test_isolation PRIVATE Qt5::Test)
    if(KESTOR_TEST_SUITES)
        add_library(kestor_test_main OBJECT ${PROJECT_SOURCE_DIR}/tests/support/test_suite_main.cpp)
        set_target_properties(kestor_test_main PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
        target_compile_definitions(kestor_test_main PRIVATE KESTOR_TEST_SUITE)
        target_include_directories(kestor_test_main PRIVATE ${PROJECT_SOURCE_DIR}/tests)
        target_link_libraries(kestor_test_main PRIVATE Qt5::Test Qt5::Widgets)
    endif()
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

# kestor_add_qtest(<name> SOURCES <files>... [LIBS <targets>...] [LABELS <labels>...] [TIMEOUT <s>]
#                  [DEFINITIONS <definitions>...] [DEPENDS <targets>...])
# One Qt Test test and one ctest entry named <name>, whose main source is <name>.cpp. With KESTOR_TEST_SUITES (the
# default) the tests of a folder are one program, kestor_tests_<folder>, compiled in batches so that the Qt headers
# are parsed once per batch instead of once per test; the ctest entry runs `kestor_tests_<folder> <name>`. Without it
# every test is a program of its own. DEFINITIONS and DEPENDS go to the program that holds the test; the command
# that runs the test is left in <name>_COMMAND for further ctest entries.
# Every test runs offscreen with its own HOME and XDG folders, so it never reads or writes the user's real settings
# (also when the program is started by hand).
function(kestor_add_qtest name)
    cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS;DEFINITIONS;DEPENDS" ${ARGN})
    set(prelude ${PROJECT_SOURCE_DIR}/tests/support/test_prelude.h)
    if(KESTOR_TEST_SUITES)
        get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
        set(target kestor_tests_${folder})
        set(moc_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_moc)
        if(NOT TARGET ${target})
            file(MAKE_DIRECTORY ${moc_dir})
            add_executable(${target} $<TARGET_OBJECTS:kestor_test_main> $<TARGET_OBJECTS:kestor_test_isolation>)
            target_link_libraries(${target} PRIVATE Qt5::Test)
            target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests ${moc_dir})
            target_compile_definitions(${target} PRIVATE KESTOR_TEST_SUITE)
            # A test source is included into its batch like a header: GCC's warning about a class of a named
            # namespace holding a member of an anonymous one (meant for headers included by many sources) does
            # not apply.
            target_compile_options(${target} PRIVATE -include ${prelude}
                $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
            set_target_properties(${target} PROPERTIES UNITY_BUILD ${KESTOR_UNITY} UNITY_BUILD_BATCH_SIZE 8)
        endif()
        get_target_property(known ${target} SOURCES)
        foreach(source ${ARG_SOURCES})
            get_filename_component(path ${source} ABSOLUTE)
            if(path IN_LIST known)
                continue()
            endif()
            target_sources(${target} PRIVATE ${path})
            list(APPEND known ${path})
            # A test source's own classes are given to moc without the include paths: moc then reads the one file
            # instead of every header it includes, which was most of the moc time. Its output is the same unless
            # a class declares signals or invokable methods, whose argument types moc looks up in the headers:
            # such a source stays with AUTOMOC.
            get_filename_component(stem ${path} NAME_WE)
            get_filename_component(extension ${path} LAST_EXT)
            if(extension STREQUAL ".cpp")
                file(STRINGS ${path} includes_moc REGEX "^#include \"${stem}\\.moc\"")
                file(STRINGS ${path} needs_headers REGEX "^[ \t]*(signals|Q_SIGNALS)[ \t]*:|Q_INVOKABLE")
                if(includes_moc AND NOT needs_headers)
                    set_source_files_properties(${path} PROPERTIES SKIP_AUTOMOC ON)
                    add_custom_command(OUTPUT ${moc_dir}/${stem}.moc
                        COMMAND Qt5::moc ${path} -o ${moc_dir}/${stem}.moc
                        DEPENDS ${path} Qt5::moc
                        COMMENT "Generating ${stem}.moc" VERBATIM)
                    target_sources(${target} PRIVATE ${moc_dir}/${stem}.moc)
                endif()
            endif()
        endforeach()
        set(command ${target} ${name})
    else()
        set(target ${name})
        add_executable(${name} ${ARG_SOURCES} $<TARGET_OBJECTS:kestor_test_isolation>)
        target_link_libraries(${name} PRIVATE Qt5::Test)
        target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
        # A test is one source or a few with fixtures of their own in anonymous namespaces: compiled apart.
        set_target_properties(${name} PROPERTIES UNITY_BUILD OFF)
        if(KESTOR_PCH)
            # The test header holds the prelude; a second -include ahead of it would make GCC skip the header.
            kestor_use_pch(${name} TEST)
        else()
            # The test's own sources only: moc's generated sources need none of it.
            foreach(source ${ARG_SOURCES})
                if(source MATCHES "\\.cpp$")
                    set_property(SOURCE ${source} APPEND PROPERTY COMPILE_OPTIONS -include ${prelude})
                endif()
            endforeach()
        endif()
        set(command ${name})
    endif()
    target_link_libraries(${target} PRIVATE ${ARG_LIBS})
    if(ARG_DEFINITIONS)
        target_compile_definitions(${target} PRIVATE ${ARG_DEFINITIONS})
    endif()
    if(ARG_DEPENDS)
        add_dependencies(${target} ${ARG_DEPENDS})
    endif()
    set(${name}_COMMAND ${command} PARENT_SCOPE)
    add_test(NAME ${name} COMMAND ${command})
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
