// The compact tariff buffer of the meter's answer: its check and its unpacking into a calendar map, then the map
// packed again.
#include "fuzz_support.h"
#include "tariffs/tariff_buffer.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_init_qt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;
    DLMS_tariff_test_buf(data, static_cast<unsigned short>(size));
    const QByteArray answer(reinterpret_cast<const char *>(data), int(size));
    const QMap<QString, QVariant> calendar = tariff_json_unpack(answer);
    if (!calendar.isEmpty()) {
        uint8_t code = 0;
        const QByteArray packed = tariff_json_pack(calendar, size % 2 ? TARIFF_ACTIVE : TARIFF_PASSIVE, &code);
        if (!packed.isEmpty())
            DLMS_tariff_test_buf(reinterpret_cast<const unsigned char *>(packed.constData()),
                                 static_cast<unsigned short>(packed.size()));
    }
    return 0;
}
