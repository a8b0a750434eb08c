#pragma once

// Drives a remote display over its serial port for the scanner window: listens through the display's scanner mode
// for the meters whose radio beacons it hears, reporting each new one, and writes one meter's number and key into
// the display, resets it and tells when it should be back up.

#include "connection/meter_scanner_connector.h"
#include "core/common_definitions.h"
#include "server/at_command_tables.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstdint>
#include <deque>

class QTimer;

class DisplayScanner : public QObject
{
    Q_OBJECT
public:
    static constexpr int reset_pause_ms = 50;
    static constexpr int link_check_after_reset_ms = 500;
    static constexpr int rebooted_after_reset_ms = 2500;

    // How a binding ended before the display came back from its reset.
    enum class BindFailure
    {
        refused,     // the display answered the step's command with an error
        no_answer,   // the display did not echo the step's command within the answer time
        display_lost // the serial link failed before the reset was written
    };
    Q_ENUM(BindFailure)

    explicit DisplayScanner(QObject *parent = nullptr);
    ~DisplayScanner() override;

    // Fields of a 7-byte beacon packet; 0 for an empty array.
    static uint32_t parse_meter_number(const QByteArray &packet);
    static KestorTypes parse_meter_type(const QByteArray &packet);
    static uint16_t parse_iter_beacon_packet(const QByteArray &packet);

    bool is_connected() const;
    MeterScanner_Connector::STATES get_state() const;
    MeterScanner_Connector *get_connector() const { return connector; }
    // A binding is under way: from bind_meter until the display is back from its reset or the binding failed.
    bool is_binding() const { return current_request != RequestsRemoteDisplay::no_request; }
    // Scan and answer periods of the links made from now on (tests shorten them; 0 keeps the display's).
    void set_link_periods(int scan_ms, int answer_ms);

public slots:
    void set_port_name(const QString &portname);
    void enable_log_exchange(bool enable);
    void start_scan();
    void stop_scan();
    void bind_meter(uint32_t meter_number, const QString &key_meter);
    void close_scanner();
    void data_from_serial(const QByteArray &data);
    void on_disconnect_start(int timeout_msec);
    void meter_scanner_disconnected_on_error();

signals:
    void sgn_meter_found(uint32_t meter_number, KestorTypes meter_type);
    void sgn_no_data_from_display();
    void sgn_scanner_disconnected_on_error();
    void sgn_display_rebooted_after_bind();
    void sgn_scanner_stopped();
    // The binding ended at the step (write_server_id, write_server_key or reset) without the display's consent.
    void sgn_bind_failed(DisplayScanner::BindFailure failure, RequestsRemoteDisplay step);

private slots:
    void command_refused(const QByteArray &answer);
    void bind_answer_timeout();

private:
    void create_scanner();
    void clear_writing_data();
    void write_display_data();
    void write_next_display_data();
    // True when the reply chunk echoes the command of the binding step in flight.
    bool answers_bind_step(const QByteArray &data) const;
    void end_binding();
    void fail_binding(BindFailure failure);

    bool log_exchange_enabled = false;
    MeterScanner_Connector *connector = nullptr;
    QString port_name;
    uint32_t last_meter_number = 0;
    uint16_t last_iteration = 0;
    std::deque<RequestsRemoteDisplay> writing_data;
    RequestsRemoteDisplay current_request = RequestsRemoteDisplay::no_request;
    uint32_t bind_meter_number = 0;
    QString bind_key;
    int scan_ms = 0;
    int answer_ms = 0;
    // The binding step in flight: its command as written (empty once answered), its answer time, and a count that
    // tells the timers of a binding that has ended since they were started.
    QByteArray bind_command;
    QTimer *bind_answer_timer;
    quint32 bind_generation = 0;
    bool bind_reset_sent = false;
};
