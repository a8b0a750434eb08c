#pragma once

// Command frames of the NB-Fi v4 USB radio modem and the data it carries: the DD/DE/DF framing with byte stuffing
// and CRC-8/MAXIM, the receiver state kept between reads, the modem's settings pages and the radio packets heard
// from meters. Pure code: bytes in, frames and values out.

#include <QByteArray>
#include <QVector>

#include <cstdint>

namespace nbfi_v4 {

constexpr quint8 FRAME_START = 0xDD;
constexpr quint8 FRAME_END = 0xDE;
constexpr quint8 FRAME_ESCAPE = 0xDF;

constexpr quint8 KIND_INFO = 0x09;     // the modem's reply holds 4 data bytes
constexpr quint8 KIND_SETTINGS = 0x40; // read (one byte p) or write (0x40 + p and seven page bytes) page p
constexpr quint8 KIND_DATA = 0x32;     // 0xD3 and one frame for the meter; also a packet from the modem
constexpr quint8 KIND_RADIO = 0x10;    // a radio packet heard from a meter

constexpr quint8 PAYLOAD_HDLC = 0xD3; // first byte of a payload that carries an HDLC frame

// Longest data block of one command frame: the length travels as one byte.
constexpr int MAX_FRAME_DATA = 255;

// CRC-8/MAXIM table value of x: the XOR of 0x5E, 0xBC, 0x61, 0xC2, 0x9D, 0x23, 0x46, 0x8C for the set bits 0..7.
quint8 CRC8byte(quint8 x);
// CRC-8/MAXIM of the bytes (start 0, no final XOR); 0 for no data.
quint8 crc8(const QByteArray &data);
quint8 crc8(const char *data, int size);

// The command frame of this kind with these data: DD, kind, stuffed data, stuffed check, DE.
// Returns an empty array when the data are longer than MAX_FRAME_DATA (they cannot be framed).
QByteArray CMD_to_SLIP(quint8 kind, const QByteArray &data);

// One good frame taken from the modem.
struct SlipFrame
{
    quint8 kind = 0;
    QByteArray payload; // the data without the check byte
};

// Receiver state, kept from one read of the port to the next.
struct type_slip_buf
{
    enum State : int
    {
        OUTSIDE = 0,
        IN_DATA = 1,
        WAIT_KIND = 2,
        AFTER_ESCAPE = 3
    };
    quint8 kind = 0;
    int state = OUTSIDE;
    QByteArray data;
};

// Feeds bytes to the receiver and returns every good frame they complete, in order. A frame whose check does not
// match, or that holds no byte at all, is dropped and parsing goes on.
QVector<SlipFrame> SLIP_parse(type_slip_buf &buf, const QByteArray &bytes);

// The modem's settings pages as last read.
struct ModemRadioSettings
{
    int32_t setting_0_1 = 0;
    int32_t setting_0_3 = 0;
    int32_t setting_0_4 = 0;
    int32_t setting_1_1 = 0;
    int32_t shared_setting_0_2 = 0;
    uint8_t setting_0_6 = 0;
    uint8_t setting_2_1 = 0;
    uint32_t peer_modem_id = 0;
    uint32_t first_frequency = 0;
    uint32_t second_frequency = 0;
    uint8_t setting_5_2 = 0;
    uint8_t setting_5_3 = 0;
    uint8_t shared_setting_0_5 = 0;
    uint16_t setting_7_23 = 0;
    uint8_t setting_7_1 = 0;

    static constexpr int PAGE_COUNT = 8;

    // A reply to the read of page p must be longer than this many bytes.
    static int min_reply_size(int page);
    // Takes the page bytes of a read reply (byte 0 not examined, page bytes from byte 1 on). False when the reply
    // is too short; the record is then unchanged.
    bool take_page(int page, const QByteArray &reply);
    // The eight data bytes of the write of page p: 0x40 + p, then the page bytes; bytes no field holds are 0.
    QByteArray page_write_data(int page) const;
    // The FastDL values: fixed radio frequency, the meter's modem id as the peer.
    void set_FastDL(uint32_t frequency, uint32_t modem_id);
};

// What the receiver does with a radio packet after it has updated the answer.
enum class RadioPacketResult
{
    Dropped, // too short (the answer is cleared) or from another modem id
    Held,    // first part of a longer frame; a continuation follows
    Accepted // the answer holds new bytes to hand on
};

// Applies a radio packet (kind 0x10) to the answer collected so far.
RadioPacketResult take_radio_packet(QByteArray &answer, const QByteArray &packet, uint32_t peer_modem_id);

} // namespace nbfi_v4
