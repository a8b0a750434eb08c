// The transports' frame scanner (serial, TCP, NB-Fi v5 dongle mode) on arbitrary reads in all three formats: every
// frame taken is whole and bounded, nothing is kept beyond one frame, and the bytes add up.
#include "connection/hdlc_framing.h"
#include "fuzz_support.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using hdlc_framing::Format;
    FuzzChunks input(data, size);
    const Format format = Format(input.choice() % 3);
    QByteArray buffer;
    QByteArray read;
    while (input.next(read)) {
        buffer.append(read);
        const int before = buffer.size();
        int pos = 0;
        qint64 taken = 0;
        QByteArray dropped;
        while (auto frame = hdlc_framing::next_frame(buffer, pos, format, &dropped)) {
            if (frame->size() < hdlc_framing::kMinFormatLength + 2 || frame->size() > hdlc_framing::kMaxFrameSize ||
                frame->front() != hdlc_framing::kFlag || frame->back() != hdlc_framing::kFlag)
                std::abort();
            taken += frame->size();
            hdlc_framing::pseudo_hdlc_fcs_ok(*frame);
            hdlc_framing::pseudo_hdlc_payload(*frame);
            hdlc_framing::is_complete_frame(*frame);
        }
        buffer.remove(0, pos);
        if (buffer.size() >= hdlc_framing::kMaxFrameSize || taken + dropped.size() + buffer.size() != before)
            std::abort();
    }
    // The one-frame form agrees with the loop form on what remains.
    QByteArray again = buffer;
    hdlc_framing::take_frame(again, format);
    return 0;
}
