#pragma once
// Included ahead of every test source.
#include <QtTest/qtestcase.h>

// QTRY_COMPARE and QTRY_VERIFY wait 5 s by default, which a loaded machine running the sanitizer build can exceed
// for an answer that normally takes a few milliseconds. Give them 30 s: a passing test still ends as soon as the
// condition holds, a failing one only takes longer.
#undef QTRY_COMPARE
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, 30000)
#undef QTRY_VERIFY
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, 30000)

// KESTOR_TEST_MAIN(TestClass) and KESTOR_TEST_GUILESS_MAIN(TestClass) stand where Qt's QTEST_MAIN and
// QTEST_GUILESS_MAIN would. A test built as its own program gets Qt's main. In a folder's test program
// (KESTOR_TEST_SUITE) the class is registered under its source file's name instead, and the program's main
// (test_suite_main.cpp) runs the test named by its first argument, exactly as Qt's main would have run it.
#ifdef KESTOR_TEST_SUITE
namespace kestor_test {
enum class Application { Widgets, Core };
int add(const char *source, Application application, void (*init)(), int (*run)(int argc, char **argv));
} // namespace kestor_test

#define KESTOR_TEST_NAME_(line) kestor_test_registered_##line
#define KESTOR_TEST_UNIQUE_(line) KESTOR_TEST_NAME_(line)
#define KESTOR_TEST_REGISTER_(TestObject, application)                                                           \
    static const int KESTOR_TEST_UNIQUE_(__COUNTER__) = ::kestor_test::add(                                     \
        __FILE__, ::kestor_test::Application::application,                                                      \
        [] { QTest::Internal::callInitMain<TestObject>(); },                                                     \
        [](int argc, char **argv) {                                                                              \
            TestObject tc;                                                                                       \
            QTest::setMainSourcePath(__FILE__, QT_TESTCASE_BUILDDIR);                                            \
            return QTest::qExec(&tc, argc, argv);                                                                \
        });
#define KESTOR_TEST_MAIN(TestObject) KESTOR_TEST_REGISTER_(TestObject, Widgets)
#define KESTOR_TEST_GUILESS_MAIN(TestObject) KESTOR_TEST_REGISTER_(TestObject, Core)
#else
#define KESTOR_TEST_MAIN(TestObject) QTEST_MAIN(TestObject)
#define KESTOR_TEST_GUILESS_MAIN(TestObject) QTEST_GUILESS_MAIN(TestObject)
#endif
