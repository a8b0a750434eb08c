// The identity reader walked through its whole request queue with arbitrary answers (bytes, numbers, text, decoded
// DLMS values, empty vendor answers, missing answers), and the common decoders of meter data.
#include "core/common_functions.h"
#include "cosem/cosem.h"
#include "dlms/uspd_helper.h"
#include "fuzz_support.h"
#include "reading/data_info_controller.h"

// Feeds one DataInfoController per input with answers of seven kinds until the bytes run out. Each
// chunk first goes through the stand-alone decoders, then the byte after it picks the form in
// which the same chunk reaches the reader. Return values of the decoders are dropped, so a fault
// shows only as a crash or a sanitizer report.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_init_qt();
    return 0;
}

namespace {

void common_decoders(const QByteArray &raw)
{
    const QString text = QString::fromUtf8(raw);
    get_date_time_from_raw_byte_array(raw);
    get_date_from_raw_byte_array(raw);
    get_time_from_raw_byte_array(raw);
    get_string_OBIS_from_byte_array(raw);
    bool ok = false;
    OBIS_from_str_OBIS(text, &ok);
    get_hex_obis_from_str_obis(text);
    struct_version_soft_from_byte_array(raw);
    meter_build_type_from_byte_array(raw);
    meter_version_from_str(text);
    // For "7.6" dot is 1, which gives "7" and "6"; without a dot it is -1, left(-1) returns the
    // whole text and the second part is empty.
    const int dot = text.indexOf(QLatin1Char('.'));
    meter_version_from_str(text.left(dot), dot < 0 ? QString() : text.mid(dot + 1));
    string_meter_type_to_type(text);
    is_ip_address(text);
    ip_uint32_from_str(text);
    nbfi_state_from_raw_data(raw);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzChunks input(data, size);
    DataInfoController reader;
    reader.set_clock_repeats_limit(1);
    reader.begin_requests();
    QByteArray chunk;
    while (input.next(chunk)) {
        common_decoders(chunk);
        switch (input.choice() % 7) {
        case 0:
            reader.data_recieved_pdu(chunk);
            break;
        case 1: {
            int number = 0;
            // A chunk shorter than an int leaves the remaining bytes zero, so 01 02 reads as 513
            // on a little-endian machine; a longer one is cut to fit.
            memcpy(&number, chunk.constData(), std::min<size_t>(sizeof number, size_t(chunk.size())));
            reader.data_recieved_pdu(number);
            break;
        }
        case 2:
            reader.data_recieved_pdu(QString::fromUtf8(chunk));
            break;
        case 3: {
            cosem::Value v;
            if (cosem::decodeValue(cosem::Bytes(chunk.begin(), chunk.end()), v) == cosem::Ok)
                reader.data_recieved_pdu(USPD_Helper::DLMSVariant_to_QVariant(v));
            else
                reader.data_recieved_pdu(QVariant());
            break;
        }
        case 4:
            reader.data_tervo5_recieved_empty_arr();
            break;
        case 5:
            reader.no_answer_from_meter();
            break;
        case 6:
            reader.data_recieved_pdu(double(chunk.size()) / 7.0);
            break;
        }
        // A false transmitt() starts the requests again, so that the chunks still left meet a
        // running queue.
        if (!reader.transmitt())
            reader.begin_requests();
    }
    return 0;
}
