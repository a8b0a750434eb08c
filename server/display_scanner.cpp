/*
 * Listens to a remote display through MeterScanner_Connector, reports the meters whose packets it
 * receives, and binds the display to one meter. A binding is a queue of commands, writing_data,
 * whose front is the one in flight: the server id, the key, then the reset. The echo of the first
 * two moves the queue on; a refusal, a timeout or a lost link ends it with sgn_bind_failed.
 * bind_generation changes whenever a binding ends, so delayed steps can tell that they belong to
 * an earlier one.
 */
#include "server/display_scanner.h"

#include "server/keys_log.h"

#include <QEventLoop>
#include <QPointer>
#include <QTimer>

namespace {
// The first line of a reply chunk, without its line end.
QByteArray first_line(const QByteArray &data)
{
    const int end = data.indexOf('\n');
    return (end < 0 ? data : data.left(end)).trimmed();
}
} // namespace

DisplayScanner::DisplayScanner(QObject *parent) : QObject(parent), bind_answer_timer(new QTimer(this))
{
    bind_answer_timer->setSingleShot(true);
    connect(bind_answer_timer, &QTimer::timeout, this, &DisplayScanner::bind_answer_timeout);
}

DisplayScanner::~DisplayScanner()
{
    // The connector is created without a parent, so nothing else deletes it.
    delete connector;
}

uint32_t DisplayScanner::parse_meter_number(const QByteArray &packet)
{
    if (packet.isEmpty())
        return 0;
    // The lowest byte comes first: 78 56 34 12 (hex) gives 0x12345678, or 305419896. The cast to
    // uint8_t keeps a byte above 0x7F from being sign-extended over the others. A packet under
    // four bytes fills only the low part.
    uint32_t number = 0;
    for (int i = 0; i < 4 && i < packet.size(); ++i)
        number |= uint32_t(uint8_t(packet.at(i))) << (8 * i);
    return number;
}

KestorTypes DisplayScanner::parse_meter_type(const QByteArray &packet)
{
    if (packet.size() < 5)
        return KestorTypes(0);
    // The fifth byte is read as signed, so 0xFF gives -1.
    return KestorTypes(int(int8_t(packet.at(4))));
}

uint16_t DisplayScanner::parse_iter_beacon_packet(const QByteArray &packet)
{
    if (packet.isEmpty())
        return 0;
    // The last two bytes hold the counter with the high byte first, the reverse of the meter
    // number: 01 02 gives 258.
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
    // The connector gets these periods only in create_scanner, so a running link keeps its old
    // ones. The answer time also limits each binding step, from the next command sent.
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
    // The old connector is gone before the new one connects, and its signal connections go with
    // it, so each handler is attached to the current link only.
    delete old;
    if (scan_ms > 0 && answer_ms > 0)
        connector->set_periods(scan_ms, answer_ms);
    connector->enable_log_exchange(log_exchange_enabled);
    connect(connector, &DeviceConnector::signal_read_data, this, &DisplayScanner::data_from_serial);
    connect(connector, &DeviceConnector::signal_disconnect_on_error, this,
            &DisplayScanner::meter_scanner_disconnected_on_error);
    connect(connector, &DeviceConnector::signal_timeout_disconnect_start, this, &DisplayScanner::on_disconnect_start);
    connect(connector, &MeterScanner_Connector::sgn_scanner_stopped, this, &DisplayScanner::sgn_scanner_stopped);
    connect(connector, &MeterScanner_Connector::sgn_command_refused, this, &DisplayScanner::command_refused);
    // Comes after the connections above, so that an error raised while the port opens already
    // reaches this object.
    connector->connect_to_device();
}

void DisplayScanner::start_scan()
{
    create_scanner();
    connector->synchronize();
}

void DisplayScanner::stop_scan()
{
    // Zero matches no packet that gets as far as the comparison, because number 0 is sorted out
    // earlier; the next scan therefore starts with nothing held back.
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
    // The pointer is cleared at once while the object lives until the event loop runs, so this can
    // be called from a slot that the connector itself has triggered.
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
    // A slot of the signal below may delete this scanner, so the pointer is tested before any
    // member is used again.
    QPointer<DisplayScanner> self(this);
    emit sgn_scanner_disconnected_on_error();
    // Once the reset is written the display restarts; before, the binding cannot go on.
    if (self && is_binding() && !bind_reset_sent)
        fail_binding(BindFailure::display_lost);
}

void DisplayScanner::data_from_serial(const QByteArray &data)
{
    qCDebug(lcKeys) << "DisplayScanner. Recieved data:" << DeviceConnector::without_device_key(data);
    const QList<QByteArray> pieces = data.split('\n');
    // The first line is the echo and the second holds the packet as hex text. A chunk without a
    // second line can still be the answer to a binding step, tested at the end.
    if (pieces.size() >= 2) {
        const QByteArray packet = QByteArray::fromHex(pieces.at(1).trimmed());
        qCDebug(lcKeys) << "Recieved data size=" << packet.size();
        if (packet.size() != 7) {
            qCDebug(lcKeys) << "Not beakon packet";
        } else if (!(uint8_t(packet.at(0)) == 0xEF && uint8_t(packet.at(1)) == 0x40)) {
            // Example: 78 56 34 12 05 00 2A is meter 305419896, type 5, iteration 42.
            const uint32_t number = parse_meter_number(packet);
            const uint16_t iteration = parse_iter_beacon_packet(packet);
            if (number == 0) {
                qCDebug(lcKeys) << "RECIEVED UNKNOWN METER NUMBER";
            } else if (get_state() == MeterScanner_Connector::PREPARING_SCAN) {
                // A packet that arrives while the scan is being prepared is an old one. It is
                // remembered so that its repetition is not reported as a find; the same meter with
                // another iteration is.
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
    // A binding step goes on only on the echo of its own command: a late poll answer or a repeated answer is not it.
    if (answers_bind_step(data))
        write_next_display_data();
}

bool DisplayScanner::answers_bind_step(const QByteArray &data) const
{
    if (bind_command.isEmpty() || (current_request != RequestsRemoteDisplay::write_server_id &&
                                   current_request != RequestsRemoteDisplay::write_server_key))
        return false;
    // Both sides are trimmed, so for meter 12345 the first line has to be "AT+SR_SERVER_ID=12345",
    // with or without a carriage return. The reset is not matched here, as the display restarts
    // instead of echoing it.
    return first_line(data) == bind_command.trimmed();
}

void DisplayScanner::command_refused(const QByteArray &answer)
{
    // bind_command is empty between two steps, including the pause before the reset, so a refusal
    // arriving then belongs to some other command.
    if (!is_binding() || bind_command.isEmpty())
        return;
    // An error line without an echo answers the command in flight; one behind another command's echo does not.
    const QByteArray echo = first_line(answer);
    if (!echo.startsWith("AT_PARAM_ERROR") && echo != bind_command.trimmed()) {
        qCDebug(lcKeys) << "Refusal of another command ignored while binding";
        return;
    }
    fail_binding(BindFailure::refused);
}

void DisplayScanner::bind_answer_timeout()
{
    if (is_binding())
        fail_binding(BindFailure::no_answer);
}

void DisplayScanner::end_binding()
{
    bind_answer_timer->stop();
    clear_writing_data();
    current_request = RequestsRemoteDisplay::no_request;
    bind_command.clear();
    bind_reset_sent = false;
    // Makes the pause and the timers of the reset step, which compare their saved number with this
    // one, give up.
    ++bind_generation;
}

void DisplayScanner::fail_binding(BindFailure failure)
{
    // The step is saved because end_binding overwrites current_request. The signal goes out last,
    // when the state is already clear, so a slot may start a new binding straight away.
    const RequestsRemoteDisplay step = current_request;
    qCDebug(lcKeys) << "Binding failed:" << failure << "at step" << int(step);
    end_binding();
    emit sgn_bind_failed(failure, step);
}

void DisplayScanner::bind_meter(uint32_t meter_number, const QString &key_meter)
{
    if (meter_number == 0)
        return;
    // Drops a binding still under way without sgn_bind_failed. It has to come before the queue is
    // filled, since it empties writing_data.
    end_binding();
    bind_meter_number = meter_number;
    bind_key = key_meter;
    if (!connector)
        create_scanner();
    else if (!connector->is_connected())
        connector->connect_to_device();
    if (!connector || !connector->is_connected()) {
        // The link has told that its port does not open.
        qCDebug(lcKeys) << "Binding not started: the display's port is closed";
        return;
    }
    qCDebug(lcKeys) << "Begin binding meter" << meter_number;
    writing_data.push_back(RequestsRemoteDisplay::write_server_id);
    writing_data.push_back(RequestsRemoteDisplay::write_server_key);
    writing_data.push_back(RequestsRemoteDisplay::reset);
    // Sends only the first command; the others follow from write_next_display_data as the echoes
    // arrive.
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
    const int answer_time = answer_ms > 0 ? answer_ms : MeterScanner_Connector::DEFAULT_ANSWER_MS;
    try {
        // The front is read but not removed: it stays queued until its echo comes or the binding
        // ends.
        current_request = writing_data.front();
        const RequestsRemoteDisplay request = current_request;
        switch (request) {
        case RequestsRemoteDisplay::write_server_id:
            qCDebug(lcKeys) << "Sending meter binding number:" << bind_meter_number;
            // Stored before sending, so that the echo can be compared with exactly what went out,
            // such as "AT+SR_SERVER_ID=12345" and the line end.
            bind_command = umapRequestsDisplay.at(request) + QString::number(bind_meter_number).toLocal8Bit() + rn;
            connector->send_data(bind_command);
            bind_answer_timer->start(answer_time);
            break;
        case RequestsRemoteDisplay::write_server_key:
            // The key goes neither to the trace nor, masked by the link, to the exchange log.
            qCDebug(lcKeys) << "Sending key for binding number:";
            bind_command = umapRequestsDisplay.at(request) + bind_key.toLocal8Bit() + rn;
            connector->send_data(bind_command);
            bind_answer_timer->start(answer_time);
            break;
        case RequestsRemoteDisplay::reset: {
            qCDebug(lcKeys) << "Reset meter";
            // The pause runs a nested event loop, in which this object may be deleted, the link
            // closed or another binding begun. Each of these is tested after exec(), before
            // anything is sent.
            const quint32 generation = bind_generation;
            QPointer<DisplayScanner> self(this);
            QEventLoop pause;
            QTimer::singleShot(reset_pause_ms, &pause, &QEventLoop::quit);
            pause.exec();
            if (!self || !connector || generation != bind_generation)
                return;
            // The display restarts instead of answering: only a refusal of the reset is waited for.
            bind_command = umapRequestsDisplay.at(request);
            bind_reset_sent = true;
            connector->send_data(bind_command);
            QTimer::singleShot(link_check_after_reset_ms, this, [this, generation] {
                if (generation != bind_generation)
                    return;
                qCDebug(lcKeys) << "Send AT\\r\\n to meter";
                if (connector)
                    connector->send_data(umapRequestsDisplay.at(RequestsRemoteDisplay::at));
            });
            // This delay running out is what counts as success, since the reset brings no
            // confirmation. A refusal or a new binding before then changes the generation and the
            // signal is not sent.
            QTimer::singleShot(rebooted_after_reset_ms, this, [this, generation] {
                if (generation != bind_generation)
                    return;
                end_binding();
                emit sgn_display_rebooted_after_bind();
            });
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
    // Stopped before the next command, which starts the timer anew if it awaits an echo; the reset
    // does not, and a timer left running would fail the binding during its wait.
    bind_answer_timer->stop();
    bind_command.clear();
    writing_data.pop_front();
    if (!writing_data.empty())
        write_display_data();
}
