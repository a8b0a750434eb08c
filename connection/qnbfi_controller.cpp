/*
 * Runs one client per connection attempt and turns its signals into those the transport
 * understands. connect_to_server replaces the client, waits for the broker, asks for the modem's
 * queue, pauses and then consumes it. Downlinks stay in the pending list until they are reported
 * delivered or a disconnection is reported. After a reconnect the payload is not resent from here:
 * resend_packet asks the transport to do it.
 */
#include "connection/qnbfi_controller.h"

#include "connection/exchange_log.h"

#include <QDateTime>
#include <QDebug>
#include <QThread>

#include <cstdio>

#define CONNECT_FN "bool QNBFI_Controller::connect_to_server(quint32)"

// Returns a reference to a function-local static, so an assignment through it changes the pause
// for every controller in the process.
int &QNBFI_Controller::queue_creation_pause_ms()
{
    static int pause = 1000;
    return pause;
}

int &QNBFI_Controller::connect_wait_ms()
{
    static int wait = 10000;
    return wait;
}

QNBFI_Controller::QNBFI_Controller(QObject *parent) : QObject(parent)
{
    // Each reported disconnection starts one countdown; a repeating timer would ask for a resend
    // every 5 s.
    m_resend_after_disconnection.setSingleShot(true);
    connect(&m_resend_after_disconnection, &QTimer::timeout, this, &QNBFI_Controller::resend_after_disconnection);
}

QNBFI_Controller::~QNBFI_Controller()
{
    // The client is created without a parent, so QObject would not delete it.
    delete m_client;
}

void QNBFI_Controller::set_conection_path(const QString &path)
{
    m_conn_path = path;
}

void QNBFI_Controller::set_api_key(const QString &api_key)
{
    m_api_key = api_key;
}

// A fresh client picks up the path and key set since the last connect. The pending list goes first
// because its raw pointers came from the old client.
void QNBFI_Controller::create_qnbfi()
{
    m_pending.clear();
    delete m_client;
    m_client = new QNBFi(m_conn_path, m_api_key, nullptr);
    connect(m_client, &QNBFi::error, this, &QNBFI_Controller::error_occured);
    connect(m_client, &QNBFi::receive, this, &QNBFI_Controller::uplink_message_recieved);
    connect(m_client, &QNBFi::disconnected, this, &QNBFI_Controller::qnbfi_disconnected);
    connect(m_client, &QNBFi::unknownTypeReceived, this, &QNBFI_Controller::unknownTypeReceivedData);
    connect(m_client, &QNBFi::connected, this, &QNBFI_Controller::qnbfi_connected);
    m_client->setWriteTimeout(1000);
}

// Blocks the caller: with the defaults, the two waits of up to 10 s and the 1 s pause add up to
// about 21 s. If only the queue step fails, the client stays in place until the next call replaces
// it.
bool QNBFI_Controller::connect_to_server(quint32 modem_id)
{
    create_qnbfi();
    m_modem_id = modem_id;
    QNBFi *client = m_client;

    if (!client->connect(true, connect_wait_ms())) {
        qCDebug(lcConnection) << CONNECT_FN << "Can't connect to server rabbit";
        return false;
    }
    const QString queue = client->createULqueue(QString::number(modem_id), 1000, 60);
    // give the service time to create the queue
    QThread::msleep(ulong(queue_creation_pause_ms()));
    if (client != m_client)
        return false;
    const bool ok = client->connectULqueue(queue, true, connect_wait_ms());
    qCDebug(lcConnection) << CONNECT_FN << (ok ? "Connected to UL queue:" : "Unable to connect to UL queue:")
                          << QNBFi::mask_queue_name(queue);
    return ok;
}

void QNBFI_Controller::disconnect_from_server()
{
    // The client is kept after disconnecting, so is_disconnected_manually can still answer.
    if (m_client)
        m_client->disconnect_from_host();
}

bool QNBFI_Controller::is_connected() const
{
    return m_client && m_client->isConnected();
}

bool QNBFI_Controller::is_disconnected_manually() const
{
    return m_client && m_client->is_disconnected_manually();
}

void QNBFI_Controller::dl_mode_off_recieved(quint32 modem_id)
{
    if (modem_id == m_modem_id)
        emit recieved_dl_mode_off(modem_id);
}

void QNBFI_Controller::send_data_to_server(QByteArray data)
{
    if (!m_client)
        return;
    DLSend *dl = m_client->send(data, m_modem_id);
    if (dl) {
        connect(dl, &DLSend::delivered, this, &QNBFI_Controller::dl_delivered_to_meter);
        m_pending.append(dl);
        qCDebug(lcConnection) << "DL TAG Sending packet:" << dl->dl_tag();
    } else {
        exchange_log::MaskState mask;
        qCDebug(lcConnection).noquote() << "send dl = nullptr! data not sended. data:"
                                        << exchange_log::masked_hex_after_prefix(data, mask);
    }
}

void QNBFI_Controller::dl_delivered_to_meter(uint modem_id)
{
    // The signal carries only the modem number, so sender() tells which downlink it was; a direct
    // call has no sender and is ignored.
    auto *dl = qobject_cast<DLSend *>(sender());
    if (!dl)
        return;
    // Copied before the emit, so the signal's arguments do not depend on the downlink object
    // staying alive.
    const QByteArray payload = dl->payload();
    const QString tag = dl->dl_tag();
    m_pending.removeAll(dl);
    emit packet_delivered_to_device(modem_id, payload, tag);
}

void QNBFI_Controller::uplink_message_recieved(ULReceived ul)
{
    if (ul.modem_id != m_modem_id)
        return;
    // An uplink marked OFF is reported as a mode change only; its payload is not passed on.
    if (ul.dl_mode == QLatin1String("OFF"))
        dl_mode_off_recieved(ul.modem_id);
    else
        emit recieved_data_from_meter(ul.payload);
}

void QNBFI_Controller::qnbfi_connected()
{
    qCDebug(lcConnection).noquote() << QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"))
                                    << "Rabbit connected!";
    // A reported disconnection empties the pending list, so entries found here outlived an
    // unreported one. Example: disconnection reported at 0 s and client back at 2 s gives a resend
    // at 2.1 s, and stopping the 5 s timer prevents a second one.
    if (!m_pending.isEmpty() || m_resend_owed) {
        // A resend owed from a reported disconnection goes out now rather than being lost.
        m_resend_owed = false;
        m_resend_after_disconnection.stop();
        QTimer::singleShot(100, this, &QNBFI_Controller::resend_packet);
    }
}

void QNBFI_Controller::qnbfi_disconnected()
{
    qCDebug(lcConnection).noquote() << QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"))
                                    << "Rabbit disconnected!";
    m_pending.clear();
    // No resend is owed after a manual disconnect, although the timer below starts in either case.
    m_resend_owed = !(m_client && m_client->is_disconnected_manually());
    m_resend_after_disconnection.start(resend_after_disconnection_ms);
}

void QNBFI_Controller::resend_after_disconnection()
{
    // If the client is still away the flag stays set, and qnbfi_connected makes up for the resend
    // later.
    if (is_connected())
        m_resend_owed = false;
    emit resend_packet();
}

void QNBFI_Controller::unknownTypeReceivedData(QJsonObject data)
{
    Q_UNUSED(data)
}

void QNBFI_Controller::error_occured(QString error)
{
    const QByteArray line = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss,zzz")).toUtf8() +
                            " QNBFI ERROR: " + error.toUtf8() + "\n";
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    // Flushed at once, so the line also appears promptly when stdout is a buffered pipe or file.
    std::fflush(stdout);
}
