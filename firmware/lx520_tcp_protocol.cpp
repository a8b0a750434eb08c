/*
 * Builds escaped, checksummed request frames and turns the incoming byte stream back into answers,
 * which leave as Qt signals. A request passes from request_info_tcp through Request and Send to
 * MakeRequestBytes and goes out by send_to_tcp_lx520; incoming chunks pass through the reader,
 * then decode, then answer_complete. The two directions are tied together by last_request, so a
 * second request must wait until the first one's answer has been handled. Requests of a firmware
 * update take the same path through send_fw_data_to_zep, and their answers return by
 * updater.answer.
 */
#include "firmware/lx520_tcp_protocol.h"

#include "firmware/lx520_log.h"

namespace tcp_zep1 {

namespace {
// A marker is two bytes: MARK and then one of the codes below. ESCAPE in second place makes the
// pair one ordinary 0x98 of the body.
constexpr uint8_t MARK = 0x98;
constexpr uint8_t ESCAPE = 0x00;
constexpr uint8_t REQUEST_START = 0x01;
constexpr uint8_t REQUEST_END = 0x02;
constexpr uint8_t ANSWER_START = 0x03;
constexpr uint8_t ANSWER_END = 0x04;
constexpr int DEVICE_INFO_SIZE = 54;
// Length of the fixed part: four single bytes, a four-byte frequency and three two-byte numbers, 4
// + 4 + 6 = 14. The URL follows it.
constexpr int PARAMETERS_SIZE = 14;

// The cast matters because char may be signed: 0x98 would become negative and spoil shifts and
// comparisons. The index must lie inside the array, so callers check the size first.
uint8_t byte_at(const QByteArray &data, int i)
{
    return static_cast<uint8_t>(data.at(i));
}

uint32_t be32(const QByteArray &data, int i)
{
    // Each byte is widened before the shift, because a byte of 0x80 or more shifted by 24 as an
    // int would reach the sign bit. Bytes 00 01 00 02 give 65538.
    return uint32_t(byte_at(data, i)) << 24 | uint32_t(byte_at(data, i + 1)) << 16 |
           uint32_t(byte_at(data, i + 2)) << 8 | byte_at(data, i + 3);
}

uint16_t be16(const QByteArray &data, int i)
{
    return uint16_t(byte_at(data, i) << 8 | byte_at(data, i + 1));
}

void crc_feed(CRC16 &crc, uint8_t b)
{
    // The sum is reflected: the byte enters at the low end, and the polynomial is applied whenever
    // the bit shifted out was 1.
    crc.value ^= b;
    for (int bit = 0; bit < 8; ++bit)
        crc.value = (crc.value & 1) ? uint16_t((crc.value >> 1) ^ 0xA001) : uint16_t(crc.value >> 1);
}

QString text_up_to_zero(const QByteArray &bytes)
{
    // indexOf gives -1 when there is no zero byte, and then the whole array is the text.
    const int zero = bytes.indexOf('\0');
    return QString::fromUtf8(zero < 0 ? bytes : bytes.left(zero));
}

// Counterpart of be16: 500 goes out as 01 F4.
void push_be16(std::vector<uint8_t> &out, uint16_t v)
{
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}
} // namespace

// Uses the same crc_feed as AddBytes, so checking an answer and building a request cannot drift
// apart. An empty range gives the start value 0xFFFF.
uint16_t crc16_modbus(const uint8_t *data, std::size_t size)
{
    CRC16 crc;
    for (std::size_t i = 0; i < size; ++i)
        crc_feed(crc, data[i]);
    return crc.value;
}

void AddBytes(std::vector<uint8_t> &out, uint8_t b, CRC16 &crc)
{
    out.push_back(b);
    crc_feed(crc, b);
    // The escape byte is added after the CRC has taken b and is not fed to it, because the sum
    // covers the body without escapes. A body byte 0x98 goes out as 98 00 but counts once.
    if (b == MARK)
        out.push_back(ESCAPE);
}

std::vector<uint8_t> MakeRequestBytes(const CSSRequest &request)
{
    // The markers are put in directly: AddBytes would escape their 0x98 and count it in the CRC.
    std::vector<uint8_t> out{0x00, MARK, REQUEST_START};
    CRC16 crc;
    AddBytes(out, uint8_t(request.address >> 8), crc);
    AddBytes(out, uint8_t(request.address), crc);
    AddBytes(out, request.command, crc);
    for (uint8_t b : request.data)
        AddBytes(out, b, crc);
    // The sum is fixed before its own bytes are added. Those bytes may be 0x98 too and need the
    // escape, so they go through AddBytes with a second CRC whose result is dropped: a sum of
    // 0x9812 goes out as 98 00 12.
    const uint16_t value = crc.value;
    CRC16 unused;
    AddBytes(out, uint8_t(value >> 8), unused);
    AddBytes(out, uint8_t(value), unused);
    out.insert(out.end(), {MARK, REQUEST_END, 0x00});
    return out;
}

void AnswerReader::reset()
{
    body.clear();
    in_frame = false;
    overflow = false;
    // Without this, a 0x98 that ended the old stream would make the first byte of the new one be
    // read as a marker code.
    after_98 = false;
}

std::vector<AnswerFrame> AnswerReader::feed(const QByteArray &bytes)
{
    std::vector<AnswerFrame> frames;
    // Once the limit is reached, further bytes are dropped and overflow stays set until the next
    // start marker, so memory stays bounded and the end marker knows to discard the frame.
    auto store = [this](char b) {
        if (!in_frame)
            return;
        if (body.size() >= MAX_BODY)
            overflow = true;
        else
            body.append(b);
    };
    for (char c : bytes) {
        const auto b = static_cast<uint8_t>(c);
        // A 0x98 is held back until the next byte tells what it means. The flag is a member, so
        // the pair may be split between two chunks.
        if (!after_98) {
            if (b == MARK)
                after_98 = true;
            else
                store(c);
            continue;
        }
        after_98 = false;
        if (b == ESCAPE) {
            store(char(MARK));
        } else if (b == MARK) {
            // 98 98 gives one 0x98, and the second 0x98 leads the next byte.
            store(char(MARK));
            // So 98 98 04 gives one data byte and then closes the frame.
            after_98 = true;
        } else if (b == ANSWER_START) {
            // A start marker inside an open frame throws away what was gathered, since that frame
            // has lost its end.
            in_frame = true;
            overflow = false;
            body.clear();
        } else if (b == ANSWER_END && in_frame) {
            in_frame = false;
            // Address, result code and CRC take 2 + 1 + 2 = 5 bytes, the shortest body that can be
            // an answer.
            const int n = body.size();
            if (overflow || n <= 4)
                continue;
            AnswerFrame frame;
            // The CRC covers all but the last two bytes. With n = 7 it runs over bytes 0 to 4, the
            // received sum is in bytes 5 and 6, and the data is bytes 3 and 4.
            const uint16_t received = be16(body, n - 2);
            frame.crc_ok = received == crc16_modbus(reinterpret_cast<const uint8_t *>(body.constData()), n - 2);
            if (frame.crc_ok) {
                frame.address = be16(body, 0);
                frame.result = byte_at(body, 2);
                frame.data = body.mid(3, n - 5);
            }
            // A frame with a wrong CRC is returned too, its other fields left at their defaults,
            // so that whoever waits learns that an answer came and can move on.
            frames.push_back(frame);
        }
        // Request markers and unknown markers are not part of an answer.
    }
    return frames;
}

CDeviceInfo device_info_from_data(const QByteArray &data)
{
    CDeviceInfo info;
    if (data.size() < DEVICE_INFO_SIZE)
        return info;
    info.head_bytes.assign(data.constBegin(), data.constBegin() + 16);
    for (int i = 16; i < 48; ++i) {
        const uint8_t b = byte_at(data, i);
        // Unprintable bytes, zero padding included, are left out of the text.
        if (b < 0x20 || b > 0x7D)
            continue;
        // The comparison is with the raw byte before, not with the text built so far, so two
        // spaces between words become one. At i = 16 it looks at the last head byte.
        if (b == ' ' && byte_at(data, i - 1) == ' ')
            continue;
        info.description.push_back(char(b));
    }
    info.tail_bytes.assign(data.constData() + 48, 6);
    return info;
}

bool nbfi_parameters_from_data(const QByteArray &data, NBFi_Parameters &params)
{
    if (data.size() < PARAMETERS_SIZE)
        return false;
    params.active_sim = byte_at(data, 0);
    // Zero means ON here, and any other value counts as OFF.
    params.work_mode = byte_at(data, 1) != 0 ? ZEP_CLIENT_OFF : ZEP_CLIENT_ON;
    params.rs485_baudrate = byte_at(data, 2);
    params.bitrate_code = byte_at(data, 3);
    // The rate is derived from the code. Both are kept, because parameters_block sends the code
    // back and not the rate.
    params.bitrate = bitrate_from_code(params.bitrate_code);
    params.frequency = be32(data, 4);
    params.local_port_tcp_server = be16(data, 8);
    params.heartbeat_interval = be16(data, 10);
    params.port = be16(data, 12);
    // The URL is the one field of open length, so it takes the rest. With exactly 14 bytes it is
    // empty.
    params.url = text_up_to_zero(data.mid(PARAMETERS_SIZE));
    return true;
}

std::vector<uint8_t> sim_block(int auth_type, int network_type, const QByteArray &apn, const QByteArray &login,
                               const QByteArray &password)
{
    std::vector<uint8_t> out{uint8_t(auth_type), uint8_t(zep_network_code(network_type))};
    // An empty text still gets its zero, so the texts keep their places: "a", an empty login and
    // "b" give 61 00 00 62 00, which decode splits back into the same three.
    for (const QByteArray *text : {&apn, &login, &password}) {
        out.insert(out.end(), text->constBegin(), text->constEnd());
        out.push_back(0);
    }
    return out;
}

// The field order must match nbfi_parameters_from_data. The URL is taken from the argument, not
// from params.url, and gets no closing zero.
std::vector<uint8_t> parameters_block(const NBFi_Parameters &params, const QByteArray &url)
{
    std::vector<uint8_t> out{uint8_t(params.active_sim), uint8_t(params.work_mode), uint8_t(params.rs485_baudrate),
                             params.bitrate_code};
    push_be16(out, uint16_t(params.frequency >> 16));
    push_be16(out, uint16_t(params.frequency));
    push_be16(out, params.local_port_tcp_server);
    push_be16(out, params.heartbeat_interval);
    push_be16(out, params.port);
    out.insert(out.end(), url.constBegin(), url.constEnd());
    return out;
}

LX520_TCP_Protocol::LX520_TCP_Protocol(QObject *parent) : QObject(parent)
{
    // Queued connections can carry these types only when they are registered under the names used
    // in the signals.
    qRegisterMetaType<LX520_TCP_Requests>("LX520_TCP_Requests");
    qRegisterMetaType<tcp_zep1::CDeviceInfo>("tcp_zep1::CDeviceInfo");
    qRegisterMetaType<NBFi_Parameters>("NBFi_Parameters");
    qRegisterMetaType<ZEP_Module_State>("ZEP_Module_State");
    qRegisterMetaType<FrequencyRangeCountry>("FrequencyRangeCountry");
    qRegisterMetaType<uint32_t>("uint32_t");
    connect(&updater, &Firmware_LX520_Updater_TCP::send_data_to_zep, this, &LX520_TCP_Protocol::send_fw_data_to_zep);
    connect(&updater, &Firmware_LX520_Updater_TCP::progress_bar_value_changed, this,
            &LX520_TCP_Protocol::progress_bar_value_changed);
    connect(&updater, &Firmware_LX520_Updater_TCP::firmwaring_complete, this,
            &LX520_TCP_Protocol::firmwaring_complete);
    connect(&updater, &Firmware_LX520_Updater_TCP::add_text_to_log_update, this,
            &LX520_TCP_Protocol::add_text_to_log_update);
}

LX520_TCP_Protocol::~LX520_TCP_Protocol() = default;

void LX520_TCP_Protocol::request_info_tcp(LX520_TCP_Requests cmd, const std::vector<uint8_t> &data)
{
    // Stored before sending: if the answer is delivered during the emit, decode must already see
    // the new command.
    last_request = cmd;
    CSSRequest request;
    request.command = uint8_t(cmd);
    request.data = data;
    Request(request);
}

void LX520_TCP_Protocol::Request(const CSSRequest &request)
{
    Send(request);
}

void LX520_TCP_Protocol::Send(const CSSRequest &request)
{
    const std::vector<uint8_t> frame = MakeRequestBytes(request);
    emit send_to_tcp_lx520(QByteArray(reinterpret_cast<const char *>(frame.data()), int(frame.size())));
}

void LX520_TCP_Protocol::set_update_fw(const QString &fname_wf)
{
    updater.set_update_fw(fname_wf, true);
}

void LX520_TCP_Protocol::start_update()
{
    // Bytes of a half-received answer would otherwise be joined to the first answer of the update.
    reader.reset();
    updater.start_update();
}

void LX520_TCP_Protocol::link_lost(bool closed)
{
    // A lost link delivers no more answers. Debts left standing would swallow the first answers of
    // the next link. The pointer is null until set_owed_answers is called.
    if (owed)
        owed->clear();
    updater.link_lost(closed);
}

void LX520_TCP_Protocol::send_fw_data_to_zep(LX520_TCP_Requests cmd, const QByteArray &data)
{
    request_info_tcp(cmd, std::vector<uint8_t>(data.constBegin(), data.constEnd()));
}

void LX520_TCP_Protocol::data_from_tcp_lx_520_recieved(const QByteArray &data)
{
    for (const AnswerFrame &frame : reader.feed(data)) {
        // Checked for each frame, since one chunk can hold both the late answer and the awaited
        // one. A dropped frame pays its debt even with a wrong CRC, and it emits no
        // answer_complete, so the tab's queue stays where it is.
        if (owed && !owed->empty()) {
            qCDebug(lcLx520) << "LX520: answer of an abandoned request dropped";
            owed->pay_oldest();
            continue;
        }
        // Decoding comes first, so that a receiver can lengthen its queue from the decoded value
        // before answer_complete moves that queue on.
        decode(frame);
        emit answer_complete(frame.crc_ok, frame.result);
    }
}

void LX520_TCP_Protocol::decode(const AnswerFrame &frame)
{
    const QByteArray &data = frame.data;
    switch (last_request) {
    case TCP_MEMORY_INFO:
        // A success without data is not passed to the updater; a refusal is passed on with or
        // without data.
        if (frame.crc_ok && (frame.result != 0 || !data.isEmpty()))
            updater.answer(frame.result, data);
        break;
    case TCP_RESET_UPDATE_INDEX:
    case TCP_WRITE_BLOCK:
    case TCP_CHECK_FIRMWARE:
        if (frame.crc_ok)
            updater.answer(frame.result, data);
        break;
    case TCP_WRITE_HEADER:
        // A damaged answer to the header is reported in the log. Its result code was not read, so
        // the number shown is a constant.
        if (frame.crc_ok)
            updater.answer(frame.result, data);
        else
            emit add_text_to_log_update(tr("Ошибка записи заголовка. Код ответа: ") + QString::number(3));
        break;
    // Data 00 39 30 00 00 gives 12345.
    case TCP_ZEP_NUMBER:
        // Byte 0 is not used; the number follows little-endian.
        if (frame.crc_ok && data.size() >= 5)
            emit zep_number_recieved(uint32_t(byte_at(data, 1)) | uint32_t(byte_at(data, 2)) << 8 |
                                     uint32_t(byte_at(data, 3)) << 16 | uint32_t(byte_at(data, 4)) << 24);
        break;
    case TCP_PARAMETERS: {
        NBFi_Parameters params;
        if (frame.crc_ok && nbfi_parameters_from_data(data, params))
            emit nbfi_params_recieved(params);
        break;
    }
    case TCP_SIM1_SETTINGS:
    case TCP_SIM2_SETTINGS:
        if (frame.crc_ok && data.size() >= 2) {
            // Three texts need at least two zero bytes between them. With fewer, all three are
            // emitted empty, while the authentication and network types from the first two bytes
            // are still delivered.
            const QList<QByteArray> texts = data.mid(2).split('\0');
            const bool complete = texts.size() > 2;
            emit sim_settings_recieved(LX520_TCP_Requests(last_request),
                                       complete ? QString::fromUtf8(texts.at(0)) : QString(),
                                       complete ? QString::fromUtf8(texts.at(1)) : QString(),
                                       complete ? QString::fromUtf8(texts.at(2)) : QString(), byte_at(data, 0),
                                       zep_network_type(byte_at(data, 1)));
        }
        break;
    case TCP_MODULE_STATE:
        if (frame.crc_ok && !data.isEmpty()) {
            // The first four bytes are skipped. Data shorter than that gives a single empty piece,
            // and nothing is emitted.
            const QList<QByteArray> pieces = data.mid(4).split(',');
            if (pieces.size() > 3) {
                ZEP_Module_State state;
                state.iccid = text_up_to_zero(pieces.at(0));
                state.imei = text_up_to_zero(pieces.at(1));
                state.rssi = text_up_to_zero(pieces.at(2));
                state.ip = text_up_to_zero(pieces.at(3));
                emit zep_module_state_recieved(state);
            }
        }
        break;
    case TCP_FREQUENCY_RANGE:
        // The map is asked first, because value() would return a default range for an unknown
        // code.
        if (frame.crc_ok && !data.isEmpty() && mapFreqRange.contains(byte_at(data, 0)))
            emit frequency_range_recieved(mapFreqRange.value(byte_at(data, 0)));
        break;
    case TCP_DEVICE_INFO:
        // A refusal still emits, with an empty record, so the receiver shows no version instead of
        // keeping an old one.
        if (frame.crc_ok)
            emit device_info_recieved(frame.result == 0 ? device_info_from_data(data) : CDeviceInfo());
        break;
    default:
        // The reboot is not answered in a way anyone reads; other codes are never sent.
        break;
    }
}

} // namespace tcp_zep1
