/*
 * Identifies a meter by walking a request queue that grows while it is read. begin_requests queues
 * a short fixed start, and the answer to version_communication_soft decides through
 * decide_own_meter which further requests are appended. The walker holds the queue and calls back
 * through its hooks: send_request turns an entry into an outgoing signal, and handle_answer
 * decodes the reply and tells the walker whether to advance or repeat. own_meter and
 * m_version_communication_soft, both taken from answers, control what is sent later.
 * set_exchange_meter has to run before begin_requests, because the choice between resuming and
 * starting afresh compares the two meter numbers.
 */
#include "reading/data_info_controller.h"

#include "core/message_boxes.h"
#include "dlms/uspd_helper.h"
#include "reading/hardware_types.h"
#include "reading/reading_log.h"
#include "reading/value_rows.h"

#include <QMetaType>

#include <unordered_map>
#include <vector>

namespace {

// Vendor commands of the reader, as hex text.
const std::unordered_map<Info_Requesting_Data, QByteArray> umapRequests = {
    {version_communication_soft_check_sums, QByteArrayLiteral("EF06")},
    {external_module, QByteArrayLiteral("EF46")},
    {nbfi_parameters, QByteArrayLiteral("EF4A")},
    {Frequency_range_Hardware_Type_ID, QByteArrayLiteral("EF440A000000000000")},
};

// Octet strings arrive as text of hex digit pairs; anything that is not a hex digit is skipped.
QByteArray hex_text(const QVariant &value)
{
    // The text "362E32" becomes the bytes "6.2", which is why callers can split the result at
    // dots. An empty value gives an empty array.
    return QByteArray::fromHex(value.toString().toLocal8Bit());
}

QString latin1_up_to_zero(const QByteArray &bytes)
{
    // Bytes 41 42 00 43 give "AB"; without a zero byte the whole array is converted, and a leading
    // zero gives an empty text.
    const int zero = bytes.indexOf('\0');
    return QString::fromLatin1(zero < 0 ? bytes : bytes.left(zero));
}

// Tells octet strings from real numbers, since QVariant::toInt would also succeed on a text made
// of digits.
bool is_string(const QVariant &value)
{
    return value.userType() == QMetaType::QString || value.userType() == QMetaType::QByteArray;
}

using Row = ValueRow<DataInfoController>;

// Values shown as the meter gives them: the transformer ratios as integers, power in whole watts, current and
// energies in thousandths (A, kWh, kvarh), every digit kept.
const std::vector<Row> value_rows = {
    {coeff_transform_i, &DataInfoController::signal_coeff_transform_current_recieved, 0, ValueFormat::Integer},
    {coeff_transform_u, &DataInfoController::signal_coeff_transform_voltage_recieved, 0, ValueFormat::Integer},
    {active_power, &DataInfoController::signal_active_power_recieved, 0},
    {amperage, &DataInfoController::signal_amperage_recieved, 3},
    {active_total_power, &DataInfoController::signal_active_total_energy_recieved, 3},
    {active_energy_T1, &DataInfoController::signal_active_energy_T1_recieved, 3},
    {active_energy_T2, &DataInfoController::signal_active_energy_T2_recieved, 3},
    {active_energy_T3, &DataInfoController::signal_active_energy_T3_recieved, 3},
    {active_energy_T4, &DataInfoController::signal_active_energy_T4_recieved, 3},
    {reactive_energy_import, &DataInfoController::signal_reactive_energy_import_recieved, 3},
    {reactive_energy_export, &DataInfoController::signal_reactive_energy_export_recieved, 3},
};

// handle_clock reads bytes 9 and 10 of the answer, so anything shorter must be turned away first.
constexpr int dlms_date_time_size = 12;
// parse_tervo5 strips two leading bytes before decoding, so an answer of this size still leaves
// one byte more than sizeof(nbfi_state_t).
constexpr int nbfi_answer_min_size = 3 + int(sizeof(nbfi_state_t));

} // namespace

DataInfoController::DataInfoController(QObject *parent) : QObject(parent)
{
    // Registration by name lets these types travel as signal arguments through queued connections,
    // where Qt has to copy them.
    qRegisterMetaType<Meter_type>("Meter_type");
    qRegisterMetaType<Version_Communication_Soft>("Version_Communication_Soft");
    qRegisterMetaType<Meter_Phase_Build_Types>("Meter_Phase_Build_Types");
    qRegisterMetaType<Request_Types>("Request_Types");
    qRegisterMetaType<Info_Requesting_Data>("Info_Requesting_Data");
    qRegisterMetaType<DLMS_ERROR_CODE>("DLMS_ERROR_CODE");
    qRegisterMetaType<nbfi_state_t>("nbfi_state_t");
    qRegisterMetaType<FrequencyRangeCountry>("FrequencyRangeCountry");

    // The hooks capture this; the walker is a member, so they are destroyed together with the
    // object they point to.
    walker.hooks.send = [this](const RequestQueue::Entry &entry) { return send_request(entry); };
    walker.hooks.decode = [this](const RequestQueue::Entry &entry, const QVariant &value) {
        return handle_answer(entry.id, value);
    };
    walker.hooks.progress = [this](int value) { emit signal_progress_bar_value_changed(ushort(value)); };
    walker.hooks.unlock = [this] { emit signal_disable_tab_kn(false, 0); };
    walker.hooks.finished = [this] { emit signal_end_of_read(); };
    walker.hooks.reconnect = [this] { emit signal_reconnect(true); };
    walker.hooks.abandon = [this] { emit signal_abandon_request(); };
    // read_ended is set before any signal goes out, so a directly connected slot that calls
    // begin_requests already gets a fresh read. signal_read_given_up comes before
    // signal_end_of_read, so listeners know the outcome when the end arrives.
    walker.hooks.give_up = [this] {
        // The flag and the queue stay until the disconnect that follows.
        read_ended = true;
        emit signal_timeout_disconnect_start(100);
        emit signal_disable_tab_kn(false, 0);
        emit signal_type_phase_meter_determined(phase_type);
        emit signal_read_given_up();
        emit signal_end_of_read();
    };
    // The box comes last, so directly connected listeners have handled the end of the read before
    // the user is shown the text.
    walker.hooks.failed = [this](const QString &text) {
        // A request the DLMS client never reported unanswered ended after the answer time: the tabs are back
        // (unlock), the read ends without the meter's values, as when the reader gives up, and says why.
        qCWarning(lcReading).noquote() << "Identity read ended:" << text;
        read_ended = true;
        emit signal_type_phase_meter_determined(phase_type);
        emit signal_read_given_up();
        emit signal_end_of_read();
        MessageBoxes::critical(nullptr, RequestWalker::Failure::title(), text);
    };
}

// ---- queues ----

void DataInfoController::create_queue_requests()
{
    RequestQueue &queue = walker.queue();
    queue.clear();
    // version_communication_soft stands last because its answer appends the rest of the queue.
    // Vendor requests are missing here: whether the meter accepts them is not known until that
    // answer.
    queue.append({RequestQueue::read(spodes_version), RequestQueue::read(meter_type),
                  RequestQueue::read(meter_serial_number), RequestQueue::read(version_metrologic_soft),
                  RequestQueue::read(version_communication_soft)});
}

// For these meters the dotted version comes from the version_communication_soft_spodes77 answer,
// which runs version_from_text and may append more requests behind the common ones.
void DataInfoController::create_queue_requests_spodes77()
{
    // The newer meters answer two more identity requests first; the rest of the queue is the same.
    walker.queue().append(
        {RequestQueue::read(manufacturer_info), RequestQueue::read(version_communication_soft_spodes77)});
    create_queue_requests_spodes_less77();
}

// Vendor entries are queued for every meter; send_request drops them when the meter is not an own
// one, so the queue needs no second variant.
void DataInfoController::create_queue_requests_spodes_less77()
{
    walker.queue().append(
        {RequestQueue::vendor(version_communication_soft_check_sums), RequestQueue::vendor(external_module),
         RequestQueue::read(meter_system_time), RequestQueue::read(power_profile_interval),
         RequestQueue::read(coeff_transform_i), RequestQueue::read(coeff_transform_u),
         RequestQueue::read(date_of_manufacture), RequestQueue::read(active_power),
         RequestQueue::read(active_total_power), RequestQueue::read(active_energy_T1),
         RequestQueue::read(active_energy_T2), RequestQueue::read(active_energy_T3),
         RequestQueue::read(active_energy_T4), RequestQueue::read(amperage), RequestQueue::read(reactive_energy_import),
         RequestQueue::read(reactive_energy_export), RequestQueue::vendor(Frequency_range_Hardware_Type_ID)});
    // Comes after the append so that the step is worked out with the new entries in the queue.
    set_count_bar_increment();
}

void DataInfoController::add_request_checksum_non_metrological_vpo()
{
    // Strictly newer: 7.6 itself does not get this request. The version fields must be set before
    // the call, as version_from_text does.
    if (m_version_communication_soft > Version_Communication_Soft{7, 6})
        walker.queue().append(RequestQueue::read(checksum_non_metrological_vpo));
}

void DataInfoController::add_request_nbfi_parameters_to_queue_requests()
{
    // Strictly newer than 6.2. Being a vendor entry, it is still skipped at sending time for a
    // meter that is not an own one.
    if (m_version_communication_soft > Version_Communication_Soft{6, 2})
        walker.queue().append(RequestQueue::vendor(nbfi_parameters));
}

void DataInfoController::set_count_bar_increment()
{
    walker.queue().compute_step();
}

void DataInfoController::set_count_progress_bar(uint16_t value)
{
    walker.set_progress(value);
}

// ---- walking the queue ----

void DataInfoController::begin_requests()
{
    emit signal_disable_tab_kn(true, 0);
    emit enable_button_stop_reading(false);
    qCDebug(lcReading) << "BEGIN REQUESTS";
    if (walker.resumable()) {
        // Outside a group reading both numbers are 0, so an interrupted read continues after a
        // reconnect. If the read began on meter 5 and the link now leads to 6, the test fails and
        // the queue is dropped.
        if (!read_ended && read_meter == exchange_meter) {
            walker.resume();
            return;
        }
        // The link leads to another meter now (a group reading went on), or the read was given up: what is left
        // of it belongs to no one, and this meter is read from the start.
        qCDebug(lcReading) << "Unfinished read of meter" << read_meter << "dropped; meter" << exchange_meter
                           << "is read afresh";
        walker.reset();
    }
    // The number is recorded at the start so that a later begin_requests can tell whether the link
    // still leads to the same meter.
    read_meter = exchange_meter;
    read_ended = false;
    // Old values are cleared before the first request, so no answer of the new read can be wiped
    // by it.
    emit clear_info();
    clock_repeats = 0;
    create_queue_requests();
    walker.start_queued();
}

// Returns false when nothing was sent, so no answer will come for that entry; true means a request
// signal went out. own_meter is settled by then, because vendor entries are appended only after
// decide_own_meter has set it.
bool DataInfoController::send_request(const RequestQueue::Entry &entry)
{
    if (entry.is_vendor() && !own_meter) {
        qCDebug(lcReading) << "It's a enemy meter. Skip tervo5 request:" << USPD_Helper::request_to_str(entry.id);
        return false;
    }
    if (entry.is_vendor()) {
        // The four ids queued as vendor requests all have a table entry; the empty array only
        // keeps end() from being dereferenced. The hex text "EF46" goes out as the two bytes EF
        // 46.
        const auto it = umapRequests.find(entry.id);
        const QByteArray bytes = it == umapRequests.end() ? QByteArray() : QByteArray::fromHex(it->second);
        emit signal_write_data_via_tervo5(entry.id, QVariant(bytes));
        return true;
    }
    emit signal_write_data_via_PDU(entry.id, REQUEST_READ, QVariant(), 0);
    return true;
}

void DataInfoController::slot_stop_reading()
{
    walker.stop();
}

// own_meter falls back to false so that the next meter gets no vendor commands until its own
// answer has identified it.
void DataInfoController::slot_disconnect()
{
    slot_stop_reading();
    walker.reset();
    own_meter = false;
    m_version_communication_soft = Version_Communication_Soft();
    m_external_module = 0;
}

// Emits the read directly without adding an entry to the walker's queue.
void DataInfoController::slot_request_meter_serial_number()
{
    emit signal_write_data_via_PDU(meter_serial_number, REQUEST_READ, QVariant(), 0);
}

// ---- answers ----

void DataInfoController::data_recieved_pdu(const QVariant &value)
{
    walker.answer(value);
}

void DataInfoController::data_tervo5_recieved_empty_arr()
{
    walker.empty_vendor_answer();
}

void DataInfoController::no_answer_from_meter()
{
    walker.missing_answer();
}

void DataInfoController::abandoned_request_ended()
{
    walker.abandoned_request_ended();
}

// Only stores the number; a read under way is not touched, and the comparison happens at the next
// begin_requests.
void DataInfoController::set_exchange_meter(uint32_t meter)
{
    exchange_meter = meter;
}

void DataInfoController::request_error_occured(const std::string &logical_name, DLMS_ERROR_CODE code,
                                               const std::string &text)
{
    walker.error(logical_name, code, text);
}

RequestWalker::Step DataInfoController::handle_answer(Info_Requesting_Data id, const QVariant &value)
{
    // Ids listed in value_rows are finished here and never reach the switch, so a new plain value
    // needs a table row and no case.
    if (emit_value_row(this, value_rows, id, value))
        return RequestWalker::Step::advance();
    switch (id) {
    case spodes_version:
        // A plain integer sets only the major part. A text is split at dots: "362E32" decodes to
        // "6.2", giving major 6 and minor 2. With fewer than two parts the fields stay as they
        // were, and the signal is emitted either way.
        if (value.userType() == QMetaType::Int) {
            m_spodes_version.major = static_cast<int16_t>(value.toInt());
        } else if (value.userType() == QMetaType::QString) {
            const QList<QByteArray> parts = hex_text(value).split('.');
            if (parts.size() >= 2) {
                m_spodes_version.major = static_cast<int16_t>(parts.at(0).toInt());
                m_spodes_version.minor = static_cast<int16_t>(parts.at(1).toInt());
            }
        }
        emit spodes_version_determined(m_spodes_version);
        break;
    case meter_type: {
        const QByteArray bytes = hex_text(value);
        // Bytes 0 and 2 are read below. A shorter answer leaves phase_type and phase_build
        // unchanged and emits nothing, but the queue still advances.
        if (bytes.size() < 3) {
            qCDebug(lcReading) << "Meter type:" << bytes;
            break;
        }
        phase_type = static_cast<Meter_type>(static_cast<uint8_t>(bytes.at(0)));
        emit signal_type_phase_meter_determined(phase_type);
        emit signal_type_phase_meter_raw_determined(bytes);
        const char b = bytes.at(2);
        phase_build.meter_type = phase_type;
        // The third byte is an ASCII digit: 0x33 is '3' and gives build type 3. Any other
        // character gives 0.
        phase_build.build_type = static_cast<Build_Type_Meter>(b >= '0' && b <= '9' ? b - '0' : 0);
        emit signal_meter_phase_build_Types_determined(phase_build);
        break;
    }
    case meter_serial_number:
        m_serial_number = hex_text(value);
        emit signal_serial_number_recieved(m_serial_number);
        break;
    case version_metrologic_soft:
        emit signal_version_metrologic_soft_recieved(hex_text(value));
        break;
    case version_communication_soft:
        decide_own_meter(hex_text(value));
        break;
    case manufacturer_info:
        emit manufacturer_info_recieved(hex_text(value));
        break;
    case version_communication_soft_spodes77:
        version_from_text(hex_text(value));
        break;
    case date_of_manufacture: {
        // A number is shown as such; a DLMS date (5 bytes) or date-time (12 bytes) as its date; any other octet
        // string (hex text) as its bytes, even when the text is all digits.
        bool ok = false;
        const int number = is_string(value) ? 0 : value.toInt(&ok);
        if (ok) {
            emit signal_date_of_manufacture_recieved(QString::number(number));
            break;
        }
        const QByteArray bytes = hex_text(value);
        // Hex text "32303231" decodes to the four bytes "2021", which is no date length, so it is
        // shown as text. A 5 or 12 byte string that does not form a valid date falls back to text
        // too.
        const QDate date = bytes.size() == 5 || bytes.size() == 12 ? get_date_from_raw_byte_array(bytes) : QDate();
        emit signal_date_of_manufacture_recieved(date.isValid() ? date.toString(QStringLiteral("dd.MM.yyyy"))
                                                                : latin1_up_to_zero(bytes));
        break;
    }
    case meter_system_time:
        return handle_clock(value);
    case power_profile_interval: {
        // Keeps the low 16 bits and turns seconds into whole minutes: 1800 gives 30, and anything
        // below 60 gives 0.
        const ushort minutes = static_cast<ushort>((value.toUInt() & 0xFFFFu) / 60u);
        emit signal_interval_power_profile_determined(minutes);
        emit enable_button_stop_reading(true);
        break;
    }
    case checksum_non_metrological_vpo:
        emit checksum_non_metrological_vpo_recieved(hex_text(value));
        break;
    // The vendor answers share one parser, which tells them apart by their leading bytes and not
    // by the request id.
    case Frequency_range_Hardware_Type_ID:
    case version_communication_soft_check_sums:
    case external_module:
    case nbfi_parameters:
        parse_tervo5(value.toByteArray());
        break;
    default:
        break;
    }
    // Unusable answers advance as well, so one bad value does not hold up the rest of the queue.
    return RequestWalker::Step::advance();
}

void DataInfoController::decide_own_meter(const QByteArray &bytes)
{
    const bool by_dots = !bytes.isEmpty() && bytes.count('.') == 3;
    const bool by_tag = bytes == QByteArray::fromStdString(vendor_name);
    own_meter = by_dots || by_tag;
    emit meter_detected(own_meter);
    if (!own_meter) {
        emit change_names_in_tab(true);
        create_queue_requests_spodes77();
        set_count_progress_bar(0);
        emit enable_button_stop_reading(true);
    } else if (!by_dots) {
        emit change_names_in_tab(true);
        create_queue_requests_spodes77();
        set_count_progress_bar(0);
    } else {
        emit change_names_in_tab(false);
        create_queue_requests_spodes_less77();
        set_count_progress_bar(0);
        // Called after the queue is extended, so the requests that depend on the version land
        // behind the common ones. In the other branches the version arrives with a later answer.
        version_from_text(bytes);
    }
}

void DataInfoController::version_from_text(const QByteArray &bytes)
{
    const QList<QByteArray> parts = bytes.split('.');
    if (parts.size() >= 4) {
        m_version_communication_soft.major = static_cast<int16_t>(parts.at(2).toInt());
        m_version_communication_soft.minor = static_cast<int16_t>(parts.at(3).toInt());
    }
    add_request_checksum_non_metrological_vpo();
    add_request_nbfi_parameters_to_queue_requests();
    emit signal_version_communication_soft_determined(m_version_communication_soft);
    emit signal_version_communication_soft_determined_raw(bytes);
}

RequestWalker::Step DataInfoController::handle_clock(const QVariant &value)
{
    emit signal_disable_tab_kn(true, 0);
    const QByteArray raw = value.toByteArray();
    if (raw.isEmpty()) {
        // With the limit at 3, the first three empty answers each cause a repeat and the fourth
        // moves on, so the clock is requested four times at most. A limit of 0 means no repeat.
        if (clock_repeats < clock_repeats_limit) {
            ++clock_repeats;
            qCDebug(lcReading) << "void DataInfoController::data_recieved_pdu(const QVariant&)";
            qCDebug(lcReading) << "Empty array. Requesting current request one more time";
            return RequestWalker::Step::repeat();
        }
        qCWarning(lcReading) << "The meter clock stays empty after" << clock_repeats
                             << "repeated requests; going on without it";
        clock_repeats = 0;
        return RequestWalker::Step::advance();
    }
    // Any answer with content ends the run of empty ones, even if it turns out too short or
    // invalid below.
    clock_repeats = 0;
    if (raw.size() < dlms_date_time_size) {
        qCWarning(lcReading) << "Meter clock answer of" << raw.size() << "bytes is too short; ignored";
        return RequestWalker::Step::advance();
    }
    const QDateTime date_time = get_date_time_from_raw_byte_array(raw);
    if (!date_time.isValid())
        return RequestWalker::Step::advance();
    emit signal_date_time_from_meter_determined(date_time);
    // In a DLMS date-time, bytes 9 and 10 hold the deviation from UTC in minutes, high byte first,
    // and 0x8000 means not specified. The cast to int16_t restores the sign: FF 4C gives -180, 00
    // B4 gives 180.
    if (static_cast<uint8_t>(raw.at(9)) != 0x80) {
        const int16_t deviation =
            static_cast<int16_t>((static_cast<uint8_t>(raw.at(9)) << 8) | static_cast<uint8_t>(raw.at(10)));
        emit signal_meter_time_deviation_recieved(QString::number(deviation));
    }
    return RequestWalker::Step::advance();
}

void DataInfoController::parse_tervo5(const QByteArray &answer)
{
    if (answer.isEmpty())
        return;
    const uint8_t head = static_cast<uint8_t>(answer.at(0));
    if (head == 0xEE) {
        if (answer.size() < 3) {
            qCWarning(lcReading) << "Bootloader checksum answer too short:" << answer.toHex();
            return;
        }
        // Only the last two bytes count, whatever stands between them and the head: EE 01 AB CD
        // yields AB CD.
        emit signal_crc_bootloader(answer.right(2));
        return;
    }
    // The length test protects the read of the second byte, which selects the kind of answer.
    if (head != 0xEF || answer.size() < 2)
        return;
    switch (static_cast<uint8_t>(answer.at(1))) {
    case 0x46:
        if (answer.size() < 3) {
            qCWarning(lcReading) << "Plug-in module answer too short:" << answer.toHex();
            return;
        }
        // No signal goes out for this value; it is fetched through get_external_module.
        m_external_module = static_cast<uint8_t>(answer.at(2));
        break;
    case 0x4A:
        if (answer.size() < nbfi_answer_min_size) {
            qCWarning(lcReading) << "NB-Fi state answer of" << answer.size() << "bytes is too short; ignored";
            return;
        }
        emit signal_nbfi_parameters_recieved(nbfi_state_from_raw_data(answer.mid(2)));
        break;
    case 0x44:
        // Drops EF, 44 and one more byte, so index 3 in the parser is byte 6 of the answer. For a
        // shorter answer mid gives an empty array, which the parser ignores.
        parse_nbfi_info_params(answer.mid(3));
        break;
    default:
        break;
    }
}

void DataInfoController::parse_nbfi_info_params(const QByteArray &d)
{
    if (d.size() < 5)
        return;
    // High byte first: 01 02 gives 258. An id that is not in the map yields an empty name, and the
    // signal is still emitted.
    const uint16_t hw_id = static_cast<uint16_t>(static_cast<uint8_t>(d.at(3)) * 256 + static_cast<uint8_t>(d.at(4)));
    const QString name = mapHardwareType_Ids.value(hw_id);
    // The sixth byte is optional; without it the code is 0. A code that mapFreqRange does not hold
    // gives Ru.
    const unsigned char code = d.size() > 5 ? static_cast<unsigned char>(d.at(5)) : 0;
    const FrequencyRangeCountry plan = mapFreqRange.value(code, Ru);
    emit freq_range_hw_type_recieved(plan, name);
}
