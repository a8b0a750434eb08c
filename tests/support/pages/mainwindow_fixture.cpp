#include "support/pages/mainwindow_fixture.h"

#include "connection/connection_meter_params.h"
#include "core/message_boxes.h"
#include "core/settingswgt.h"

#include <QApplication>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

MainWindowOnSim::MainWindowOnSim(const metersim::MeterSimConfig &config) : sim(config), server(sim)
{
    QCoreApplication::setOrganizationName(QStringLiteral("Tandor"));
    QCoreApplication::setApplicationName(QStringLiteral("Didazadurare Kestor"));
    MessageBoxes::set_automatic(true);
    MessageBoxes::clear();
    const QString dir = app_dir.path();
    SettingsWgt::set_application_dir_provider([dir] { return dir; });
    QSettings settings;
    settings.clear();
    settings.sync();
    sim.config().physicalAddress = 0; // a link without a physical address, as the panel sets it here
    window = std::make_unique<MainWindow>(QStringLiteral("didazadurare_kestor.exe"));
    window->set_near_connection_wait_ms(5);
    window->set_close_waits_ms(0, 50);
    settle();
}

MainWindowOnSim::~MainWindowOnSim()
{
    // A test's box handler looks at the test's own locals, gone by now: the boxes of the window's end go without it.
    MessageBoxes::set_box_handler(nullptr);
    window.reset();
    settle();
}

DeviceConnectorWgt *MainWindowOnSim::panel()
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (auto *p = qobject_cast<DeviceConnectorWgt *>(top))
            return p;
    }
    return nullptr;
}

void MainWindowOnSim::settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

bool MainWindowOnSim::exchange_once(int timeout_ms)
{
    QSignalSpy value(gurux(), &GuruxController::signal_data_from_device);
    QSignalSpy refusal(gurux(), &GuruxController::error_request);
    gurux()->request_object(meter_type, REQUEST_READ, QVariant(), 0);
    return QTest::qWaitFor([&] { return value.count() + refusal.count() > 0; }, timeout_ms);
}

bool MainWindowOnSim::connect_and_wait_ready(int timeout_ms)
{
    // A second connect (after "Отключить") finds the simulator listening still; after a lost link it listens anew.
    if ((server.port() == 0 && !server.listen()) || !panel())
        return false;
    port = server.port();
    return reconnect_and_wait_ready(timeout_ms);
}

bool MainWindowOnSim::reconnect_and_wait_ready(int timeout_ms)
{
    settle(); // what the last end queued (the window's own handling of the closed link) runs first
    QSignalSpy end_of_read(reader(), &DataInfoController::signal_end_of_read);
    if (!start_connect())
        return false;
    return QTest::qWaitFor(
        [&] {
            return gurux()->state() == DLMS_STATE_CONNECTED && sim.associated() && end_of_read.count() > 0 &&
                   status() == QStringLiteral("Готов");
        },
        timeout_ms);
}

bool MainWindowOnSim::start_connect()
{
    if (server.port() == 0 && !server.listen(port))
        return false;
    if (!panel())
        return false;
    port = server.port();
    ConnectionMeterParams params;
    params.device_type = DEVICE_METER;
    params.connection_type = TCP;
    params.ClientAddr = client;
    params.Password = password;
    params.ip = QStringLiteral("127.0.0.1");
    params.port = server.port();
    params.IsNoAddress = true;
    panel()->set_connection_params(params);
    emit panel()->change_main_window(0); // a meter link is chosen: the meter page
    controller()->btnConnectToDeviceClicked(true);
    return true;
}
