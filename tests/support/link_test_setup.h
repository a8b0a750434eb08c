#pragma once
// What the tests that run a whole link (connector, DLMS controller, meter simulator) or a group reading set up once:
// message boxes answer themselves, and the types the queued signals carry are registered. The spies keep the meter
// numbers only when the type's name as the signals spell it ("uint32_t") is known.
#include "connection/connection_meter_params.h"
#include "core/common_types.h"
#include "core/message_boxes.h"
#include "support/metatypes.h"

#include <QMetaType>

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
