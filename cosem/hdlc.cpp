/*
 * Carries APDUs over HDLC in both directions. Received bytes are buffered by HdlcReceiver, cut
 * into checked frames by parseHdlcFrame and joined into an APDU by HdlcStation::collect, which
 * also drops repeats. Outgoing APDUs are cut and numbered by informationFrames, and
 * encodeHdlcFrame adds addresses, length and checksums. The station's send and receive counters
 * run modulo 8 and link the two directions, since each outgoing frame acknowledges what was
 * received; resetSequence must therefore run whenever the link is set up anew.
 */
#include "cosem/hdlc.h"

#include "cosem/errors.h"

#include <array>

namespace cosem {

namespace {

// One entry per byte value for the reflected CRC-16 with polynomial 0x8408, computed at compile
// time; entry 1 is 0x1189, for example.
constexpr std::array<uint16_t, 256> makeFcsTable()
{
    std::array<uint16_t, 256> t{};
    for (unsigned b = 0; b < 256; ++b) {
        uint16_t v = uint16_t(b);
        for (int i = 0; i < 8; ++i)
            v = (v & 1) ? uint16_t((v >> 1) ^ 0x8408) : uint16_t(v >> 1);
        t[b] = v;
    }
    return t;
}
constexpr std::array<uint16_t, 256> fcsTable = makeFcsTable();

// Reads an address field: bytes up to and including the first with bit 0 set; 1, 2 or 4 bytes.
bool parseAddress(const uint8_t *p, size_t avail, HdlcAddress &a, size_t &used)
{
    size_t n = 0;
    while (n < avail && n < 4) {
        if (p[n++] & 1)
            break;
        // Reached only when the fourth byte does not end the address either.
        if (n == 4)
            return false;
    }
    // Also refuses a field cut off by the end of the input, where the last byte read lacks the end
    // bit.
    if (n == 0 || !(p[n - 1] & 1) || n == 3)
        return false;
    used = n;
    a.size = int(n);
    if (n == 1) {
        a.value = p[0] >> 1;
    } else if (n == 2) {
        a.value = uint32_t(p[0] >> 1) << 7 | uint32_t(p[1] >> 1);
    } else {
        // Each byte carries seven bits above its end bit, so four bytes give two 14-bit halves: 00
        // 02 04 01 has upper 1 and lower 256, value 16640.
        const uint32_t upper = uint32_t(p[0] >> 1) << 7 | uint32_t(p[1] >> 1);
        const uint32_t lower = uint32_t(p[2] >> 1) << 7 | uint32_t(p[3] >> 1);
        a.value = upper << 14 | lower;
    }
    return true;
}

} // namespace

// Used for both the header and the frame checksum. The register starts at 0xFFFF and is
// complemented at the end; callers put the low byte first on the wire.
uint16_t fcs16(const uint8_t *data, size_t size)
{
    uint16_t fcs = 0xFFFF;
    for (size_t i = 0; i < size; ++i)
        fcs = uint16_t((fcs >> 8) ^ fcsTable[(fcs ^ data[i]) & 0xFF]);
    return uint16_t(~fcs);
}

// Picks the shortest field: 0x7F takes one byte, 0x80 two and 0x4000 four. A value above 28 bits
// also gets size 4 and is refused later by encodeHdlcAddress.
HdlcAddress HdlcAddress::fit(uint32_t value)
{
    HdlcAddress a;
    a.value = value;
    a.size = value < 0x80 ? 1 : (value < 0x4000 ? 2 : 4);
    return a;
}

int serverAddress(int logicalDevice, int physicalAddress, HdlcAddress &out)
{
    if (logicalDevice < 0 || physicalAddress < 0)
        return InvalidParameter;
    // Both parts must fit seven bits for the short form. Logical 1 with physical 17 gives 145 in
    // two bytes, sent as 02 23; physical 128 already moves both parts to the four-byte form.
    if (physicalAddress < 0x80 && logicalDevice < 0x80) {
        out = HdlcAddress{uint32_t(logicalDevice) << 7 | uint32_t(physicalAddress), 2};
        return Ok;
    }
    if (physicalAddress < 0x4000 && logicalDevice < 0x4000) {
        out = HdlcAddress{uint32_t(logicalDevice) << 14 | uint32_t(physicalAddress), 4};
        return Ok;
    }
    return InvalidParameter;
}

// Only the last byte gets bit 0 set, which is how parseAddress finds the end. Nothing is appended
// when the value does not fit the size.
bool encodeHdlcAddress(const HdlcAddress &a, Bytes &out)
{
    switch (a.size) {
    case 1:
        if (a.value >= 0x80)
            return false;
        out.push_back(uint8_t(a.value << 1 | 1));
        return true;
    case 2: {
        if (a.value >= 0x4000)
            return false;
        out.push_back(uint8_t((a.value >> 7) << 1));
        out.push_back(uint8_t((a.value & 0x7F) << 1 | 1));
        return true;
    }
    case 4: {
        if (a.value >= 0x10000000)
            return false;
        const uint32_t upper = a.value >> 14, lower = a.value & 0x3FFF;
        out.push_back(uint8_t((upper >> 7) << 1));
        out.push_back(uint8_t((upper & 0x7F) << 1));
        out.push_back(uint8_t((lower >> 7) << 1));
        out.push_back(uint8_t((lower & 0x7F) << 1 | 1));
        return true;
    }
    default:
        return false;
    }
}

HdlcFrameType HdlcFrame::type() const
{
    if ((control & 1) == 0)
        return HdlcFrameType::I;
    // Bit 4 is the poll/final bit, so the four-bit mask below ignores it: 0x31 and 0x21 are both
    // RR with N(R) 1.
    if ((control & 3) == 1) {
        switch (control & 0x0F) {
        case hdlc::RR:
            return HdlcFrameType::RR;
        case hdlc::RNR:
            return HdlcFrameType::RNR;
        case hdlc::REJ:
            return HdlcFrameType::REJ;
        default:
            return HdlcFrameType::SREJ;
        }
    }
    switch (control & ~hdlc::PollFinal & 0xFF) {
    case hdlc::SNRM:
        return HdlcFrameType::SNRM;
    case hdlc::DISC:
        return HdlcFrameType::DISC;
    case hdlc::UA:
        return HdlcFrameType::UA;
    case hdlc::DM:
        return HdlcFrameType::DM;
    case hdlc::FRMR:
        return HdlcFrameType::FRMR;
    case hdlc::UI:
        return HdlcFrameType::UI;
    default:
        return HdlcFrameType::Unknown;
    }
}

int encodeHdlcFrame(const HdlcFrame &frame, Bytes &out)
{
    Bytes body;
    body.reserve(frame.info.size() + 16);
    // Room for the format field, filled in once the address sizes and so the length are known.
    body.push_back(0);
    body.push_back(0);
    if (!encodeHdlcAddress(frame.destination, body) || !encodeHdlcAddress(frame.source, body))
        return InvalidAddress;
    body.push_back(frame.control);
    // Counts all bytes between the flags, both checksums included. With one-byte addresses a frame
    // without information has 7, and one with 3 information bytes has 12, because the header
    // checksum exists only when information follows.
    const size_t length = body.size() + 2 + (frame.info.empty() ? 0 : frame.info.size() + 2);
    if (length > hdlc::MaxFrameLength)
        return InvalidParameter;
    body[0] = uint8_t(0xA0 | (frame.segmented ? 0x08 : 0) | ((length >> 8) & 0x07));
    body[1] = uint8_t(length);
    if (!frame.info.empty()) {
        const uint16_t hcs = fcs16(body.data(), body.size());
        body.push_back(uint8_t(hcs));
        body.push_back(uint8_t(hcs >> 8));
        append(body, frame.info);
    }
    // Covers the header checksum and the information as well, so it has to be computed after they
    // are appended.
    const uint16_t fcs = fcs16(body.data(), body.size());
    body.push_back(uint8_t(fcs));
    body.push_back(uint8_t(fcs >> 8));
    out.clear();
    out.reserve(body.size() + 2);
    out.push_back(hdlc::Flag);
    append(out, body);
    out.push_back(hdlc::Flag);
    return Ok;
}

namespace {

enum class Candidate
{
    Frame,
    Incomplete,
    NotAFrame,
    BadChecksum
};

// Tries to read a frame whose opening flag is at data[0].
Candidate frameAt(const uint8_t *data, size_t size, size_t &length, HdlcFrame &frame)
{
    if (size < 3)
        return Candidate::Incomplete;
    const uint8_t f0 = data[1];
    if ((f0 & 0xF0) != 0xA0) // a closing flag, a repeated flag or noise
        return Candidate::NotAFrame;
    length = size_t(f0 & 0x07) << 8 | data[2];
    // Seven is the least possible: two format bytes, two one-byte addresses, control and a
    // two-byte checksum. It also keeps the subtractions below from wrapping.
    if (length < 7)
        return Candidate::NotAFrame;
    if (size < length + 2)
        return Candidate::Incomplete;
    const uint8_t *p = data + 1;
    // Checked before the checksums: without a closing flag where the length says, the header was
    // chance data and not a damaged frame.
    if (p[length] != hdlc::Flag)
        return Candidate::NotAFrame;
    HdlcFrame f;
    f.segmented = f0 & 0x08;
    size_t off = 2, used = 0;
    if (!parseAddress(p + off, length - 2 - off, f.destination, used))
        return Candidate::NotAFrame;
    off += used;
    if (off >= length - 2 || !parseAddress(p + off, length - 2 - off, f.source, used))
        return Candidate::NotAFrame;
    off += used;
    if (off + 1 > length - 2)
        return Candidate::NotAFrame;
    f.control = p[off++];
    const uint16_t fcs = uint16_t(p[length - 2] | p[length - 1] << 8);
    if (fcs16(p, length - 2) != fcs)
        return Candidate::BadChecksum;
    if (off < length - 2) { // information field behind an HCS
        if (length - 2 - off < 2)
            return Candidate::BadChecksum;
        const uint16_t hcs = uint16_t(p[off] | p[off + 1] << 8);
        if (fcs16(p, off) != hcs)
            return Candidate::BadChecksum;
        f.info.assign(p + off + 2, p + length - 2);
    }
    frame = std::move(f);
    return Candidate::Frame;
}

} // namespace

// Tries every flag in turn and returns at the first good frame. On FrameIncomplete, consumed stops
// at the earliest header still waiting for bytes: for 00 7E A0 it is 1, so the caller drops the
// noise and keeps the rest.
int parseHdlcFrame(const uint8_t *data, size_t size, size_t &consumed, HdlcFrame &frame)
{
    size_t pos = 0;
    size_t firstIncomplete = size;
    for (;;) {
        while (pos < size && data[pos] != hdlc::Flag)
            ++pos;
        if (pos >= size)
            break;
        size_t length = 0;
        switch (frameAt(data + pos, size - pos, length, frame)) {
        case Candidate::Frame:
            // A whole frame behind a header that still waits for bytes: that header was noise.
            consumed = pos + length + 2;
            return Ok;
        case Candidate::BadChecksum:
            if (firstIncomplete < pos)
                break; // keep waiting for the earlier frame; only a good frame proves it was noise
            consumed = pos + length + 2;
            return InvalidChecksum;
        case Candidate::Incomplete:
            if (firstIncomplete == size)
                firstIncomplete = pos;
            break;
        case Candidate::NotAFrame:
            break;
        }
        // Moves on by one byte, not by the candidate's length, so that a false header cannot hide
        // a real frame inside its claimed span.
        ++pos;
    }
    consumed = firstIncomplete < size ? firstIncomplete : size;
    // Keep a trailing flag: it may open the next frame.
    if (firstIncomplete == size && size > 0 && data[size - 1] == hdlc::Flag)
        consumed = size - 1;
    return FrameIncomplete;
}

void HdlcReceiver::feed(const uint8_t *data, size_t size)
{
    // Used bytes are erased only once they make up half the buffer, which avoids shifting the rest
    // for every small frame.
    if (start_ > 0 && start_ >= buffer_.size() / 2) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + std::ptrdiff_t(start_));
        start_ = 0;
    }
    buffer_.insert(buffer_.end(), data, data + size);
}

// InvalidChecksum uses up only the damaged frame, and good ones may follow it; FrameIncomplete is
// the sign that the buffer has no more to give.
int HdlcReceiver::next(HdlcFrame &frame)
{
    size_t consumed = 0;
    const int rc = parseHdlcFrame(buffer_.data() + start_, buffer_.size() - start_, consumed, frame);
    start_ += consumed;
    if (start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
    }
    if (rc == InvalidChecksum)
        ++dropped_;
    return rc;
}

void HdlcReceiver::clear()
{
    buffer_.clear();
    start_ = 0;
}

// Writes out only after the whole group has parsed. Parameters missing from the group keep their
// HdlcParameters defaults, and unknown ids are skipped by their length.
int parseHdlcParameters(const Bytes &info, HdlcParameters &out)
{
    if (info.empty())
        return Ok; // no parameter field: defaults
    ByteReader r(info);
    uint8_t formatId, groupId, groupLen;
    if (!r.u8(formatId) || !r.u8(groupId) || !r.u8(groupLen) || formatId != 0x81 || groupId != 0x80 ||
        groupLen > r.remaining())
        return InvalidFrame;
    HdlcParameters p;
    ByteReader g(r.current(), groupLen);
    while (g.remaining()) {
        // More than four bytes would not fit the 32-bit value.
        uint8_t id, len;
        if (!g.u8(id) || !g.u8(len) || len > g.remaining() || len > 4)
            return InvalidFrame;
        uint32_t v = 0;
        for (int i = 0; i < len; ++i) {
            uint8_t b;
            if (!g.u8(b))
                return InvalidFrame;
            v = v << 8 | b;
        }
        switch (id) {
        case 5:
            p.maxInfoTransmit = v;
            break;
        case 6:
            p.maxInfoReceive = v;
            break;
        case 7:
            p.windowTransmit = v;
            break;
        case 8:
            p.windowReceive = v;
            break;
        default:
            break;
        }
    }
    out = p;
    return Ok;
}

Bytes encodeHdlcParameters(const HdlcParameters &p)
{
    Bytes g;
    auto put = [&g](uint8_t id, uint32_t v, int width) {
        g.push_back(id);
        g.push_back(uint8_t(width));
        for (int s = (width - 1) * 8; s >= 0; s -= 8)
            g.push_back(uint8_t(v >> s));
    };
    // Sizes use the shortest width: 128 becomes 05 01 80 and 256 becomes 05 02 01 00.
    put(5, p.maxInfoTransmit, p.maxInfoTransmit > 0xFF ? 2 : 1);
    put(6, p.maxInfoReceive, p.maxInfoReceive > 0xFF ? 2 : 1);
    put(7, p.windowTransmit, 4);
    put(8, p.windowReceive, 4);
    g.insert(g.begin(), {0x81, 0x80, uint8_t(g.size())});
    return g;
}

// With received_ false, the next I-frame is accepted whatever its N(S).
void HdlcStation::resetSequence()
{
    sendSeq_ = 0;
    recvSeq_ = 0;
    received_ = false;
    segments_.clear();
    collecting_ = false;
}

int HdlcStation::collect(const HdlcFrame &frame, Bytes &apdu)
{
    if (frame.type() != HdlcFrameType::I)
        return InvalidState;
    // A repeated segment must not be appended twice. FrameIncomplete makes the caller acknowledge
    // again, so the peer goes on with the next segment.
    if (isRepeat(frame))
        return collecting_ ? int(FrameIncomplete) : int(RepeatedFrame);
    acceptInformation(frame);
    const uint8_t *llc = server_ ? hdlc::LlcRequest : hdlc::LlcResponse;
    size_t skip = 0;
    // The LLC header stands only at the start of an APDU; the same three bytes in a later segment
    // are data.
    if (!collecting_ && frame.info.size() >= 3 && frame.info[0] == llc[0] && frame.info[1] == llc[1] &&
        frame.info[2] == llc[2])
        skip = 3;
    segments_.insert(segments_.end(), frame.info.begin() + std::ptrdiff_t(skip), frame.info.end());
    if (frame.segmented) {
        collecting_ = true;
        return FrameIncomplete;
    }
    collecting_ = false;
    apdu = std::move(segments_);
    segments_.clear();
    return Ok;
}

Bytes HdlcStation::unnumbered(uint8_t command, const Bytes &info) const
{
    HdlcFrame f;
    f.destination = peer_;
    f.source = own_;
    f.control = uint8_t(command | hdlc::PollFinal);
    f.info = info;
    Bytes out;
    encodeHdlcFrame(f, out);
    return out;
}

// Changes no state, so the same acknowledgement can be built again after a loss.
Bytes HdlcStation::receiverReady() const
{
    HdlcFrame f;
    f.destination = peer_;
    f.source = own_;
    f.control = uint8_t(recvSeq_ << 5 | hdlc::PollFinal | hdlc::RR);
    Bytes out;
    encodeHdlcFrame(f, out);
    return out;
}

std::vector<Bytes> HdlcStation::informationFrames(const Bytes &apdu, int predictedAnswers)
{
    Bytes info;
    info.reserve(apdu.size() + 3);
    const uint8_t *llc = server_ ? hdlc::LlcResponse : hdlc::LlcRequest;
    info.insert(info.end(), llc, llc + 3);
    append(info, apdu);
    // Every frame of the APDU gets the same N(R). It counts answers expected before sending: 7
    // received plus 2 predicted gives 1.
    const int nr = (recvSeq_ + predictedAnswers) & 7;
    std::vector<Bytes> frames;
    size_t pos = 0;
    do {
        // The LLC bytes count towards the limit: with 128, an APDU of 200 bytes makes 203, sent as
        // 128 marked segmented and then 75.
        const size_t n = std::min(maxInfoTransmit_, info.size() - pos);
        HdlcFrame f;
        f.destination = peer_;
        f.source = own_;
        f.segmented = pos + n < info.size();
        f.control = uint8_t(nr << 5 | hdlc::PollFinal | sendSeq_ << 1);
        sendSeq_ = (sendSeq_ + 1) & 7;
        f.info.assign(info.begin() + std::ptrdiff_t(pos), info.begin() + std::ptrdiff_t(pos + n));
        pos += n;
        Bytes out;
        encodeHdlcFrame(f, out);
        frames.push_back(std::move(out));
    } while (pos < info.size());
    return frames;
}

bool HdlcStation::isRepeat(const HdlcFrame &frame) const
{
    if (frame.type() != HdlcFrameType::I || !received_)
        return false;
    // Distance modulo 8, with 1 to 4 taken as old and 5 to 7 as ahead. When 0 is expected, N(S) 7
    // is one behind and a repeat; when 2 is expected, N(S) 3 gives 7 and is accepted.
    const int behind = (recvSeq_ - frame.sendSequence()) & 7;
    return behind >= 1 && behind <= 4;
}

bool HdlcStation::acceptInformation(const HdlcFrame &frame)
{
    if (frame.type() != HdlcFrameType::I || isRepeat(frame))
        return false;
    // Follows the N(S) of the frame instead of counting up, so the counter stays in step with the
    // peer after a gap.
    recvSeq_ = (frame.sendSequence() + 1) & 7;
    received_ = true;
    return true;
}

bool HdlcStation::addressedToUs(const HdlcFrame &frame) const
{
    // Compares values and not field sizes, so address 1 matches whether it came as 03 or as 00 03.
    return frame.destination.value == own_.value && frame.source.value == peer_.value;
}

} // namespace cosem
