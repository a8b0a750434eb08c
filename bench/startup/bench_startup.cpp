// Measures the time from the start of main to the first exposed main window, offscreen, with an empty settings
// store in a temporary folder, then the same for further windows built in the same process, and then each of the
// window's pages and dialogs built alone (after the windows, so that what every page shares is ready), printing the
// three slowest constructors, and what a page leaves to its first use (the settings tab builds its pages then).
//
// Beside the wall time it prints the process's CPU time and page faults up to the first shown window (both count
// the loading of the libraries before main, and the CPU time the threads Qt starts): on a loaded machine the wall
// time also holds the time other processes had the processors, and on a virtual machine a page fault (the first
// touch of fresh memory) can cost tens of microseconds, so the memory the window touches weighs as much as the work.
//
//   bench_startup [runs]      (default 10)

#include "connection/device_conector_wgt.h"
#include "core/mainwindow.h"
#include "core/settingswgt.h"
#include "core/widget_about.h"
#include "firmware/lx520_wgt.h"
#include "firmware/update_zep_wgt.h"
#include "firmware/widget_update_fw.h"
#include "journals/widget_log_event.h"
#include "modules/widget_nbfi_module.h"
#include "reading/group_meters_wgt.h"
#include "reading/widget_info.h"
#include "reading/widget_log.h"
#include "reading/widget_power_data.h"
#include "reading/widget_power_data_1f.h"
#include "server/login_dialog.h"
#include "server/remotedisplaywidget.h"
#include "settings/widget_meter_settings.h"
#include "tariffs/widget_tarifs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <sys/resource.h>
#include <utility>
#include <vector>

namespace {

// CPU time of the whole process so far (all threads), in ms: on a shared machine the wall time also counts the
// time other processes held the processors.
double process_cpu_ms()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Page faults of the process so far: each is a first touch of fresh memory, and on a virtual machine one may cost
// tens of microseconds.
long process_page_faults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// Quits the event loop at the first expose event of the watched window.
class ExposeWatcher : public QObject
{
public:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Expose && !exposed) {
            exposed = true;
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return false;
    }
    bool exposed = false;
};

// The parts of the time to a shown window (ms): the application object, the window's constructor, and showing it
// up to its first expose; and the process's CPU time and page faults at that expose (before the window goes).
struct Split
{
    double app = 0;
    double constructed = 0;
    double cpu = 0;
    long faults = 0;
};

double show_window_ms(QElapsedTimer &timer, Split &split)
{
    const double start = timer.nsecsElapsed() / 1e6;
    MainWindow window(MainWindow::make_app_file_name(QCoreApplication::applicationFilePath()));
    split.constructed = timer.nsecsElapsed() / 1e6 - start;
    window.winId(); // creates the native window, so the watcher is in place before the first expose
    ExposeWatcher watcher;
    window.windowHandle()->installEventFilter(&watcher);
    window.showMaximized();
    if (!watcher.exposed && !window.windowHandle()->isExposed())
        QApplication::exec();
    const double shown = timer.nsecsElapsed() / 1e6;
    split.cpu = process_cpu_ms();
    split.faults = process_page_faults();
    return shown;
}

// Builds a page alone, several times, and keeps the shortest time (ms).
double construct_ms(const std::function<QWidget *()> &make, int runs)
{
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        std::unique_ptr<QWidget> page(make());
        best = std::min(best, t.nsecsElapsed() / 1e6);
    }
    return best;
}

void print_slowest_pages(int runs)
{
    const std::vector<std::pair<const char *, std::function<QWidget *()>>> pages = {
        {"widget_tarifs", [] { return new widget_tarifs; }},
        {"widget_info", [] { return new widget_info; }},
        {"widget_meter_settings", [] { return new widget_meter_settings; }},
        {"widget_power_data_3f", [] { return new widget_power_data_3f; }},
        {"widget_power_data_1f", [] { return new widget_power_data_1f; }},
        {"widget_log", [] { return new widget_log; }},
        {"widget_log_event", [] { return new widget_log_event; }},
        {"widget_update_fw (meter)", [] { return new widget_update_fw(DEVICE_METER); }},
        {"widget_update_fw (NB-Fi module)", [] { return new widget_update_fw(DEVICE_NBFI_MODULE); }},
        {"GroupMetersWgt", [] { return new GroupMetersWgt; }},
        {"RemoteDisplayWidget", [] { return new RemoteDisplayWidget; }},
        {"LX520Wgt", [] { return new LX520Wgt; }},
        {"UpdateZEPWgt", [] { return new UpdateZEPWgt; }},
        {"NBFiModuleWgt", [] { return new NBFiModuleWgt; }},
        {"DeviceConnectorWgt", [] { return new DeviceConnectorWgt; }},
        {"SettingsWgt", [] { return new SettingsWgt; }},
        {"widget_about", [] { return new widget_about; }},
        {"Login_Dialog", [] { return new Login_Dialog; }},
    };
    std::vector<std::pair<double, const char *>> times;
    double sum = 0;
    for (const auto &p : pages) {
        times.emplace_back(construct_ms(p.second, runs), p.first);
        sum += times.back().first;
    }
    std::sort(times.begin(), times.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    std::printf("pages and dialogs built alone (best of %d): %.1f ms together; slowest:\n", runs, sum);
    for (size_t i = 0; i < 3 && i < times.size(); ++i)
        std::printf("  %-32s %.1f ms\n", times[i].second, times[i].first);

    // Work the window no longer does at its start, timed with the constructor: it comes at the page's first use.
    const double settings_in_use = construct_ms(
        [] {
            auto *tab = new widget_meter_settings;
            tab->page_stack();
            return tab;
        },
        runs);
    std::printf("left to the first use: widget_meter_settings with its pages %.1f ms\n", settings_in_use);
}

} // namespace

int main(int argc, char *argv[])
{
    QElapsedTimer timer;
    timer.start();

    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    qputenv("QT_LOGGING_RULES", "kestor.*.debug=false");

    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Tandor"));
    QCoreApplication::setApplicationName(QStringLiteral("Didazadurare Kestor"));

    Split split;
    split.app = timer.nsecsElapsed() / 1e6;
    const double first = show_window_ms(timer, split);
    const double first_cpu = split.cpu;
    const long first_faults = split.faults;
    std::vector<double> again;
    std::vector<double> again_cpu;
    for (int i = 1; i < runs; ++i) {
        timer.restart();
        const double cpu_before = process_cpu_ms();
        Split further;
        again.push_back(show_window_ms(timer, further));
        again_cpu.push_back(further.cpu - cpu_before);
    }
    std::printf("start of main to first shown main window: %.1f ms (CPU %.1f ms, %ld page faults)\n", first, first_cpu,
                first_faults);
    std::printf("  application object %.1f ms, window constructor %.1f ms, show to first expose %.1f ms\n", split.app,
                split.constructed, first - split.app - split.constructed);
    if (!again.empty()) {
        std::sort(again.begin(), again.end());
        std::sort(again_cpu.begin(), again_cpu.end());
        std::printf("further windows in the same process (%zu): median %.1f ms, max %.1f ms (CPU median %.1f ms)\n",
                    again.size(), again[again.size() / 2], again.back(), again_cpu[again_cpu.size() / 2]);
    }
    print_slowest_pages(std::max(1, std::min(runs, 5)));
    return 0;
}
