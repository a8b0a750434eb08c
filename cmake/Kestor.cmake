# Common helpers of the build.

set(KESTOR_QT_LIBS Qt5::Core Qt5::Gui Qt5::Widgets Qt5::Network Qt5::SerialPort Qt5::Sql Qt5::Xml Qt5::PrintSupport)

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
endfunction()

# kestor_add_qtest(<name> SOURCES <files>... [LIBS <targets>...] [LABELS <labels>...] [TIMEOUT <s>])
# One Qt Test executable and one ctest entry. Every test runs offscreen with its own HOME and XDG folders,
# so it never reads or writes the user's real settings (also when the binary is started by hand).
function(kestor_add_qtest name)
    cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/test_isolation.cpp)
    target_link_libraries(${name} PRIVATE Qt5::Test ${ARG_LIBS})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
    target_compile_options(${name} PRIVATE -include ${PROJECT_SOURCE_DIR}/tests/support/qtry_timeout.h)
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
