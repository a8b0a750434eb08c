#include "nbfi_module_firmware.h"

CloudStub::Meter NbfiModuleFirmware::meter(CloudStub::Meter next)
{
    return [this, next](quint32 modem_id, const QByteArray &payload) -> QByteArray {
        std::optional<metersim::Bytes> answer;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            answer = m_device.answer(metersim::FirmwareResponder::Channel::NbfiModule,
                                     metersim::Bytes(payload.begin(), payload.end()));
        }
        if (!answer)
            return next ? next(modem_id, payload) : QByteArray();
        return QByteArray(reinterpret_cast<const char *>(answer->data()), int(answer->size()));
    };
}
