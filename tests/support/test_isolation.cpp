// Linked into every test executable: a test never reads or writes the user's real settings and data folders.
// Under ctest the folders are already private (KESTOR_TEST_ISOLATED is set); a test binary started by hand gets a
// fresh temporary home, removed again when the process ends, and runs offscreen unless told otherwise.

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

struct TestIsolation
{
    std::string home;

    TestIsolation()
    {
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
