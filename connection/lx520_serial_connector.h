#pragma once

// Side link to the LX520 adapter over a serial port: AT commands out, every complete answer (up to and including
// "OK\r\n") back to the LX520 tab. No HDLC, no watchdog, no DLMS association.

#include "connection/at_serial_connector.h"

class LX520SerialConnector : public AtSerialConnector
{
    Q_OBJECT

public:
    explicit LX520SerialConnector(const QString &port_name, QObject *parent = nullptr);
    ~LX520SerialConnector() override;

signals:
    void data_from_lx520_recieved(const QByteArray &data);

protected:
    QByteArray at_command() const override;
    void answer_complete(QByteArray &buffer) override;
};
