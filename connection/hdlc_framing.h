#pragma once

#include <QByteArray>

#include <cstdint>
#include <optional>

// Byte-level framing shared by the transports: no sockets, ports or timers in here.
namespace hdlc_framing {

constexpr char kFlag = 0x7E;
// The FCS-16 run over a whole frame body including its own FCS gives this constant.
constexpr uint16_t kFcsGood = 0xF0B8;
// Longest length that the 11-bit length of the frame-format field can carry.
constexpr int kMaxFormatLength = 0x7FF;
// Longest whole frame (flags included); the receive buffer never keeps more while no frame is complete.
constexpr int kMaxFrameSize = kMaxFormatLength + 2;
// Shortest length the receiver accepts: two format bytes and the two FCS bytes.
constexpr int kMinFormatLength = 4;

// One step of the HDLC FCS-16 (reflected polynomial 0x8408).
uint16_t fcs16_update(uint16_t fcs, uint8_t byte);
// FCS-16 of a block: start 0xFFFF, no final complement (compare with kFcsGood, or complement for sending).
uint16_t fcs16_raw(const char *data, int size);

// Pseudo-HDLC frame of a Tervo5 command for a meter's bootloader: flag, 0xC0|length high bits, length low byte,
// payload unescaped, FCS low and high byte, flag. The payload must not exceed 2043 bytes.
QByteArray tervo5_to_pseudo_hdlc(const QByteArray &payload);

// The plain completeness test of a buffer that starts with one frame: longer than 5 bytes, ends in a flag and its
// length is the frame-format length plus the two flags.
bool is_complete_frame(const QByteArray &buffer);

// Length L of the format field of a pseudo-HDLC frame (the frame is L + 2 bytes long).
int pseudo_hdlc_length(uint8_t byte1, uint8_t byte2);

// True when a whole pseudo-HDLC frame carries a correct FCS.
bool pseudo_hdlc_fcs_ok(const QByteArray &frame);

// The payload of a whole pseudo-HDLC frame (format bytes, FCS and flags removed).
QByteArray pseudo_hdlc_payload(const QByteArray &frame);

enum class Format
{
    Hdlc,       // format byte 0xA0..0xAF, 11-bit length
    PseudoHdlc, // bootloader reply: 0xC0..0xC7 with an 11-bit length, otherwise the second byte alone
    Dongle      // NB-Fi v5 dongle mode: any format byte, 11-bit length (DLMS frames and Tervo5 replies alike)
};

// Takes the next whole frame (flags included) off the front of a receive buffer, or nothing while more bytes are
// needed. Frames are found by the length of their format field: bytes in front of an opening flag are dropped, a run
// of flags counts as one, several frames in one read come out one by one, and a 0x7E inside a frame (FCS included)
// does not end it; only the byte at the length position must be the closing flag. A start that cannot be a frame
// (wrong format type, length too short, no flag at its end) is skipped by one byte, so the stream resynchronises on
// the next flag. Bytes thrown away are appended to `dropped` when given. The buffer is scanned once, so the time
// is linear in its length, and while no frame is complete at most kMaxFrameSize bytes are kept.
std::optional<QByteArray> take_frame(QByteArray &buffer, Format format, QByteArray *dropped = nullptr);

// The same search for a receive loop that takes many frames from one read: it starts at `pos`, leaves the buffer
// unchanged and moves `pos` past the frame taken or past the bytes thrown away. The caller removes the first `pos`
// bytes once, after the loop, so the whole read costs time linear in its length. A `pos` beyond the end (the
// buffer was cleared meanwhile) counts as the end.
std::optional<QByteArray> next_frame(const QByteArray &buffer, int &pos, Format format, QByteArray *dropped = nullptr);

} // namespace hdlc_framing
