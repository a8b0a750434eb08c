#pragma once

// Side link to a remote display over a serial port: AT commands out, every answer without its "AT" head and its
// closing "OK\r\n" back to the remote-display tab; an answer that ends in an error line instead of "OK" (the
// display refused the command) goes back whole. No HDLC, no watchdog, no DLMS association.

#include "connection/at_serial_connector.h"

class DisplaySerialConnector : public AtSerialConnector
{
    Q_OBJECT

public:
    explicit DisplaySerialConnector(const QString &port_name, QObject *parent = nullptr);
    ~DisplaySerialConnector() override;

signals:
    void data_from_display_recieved(const QByteArray &data);

protected:
    QByteArray at_command() const override;
    // Logs what came.
    void received(const QByteArray &buffer) override;
    // An error answer without "OK" is complete as it stands.
    int answer_end(const QByteArray &buffer) const override;
    void answer_complete(QByteArray &buffer) override;
};
