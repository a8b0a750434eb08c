#pragma once

// Transport to a meter through a type-2 NB-Fi v4 USB radio modem. On connect it reads the modem's eight settings
// pages, switches them to the FastDL mode (fixed frequency, the meter's modem id as the peer) and writes them back;
// then each frame for the meter travels behind 0xD3 in a command frame of kind 0x32, and radio packets from the
// meter are turned back into whole frames.

#include "connection/device_connector.h"
#include "connection/nbfi_command_frame.h"

#include <QPointer>
#include <QSerialPort>
#include <QTimer>

#include <deque>
#include <unordered_map>

class QEventLoop;

class RadioFastDL_HDLC_Connector : public DeviceConnector
{
    Q_OBJECT

public:
    // Tervo5 commands this transport sends itself.
    enum class ConnectionRequests : int
    {
        switch_to_near_connection = 0
    };
    static const std::unordered_map<ConnectionRequests, QByteArray> umapRequests;

    static constexpr int DEFAULT_FIRST_ANSWER_MS = 65000;
    static constexpr int DEFAULT_EXCHANGE_WAIT_MS = 67000;
    static constexpr int HDLC_COLLECT_MS = 12;
    static constexpr int WATCHDOG_MS = 180000;
    static constexpr unsigned int FASTDL_FREQUENCY = 447000000;

    RadioFastDL_HDLC_Connector(const QString &port_name, int baud_rate, QObject *parent = nullptr);
    ~RadioFastDL_HDLC_Connector() override;

    // Shorter waits for tests; the defaults are the modem's. `watchdog_ms`: the connection watchdog asked for at
    // connect.
    void set_wait_periods(int first_answer_ms, int exchange_wait_ms, int watchdog_ms = WATCHDOG_MS);

    // One command exchange: writes the command frame and waits for the next packet from the modem.
    QByteArray tx_rx(quint8 kind, QByteArray data);
    bool nbfi_read();
    bool nbfi_write();
    bool nbfi_set_FastDL(unsigned int frequency);
    void make_error();
    void write_serial_error(QString text);

    const nbfi_v4::ModemRadioSettings &radio_settings() const { return settings; }

public slots:
    void connect_to_device() override;
    void disconnect_from_device() override;
    void send_data(const QByteArray &frame) override;
    bool is_connected() const override;

private slots:
    void serial_error_occured(QSerialPort::SerialPortError error);
    void serial_readyRead();
    void tmr_tout_timeout();
    void send_on_timeout_HDLC_from_device();

private:
    void process_pending_packets();
    void handle_packet(const nbfi_v4::SlipFrame &frame);
    void packet_accepted();

    int baud_rate;
    QSerialPort *serial;
    QByteArray answer;
    nbfi_v4::ModemRadioSettings settings;
    bool timeout_flag = false;
    QTimer *tmr_tout;
    QTimer *tmr_hdlc_collect;
    QEventLoop *wait_loop = nullptr; // the running wait of tx_rx, if any
    bool stop_flag = false;
    int exchange_wait_ms = DEFAULT_EXCHANGE_WAIT_MS;
    int watchdog_ms = WATCHDOG_MS;

    nbfi_v4::type_slip_buf rx_state;
    std::deque<nbfi_v4::SlipFrame> pending_packets;
    bool wait_answered = false; // a packet has ended the running wait
};
