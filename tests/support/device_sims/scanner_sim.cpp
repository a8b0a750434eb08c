/*
 * Turns each command line into a reply and updates the scanner state at once, even when the reply
 * itself is sent later. Commands not handled here go to the display rows and then to the base
 * class.
 */
#include "scanner_sim.h"

#include <QTimer>

QByteArray ScannerSim::beacon(quint32 number, quint8 type, quint16 iteration)
{
    QByteArray packet;
    // The number goes lowest byte first: 0x01020304 becomes 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        packet.append(char((number >> (8 * i)) & 0xFF));
    packet.append(char(type));
    packet.append(char(iteration >> 8));
    packet.append(char(iteration & 0xFF));
    return packet;
}

QByteArray ScannerSim::answer_for(const QByteArray &line, const QByteArray &raw)
{
    const QByteArray reply = reply_for(line, raw);
    if (delay_ms <= 0)
        return reply;
    // The reply is already fixed here, so later commands cannot change it; only its sending waits.
    QTimer::singleShot(delay_ms, this, [this, reply] { answer(reply); });
    return {};
}

QByteArray ScannerSim::reply_for(const QByteArray &line, const QByteArray &raw)
{
    if (line == "AT")
        return "AT\r\n\r\nOK\r\n";
    if (line == "AT+USER.1=1") {
        scanner_on = true;
        // The mode is switched on even when the answer is dropped, as if only the answer had been
        // lost.
        if (drop_on > 0) {
            --drop_on;
            return {};
        }
        return raw + "OK\r\n";
    }
    if (line == "AT+USER.1=0") {
        scanner_on = false;
        return raw + "OK\r\n";
    }
    if (line == "AT+RECEIVE=?") {
        ++polls;
        if (packets.isEmpty())
            return raw + "AT_EMPTY_ERROR\r\n";
        return raw + packets.dequeue().toHex().toUpper() + "\r\nOK\r\n";
    }
    if (std::optional<QByteArray> reply = rows.answer(line, raw))
        return *reply;
    return AtDeviceSim::answer_for(line, raw);
}
