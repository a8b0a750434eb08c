#pragma once

#include "cloud_stub.h"

#include <QByteArray>
#include <QList>

#include <mutex>

// An NB-Fi module on a meter's RS-485 line, behind the cloud stand-in: each downlink payload is one Tervo5 command
// of the module and its answer goes back as one uplink. It keeps what is written, answers a write with the command's
// head and a refused or malformed command with F5 and the command code; it restarts only on EF 82 with the right
// guard word. Payloads it does not know go to the chained responder (a firmware responder, for example), or get no
// answer. The stub calls it on its own thread: tests read it through the locked accessors.
class NBFiModuleSim
{
public:
    struct State
    {
        int firmware_major = 2;
        int firmware_minor = 3;
        quint32 number = 123456;
        quint8 work_mode = 1;
        QByteArray password = QByteArray("1234567812345678");
        quint16 address = 16;
        quint8 speed_code = 5;
        quint8 parity = 0;
        quint8 stop_bits = 0;
        quint8 flags = 0;
        quint8 retries = 3;
    };

    NBFiModuleSim();
    explicit NBFiModuleSim(const State &state);

    // The meter to hand to CloudStub::setMeter.
    CloudStub::Meter meter();
    QByteArray answer(const QByteArray &payload);
    // Payloads this simulator does not know go to the chained responder.
    void chain(CloudStub::Meter next);
    // Commands the module stays silent to (an unreachable module): every payload is recorded but not answered.
    void set_silent(bool silent);

    State state() const;
    QList<QByteArray> received() const;
    int reboots() const;

private:
    QByteArray handle(const QByteArray &payload);

    mutable std::mutex m_mutex;
    State m_state;
    CloudStub::Meter m_next;
    QList<QByteArray> m_received;
    int m_reboots = 0;
    bool m_silent = false;
};
