#pragma once

#include "cloud_stub.h"
#include "meter_sim/firmware_objects.h"

#include <mutex>

// The firmware side of an NB-Fi module behind the cloud stand-in: downlinks of the firmware update (D4, D5, D6, D8
// and the restart with its guard word) are answered by a FirmwareResponder as the module's target 3; data frames
// get no uplink, the service's delivery report acknowledges them. Every other downlink goes on to the next meter of
// the chain (the module's own commands), when one is given. The stub calls it on its own thread: a test touches
// the responder only through with().
class NbfiModuleFirmware
{
public:
    // The meter to hand to CloudStub::setMeter; next answers what is not a firmware command.
    CloudStub::Meter meter(CloudStub::Meter next = CloudStub::Meter());

    template <typename F> auto with(F f)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return f(m_device);
    }

private:
    std::mutex m_mutex;
    metersim::FirmwareResponder m_device;
};
