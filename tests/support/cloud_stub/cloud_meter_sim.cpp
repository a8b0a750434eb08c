#include "cloud_meter_sim.h"

#include "cosem/hdlc.h"

CloudMeterSim::CloudMeterSim(metersim::MeterSimConfig config) : m_sim(std::move(config)) {}

CloudStub::MeterUplinks CloudMeterSim::meter()
{
    return [this](quint32, const QByteArray &payload) { return answer(payload); };
}

QList<QByteArray> CloudMeterSim::answer(const QByteArray &payload)
{
    QList<QByteArray> uplinks;
    if (payload.size() < 2 || payload.at(0) != Tag)
        return uplinks;
    cosem::Bytes out;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto *data = reinterpret_cast<const uint8_t *>(payload.constData()) + 1;
        out = m_sim.receive(data, size_t(payload.size() - 1));
    }
    // One frame per uplink: the radio side takes everything after 0xD3 as exactly one frame.
    size_t pos = 0;
    while (pos < out.size()) {
        size_t used = 0;
        cosem::HdlcFrame frame;
        cosem::parseHdlcFrame(out.data() + pos, out.size() - pos, used, frame);
        if (used == 0 || used > out.size() - pos)
            used = out.size() - pos;
        uplinks.append(QByteArray(1, Tag) + QByteArray(reinterpret_cast<const char *>(out.data() + pos), int(used)));
        pos += used;
    }
    return uplinks;
}
