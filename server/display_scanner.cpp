#include "server/display_scanner.h"

#include "server/keys_log.h"

#include <QEventLoop>
#include <QPointer>
#include <QTimer>

DisplayScanner::DisplayScanner(QObject *parent) : QObject(parent) {}

DisplayScanner::~DisplayScanner()
{
    delete connector;
}

uint32_t DisplayScanner::parse_meter_number(const QByteArray &packet)
{
    if (packet.isEmpty())
        return 0;
    uint32_t number = 0;
    for (int i = 0; i < 4 && i < packet.size(); ++i)
        number |= uint32_t(uint8_t(packet.at(i))) << (8 * i);
    return number;
}

KestorTypes DisplayScanner::parse_meter_type(const QByteArray &packet)
{
    if (packet.size() < 5)
        return KestorTypes(0);
    return KestorTypes(int(int8_t(packet.at(4))));
}

uint16_t DisplayScanner::parse_iter_beacon_packet(const QByteArray &packet)
{
    if (packet.isEmpty())
        return 0;
    const int n = packet.size();
    const uint16_t high = n >= 2 ? uint8_t(packet.at(n - 2)) : 0;
    return uint16_t((high << 8) | uint8_t(packet.at(n - 1)));
}

bool DisplayScanner::is_connected() const
{
    return connector && connector->is_connected();
}

MeterScanner_Connector::STATES DisplayScanner::get_state() const
{
    return connector ? connector->get_state() : MeterScanner_Connector::STOPPED;
}

void DisplayScanner::set_link_periods(int scan, int answer)
{
    scan_ms = scan;
    answer_ms = answer;
}

void DisplayScanner::set_port_name(const QString &portname)
{
    port_name = portname;
}

void DisplayScanner::enable_log_exchange(bool enable)
{
    log_exchange_enabled = enable;
}

void DisplayScanner::create_scanner()
{
    MeterScanner_Connector *old = connector;
    connector = new MeterScanner_Connector(port_name);
    delete old;
    if (scan_ms > 0 && answer_ms > 0)
        connector->set_periods(scan_ms, answer_ms);
    connector->enable_log_exchange(log_exchange_enabled);
    connect(connector, &DeviceConnector::signal_read_data, this, &DisplayScanner::data_from_serial);
    connect(connector, &DeviceConnector::signal_disconnect_on_error, this,
            &DisplayScanner::meter_scanner_disconnected_on_error);
    connect(connector, &DeviceConnector::signal_timeout_disconnect_start, this, &DisplayScanner::on_disconnect_start);
    connect(connector, &MeterScanner_Connector::sgn_scanner_stopped, this, &DisplayScanner::sgn_scanner_stopped);
    connector->connect_to_device();
}

void DisplayScanner::start_scan()
{
    create_scanner();
    connector->synchronize();
}

void DisplayScanner::stop_scan()
{
    last_meter_number = 0;
    last_iteration = 0;
    if (connector)
        connector->stop_scan();
}

void DisplayScanner::close_scanner()
{
    if (!connector)
        return;
    connector->disconnect_from_device();
    MeterScanner_Connector *old = connector;
    connector = nullptr;
    old->deleteLater();
}

void DisplayScanner::on_disconnect_start(int)
{
    stop_scan();
    emit sgn_no_data_from_display();
}

void DisplayScanner::meter_scanner_disconnected_on_error()
{
    qCDebug(lcKeys) << "Disconnected on serial error";
    last_meter_number = 0;
    last_iteration = 0;
    emit sgn_scanner_disconnected_on_error();
}

void DisplayScanner::data_from_serial(const QByteArray &data)
{
    qCDebug(lcKeys) << "DisplayScanner. Recieved data:" << DeviceConnector::without_device_key(data);
    const QList<QByteArray> pieces = data.split('\n');
    if (pieces.size() >= 2) {
        const QByteArray packet = QByteArray::fromHex(pieces.at(1).trimmed());
        qCDebug(lcKeys) << "Recieved data size=" << packet.size();
        if (packet.size() != 7) {
            qCDebug(lcKeys) << "Not beakon packet";
        } else if (!(uint8_t(packet.at(0)) == 0xEF && uint8_t(packet.at(1)) == 0x40)) {
            const uint32_t number = parse_meter_number(packet);
            const uint16_t iteration = parse_iter_beacon_packet(packet);
            if (number == 0) {
                qCDebug(lcKeys) << "RECIEVED UNKNOWN METER NUMBER";
            } else if (get_state() == MeterScanner_Connector::PREPARING_SCAN) {
                last_meter_number = number;
                last_iteration = iteration;
                qCDebug(lcKeys) << "Preapring for scan. old meter number:" << number << "iter:" << iteration;
            } else {
                const KestorTypes type = parse_meter_type(packet);
                qCDebug(lcKeys) << "number=" << number << "iter=" << iteration;
                if (!(number == last_meter_number && iteration == last_iteration))
                    emit sgn_meter_found(number, type);
            }
        }
    }
    write_next_display_data();
}

void DisplayScanner::bind_meter(uint32_t meter_number, const QString &key_meter)
{
    if (meter_number == 0)
        return;
    bind_meter_number = meter_number;
    bind_key = key_meter;
    bool reopened = false;
    if (!connector) {
        create_scanner();
    } else if (!connector->is_connected()) {
        connector->connect_to_device();
        reopened = true;
    }
    qCDebug(lcKeys) << "Begin binding meter" << meter_number;
    clear_writing_data();
    writing_data.push_back(RequestsRemoteDisplay::write_server_id);
    writing_data.push_back(RequestsRemoteDisplay::write_server_key);
    writing_data.push_back(RequestsRemoteDisplay::reset);
    write_display_data();
    if (reopened)
        write_display_data();
}

void DisplayScanner::clear_writing_data()
{
    writing_data.clear();
}

void DisplayScanner::write_display_data()
{
    if (!connector || writing_data.empty())
        return;
    try {
        current_request = writing_data.front();
        const RequestsRemoteDisplay request = current_request;
        switch (request) {
        case RequestsRemoteDisplay::write_server_id:
            qCDebug(lcKeys) << "Sending meter binding number:" << bind_meter_number;
            connector->send_data(umapRequestsDisplay.at(request) + QString::number(bind_meter_number).toLocal8Bit() +
                                 rn);
            break;
        case RequestsRemoteDisplay::write_server_key:
            // The key goes neither to the trace nor, masked by the link, to the exchange log.
            qCDebug(lcKeys) << "Sending key for binding number:";
            connector->send_data(umapRequestsDisplay.at(request) + bind_key.toLocal8Bit() + rn);
            break;
        case RequestsRemoteDisplay::reset: {
            qCDebug(lcKeys) << "Reset meter";
            QPointer<DisplayScanner> self(this);
            QEventLoop pause;
            QTimer::singleShot(reset_pause_ms, &pause, &QEventLoop::quit);
            pause.exec();
            if (!self || !connector)
                return;
            connector->send_data(umapRequestsDisplay.at(request));
            QTimer::singleShot(link_check_after_reset_ms, this, [this] {
                qCDebug(lcKeys) << "Send AT\\r\\n to meter";
                if (connector)
                    connector->send_data(umapRequestsDisplay.at(RequestsRemoteDisplay::at));
            });
            QTimer::singleShot(rebooted_after_reset_ms, this, &DisplayScanner::sgn_display_rebooted_after_bind);
            break;
        }
        default:
            break;
        }
    } catch (const std::exception &e) {
        qCWarning(lcKeys) << "Exception in write_display_data()." << e.what()
                          << "writing_data size=" << writing_data.size();
    }
}

void DisplayScanner::write_next_display_data()
{
    if (writing_data.empty())
        return;
    writing_data.pop_front();
    if (!writing_data.empty())
        write_display_data();
}
