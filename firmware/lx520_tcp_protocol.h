#pragma once

// The binary request/answer protocol of the LX520 adapter over TCP.
//
// A request is 00 98 01, the escaped body (address high, address low, command, data, CRC high, CRC low), then
// 98 02 00. An answer is 98 03, the escaped body (address high, address low, result code, data, CRC high, CRC low),
// then 98 04. In a body every 0x98 travels as 98 00. The CRC is CRC-16/MODBUS over the unescaped body before it,
// sent high byte first.
//
// The framing below has no I/O: requests are built as bytes and answers are fed in as they arrive, in any number of
// pieces. LX520_TCP_Protocol puts it on the tab's link and decodes each answer by the request sent last.

#include "firmware/firmware_lx520_updater_tcp.h"
#include "core/common_definitions.h"
#include "core/owed_answers.h"
#include "firmware/lx520_definitions.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace tcp_zep1 {

struct CSSRequest
{
    uint16_t address = 0;
    uint8_t command = 0;
    std::vector<uint8_t> data;
};

// Running CRC-16/MODBUS of a request being framed.
struct CRC16
{
    uint16_t value = 0xFFFF;
};

// Device-information answer.
struct CDeviceInfo
{
    std::string description; // printable text of bytes 16 to 47, runs of spaces collapsed
    std::string tail_bytes;  // bytes 48 to 53
    std::vector<uint8_t> head_bytes; // bytes 0 to 15
};

// CRC-16/MODBUS (initial 0xFFFF, reflected polynomial 0xA001, no final XOR).
uint16_t crc16_modbus(const uint8_t *data, std::size_t size);

// Appends one body byte with its escape and feeds it to the CRC.
void AddBytes(std::vector<uint8_t> &out, uint8_t b, CRC16 &crc);
// The whole request frame.
std::vector<uint8_t> MakeRequestBytes(const CSSRequest &request);

// One answer frame taken out of the byte stream.
struct AnswerFrame
{
    bool crc_ok = false;
    uint16_t address = 0;
    uint8_t result = 0;
    QByteArray data; // without address, result code and CRC
};

// Gathers answer frames from the bytes as the link delivers them: a frame may arrive in several pieces and
// several frames in one piece. Bytes outside a frame are dropped; a body longer than MAX_BODY is dropped whole.
class AnswerReader
{
public:
    static constexpr int MAX_BODY = 1024;

    // Feeds bytes; returns the frames completed by them, in order. Frames of four bytes or less are not frames.
    std::vector<AnswerFrame> feed(const QByteArray &bytes);
    void reset();

private:
    QByteArray body;
    bool in_frame = false;
    bool overflow = false;
    bool after_98 = false;
};

class LX520_TCP_Protocol : public QObject
{
    Q_OBJECT

public:
    explicit LX520_TCP_Protocol(QObject *parent = nullptr);
    ~LX520_TCP_Protocol() override;

    // Sends one request: stores cmd as the request awaited and emits its frame. Empty data reads.
    void request_info_tcp(LX520_TCP_Requests cmd, const std::vector<uint8_t> &data);
    void Request(const CSSRequest &request);
    void Send(const CSSRequest &request);

    int get_last_request() const { return last_request; }
    Firmware_LX520_Updater_TCP &get_updater() { return updater; }
    // Forgets a partly received answer (a new link).
    void reset_reader() { reader.reset(); }
    // The answers owed to requests given up: answers do not name their request, so while any is owed the next
    // answer frame is dropped as the oldest one owed rather than taken for the next request.
    void set_owed_answers(OwedAnswers *ledger) { owed = ledger; }

public slots:
    // Every chunk the link delivers. Each complete answer frame is decoded as the answer to the request sent last,
    // then answer_complete() is emitted, so that the next request is sent before the next frame is decoded.
    void data_from_tcp_lx_520_recieved(const QByteArray &data);
    void set_update_fw(const QString &fname_wf);
    void start_update();
    // The link went down during an update (see Firmware_LX520_Updater_TCP::link_lost).
    void link_lost(bool closed = false);
    void send_fw_data_to_zep(LX520_TCP_Requests cmd, const QByteArray &data);

signals:
    void send_to_tcp_lx520(const QByteArray &data);
    void device_info_recieved(const tcp_zep1::CDeviceInfo &dev_info);
    // sim: 11 SIM 1, 10 SIM 2; auth_type 0 PAP, 1 CHAP, 2 NONE; network_type 0 AUTO, 16 GSM, 32 LTE.
    void sim_settings_recieved(LX520_TCP_Requests sim, const QString &apn, const QString &login,
                               const QString &password, int auth_type, int network_type);
    void nbfi_params_recieved(const NBFi_Parameters &nbfi_params);
    void zep_module_state_recieved(const ZEP_Module_State &st);
    void progress_bar_value_changed(int progress);
    void add_text_to_log_update(const QString &text);
    void firmwaring_complete(bool ok, int error_code);
    void zep_number_recieved(uint32_t zep_number);
    void frequency_range_recieved(FrequencyRangeCountry range);
    // One answer frame has been handled: its CRC held, and the adapter's result code (0 is success).
    void answer_complete(bool crc_ok, int result);

private:
    void decode(const AnswerFrame &frame);

    int last_request = TCP_DEVICE_INFO;
    Firmware_LX520_Updater_TCP updater;
    AnswerReader reader;
    OwedAnswers *owed = nullptr;
};

// The device-information record of an answer's data (empty when shorter than 54 bytes).
CDeviceInfo device_info_from_data(const QByteArray &data);
// The working parameters of an answer's data; false when shorter than 14 bytes.
bool nbfi_parameters_from_data(const QByteArray &data, NBFi_Parameters &params);
// The request data that writes a SIM: authentication type, network code, then APN, login and password, each
// followed by a zero byte.
std::vector<uint8_t> sim_block(int auth_type, int network_type, const QByteArray &apn, const QByteArray &login,
                               const QByteArray &password);
// The request data that writes the working parameters.
std::vector<uint8_t> parameters_block(const NBFi_Parameters &params, const QByteArray &url);

} // namespace tcp_zep1

Q_DECLARE_METATYPE(tcp_zep1::CDeviceInfo)
