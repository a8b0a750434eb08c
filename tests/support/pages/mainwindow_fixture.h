#pragma once
// The real main window on the meter simulator over loopback TCP. A page's end-to-end test is a few lines:
//
//   MainWindowOnSim f;                                  // a fresh window, settings and message-box records
//   f.sim.setVendorAnswer(...);                         // shape the meter first if the page needs it
//   QVERIFY(f.connect_and_wait_ready());                // associated, identity read, status "Готов"
//   auto *page = f.child<widget_log>();
//   f.window->... ;                                     // start the page as the user would
//   QTRY_VERIFY_WITH_TIMEOUT(..., MainWindowOnSim::long_wait_ms);
//
// Message boxes and dialogs answer automatically (MessageBoxes); settings live in the test's private home and are
// cleared for every fixture.

#include "connection/connection_controller.h"
#include "connection/device_conector_wgt.h"
#include "core/mainwindow.h"
#include "dlms/guruxcontroller.h"
#include "meter_sim/meter_sim_links.h"
#include "meter_sim/meter_simulator.h"
#include "reading/data_info_controller.h"

#include <QLabel>
#include <QTabWidget>
#include <QTemporaryDir>

#include <memory>

class MainWindowOnSim
{
public:
    // Long enough for an association and a whole identity read under the sanitizers.
    static constexpr int long_wait_ms = 60000;

    explicit MainWindowOnSim(const metersim::MeterSimConfig &config = metersim::MeterSimConfig());
    ~MainWindowOnSim();

    // Chooses the meter page, connects through the panel to the simulator over TCP and waits until the association
    // is up, the identity reader has ended and the status line reads "Готов". Called again after a disconnect, it
    // connects again.
    bool connect_and_wait_ready(int timeout_ms = long_wait_ms);
    // The same after any end of the last link ("Отключить", a lost link, a closed server): the server listens
    // again on its port when it was closed, and the engineer presses "Соединение" again.
    bool reconnect_and_wait_ready(int timeout_ms = long_wait_ms);
    // The engineer presses "Соединение" with the panel set to the simulator, `client` and `password`, and nothing is
    // awaited (an association that fails, say). False when the simulator cannot listen.
    bool start_connect();

    template <typename T> T *child(const char *name = nullptr) const
    {
        T *found = name ? window->findChild<T *>(QLatin1String(name)) : window->findChild<T *>();
        if (!found)
            qFatal("main window has no child %s", name ? name : T::staticMetaObject.className());
        return found;
    }
    GuruxController *gurux() const { return child<GuruxController>(); }
    ConnectionController *controller() const { return child<ConnectionController>(); }
    DataInfoController *reader() const { return child<DataInfoController>(); }
    QTabWidget *meter_tabs() const { return child<QTabWidget>("meterTabs"); }
    QString status() const { return child<QLabel>("infoLabel")->text(); }
    static DeviceConnectorWgt *panel();
    // Lets queued calls run.
    static void settle();
    // Reads the meter's type through the DLMS client and waits for its answer (the value or a refusal). The client sends one request at a
    // time, after the answer owed to a request a page gave up: once this answer is in, all the link carried before
    // it (such an owed answer, a command sent after a page's end) has been handled. A check that something did not
    // happen waits for this rather than for a time. Only while no page and no identity read is running.
    bool exchange_once(int timeout_ms = long_wait_ms);

    // The client the panel associates as, and its password (the high-level client 48 for pages that write).
    uint32_t client = 32;
    QString password = QStringLiteral("12345678");

    metersim::MeterSimulator sim;
    metersim::MeterSimTcpServer server;
    quint16 port = 0; // the server's port, kept for a connect after the server was closed
    QTemporaryDir app_dir;
    std::unique_ptr<MainWindow> window;
};
