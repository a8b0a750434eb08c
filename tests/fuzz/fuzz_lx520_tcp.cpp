// The LX520 adapter's TCP answers: frames gathered from the byte stream in arbitrary pieces, each decoded as the
// answer to the request sent last (device information, parameters, SIM settings, module state, numbers, ranges),
// and the record decoders on their own.
#include "firmware/lx520_tcp_protocol.h"
#include "fuzz_support.h"

#include <cstdlib>

using namespace tcp_zep1;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_init_qt();
    return 0;
}

namespace {

const LX520_TCP_Requests requests[] = {
    TCP_MEMORY_INFO,  TCP_RESET_UPDATE_INDEX, TCP_WRITE_HEADER, TCP_WRITE_BLOCK,   TCP_CHECK_FIRMWARE,
    TCP_REBOOT,       TCP_ZEP_NUMBER,         TCP_PARAMETERS,   TCP_SIM2_SETTINGS, TCP_SIM1_SETTINGS,
    TCP_MODULE_STATE, TCP_FREQUENCY_RANGE,    TCP_DEVICE_INFO};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzChunks input(data, size);
    LX520_TCP_Protocol protocol;
    AnswerReader reader;
    QByteArray chunk;
    while (input.next(chunk)) {
        const uint8_t choice = input.choice();
        protocol.request_info_tcp(requests[choice % (sizeof requests / sizeof requests[0])], {});
        protocol.data_from_tcp_lx_520_recieved(chunk);
        for (const AnswerFrame &frame : reader.feed(chunk)) {
            if (frame.data.size() > AnswerReader::MAX_BODY)
                std::abort();
        }
        device_info_from_data(chunk);
        NBFi_Parameters params;
        nbfi_parameters_from_data(chunk, params);
    }
    return 0;
}
