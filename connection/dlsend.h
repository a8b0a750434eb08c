#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QString>

class QNBFi;

// One downlink sent through the cloud NB-Fi service: its payload, modem, the tag under which the service reports on
// it and the delivery state that the service's status messages move forward.
class DLSend : public QObject
{
    Q_OBJECT

public:
    enum DLPriority : int
    {
        DefaultPriority = -1,
        Priority0 = 0,
        Priority1 = 1,
        Priority2 = 2,
        Priority3 = 3,
    };
    Q_ENUM(DLPriority)

    enum Status : quint32
    {
        StatusSent = 0,      // sent, no status yet
        StatusQueued = 1,    // "dl_queued"
        StatusInProcess = 2, // "dl_inprocess"
        StatusDelivered = 3, // "dl_success"
        StatusFailed = 4,    // "dl_fault" or an error of the service
        StatusLost = 5,      // no status in time
    };

    // Source of the current time; tests replace it to age downlinks without waiting.
    using Clock = QDateTime (*)();
    static void setClock(Clock clock);
    static QDateTime now();

    DLSend(const QByteArray &payload, quint32 modem_id, QObject *parent = nullptr);

    quint32 status() const { return m_status; }
    quint32 modem_id() const { return m_modem_id; }
    QByteArray payload() const { return m_payload; }
    QString dl_tag() const { return m_dl_tag; }
    DLPriority priority() const { return m_priority; }
    qint32 bs_id() const { return m_bs_id; }
    qint32 snr() const { return m_snr; }
    qint32 noise() const { return m_noise; }
    QString phy() const { return m_phy; }
    // Milliseconds since the last status change (or creation).
    quint32 msecsOfInactivity() const;

    void setPriority(DLSend::DLPriority priority);

signals:
    void queued(uint modem_id);
    void inprocess(uint modem_id);
    void delivered(uint modem_id);
    void lost(uint modem_id);

private slots:
    void parseStatusUL(QJsonObject jobject);
    void parseError(QJsonObject jobject);

private:
    friend class QNBFi;
    // The lost check of the AMQP client: no status in time.
    void markLost();

    QByteArray m_payload;
    quint32 m_modem_id = 0;
    QString m_dl_tag;
    quint32 m_status = StatusSent;
    qint32 m_bs_id = 0;
    qint32 m_snr = 0;
    qint32 m_noise = 0;
    QString m_phy;
    DLPriority m_priority = Priority2;
    QDateTime m_last_change;
};
