#include "nbfi_module_sim.h"

#include "firmware/firmware_commands.h"

namespace {

QByteArray refusal(const QByteArray &payload)
{
    return QByteArray(1, char(0xF5)) + payload.mid(1, 1);
}

} // namespace

NBFiModuleSim::NBFiModuleSim() = default;

NBFiModuleSim::NBFiModuleSim(const State &state) : m_state(state) {}

CloudStub::Meter NBFiModuleSim::meter()
{
    return [this](quint32, const QByteArray &payload) { return answer(payload); };
}

void NBFiModuleSim::chain(CloudStub::Meter next)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_next = std::move(next);
}

void NBFiModuleSim::set_silent(bool silent)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_silent = silent;
}

NBFiModuleSim::State NBFiModuleSim::state() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_state;
}

QList<QByteArray> NBFiModuleSim::received() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_received;
}

int NBFiModuleSim::reboots() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_reboots;
}

QByteArray NBFiModuleSim::answer(const QByteArray &payload)
{
    CloudStub::Meter next;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_received << payload;
        if (m_silent)
            return QByteArray();
        const QByteArray out = handle(payload);
        if (!out.isEmpty() || !m_next)
            return out;
        next = m_next;
    }
    return next(0, payload);
}

QByteArray NBFiModuleSim::handle(const QByteArray &p)
{
    if (p.size() < 2)
        return QByteArray();
    const QByteArray head = p.left(2);
    const uint8_t code = uint8_t(p.at(1));
    auto u8 = [&](int i) { return uint8_t(p.at(i)); };

    if (uint8_t(p.at(0)) == 0xED) {
        const QByteArray retries = QByteArray::fromHex("ED4060501102");
        if (!p.startsWith(retries))
            return QByteArray();
        if (p.size() == retries.size())
            return retries + char(0x11) + char(m_state.retries);
        if (p.size() == retries.size() + 2 && u8(6) == 0x11 && u8(7) <= 5) {
            m_state.retries = u8(7);
            return retries + char(0x00);
        }
        return refusal(p);
    }
    if (uint8_t(p.at(0)) != 0xEF)
        return QByteArray();

    const int data = p.size() - 2;
    switch (code) {
    case 0x06: {
        if (data != 0)
            return refusal(p);
        QByteArray out = head + QByteArray(3, '\0');
        out += char((m_state.firmware_major & 0x0F) << 4 | (m_state.firmware_minor & 0x0F));
        for (int shift = 24; shift >= 0; shift -= 8)
            out += char((m_state.number >> shift) & 0xFF);
        out += QByteArray(4, '\0');
        return out;
    }
    case 0x89:
        if (data == 0)
            return head + char(m_state.work_mode);
        if (data != 1 || u8(2) > 1)
            return refusal(p);
        m_state.work_mode = u8(2);
        return head;
    case 0x23: {
        if (data == 0) {
            QByteArray pw = m_state.password.left(16);
            return head + pw + QByteArray(16 - pw.size(), '\0');
        }
        if (data != 16 || p.at(2) == '\0')
            return refusal(p);
        QByteArray pw = p.mid(2);
        const int zero = pw.indexOf('\0');
        if (zero >= 0)
            pw.truncate(zero);
        m_state.password = pw;
        return head;
    }
    case 0x88:
        if (data == 0)
            return head + char(m_state.address >> 8) + char(m_state.address & 0xFF);
        if (data != 2)
            return refusal(p);
        m_state.address = quint16(u8(2) << 8 | u8(3));
        return head;
    case 0x8B:
        if (data == 0)
            return head + char(m_state.speed_code) + char(m_state.parity) + char(m_state.stop_bits);
        if (data != 3 || u8(2) > 9 || u8(3) > 4 || u8(4) > 2)
            return refusal(p);
        m_state.speed_code = u8(2);
        m_state.parity = u8(3);
        m_state.stop_bits = u8(4);
        return head;
    case 0x8A:
        if (data == 0)
            return head + char(m_state.flags);
        if (data != 1 || (u8(2) & 0xFC))
            return refusal(p);
        m_state.flags = u8(2);
        return head;
    case 0x82:
        if (data != 2 || quint16(u8(2) << 8 | u8(3)) != NBFI_MODULE_REBOOT_GUARD_WORD)
            return refusal(p);
        ++m_reboots;
        return head;
    default:
        return QByteArray();
    }
}
