// The journals' vendor exchange: the ring-buffer descriptor, the order of the records it asks for and the decoding
// of the data blocks into records. Every record decoded lies inside its block.
#include "fuzz_support.h"
#include "journals/tervo5_journal.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_init_qt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzChunks input(data, size);
    QByteArray chunk;
    while (input.next(chunk)) {
        Tervo5Descriptor descriptor;
        if (tervo5::parse_descriptor(chunk, descriptor) == tervo5::DescriptorStatus::Ok) {
            const std::deque<uint16_t> order =
                tervo5::read_order(descriptor.count_max, descriptor.index_head, descriptor.index_last);
            if (order.size() > 65536)
                std::abort();
            if (!order.empty())
                tervo5::record_request(descriptor.type_log, order.front());
        }
        QList<tervo5::DecodedRecord> records;
        if (tervo5::decode_block(chunk, records)) {
            for (const tervo5::DecodedRecord &r : records)
                tervo5::record_map(r.record, r.extra);
        }
        tervo5::record_size(uint8_t(chunk.isEmpty() ? 0 : chunk.at(0)));
    }
    return 0;
}
