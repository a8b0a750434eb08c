#pragma once

#include "cosem/bytes.h"

#include <cstdint>

namespace cosem {

// FCS-16 of RFC 1662 (initial 0xFFFF, reflected polynomial 0x8408, complemented); sent low byte first.
uint16_t fcs16(const uint8_t *data, size_t size);

// An HDLC address: the value and the width of its field on the wire (1, 2 or 4 bytes). A 2-byte field carries
// upper = value >> 7 and lower = value & 0x7F, a 4-byte field upper = value >> 14 and lower = value & 0x3FFF.
struct HdlcAddress
{
    uint32_t value = 0;
    int size = 1;

    // The narrowest field that holds the value.
    static HdlcAddress fit(uint32_t value);
    bool operator==(const HdlcAddress &o) const { return value == o.value && size == o.size; }
    bool operator!=(const HdlcAddress &o) const { return !(*this == o); }
};

// Server address of a logical device and a physical address: logical * 128 + physical for a physical address
// below 128, logical * 16384 + physical for one below 16384. Returns Ok or InvalidParameter.
int serverAddress(int logicalDevice, int physicalAddress, HdlcAddress &out);

bool encodeHdlcAddress(const HdlcAddress &a, Bytes &out);

enum class HdlcFrameType
{
    I,
    RR,
    RNR,
    REJ,
    SREJ,
    SNRM,
    DISC,
    UA,
    DM,
    FRMR,
    UI,
    Unknown
};

namespace hdlc {
constexpr uint8_t Flag = 0x7E;
constexpr uint8_t PollFinal = 0x10;
constexpr uint8_t SNRM = 0x83;
constexpr uint8_t DISC = 0x43;
constexpr uint8_t UA = 0x63;
constexpr uint8_t DM = 0x0F;
constexpr uint8_t FRMR = 0x87;
constexpr uint8_t UI = 0x03;
constexpr uint8_t RR = 0x01;
constexpr uint8_t RNR = 0x05;
constexpr uint8_t REJ = 0x09;
constexpr uint8_t SREJ = 0x0D;
constexpr size_t MaxFrameLength = 0x7FF; // 11-bit length of the format field
// LLC headers in front of the first segment of an information field.
constexpr uint8_t LlcRequest[3] = {0xE6, 0xE6, 0x00};
constexpr uint8_t LlcResponse[3] = {0xE6, 0xE7, 0x00};
} // namespace hdlc

struct HdlcFrame
{
    bool segmented = false; // format field's S bit: more segments of this information field follow
    HdlcAddress destination;
    HdlcAddress source;
    uint8_t control = 0;
    Bytes info;

    HdlcFrameType type() const;
    bool poll() const { return control & hdlc::PollFinal; }
    int sendSequence() const { return (control >> 1) & 7; }    // N(S) of an I-frame
    int receiveSequence() const { return (control >> 5) & 7; } // N(R) of an I-frame or supervisory frame
};

// Whole frame with both flags, HCS (when there is an information field) and FCS. Returns Ok, or InvalidAddress /
// InvalidParameter when an address does not fit or the frame would exceed the 11-bit length.
int encodeHdlcFrame(const HdlcFrame &frame, Bytes &out);

// Parses the first frame in data[0, size). Bytes before the first flag, and flags that do not open a well-formed
// frame, are skipped. Results:
//   Ok               one frame in `frame`; `consumed` includes the closing flag;
//   FrameIncomplete  no whole frame yet; `consumed` counts the garbage that can be dropped;
//   InvalidChecksum  a frame with a bad HCS or FCS; `consumed` skips it.
// The frame length is read from the format field, so a 0x7E inside the data or the FCS never cuts a frame.
int parseHdlcFrame(const uint8_t *data, size_t size, size_t &consumed, HdlcFrame &frame);

// Stream receiver for either station: feed any split of the byte stream, take frames out one by one.
class HdlcReceiver
{
public:
    void feed(const uint8_t *data, size_t size);
    void feed(const Bytes &data) { feed(data.data(), data.size()); }
    // Ok with a frame, FrameIncomplete when more bytes are needed, InvalidChecksum when a damaged frame was dropped
    // (call again for the frames behind it).
    int next(HdlcFrame &frame);
    size_t buffered() const { return buffer_.size() - start_; }
    void clear();
    // Frames dropped for a bad checksum since construction or clear().
    size_t droppedFrames() const { return dropped_; }

private:
    Bytes buffer_;
    size_t start_ = 0;
    size_t dropped_ = 0;
};

// Negotiated link parameters carried by the information field of SNRM/UA.
struct HdlcParameters
{
    uint32_t maxInfoTransmit = 128;
    uint32_t maxInfoReceive = 128;
    uint32_t windowTransmit = 1;
    uint32_t windowReceive = 1;
};
int parseHdlcParameters(const Bytes &info, HdlcParameters &out);
Bytes encodeHdlcParameters(const HdlcParameters &p);

// One end of an HDLC link in normal response mode: builds frames with the right addresses and sequence numbers
// and tracks N(S)/N(R). A client station sends SNRM/DISC/RR/I-frames and gets UA/I-frames; a server station
// answers SNRM and DISC with UA, acknowledges segments with RR and segments long answers. No I/O.
class HdlcStation
{
public:
    HdlcStation(HdlcAddress own, HdlcAddress peer, bool server) : own_(own), peer_(peer), server_(server) {}

    HdlcAddress own() const { return own_; }
    HdlcAddress peer() const { return peer_; }
    void setOwn(HdlcAddress a) { own_ = a; }
    void setPeer(HdlcAddress a) { peer_ = a; }
    bool isServer() const { return server_; }

    // Largest information field sent in one frame; longer data is segmented.
    void setMaxInfoTransmit(size_t n) { maxInfoTransmit_ = n < 16 ? 16 : (n > 2030 ? 2030 : n); }
    size_t maxInfoTransmit() const { return maxInfoTransmit_; }

    void resetSequence();
    int sendCounter() const { return sendSeq_; }
    // V(S) after frames were renumbered (see Client::resequence).
    void setSendCounter(int ns) { sendSeq_ = ns & 7; }
    int receiveCounter() const { return recvSeq_; }

    Bytes unnumbered(uint8_t command, const Bytes &info = {}) const; // SNRM, DISC, UA, DM, FRMR with P/F set
    Bytes receiverReady() const;                                     // RR with the current N(R)
    // The APDU as I-frames: the LLC header (request or response by role) in front, split into segments of at most
    // maxInfoTransmit bytes. Each frame takes the next N(S). `predictedAnswers` advances N(R) by that many
    // I-frames before the first frame (used for later blocks of a request built in one go).
    std::vector<Bytes> informationFrames(const Bytes &apdu, int predictedAnswers = 0);

    // Takes an I-frame of the peer into the receive sequence: V(R) becomes its N(S) + 1. An I-frame whose N(S) is
    // that of a frame already taken (the last one, or up to three before it) is a repeat the peer sent again, for
    // instance a copy a relaying link delivered twice: it is not taken, V(R) stays, and the result is false. N(S)
    // ahead of V(R) means frames of the peer were lost on the line: the frame is taken and V(R) follows it.
    bool acceptInformation(const HdlcFrame &frame);
    // A received I-frame is a repeat of one already taken (see acceptInformation()).
    bool isRepeat(const HdlcFrame &frame) const;
    // Gathers the segments of the peer's information field: FrameIncomplete while segments are due (answer with
    // receiverReady()), Ok with the whole APDU (LLC header removed) once the last segment is in. A repeat of the
    // segment just taken is ignored (FrameIncomplete: acknowledge again); a repeat of a whole information field
    // already taken gives RepeatedFrame and no APDU. InvalidState for a frame that is not an I-frame.
    int collect(const HdlcFrame &frame, Bytes &apdu);
    // Checks a received frame's addresses against this station.
    bool addressedToUs(const HdlcFrame &frame) const;

private:
    HdlcAddress own_;
    HdlcAddress peer_;
    bool server_;
    size_t maxInfoTransmit_ = 128;
    int sendSeq_ = 0;
    int recvSeq_ = 0;
    bool received_ = false; // an I-frame was taken since the last reset
    Bytes segments_;
    bool collecting_ = false;
};

} // namespace cosem
