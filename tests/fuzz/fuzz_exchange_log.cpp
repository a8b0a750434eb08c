// The exchange log's masking parser over a series of frames (a secret may go on in the next segment): the text is
// always two characters per byte, and a frame that carries no secret is shown unchanged.
#include "connection/exchange_log.h"
#include "fuzz_support.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzChunks input(data, size);
    exchange_log::MaskState state;
    QByteArray frame;
    while (input.next(frame)) {
        const QString text = exchange_log::masked_hex(frame, state);
        if (text.size() != frame.size() * 2)
            std::abort();
        if (!exchange_log::has_mask(text) && text != QString::fromLatin1(frame.toHex()))
            std::abort();
    }
    return 0;
}
