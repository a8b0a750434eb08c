// The DLMS client's value reader (pdu_data_reader) and the conversion of engine values into the Qt values the
// pages receive, and back.
#include "cosem/cosem.h"
#include "dlms/exchange_pdu_pack_unpack.h"
#include "dlms/uspd_helper.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_init_qt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    const auto [used, value] = pdu_data_reader(bytes);
    if (used < 0 || used > bytes.size())
        __builtin_trap();
    USPD_Helper::Convert_QVariant_to_DLMSVariant(value);

    cosem::Value v;
    if (cosem::decodeValue(cosem::Bytes(data, data + size), v) != cosem::Ok)
        return 0;
    const QVariant q = USPD_Helper::DLMSVariant_to_QVariant(v);
    USPD_Helper::Convert_QVariant_to_DLMSVariant(q);
    USPD_Helper::QVariant_to_DLMSVariant(q, cosem::DataType::DateTime);
    return 0;
}
