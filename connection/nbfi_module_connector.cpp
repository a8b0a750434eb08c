/*
 * Hands command bytes to m_controller and passes the server's data on through
 * signal_HDLC_from_device, logging both directions.
 */
#include "connection/nbfi_module_connector.h"

#include "connection/qnbfi_controller.h"

namespace {

// The meter password command (EF 23) carries the meter's high-level password: only its head reaches the log.
QByteArray loggable(const QByteArray &data)
{
    static const QByteArray password_command = QByteArray::fromHex("EF23");
    return data.startsWith(password_command) ? password_command : data;
}

} // namespace

NBFiModuleConnector::NBFiModuleConnector(const QString &conn_path, const QString &api_key, QObject *parent)
    : QNBFiConnector(conn_path, api_key, parent)
{
}

void NBFiModuleConnector::connect_to_device()
{
    // If the controller does not connect, module_connected is not emitted.
    if (connect_controller())
        emit module_connected();
}

void NBFiModuleConnector::send_data(const QByteArray &data)
{
    log_exchange(loggable(data), QStringLiteral("Send to NBFi-module:"), true);
    // The shortened form is for the log alone; the full bytes are kept and sent.
    last_payload = data;
    m_controller->send_data_to_server(data);
}

void NBFiModuleConnector::server_NBFi_data_recieved(QByteArray data)
{
    log_exchange(loggable(data), QStringLiteral("Recieved from server NB-Fi:"), true);
    emit signal_HDLC_from_device(data);
}
