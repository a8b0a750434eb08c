/*
 * Builds frames made of a flag, two format bytes, payload, FCS-16 and flag, and cuts such frames
 * out of a receive stream. A table computed at compile time feeds fcs16_update, which fcs16_raw
 * runs over a block both for sending and for checking. On the receive side take_frame wraps
 * next_frame: the search only moves a position through the buffer, and take_frame then removes the
 * bytes passed. The search judges a frame by its length and closing flag and does not look at the
 * FCS, so pseudo_hdlc_fcs_ok is a separate step for the caller.
 */
#include "hdlc_framing.h"

#include <QtGlobal>

#include <array>

namespace hdlc_framing {

namespace {

constexpr std::array<uint16_t, 256> make_fcs_table()
{
    std::array<uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned v = i;
        for (int bit = 0; bit < 8; ++bit)
            v = (v & 1U) ? (v >> 1) ^ 0x8408U : (v >> 1);
        table[i] = static_cast<uint16_t>(v);
    }
    return table;
}

constexpr std::array<uint16_t, 256> kFcsTable = make_fcs_table();

inline uint8_t at(const QByteArray &b, int i)
{
    return static_cast<uint8_t>(b.at(i));
}

} // namespace

uint16_t fcs16_update(uint16_t fcs, uint8_t byte)
{
    return static_cast<uint16_t>((fcs >> 8) ^ kFcsTable[(fcs ^ byte) & 0xFFU]);
}

uint16_t fcs16_raw(const char *data, int size)
{
    uint16_t fcs = 0xFFFF;
    for (int i = 0; i < size; ++i)
        fcs = fcs16_update(fcs, static_cast<uint8_t>(data[i]));
    return fcs;
}

QByteArray tervo5_to_pseudo_hdlc(const QByteArray &payload)
{
    // The length counts the two format bytes, the payload and the two FCS bytes, but not the
    // flags: a payload of 3 bytes gives 7, sent as C0 07, in a frame of 9 bytes.
    const int length = payload.size() + 4;
    QByteArray frame;
    frame.reserve(payload.size() + 6);
    frame.append(kFlag);
    frame.append(static_cast<char>(0xC0 | ((length >> 8) & 0x07)));
    frame.append(static_cast<char>(length & 0xFF));
    frame.append(payload);
    // The frame holds the opening flag, the format bytes and the payload here, and the flag is
    // left out of the sum. Sending the complement, low byte first, makes the receiver's run over
    // body and FCS end at kFcsGood.
    const uint16_t fcs = static_cast<uint16_t>(~fcs16_raw(frame.constData() + 1, frame.size() - 1));
    frame.append(static_cast<char>(fcs & 0xFF));
    frame.append(static_cast<char>(fcs >> 8));
    frame.append(kFlag);
    return frame;
}

bool is_complete_frame(const QByteArray &buffer)
{
    if (buffer.size() <= 5 || buffer.back() != kFlag)
        return false;
    const int length = ((at(buffer, 1) & 0x07) << 8) | at(buffer, 2);
    return buffer.size() == length + 2;
}

int pseudo_hdlc_length(uint8_t byte1, uint8_t byte2)
{
    // Format bytes C1 05 give 256 + 5 = 261, while 41 05 gives 5 because the first byte then
    // carries no length bits.
    if ((byte1 & 0xF0) == 0xC0)
        return ((byte1 & 0x07) << 8) | byte2;
    return byte2;
}

bool pseudo_hdlc_fcs_ok(const QByteArray &frame)
{
    if (frame.size() < kMinFormatLength + 2)
        return false;
    return fcs16_raw(frame.constData() + 1, frame.size() - 2) == kFcsGood;
}

QByteArray pseudo_hdlc_payload(const QByteArray &frame)
{
    if (frame.size() < kMinFormatLength + 2)
        return {};
    // Three bytes go at each end, so a 9-byte frame yields 3 bytes. A 6-byte frame yields an empty
    // payload, the same result as a frame that is too short.
    return frame.mid(3, frame.size() - 6);
}

std::optional<QByteArray> next_frame(const QByteArray &buffer, int &pos, Format format, QByteArray *dropped)
{
    // `pos` only moves forward and nothing is removed here, so a flood of flags, garbage or frames costs time
    // linear in its length.
    const int size = buffer.size();
    pos = qBound(0, pos, size);
    const int from = pos;
    // Bytes are reported from the position at entry, so false starts passed on the way end up in
    // `dropped` too.
    const auto drop_to = [&](int to) {
        if (dropped && to > from)
            dropped->append(buffer.constData() + from, to - from);
        pos = to;
    };
    int at_pos = pos;
    for (;;) {
        const int flag = buffer.indexOf(kFlag, at_pos);
        if (flag < 0) {
            drop_to(size);
            return std::nullopt;
        }
        at_pos = flag;
        // A run of flags (idle line, or the closing flag of a frame already dropped) counts as one opening flag.
        while (at_pos + 1 < size && buffer.at(at_pos + 1) == kFlag)
            ++at_pos;
        // The length can be read only once the flag and both format bytes are there; until then
        // the flag stays in the buffer.
        if (size - at_pos < 3) {
            drop_to(at_pos);
            return std::nullopt;
        }

        const uint8_t b1 = at(buffer, at_pos + 1);
        const uint8_t b2 = at(buffer, at_pos + 2);
        int length = 0;
        bool plausible = true;
        switch (format) {
        case Format::Hdlc:
            plausible = (b1 & 0xF0) == 0xA0;
            length = ((b1 & 0x07) << 8) | b2;
            break;
        case Format::PseudoHdlc:
            length = pseudo_hdlc_length(b1, b2);
            break;
        case Format::Dongle:
            length = ((b1 & 0x07) << 8) | b2;
            break;
        }
        if (!plausible || length < kMinFormatLength) {
            ++at_pos;
            continue;
        }
        const int total = length + 2;
        if (size - at_pos < total) {
            // What is kept is the start of one frame, never kMaxFrameSize bytes or more.
            drop_to(at_pos);
            return std::nullopt;
        }
        // The real opening flag may lie inside this false frame, so the search goes on one byte
        // later and not behind its supposed end.
        if (buffer.at(at_pos + total - 1) != kFlag) {
            ++at_pos;
            continue;
        }
        drop_to(at_pos);
        pos = at_pos + total;
        return buffer.mid(at_pos, total);
    }
}

std::optional<QByteArray> take_frame(QByteArray &buffer, Format format, QByteArray *dropped)
{
    int pos = 0;
    std::optional<QByteArray> frame = next_frame(buffer, pos, format, dropped);
    buffer.remove(0, pos);
    return frame;
}

} // namespace hdlc_framing
