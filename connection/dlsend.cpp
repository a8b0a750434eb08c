/*
 * Tracks one downlink from creation to delivery, failure or loss. Each object draws a unique tag,
 * and parseStatusUL takes only messages that carry both its modem and that tag, updating the
 * fields before it emits a signal. The time of the last accepted message gives the inactivity.
 */
#include "connection/dlsend.h"

#include <QUuid>

namespace {
// Shared by all downlinks; null means the system time.
DLSend::Clock g_clock = nullptr;
}

void DLSend::setClock(Clock clock)
{
    g_clock = clock;
}

QDateTime DLSend::now()
{
    return g_clock ? g_clock() : QDateTime::currentDateTime();
}

DLSend::DLSend(const QByteArray &payload, quint32 modem_id, QObject *parent)
    : QObject(parent), m_payload(payload), m_modem_id(modem_id),
      m_dl_tag(QUuid::createUuid().toString(QUuid::WithoutBraces)), m_last_change(now())
{
}

quint32 DLSend::msecsOfInactivity() const
{
    const qint64 ms = m_last_change.msecsTo(now());
    // A clock set back must not make a fresh downlink look ancient.
    if (ms <= 0)
        return 0;
    // Capped at about 49.7 days, since a plain cast would wrap: 4294967296 ms would read as 0.
    return ms > qint64(0xFFFFFFFFu) ? 0xFFFFFFFFu : quint32(ms);
}

void DLSend::setPriority(DLSend::DLPriority priority)
{
    m_priority = priority;
}

void DLSend::parseStatusUL(QJsonObject jobject)
{
    // Going through a 64-bit integer keeps ids above 2147483647, such as 3000000000, which toInt()
    // would turn into 0.
    if (quint32(jobject.value(QStringLiteral("modem_id")).toVariant().toLongLong()) != m_modem_id)
        return;
    // The tag tells apart several downlinks to the same modem; a message without one gives an
    // empty string and is dropped.
    if (jobject.value(QStringLiteral("status_id")).toString() != m_dl_tag)
        return;
    // Restarts the inactivity count even when the message type below is unknown and the status
    // stays as it was.
    m_last_change = now();

    const QString type = jobject.value(QStringLiteral("msg_type")).toString();
    if (type == QLatin1String("dl_queued")) {
        m_status = StatusQueued;
        m_phy = jobject.value(QStringLiteral("dl_phy")).toString();
        emit queued(m_modem_id);
    } else if (type == QLatin1String("dl_inprocess")) {
        m_status = StatusInProcess;
        m_phy = jobject.value(QStringLiteral("dl_phy")).toString();
        emit inprocess(m_modem_id);
    } else if (type == QLatin1String("dl_success")) {
        m_status = StatusDelivered;
        m_bs_id = jobject.value(QStringLiteral("bs_id")).toInt();
        m_snr = jobject.value(QStringLiteral("snr")).toInt();
        m_noise = jobject.value(QStringLiteral("noise")).toInt();
        m_phy = jobject.value(QStringLiteral("phy")).toString();
        emit delivered(m_modem_id);
    } else if (type == QLatin1String("dl_fault")) {
        // A fault leaves snr and noise at their earlier values, as only "dl_success" sets them.
        m_status = StatusFailed;
        m_bs_id = jobject.value(QStringLiteral("bs_id")).toInt();
        m_phy = jobject.value(QStringLiteral("dl_phy")).toString();
        emit lost(m_modem_id);
    }
}

// Checks neither modem nor tag, so whoever calls or connects it decides which downlink fails.
void DLSend::parseError(QJsonObject jobject)
{
    Q_UNUSED(jobject)
    m_status = StatusFailed;
    m_last_change = now();
    emit lost(m_modem_id);
}

// Leaves m_last_change alone, so inactivity keeps growing. The lost signal also reports failures,
// and a listener tells the two apart by status().
void DLSend::markLost()
{
    m_status = StatusLost;
    emit lost(m_modem_id);
}
