#pragma once

// Transport to a meter through an NB-Fi v5 USB radio modem. In AT mode the transport switches the modem's radio to
// near connection, sends the Tervo5 command EF 01 to the meter over the radio, polls its delivery and turns the
// dongle mode on; from then on whole HDLC frames pass through unchanged. On disconnect the AT-mode word brings the
// modem back to AT mode; the transport resynchronises, resets the modem and only then closes the port (at the latest
// after the disconnect's answer time, whether the modem answered or not).

#include "connection/serial_opto_rs485_dongle_connector.h"

#include "core/common_functions.h"

#include <QMetaType>
#include <QTimer>

// Mode of the NB-Fi v5 USB modem link.
enum DisplayConnectorMode : int
{
    AT_COMMAND_MODE = 0, // AT command mode
    DLMS_HDLC_MODE = 1   // DLMS/HDLC (dongle) mode: bytes pass through to the meter
};
Q_DECLARE_METATYPE(DisplayConnectorMode)

class NBFiv5_Serial_Connector : public SerialOpto_RS485_DongleConnector
{
    Q_OBJECT

public:
    static constexpr int WATCHDOG_MS = 60000;
    static constexpr int DEFAULT_STATUS_POLL_MS = 300;
    static constexpr int DEFAULT_SYNCHRO_MS = 1000;
    static constexpr int DEFAULT_CLOSE_PAUSE_MS = 50;
    // A disconnect closes the port at the latest this long after it began, whether the modem answered or not
    // (shorter than the connection controller's wait before it releases the transport).
    static constexpr int DEFAULT_DISCONNECT_ANSWER_MS = 1200;

    explicit NBFiv5_Serial_Connector(const QString &port_name, QObject *parent = nullptr);
    ~NBFiv5_Serial_Connector() override;

    // Shorter periods for tests; the defaults are the modem's.
    void set_periods(int status_poll_ms, int synchro_ms, int close_pause_ms);
    void set_disconnect_answer_ms(int ms);

    // Changes the link mode with the exchange it needs (only while the port is open).
    void switch_to_mode(DisplayConnectorMode mode);
    // Sets the mode without any exchange (the controller restores a dongle mode kept from before).
    void restore_mode(DisplayConnectorMode mode) { mode_ = mode; }
    DisplayConnectorMode mode() const { return mode_; }
    quint32 packet_id() const { return id_packet; }

    void send_SwitchDisplayToNearConnection();
    void send_SwitchMeterToNearConnection();
    void check_status_packet();
    void synchronize();
    void reset();

    // Line n of an AT answer (lines split at line feeds), trimmed, as an unsigned decimal; 0 when there is none.
    static quint32 answer_number(const QByteArray &answer, int line);
    // The number on the line that follows the echo of `command` (a leftover in front of the echo does not count).
    static quint32 number_after_echo(const QByteArray &answer, const QByteArray &command);

public slots:
    void connect_to_device() override;
    void disconnect_from_device() override;
    void send_data(const QByteArray &data) override;

signals:
    void connector_mode_changed(DisplayConnectorMode mode);

protected slots:
    void serial_readyRead();
    void tmr_timeout();
    void tmr_synchro_timeout();
    void disconnect_on_error();

private:
    void receive_dongle();
    void receive_at();
    void take_status();
    void close_port();

    DisplayConnectorMode mode_ = AT_COMMAND_MODE;
    quint32 id_packet = 0;
    QTimer *tmr_status;
    QTimer *tmr_synchro;
    QTimer *tmr_disconnect;
    bool disconnecting = false;
    int close_pause_ms = DEFAULT_CLOSE_PAUSE_MS;
};
