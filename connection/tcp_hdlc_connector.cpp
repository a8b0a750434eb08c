/*
 * Runs a link over one reusable TCP socket, with a blocking-style connect built on a local event
 * loop. connect_to_device() calls open_and_wait(), then either announces the link or hands over to
 * report_connect_failure(); received bytes collect in rx_buffer and leave as HDLC frames, or raw
 * in the LX520 variant. link_up, waiting_for_connection and connect_cancelled tell the socket's
 * slots whether a close was announced, is still pending or was asked for. Signal handlers may
 * destroy the object, so several methods check a QPointer to themselves before going on.
 */
#include "tcp_hdlc_connector.h"

#include <QDateTime>
#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkProxyFactory>
#include <QPointer>
#include <QTimer>

#include "connection/connection_log.h"
#include "connection/exchange_log.h"
#include "connection/hdlc_framing.h"

TCP_HDLC_Connector::TCP_HDLC_Connector(const QString &ip_, uint16_t port_, QObject *parent)
    : DeviceConnector(parent), ip(ip_), port(port_)
{
    create_tcp_socket();
}

TCP_HDLC_Connector::~TCP_HDLC_Connector()
{
    // The slots are cut off first, so closing the socket below cannot call back into an object
    // being destroyed. disconnectFromHost() still sends data already written, hence the wait,
    // which can block up to 20 s.
    tcp_socket->disconnect(this);
    if (tcp_socket->state() == QAbstractSocket::ConnectedState) {
        tcp_socket->disconnectFromHost();
        if (tcp_socket->state() != QAbstractSocket::UnconnectedState)
            tcp_socket->waitForDisconnected(kDefaultConnectWaitMs);
    }
}

void TCP_HDLC_Connector::create_tcp_socket()
{
    // This setting holds for the whole application, not just this socket: connections no longer
    // take the proxy from the system configuration.
    QNetworkProxyFactory::setUseSystemConfiguration(false);
    tcp_socket = new QTcpSocket(this);
    connect(tcp_socket, &QTcpSocket::connected, this, &TCP_HDLC_Connector::slot_tcp_connected);
    connect(tcp_socket, &QTcpSocket::readyRead, this, [this] { slot_tcp_readyRead(); });
    connect(tcp_socket, &QTcpSocket::disconnected, this, &TCP_HDLC_Connector::disconnected_tcp);
    connect(tcp_socket, &QTcpSocket::errorOccurred, this, &TCP_HDLC_Connector::slot_tcp_error);
}

// Takes effect at the next open_and_wait(); a link already open stays with its old peer.
void TCP_HDLC_Connector::set_connection_parameters(QStringView ip_, uint16_t port_)
{
    ip = ip_.toString();
    port = port_;
}

void TCP_HDLC_Connector::write_tcp_error(QString text)
{
    const QString error = QStringLiteral("Error: ") + tcp_socket->errorString();
    QPointer<TCP_HDLC_Connector> self(this);
    // The error text was copied before this signal because a handler may delete the transport, and
    // the socket with it; in that case the file line is not written.
    emit error_occured(error);
    if (!self)
        return;
    const QString line = QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")) +
                         QStringLiteral(": ") + error + QStringLiteral(" |") + text + QLatin1Char('\n');
    exchange_log::append_plain(QStringLiteral("error_tcp.txt"), line.toUtf8());
}

bool TCP_HDLC_Connector::open_and_wait(bool &alive)
{
    alive = true;
    qCDebug(lcConnection) << "Connecting to" << ip << "port:" << port;
    // Only IP literals: an empty or unparsable text is refused by the socket as a host it cannot find.
    const QHostAddress address(ip);
    QPointer<TCP_HDLC_Connector> self(this);
    // Five events end the wait: the timer, destruction of this object, success, an error, and a
    // return to the unconnected state. The last one is how an abort() from
    // disconnect_from_device() gets out of the loop.
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    connect(tcp_socket, &QTcpSocket::connected, &loop, &QEventLoop::quit);
    connect(tcp_socket, &QTcpSocket::errorOccurred, &loop, &QEventLoop::quit);
    connect(tcp_socket, &QTcpSocket::stateChanged, &loop, [&loop](QAbstractSocket::SocketState state) {
        if (state == QAbstractSocket::UnconnectedState)
            loop.quit();
    });

    // Set before connectToHost(), since other calls arrive while the loop runs: a second
    // connect_to_device() sees the flag and returns, and disconnect_from_device() uses it to call
    // the attempt off. connect_cancelled is reset so that an earlier cancel cannot silence this
    // attempt's failure.
    waiting_for_connection = true;
    connect_cancelled = false;
    // A null address is not looked up: the socket reports it as a host it cannot find.
    tcp_socket->connectToHost(address, port, QIODevice::ReadWrite);
    // The loop is entered just for an attempt still in progress. If the attempt ended inside
    // connectToHost(), its quit() came before exec() and would be lost, leaving the wait to run
    // its full time.
    if (self && tcp_socket->state() != QAbstractSocket::ConnectedState &&
        tcp_socket->state() != QAbstractSocket::UnconnectedState) {
        timer.start(connect_wait_ms);
        loop.exec();
    }
    if (!self) {
        alive = false;
        return false;
    }
    waiting_for_connection = false;
    // After a timeout the socket is still connecting here; the caller's report_connect_failure()
    // aborts it.
    if (tcp_socket->state() != QAbstractSocket::ConnectedState)
        return false;
    // Each exchange is one small frame each way: without this, Nagle's algorithm holds a frame back until the
    // meter's delayed acknowledgement of the previous one, tens of milliseconds per request.
    tcp_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    return true;
}

// Ends a failed attempt. One called off by disconnect_from_device() is no error and is passed over
// silently. Otherwise the failure is emitted twice, first by write_tcp_error() with "Error: ",
// then with "Connect TCP error: "; the error string is saved at the start, before handlers or
// abort() can change it.
void TCP_HDLC_Connector::report_connect_failure()
{
    if (connect_cancelled) {
        connect_cancelled = false;
        qCDebug(lcConnection) << "TCP connect called off";
        return;
    }
    QPointer<TCP_HDLC_Connector> self(this);
    const QString error_string = tcp_socket->errorString();
    write_tcp_error(QStringLiteral("from connect_to_device()"));
    if (!self)
        return;
    // A peer that answers after the wait must not open a link nobody announced.
    tcp_socket->abort();
    emit error_occured(QStringLiteral("Connect TCP error: ") + error_string);
}

void TCP_HDLC_Connector::connect_to_device()
{
    rx_buffer.clear();
    // A socket that is still open is not reopened: the link is announced again with the present
    // client_addr and password.
    if (tcp_socket->state() == QAbstractSocket::ConnectedState) {
        link_up = true;
        emit signal_timeout_disconnect_start(kWatchdogMs);
        emit signal_connect(client_addr, password);
        return;
    }
    if (waiting_for_connection)
        return;
    bool alive = true;
    const bool connected = open_and_wait(alive);
    if (!alive)
        return;
    if (!connected) {
        report_connect_failure();
        return;
    }
    // Set before the signals, because a handler that disconnects clears it again; setting it
    // afterwards would mark a closed link as open.
    link_up = true;
    QPointer<TCP_HDLC_Connector> self(this);
    emit signal_timeout_disconnect_start(kWatchdogMs);
    if (self)
        emit signal_connect(client_addr, password);
}

void TCP_HDLC_Connector::disconnect_from_device()
{
    qCDebug(lcConnection) << "Disconnecting from tcp_hdlc";
    if (tcp_socket->state() == QAbstractSocket::ConnectedState) {
        // Cleared before abort(), which emits the socket's disconnected signal during the call:
        // disconnected_tcp() then finds no link to report, and signal_disconnect goes out once,
        // from here.
        link_up = false;
        tcp_socket->abort();
        rx_buffer.clear();
        emit signal_disconnect();
    } else if (waiting_for_connection) {
        // A connect still waiting for its peer is called off; it ends without a link.
        connect_cancelled = true;
        tcp_socket->abort();
    }
}

// Data given while the socket is not connected is dropped with a debug line; the caller gets no
// error, so is_connected() has to be asked beforehand.
void TCP_HDLC_Connector::send_data(const QByteArray &data)
{
    if (tcp_socket->state() == QAbstractSocket::ConnectedState) {
        log_exchange(data, QStringLiteral("send to tcp hdlc address: ") + tcp_socket->peerAddress().toString(), true);
        tcp_socket->write(data);
    } else {
        qCDebug(lcConnection) << "Can't send to tcp socket. state:" << tcp_socket->state();
    }
}

bool TCP_HDLC_Connector::is_connected() const
{
    return tcp_socket->state() == QAbstractSocket::ConnectedState;
}

// Cuts the buffered bytes into frames and emits them one by one. A read may end inside a frame or
// hold several, so pos moves through the buffer and the used part is removed once at the end: with
// 26 bytes buffered and pos at 20, the last 6 wait for the next read. The loop tests self because
// a frame's handler may delete the transport.
void TCP_HDLC_Connector::slot_tcp_readyRead()
{
    rx_buffer.append(tcp_socket->readAll());
    QPointer<TCP_HDLC_Connector> self(this);
    int pos = 0;
    while (self) {
        QByteArray dropped;
        const auto frame = hdlc_framing::next_frame(rx_buffer, pos, hdlc_framing::Format::Hdlc, &dropped);
        if (!dropped.isEmpty())
            qCDebug(lcConnection) << "Bytes outside an HDLC frame dropped:" << log_excerpt(dropped, true);
        if (!frame)
            break;
        log_exchange(*frame, QStringLiteral("recieved from tcp hdlc address: ") + tcp_socket->peerAddress().toString(),
                     true);
        emit signal_HDLC_from_device(*frame);
    }
    if (self)
        rx_buffer.remove(0, pos);
}

// Just logs; the link is announced by connect_to_device() after its wait has ended.
void TCP_HDLC_Connector::slot_tcp_connected()
{
    log_exchange((QStringLiteral("tcp connected to ") + ip).toUtf8(), QStringLiteral("slot_tcp_connected()."), false);
}

void TCP_HDLC_Connector::disconnected_tcp()
{
    log_exchange(QByteArrayLiteral("tcp disabled (disconnected)"), QString(), false);
    if (!link_up)
        return;
    // The peer closed the link (or the network dropped it): the link is down, say so once.
    link_up = false;
    rx_buffer.clear();
    emit signal_disconnect();
}

void TCP_HDLC_Connector::slot_tcp_error(QAbstractSocket::SocketError err)
{
    Q_UNUSED(err)
    QPointer<TCP_HDLC_Connector> self(this);
    const QString error_string = tcp_socket->errorString();
    write_tcp_error(QString());
    if (!self)
        return;
    qCDebug(lcConnection) << "TCP_Error:" << error_string;
    log_exchange(error_string.toUtf8(), QStringLiteral("Error in tcp:"), false);
}

TCP_LX520_connector::TCP_LX520_connector(const QString &ip_, uint16_t port_, QObject *parent)
    : TCP_HDLC_Connector(ip_, port_, parent)
{
}

// Unlike the base class, a socket already connected is left without any signal, and success is
// told by lx520_connected alone, with no watchdog time and no signal_connect.
void TCP_LX520_connector::connect_to_device()
{
    rx_buffer.clear();
    if (tcp_socket->state() == QAbstractSocket::ConnectedState || waiting_for_connection)
        return;
    bool alive = true;
    const bool connected = open_and_wait(alive);
    if (!alive)
        return;
    if (!connected) {
        report_connect_failure();
        return;
    }
    link_up = true;
    emit lx520_connected();
}

void TCP_LX520_connector::slot_tcp_readyRead()
{
    rx_buffer.append(tcp_socket->readAll());
    log_exchange(rx_buffer, QStringLiteral("recieved from tcp hdlc address: ") + tcp_socket->peerAddress().toString(),
                 true);
    // The buffer is copied and emptied before the signal, so nothing of the object is touched
    // after a handler that may delete it.
    const QByteArray data = rx_buffer;
    rx_buffer.clear();
    emit signal_read_data(data);
}

namespace {
// Commands of the adapter's TCP protocol that carry SIM settings.
bool is_sim_command(int command)
{
    return command == 10 || command == 11;
}
// The length 3 is needed: the first byte is 0, so without it the array would be empty and
// startsWith() would match any data.
const QByteArray kLx520RequestStart("\x00\x98\x01", 3);
constexpr int kLx520CommandAt = 5; // after 00 98 01 and the two address bytes
} // namespace

// Remembers the command of each request, because masked_for_log() cannot read it from bytes that
// lack the request start. Data without that start, or of 5 bytes or fewer, leaves last_command as
// it was.
void TCP_LX520_connector::send_data(const QByteArray &data)
{
    if (data.startsWith(kLx520RequestStart) && data.size() > kLx520CommandAt)
        last_command = static_cast<uint8_t>(data.at(kLx520CommandAt));
    TCP_HDLC_Connector::send_data(data);
}

QByteArray TCP_LX520_connector::masked_for_log(const QByteArray &bytes) const
{
    QByteArray shown = without_device_key(bytes);
    const bool request = shown.startsWith(kLx520RequestStart);
    const int command = request && shown.size() > kLx520CommandAt ? static_cast<uint8_t>(shown.at(kLx520CommandAt))
                                                                   : last_command;
    // Requests keep their head and their end marks; answers their start mark and result code.
    const int keep_front = request ? kLx520CommandAt + 1 : 5;
    const int keep_back = request ? 3 : 0;
    if (is_sim_command(command) && shown.size() > keep_front + keep_back)
        shown.replace(keep_front, shown.size() - keep_front - keep_back,
                      QByteArray(shown.size() - keep_front - keep_back, '*'));
    return shown;
}
