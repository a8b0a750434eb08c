// The main of a folder's test program: `kestor_tests_<folder> <test> [Qt Test options]` runs one test (the name of
// its source file without the extension) as Qt's own test main would: the same application class and attributes,
// the test's initMain() first, and Qt Test's options after the name.

#include "support/test_prelude.h"

#include <QApplication>
#include <QCoreApplication>
#include <QtTest/QtTest>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace kestor_test {

namespace {

struct Entry
{
    std::string name;
    Application application;
    void (*init)();
    int (*run)(int argc, char **argv);
};

std::vector<Entry> &entries()
{
    static std::vector<Entry> all;
    return all;
}

std::string stem(const char *path)
{
    std::string name(path);
    const auto slash = name.find_last_of('/');
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    const auto dot = name.find_last_of('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return name;
}

} // namespace

int add(const char *source, Application application, void (*init)(), int (*run)(int argc, char **argv))
{
    entries().push_back({stem(source), application, init, run});
    return int(entries().size());
}

} // namespace kestor_test

int main(int argc, char *argv[])
{
    using namespace kestor_test;
    const Entry *chosen = nullptr;
    if (argc >= 2) {
        for (const Entry &entry : entries()) {
            if (entry.name == argv[1])
                chosen = &entry;
        }
    }
    if (!chosen) {
        std::fprintf(stderr, "usage: %s <test> [Qt Test options]\ntests:\n", argv[0]);
        for (const Entry &entry : entries())
            std::fprintf(stderr, "  %s\n", entry.name.c_str());
        return 2;
    }
    // The test sees the program's name as its first argument, then its own options.
    argv[1] = argv[0];
    int test_argc = argc - 1;
    char **test_argv = argv + 1;
    chosen->init();
    if (chosen->application == Application::Widgets) {
        QApplication app(test_argc, test_argv);
        app.setAttribute(Qt::AA_Use96Dpi, true);
        return chosen->run(test_argc, test_argv);
    }
    QCoreApplication app(test_argc, test_argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    return chosen->run(test_argc, test_argv);
}
