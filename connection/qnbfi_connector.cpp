/*
 * Puts one 0xD3 byte before each outgoing frame and strips it from incoming ones, leaving broker
 * work to the controller. connect_to_device blocks in the controller first, then starts the
 * disconnect timeout and announces the link. Uplinks come back through the controller's signals,
 * and frames that pass the prefix check leave as signal_HDLC_from_device. The last payload is
 * kept, prefix included, so that repeat_sending can send it again when the controller asks.
 */
#include "connection/qnbfi_connector.h"

#include <QDateTime>
#include <QDebug>

#include "connection/connection_log.h"
#include "connection/qnbfi_controller.h"

QNBFiConnector::QNBFiConnector(const QString &conn_path, const QString &api_key, QObject *parent)
    : DeviceConnector(parent), m_controller(new QNBFI_Controller(this))
{
    // dispatched virtually, so a derived transport receives the data in its own override
    connect(m_controller, &QNBFI_Controller::recieved_data_from_meter, this,
            [this](QByteArray data) { server_NBFi_data_recieved(data); });
    connect(m_controller, &QNBFI_Controller::recieved_dl_mode_off, this,
            &QNBFiConnector::server_NBFi_dl_mode_off_recieved);
    connect(m_controller, &QNBFI_Controller::resend_packet, this, &QNBFiConnector::repeat_sending);
    connect(m_controller, &QNBFI_Controller::packet_delivered_to_device, this,
            &DeviceConnector::packet_delivered_to_device);
    set_rabbit_connection_params(conn_path, api_key);
}

// The controller is a child of this object, so QObject deletes it.
QNBFiConnector::~QNBFiConnector() = default;

// The controller only stores both values and reads them when it builds a client, so a change takes
// effect at the next connect.
void QNBFiConnector::set_rabbit_connection_params(const QString &conn_path, const QString &api_key)
{
    m_controller->set_conection_path(conn_path);
    m_controller->set_api_key(api_key);
}

bool QNBFiConnector::connect_controller()
{
    if (m_controller->connect_to_server(modem_id))
        return true;
    // A manual disconnect that ends the wait also returns false, but it is only logged and not
    // shown as an error.
    if (m_controller->is_disconnected_manually())
        qCDebug(lcConnection) << "MANUAL DISCONNECT";
    else
        emit error_occured(QStringLiteral("Can't connect to server NB-Fi"));
    return false;
}

void QNBFiConnector::connect_to_device()
{
    if (!connect_controller())
        return;
    emit signal_timeout_disconnect_start(watchdog_msec);
    emit signal_connect(client_addr, password);
}

void QNBFiConnector::disconnect_from_device()
{
    m_controller->disconnect_from_server();
    // With nothing stored, the resend that the controller starts a few seconds after a
    // disconnection has nothing to repeat.
    last_payload.clear();
    emit signal_disconnect();
}

bool QNBFiConnector::is_connected() const
{
    return m_controller->is_connected();
}

void QNBFiConnector::send_data(const QByteArray &data)
{
    const QByteArray payload = QByteArray(1, char(0xD3)) + data;
    log_cloud_exchange(payload, QStringLiteral("send to server NB-Fi:"));
    // Stored with its prefix, so a repeat must not add another: frame 7E A0 is kept as D3 7E A0.
    last_payload = payload;
    m_controller->send_data_to_server(payload);
}

void QNBFiConnector::server_NBFi_data_recieved(QByteArray data)
{
    log_cloud_exchange(data, QStringLiteral("recieved from server NB-Fi:"));
    if (data.isEmpty()) {
        qCDebug(lcConnection) << "EMPTY DATA FROM SERVER!";
        return;
    }
    // The cast matters where char is signed: there the byte 0xD3 reads as -45 and would never
    // equal 211.
    if (quint8(data.at(0)) != 0xD3) {
        qCDebug(lcConnection) << "No 0xD3. Ignoring packet";
        return;
    }
    emit signal_HDLC_from_device(data.mid(1));
}

void QNBFiConnector::server_NBFi_dl_mode_off_recieved(uint32_t modem_id_)
{
    qCDebug(lcConnection) << "DL_MODE is OFF. Meter number:" << modem_id_;
    emit signal_timeout_disconnect_start(dl_mode_off_watchdog_msec);
}

void QNBFiConnector::repeat_sending()
{
    // Read once, so that the decision to send and the status line logged at the end agree.
    const bool connected = is_connected();
    if (!last_payload.isEmpty() && connected) {
        log_cloud_exchange(last_payload, QStringLiteral("repeat send to server NB-Fi:"));
        m_controller->send_data_to_server(last_payload);
    } else {
        log_cloud_exchange(last_payload, QStringLiteral("No data to repeat send to server NB-Fi!:"));
    }
    log_exchange(connected ? QByteArray("Rabbit connected OK!") : QByteArray("Rabbit not connected!"), QString(),
                 false);
}

void QNBFiConnector::log_cloud_exchange(const QByteArray &payload, const QString &label)
{
    if (!log_exchange_enabled)
        return;
    // The cloud byte, or any other prefix, is shown as it is; the frame after it is masked like every frame.
    const QString hex = exchange_log::masked_hex_after_prefix(masked_for_log(payload), m_cloud_mask_state);
    const QString time_format = QStringLiteral("dd.MM.yyyy hh:mm:ss");
    qCDebug(lcConnection).noquote() << QDateTime::currentDateTime().toString(time_format) << label << ":" << hex;
    const QString line = QDateTime::currentDateTime().toString(time_format) + QLatin1Char(':') + label +
                         QStringLiteral(" |") + hex + QLatin1Char('\n');
    exchange_log::append_private(QStringLiteral("exchange.log"), line.toUtf8());
}
