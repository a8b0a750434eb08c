#pragma once
// The identity reader on a scripted DLMS client; a reconnect request starts it again, as the main window does
// after the new association.

#include "reading/data_info_controller.h"
#include "support/pages/page_rig.h"

inline PageSlots<DataInfoController> identity_slots()
{
    PageSlots<DataInfoController> wiring;
    wiring.answer = &DataInfoController::data_recieved_pdu;
    wiring.error = &DataInfoController::request_error_occured;
    wiring.missing = &DataInfoController::no_answer_from_meter;
    wiring.empty_vendor = &DataInfoController::data_tervo5_recieved_empty_arr;
    wiring.error_connection = Qt::DirectConnection; // as the main window connects the reader
    return wiring;
}

struct IdentityRig : PageRig<DataInfoController>
{
    DataInfoController &reader = page;
    bool reconnect_restarts = true;

    IdentityRig() : PageRig<DataInfoController>(identity_slots())
    {
        QObject::connect(&reader, &DataInfoController::signal_reconnect, &reader, [this]() {
            if (reconnect_restarts)
                QTimer::singleShot(0, &reader, &DataInfoController::begin_requests);
        });
    }
    // Scripts the first five answers of a meter whose communication firmware answers `id3_text`.
    void start_meter(const QByteArray &id3_text)
    {
        dlms.script(spodes_version, ScriptedDlmsClient::octets("3.2"));
        dlms.script(meter_type, ScriptedDlmsClient::octets("3.1.0.0"));
        dlms.script(meter_serial_number, ScriptedDlmsClient::octets("1001"));
        dlms.script(version_metrologic_soft, ScriptedDlmsClient::octets("A455"));
        dlms.script(version_communication_soft, ScriptedDlmsClient::octets(id3_text));
    }
};

// Starts the reader and waits for its `ends`-th end of reading.
inline bool run_to_end(IdentityRig &rig, int ends = 1)
{
    return run_until(
        &rig.reader, &DataInfoController::signal_end_of_read, [&] { rig.reader.begin_requests(); }, ends);
}
