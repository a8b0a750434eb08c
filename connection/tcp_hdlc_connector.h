#pragma once

#include <QStringView>
#include <QTcpSocket>

#include "connection/device_connector.h"

// HDLC frames to a meter reachable over IP, through a TCP client socket (no wrapper around the frames). The controller
// keeps this transport across a disconnect and reuses it with new host and port at the next TCP connect.
class TCP_HDLC_Connector : public DeviceConnector
{
    Q_OBJECT
public:
    static constexpr int kWatchdogMs = 60000;
    static constexpr int kDefaultConnectWaitMs = 20000;

    explicit TCP_HDLC_Connector(const QString &ip = QStringLiteral("127.0.0.1"), uint16_t port = 10022,
                                QObject *parent = nullptr);
    ~TCP_HDLC_Connector() override;

    void create_tcp_socket();
    void set_connection_parameters(QStringView ip, uint16_t port);
    // Emits error_occured("Error: " + the socket's error string) and appends a line to "error_tcp.txt".
    void write_tcp_error(QString text);

    QString get_ip() const { return ip; }
    uint16_t get_port() const { return port; }
    // How long a connect waits for the peer; the event loop keeps running during the wait.
    void set_connect_wait_ms(int ms) { connect_wait_ms = ms; }

public slots:
    void connect_to_device() override;
    void disconnect_from_device() override;
    void send_data(const QByteArray &data) override;
    bool is_connected() const override;
    virtual void slot_tcp_readyRead();

protected slots:
    void slot_tcp_connected();
    void disconnected_tcp();
    void slot_tcp_error(QAbstractSocket::SocketError err);

protected:
    // Starts connecting to host and port (IP literals only) and waits in a local event loop until the socket is
    // connected, fails, or the wait runs out. Returns false also when the transport was destroyed meanwhile, in which
    // case `alive` is false and nothing of the object may be touched.
    bool open_and_wait(bool &alive);
    void report_connect_failure();

    QTcpSocket *tcp_socket = nullptr;
    QString ip;
    uint16_t port = 0;
    QByteArray rx_buffer;
    bool waiting_for_connection = false;
    bool connect_cancelled = false;
    bool link_up = false; // announced open; a later loss of the socket is reported once as a disconnect

private:
    int connect_wait_ms = kDefaultConnectWaitMs;
};

// The LX520 adapter over TCP, a side link: same socket, connect and error handling, but the bytes received go out raw,
// read by read, to the LX520 page.
class TCP_LX520_connector : public TCP_HDLC_Connector
{
    Q_OBJECT
public:
    explicit TCP_LX520_connector(const QString &ip = QStringLiteral("127.0.0.1"), uint16_t port = 10022,
                                 QObject *parent = nullptr);

public slots:
    void connect_to_device() override;
    void slot_tcp_readyRead() override;
    void send_data(const QByteArray &data) override;

signals:
    void lx520_connected();

protected:
    // The SIM settings (APN, login, password) of requests 10 and 11 and of their answers as '*'.
    QByteArray masked_for_log(const QByteArray &bytes) const override;

private:
    int last_command = 0;
};
