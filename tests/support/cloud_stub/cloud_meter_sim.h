#pragma once

#include "cloud_stub.h"
#include "meter_sim/meter_simulator.h"

#include <mutex>

// A meter simulator behind the cloud stand-in, as a meter's NB-Fi radio: each downlink payload is 0xD3 and one HDLC
// frame; the frame goes to the simulator and every frame of its answer goes back as an uplink of its own, again
// with 0xD3 in front. Payloads without 0xD3 are not for the meter's DLMS side and get no answer. The stub calls the
// meter on its own thread: a test touches the simulator only through with().
class CloudMeterSim
{
public:
    static constexpr char Tag = char(0xD3);

    explicit CloudMeterSim(metersim::MeterSimConfig config = metersim::MeterSimConfig());

    // The meter to hand to CloudStub::setMeterUplinks.
    CloudStub::MeterUplinks meter();
    // Uplinks answering one downlink payload.
    QList<QByteArray> answer(const QByteArray &payload);

    template <typename F> auto with(F f)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return f(m_sim);
    }

private:
    std::mutex m_mutex;
    metersim::MeterSimulator m_sim;
};
