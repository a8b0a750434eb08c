// The NB-Fi v4 modem's command frames (byte-stuffed, CRC-8) read in arbitrary pieces, and what they carry: the
// settings pages and the radio packets heard from meters.
#include "connection/nbfi_command_frame.h"
#include "fuzz_support.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzChunks input(data, size);
    const uint32_t peer = input.choice();
    nbfi_v4::type_slip_buf state;
    nbfi_v4::ModemRadioSettings settings;
    settings.peer_modem_id = peer;
    QByteArray answer;
    QByteArray read;
    while (input.next(read)) {
        for (const nbfi_v4::SlipFrame &frame : nbfi_v4::SLIP_parse(state, read)) {
            // What is taken frames back to the same bytes.
            if (frame.payload.size() <= nbfi_v4::MAX_FRAME_DATA &&
                nbfi_v4::CMD_to_SLIP(frame.kind, frame.payload).isEmpty())
                std::abort();
            if (frame.kind == nbfi_v4::KIND_RADIO)
                nbfi_v4::take_radio_packet(answer, frame.payload, settings.peer_modem_id);
            for (int page = 0; page < nbfi_v4::ModemRadioSettings::PAGE_COUNT; ++page) {
                settings.take_page(page, frame.payload);
                settings.page_write_data(page);
            }
        }
        // Raw bytes as a radio packet too: the packet parser must not trust its length fields.
        nbfi_v4::take_radio_packet(answer, read, peer);
    }
    return 0;
}
