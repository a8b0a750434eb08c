#pragma once

#include <QSerialPort>

#include "connection/at_answer.h"
#include "connection/device_connector.h"

// The transport over a serial port: optical probe, RS-485 dongle or an NB-Fi v4 type-1 modem, which behaves as a plain
// serial line. Also the base of the other serial links, which inherit its port, receive buffer and error handling.
class SerialOpto_RS485_DongleConnector : public DeviceConnector
{
    Q_OBJECT
public:
    // Watchdog time handed to the controller when the port opens.
    static constexpr int kWatchdogMs = 20000;

    SerialOpto_RS485_DongleConnector(const QString &port_name, int baud_rate, uint16_t parity, uint16_t stop_bits,
                                     QObject *parent = nullptr);
    ~SerialOpto_RS485_DongleConnector() override;

    // Appends one line to "error_serial.txt": time, the port's error string and `text`.
    void write_serial_error(QString text);

    QString port_name() const;

    // Type name and message text of a port error; both empty for errors that name no device fault.
    static QString serial_error_type_name(int error);
    static QString serial_error_message(int error);

public slots:
    void connect_to_device() override;
    void disconnect_from_device() override;
    void send_data(const QByteArray &data) override;
    bool is_connected() const override;

protected slots:
    void serial_readyRead();
    void serial_error_occured(QSerialPort::SerialPortError error);

protected:
    // Appends a read of an AT link to the receive buffer, capped as at_answer::append_capped says; an oversized
    // answer is dropped with one warning.
    void append_at_read(const QByteArray &read);
    // A command goes out on an AT link: an oversized answer still being dropped ends, as at_answer::command_sent says.
    void at_command_sent();

    QSerialPort *serial = nullptr;
    QByteArray rx_buffer;

private:
    at_answer::CapState at_overflow;
};
