#pragma once

// Remote display in its scanner role: "AT" gives "AT\r\n\r\nOK\r\n"; "AT+USER.1=1" and "AT+USER.1=0" are echoed
// with "OK" and switch the scanner mode; "AT+RECEIVE=?" answers the next queued beacon as a hex line with "OK", or
// "AT_EMPTY_ERROR" when none is queued. The display rows of a binding are answered as DisplaySim answers them.

#include "at_device_sim.h"
#include "display_sim.h"

#include <QQueue>

class ScannerSim : public AtDeviceSim
{
    Q_OBJECT

public:
    explicit ScannerSim(QObject *parent = nullptr) : AtDeviceSim(parent) {}

    // A 7-byte beacon: meter number (little-endian), meter type, iteration (big-endian).
    static QByteArray beacon(quint32 number, quint8 type, quint16 iteration);
    void queue_packet(const QByteArray &packet) { packets.enqueue(packet); }
    // The next n answers to "AT+USER.1=1" are not sent (the link must repeat the command).
    void drop_scanner_on_answers(int n) { drop_on = n; }
    bool scanner_mode() const { return scanner_on; }
    int receive_polls() const { return polls; }
    // Answers go out this long after their command, still in the order of the commands (0: at once).
    void set_answer_delay(int msec) { delay_ms = msec; }

    DisplayRows rows;

protected:
    QByteArray answer_for(const QByteArray &line, const QByteArray &raw) override;

private:
    QByteArray reply_for(const QByteArray &line, const QByteArray &raw);

    int delay_ms = 0;
    QQueue<QByteArray> packets;
    int drop_on = 0;
    bool scanner_on = false;
    int polls = 0;
};
