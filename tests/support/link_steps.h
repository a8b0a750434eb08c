#pragma once
// Steps of the tests that run a whole link: the panel given the serial port to open (and the group reading over the
// NB-Fi v4 modem), the DLMS client and the connection controller connected to each other as the main window connects
// them, and a meter simulator behind a modem simulator.

#include "connection/connection_controller.h"
#include "connection/device_conector_wgt.h"
#include "connection/link_input_wgts.h"
#include "dlms/guruxcontroller.h"
#include "meter_sim/meter_simulator.h"

#include <QByteArray>
#include <QComboBox>
#include <QList>
#include <QObject>
#include <QString>
#include <QTest>

#include <functional>

namespace link_steps {

// The types the link's queued signals and the tests' spies carry, under the names the signals spell them.
inline void register_link_types()
{
    qRegisterMetaType<uint32_t>("uint32_t");
    qRegisterMetaType<ConnectionMeterParams>();
    qRegisterMetaType<DLMSControllerStates>();
}

// The panel lists only the ports it finds; the one to open is put in its place.
inline void choose_port(DeviceConnectorWgt &panel, const QString &path)
{
    for (ComPortViewerWgt *viewer : panel.findChildren<ComPortViewerWgt *>()) {
        auto *box = viewer->findChild<QComboBox *>();
        box->addItem(path, path);
        box->setCurrentIndex(box->count() - 1);
    }
}

// The panel set to the NB-Fi v4 type-2 modem with group reading, on the serial port `port`.
inline void choose_group_kind(DeviceConnectorWgt &panel, const QString &port)
{
    ConnectionMeterParams params;
    params.device_type = DEVICE_METER;
    params.connection_type = NBFIV4_TYPE2;
    params.ClientAddr = 32;
    panel.set_connection_params(params);
    auto *kinds = panel.findChild<QComboBox *>(QStringLiteral("cmbUSBType"));
    QVERIFY(kinds);
    kinds->setCurrentIndex(kinds->findData(static_cast<int>(NBFIV4_TYPE2_GROUP)));
    QCOMPARE(panel.get_connection_type(), NBFIV4_TYPE2_GROUP);
    choose_port(panel, port);
}

// The frames both ways, the end of the connect, the meter's physical address and the link's errors.
inline void connect_as_the_main_window(GuruxController &gurux, ConnectionController &controller)
{
    QObject::connect(&gurux, &GuruxController::signal_HDLC_to_device, &controller,
                     &ConnectionController::slot_HDLC_to_device, Qt::QueuedConnection);
    QObject::connect(&controller, &ConnectionController::signal_connect, &gurux, &GuruxController::slot_connect,
                     Qt::QueuedConnection);
    QObject::connect(&controller, &ConnectionController::signal_HDLC_from_device, &gurux,
                     &GuruxController::data_from_meter_ready, Qt::QueuedConnection);
    QObject::connect(&controller, &ConnectionController::signal_physical_server_address_changed, &gurux,
                     &GuruxController::set_physical_address, Qt::QueuedConnection);
    QObject::connect(&controller, &ConnectionController::error_occured, &gurux,
                     &GuruxController::stop_wait_answer_timer);
}

// The meter simulator answering the frames a modem simulator passes on.
inline std::function<QList<QByteArray>(const QByteArray &)> meter_behind_modem(metersim::MeterSimulator &meter)
{
    return [&meter](const QByteArray &frame) {
        const cosem::Bytes answer = meter.receive(cosem::Bytes(frame.begin(), frame.end()));
        if (answer.empty())
            return QList<QByteArray>();
        return QList<QByteArray>{QByteArray(reinterpret_cast<const char *>(answer.data()), int(answer.size()))};
    };
}

} // namespace link_steps
