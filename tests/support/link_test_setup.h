#pragma once
// What the tests that run a whole link (connector, DLMS controller, meter simulator) or a group reading set up once:
// message boxes answer themselves, and the types the queued signals carry are registered. The spies keep the meter
// numbers only when the type's name as the signals spell it ("uint32_t") is known.
#include "connection/connection_meter_params.h"
#include "connection/device_conector_wgt.h"
#include "connection/link_input_wgts.h"
#include "core/common_types.h"
#include "core/message_boxes.h"
#include "support/metatypes.h"

#include <QComboBox>
#include <QMetaType>
#include <QTest>

#include <cstdint>
#include <vector>

inline void prepare_link_test()
{
    MessageBoxes::set_automatic(true);
    qRegisterMetaType<uint32_t>("uint32_t");
    qRegisterMetaType<ConnectionMeterParams>();
    qRegisterMetaType<DLMSControllerStates>();
}

// A group reading: the meter numbers of the list and of the unreachable meters.
inline void prepare_group_test()
{
    MessageBoxes::set_automatic(true);
    qRegisterMetaType<std::vector<uint32_t>>();
    qRegisterMetaType<uint32_t>("uint32_t");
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
    for (ComPortViewerWgt *viewer : panel.findChildren<ComPortViewerWgt *>()) {
        auto *box = viewer->findChild<QComboBox *>();
        box->addItem(port, port);
        box->setCurrentIndex(box->count() - 1);
    }
}
