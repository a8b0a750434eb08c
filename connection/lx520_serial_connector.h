#pragma once

// Side link to the LX520 adapter over a serial port: AT commands out, every complete answer (up to and including
// its "OK" or "ERROR" line) back to the LX520 tab. No HDLC, no watchdog, no DLMS association.

#include "connection/at_serial_connector.h"

class LX520SerialConnector : public AtSerialConnector
{
    Q_OBJECT

public:
    explicit LX520SerialConnector(const QString &port_name, QObject *parent = nullptr);
    ~LX520SerialConnector() override;

    // The bytes with the SIM logins and passwords ("AT+USER.1=", "AT+USER.21=", written or read back) as '*'.
    static QByteArray masked_secrets(const QByteArray &bytes);

signals:
    void data_from_lx520_recieved(const QByteArray &data);

protected:
    QByteArray at_command() const override;
    void answer_complete(QByteArray &buffer) override;
    // An answer ends at its final line: "OK", or "ERROR" for a command the adapter refused.
    int answer_end(const QByteArray &buffer) const override;
    QByteArray masked_for_log(const QByteArray &bytes) const override;
};
