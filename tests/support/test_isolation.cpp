// Linked into every test executable: a test never reads or writes the user's real settings and data folders, and
// never reaches a serial port (or other device) of the computer it runs on.
// Under ctest the folders are already private (KESTOR_TEST_ISOLATED is set); a test binary started by hand gets a
// fresh temporary home, removed again when the process ends, and runs offscreen unless told otherwise.
// The serial ports are isolated in either case: the connection panel lists none, and a test that still tries to open
// a device of the computer (a port name left from a real panel, a path typed into a test) ends at once with the
// device's path, without the device being touched.
// A message box that no person could have answered (core/message_boxes.h) fails the test that showed it.

#include <QtTest/qtestcase.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

// connection/serial_ports.h, when the program links the connection library: a weak reference, so that a test program
// without serial links needs none.
void isolate_serial_ports(void (*refused_device)(const char *path)) __attribute__((weak));
// core/message_boxes.h, when the program links the core library: every box a test shows is checked as a person would
// meet it, and one that no person could answer fails the test that showed it.
using UnanswerableBoxHandler = void (*)(const char *what);
UnanswerableBoxHandler message_boxes_on_unanswerable(UnanswerableBoxHandler handler) __attribute__((weak));

namespace {

[[noreturn]] void fail_on_computer_device(const char *path)
{
    std::fprintf(stderr,
                 "FAIL! The test tried to open %s, a device of this computer that the test did not create. Tests "
                 "open only the pseudo-terminals they make (tests/support/socat_pty_pair.h).\n",
                 path);
    std::fflush(stderr);
    std::abort();
}

void fail_on_unanswerable_box(const char *what)
{
    if (QTest::currentTestFunction()) {
        QTest::qFail(what, __FILE__, __LINE__);
        return;
    }
    std::fprintf(stderr, "FAIL! %s\n", what);
    std::fflush(stderr);
    std::abort();
}

struct TestIsolation
{
    std::string home;

    TestIsolation()
    {
        if (isolate_serial_ports)
            isolate_serial_ports(fail_on_computer_device);
        if (message_boxes_on_unanswerable)
            message_boxes_on_unanswerable(fail_on_unanswerable_box);
        if (std::getenv("KESTOR_TEST_ISOLATED"))
            return;
        char pattern[] = "/tmp/kestor-test-home-XXXXXX";
        if (!mkdtemp(pattern))
            std::abort();
        home = pattern;
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
        setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
        setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
        setenv("KESTOR_TEST_ISOLATED", "1", 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    }

    ~TestIsolation()
    {
        if (!home.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(home, ignored);
        }
    }
};

const TestIsolation isolation;

} // namespace
