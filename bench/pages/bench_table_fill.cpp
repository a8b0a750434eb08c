// Tables that grow row by row: the main window, offscreen and maximized, reads from the meter simulator over
// loopback TCP (real GuruxController and TCP link; the simulator answers from a thread of its own, so the CPU time
// measured on the main thread is the client's alone) and every row inserted into the page's model is timed.
//
//   bench_table_fill [rows]        (default 2000)
//
// Cases: the load profile on the archive tab read entry by entry; journal 1 of the maker's meter read record by
// record over the vendor channel; the time-correction journal read entry by entry. For each: wall time of the
// reading, CPU per row of the first and of the last 100 rows, and their ratio.

#include "connection/connection_controller.h"
#include "connection/connection_meter_params.h"
#include "connection/device_conector_wgt.h"
#include "core/mainwindow.h"
#include "core/message_boxes.h"
#include "core/settingswgt.h"
#include "dlms/guruxcontroller.h"
#include "journals/log_events_table_models.h"
#include "journals/spodes_event_log_model.h"
#include "journals/widget_log_event.h"
#include "meter_sim/journal_objects.h"
#include "meter_sim/meter_sim_links.h"
#include "reading/data_info_controller.h"
#include "reading/tmodel_pdu_recieve.h"
#include "reading/widget_log.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int wait_ms = 600000;

double thread_cpu_ms()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Runs the event loop as the application does until `done` holds or `ms` pass. QTest::qWaitFor would sleep 10 ms
// between its turns of the loop, and every hop of a request (socket, queued signal, page, socket) would wait for it.
bool run_until(const std::function<bool()> &done, int ms)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QElapsedTimer elapsed;
    elapsed.start();
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    poll.start(20);
    deadline.start(ms);
    loop.exec();
    return done();
}

template <typename T> T *child(QWidget *window, const char *name = nullptr)
{
    T *found = name ? window->findChild<T *>(QLatin1String(name)) : window->findChild<T *>();
    if (!found)
        qFatal("main window has no child %s", name ? name : T::staticMetaObject.className());
    return found;
}

DeviceConnectorWgt *panel()
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (auto *p = qobject_cast<DeviceConnectorWgt *>(top))
            return p;
    }
    return nullptr;
}

// A main window connected to a simulator thread, ready ("Готов") after the identity reading.
struct WindowOnSim
{
    explicit WindowOnSim(metersim::MeterSimConfig config) : meter(std::move(config))
    {
        QSettings settings;
        settings.clear();
        settings.sync();
        window = std::make_unique<MainWindow>(QStringLiteral("didazadurare_kestor.exe"));
        window->set_near_connection_wait_ms(5);
        window->set_close_waits_ms(0, 50);
        window->showMaximized();
    }
    ~WindowOnSim()
    {
        window.reset();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        meter.stop();
    }

    bool connect()
    {
        const quint16 port = meter.start();
        if (port == 0 || !panel())
            return false;
        ConnectionMeterParams params;
        params.device_type = DEVICE_METER;
        params.connection_type = TCP;
        params.ClientAddr = 32;
        params.Password = QStringLiteral("12345678");
        params.ip = QStringLiteral("127.0.0.1");
        params.port = port;
        params.IsNoAddress = true;
        panel()->set_connection_params(params);
        emit panel()->change_main_window(0);
        QSignalSpy end_of_read(child<DataInfoController>(window.get()), &DataInfoController::signal_end_of_read);
        child<ConnectionController>(window.get())->btnConnectToDeviceClicked(true);
        return run_until(
            [&] {
                return child<GuruxController>(window.get())->state() == DLMS_STATE_CONNECTED &&
                       end_of_read.count() > 0 &&
                       child<QLabel>(window.get(), "infoLabel")->text() == QStringLiteral("Готов");
            },
            wait_ms);
    }

    metersim::MeterSimThread meter;
    std::unique_ptr<MainWindow> window;
};

// Times every row the model receives while `start` runs a reading that ends with `done`.
struct RowClock
{
    void watch(QAbstractItemModel *model)
    {
        QObject::connect(model, &QAbstractItemModel::rowsInserted, model, [this](const QModelIndex &, int f, int l) {
            const double cpu = thread_cpu_ms();
            for (int r = f; r <= l; ++r)
                cpu_at_row.push_back(cpu);
        });
    }
    std::vector<double> cpu_at_row;
};

void report(const char *name, int rows, const RowClock &clock, double wall_ms, double cpu_start)
{
    const std::vector<double> &c = clock.cpu_at_row;
    if (int(c.size()) < rows || rows < 200) {
        std::printf("%-34s %zu of %d rows\n", name, c.size(), rows);
        return;
    }
    const double first = (c[99] - cpu_start) / 100;
    const double last = (c[size_t(rows) - 1] - c[size_t(rows) - 101]) / 100;
    std::printf("%-34s %5d rows in %7.2f s (client CPU %6.2f s)   CPU/row first 100 %7.3f ms, last 100 %7.3f ms, "
                "ratio %.2f\n",
                name, rows, wall_ms / 1000, (c[size_t(rows) - 1] - cpu_start) / 1000, first, last, last / first);
}

void profile_by_entry(int rows)
{
    metersim::MeterSimConfig config; // an own meter: entries one per request
    config.physicalAddress = 0;
    config.loadProfileRows = size_t(rows);
    WindowOnSim w(config);
    if (!w.connect()) {
        std::printf("profile by entry: no connection\n");
        return;
    }
    auto *page = child<widget_log>(w.window.get());
    child<QTabWidget>(w.window.get(), "meterTabs")->setCurrentIndex(MainWindow::TAB_PROFILES);
    page->profile_combo()->setCurrentIndex(page->profile_combo()->findData(int(ARCH_LOAD_PROFILE)));
    page->radio_all()->setChecked(true);
    RowClock clock;
    clock.watch(page->model_pdu());
    QSignalSpy unlock(page, &widget_log::signal_disable_tab_kn);
    QElapsedTimer wall;
    wall.start();
    const double cpu_start = thread_cpu_ms();
    w.window->slot_action_read_data();
    if (!run_until([&] { return unlock.count() > 0 && !page->transmitt(); }, wait_ms))
        std::printf("archive tab: the reading did not end\n");
    report("archive tab, load profile by entry", rows, clock, double(wall.elapsed()), cpu_start);
}

void journal(int rows, bool vendor)
{
    metersim::MeterSimConfig config;
    config.physicalAddress = 0;
    config.identity.communicationVersion = "1.2.8.0"; // the maker's meter, firmware 8.0
    config.entriesFromZero = true;
    WindowOnSim w(config);
    w.meter.with([&](metersim::MeterSimulator &sim) {
        auto journals = std::make_shared<metersim::VendorJournals>();
        journals->fillRing(0, uint16_t(rows + 1), uint16_t(rows), 0, uint32_t(sim.clock()), 60);
        metersim::installVendorJournals(sim, journals);
        metersim::installSpodesJournals(sim, sim.clock(), size_t(rows));
    });
    if (!w.connect()) {
        std::printf("journals: no connection\n");
        return;
    }
    auto *page = child<widget_log_event>(w.window.get());
    child<QTabWidget>(w.window.get(), "meterTabs")->setCurrentIndex(MainWindow::TAB_EVENT_JOURNALS);
    if (!run_until([&] { return child<QLabel>(w.window.get(), "infoLabel")->text() == QStringLiteral("Готов"); },
                         wait_ms))
        std::printf("journals: the tab did not get ready\n");
    const Logs kind = vendor ? LOGS_U : LOGS_TIME_CORRECTION;
    page->journal_chooser()->setCurrentIndex(page->journal_chooser()->findData(QVariant::fromValue(kind)));
    RowClock clock;
    clock.watch(vendor ? static_cast<QAbstractItemModel *>(page->fixed_model(kind)) : page->spodes_model(kind));
    QSignalSpy unlock(page, &widget_log_event::signal_disable_tab_kn);
    QElapsedTimer wall;
    wall.start();
    const double cpu_start = thread_cpu_ms();
    child<QAction>(w.window.get(), "action_read")->trigger();
    if (!run_until([&] { return !unlock.isEmpty() && !unlock.last().at(0).toBool() && !page->transmitt(); },
                         wait_ms))
        std::printf("journals: the reading did not end\n");
    report(vendor ? "journal 1 by vendor records" : "time-correction journal by entry", rows, clock,
           double(wall.elapsed()), cpu_start);
}

} // namespace

int main(int argc, char *argv[])
{
    const int rows = argc > 1 ? std::max(200, std::atoi(argv[1])) : 2000;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    qputenv("QT_LOGGING_RULES", "kestor.*.debug=false");
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Tandor"));
    QCoreApplication::setApplicationName(QStringLiteral("Didazadurare Kestor"));
    MessageBoxes::set_automatic(true);
    const QString dir = home.path();
    SettingsWgt::set_application_dir_provider([dir] { return dir; });

    profile_by_entry(rows);
    journal(rows, true);
    journal(rows, false);
    return 0;
}
