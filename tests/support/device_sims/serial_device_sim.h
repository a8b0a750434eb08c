#pragma once

// Base of the device simulators: one end of a serial line, every host write recorded, every answer written in one
// write unless a split is asked for.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSerialPort>

class SerialDeviceSim : public QObject
{
    Q_OBJECT

public:
    explicit SerialDeviceSim(QObject *parent = nullptr);
    ~SerialDeviceSim() override;

    bool open(const QString &port_name);
    void close();

    // Raw chunks as the host's writes arrived (one chunk per read of the port) and all bytes joined.
    const QList<QByteArray> &received_chunks() const { return chunks; }
    QByteArray received() const;
    // Every answer written so far, each as it was meant (a split answer counts once).
    const QList<QByteArray> &answers() const { return written; }
    virtual void clear_records();

    // The next answer goes out in two writes, the second after split_delay_ms, cut after split_at bytes
    // (the middle when split_at is 0 or out of range).
    void split_next_answer(int split_at = 0, int split_delay_ms = 30);
    // While silent the device takes bytes but answers nothing.
    void set_silent(bool on) { silent = on; }
    bool is_silent() const { return silent; }

    // Writes bytes as the device would, in one write (or split, see above).
    void answer(const QByteArray &bytes);

signals:
    void bytes_received(const QByteArray &bytes);

protected:
    virtual void on_bytes(const QByteArray &bytes) = 0;

private slots:
    void port_ready_read();

private:
    QSerialPort *port = nullptr;
    QList<QByteArray> chunks;
    QList<QByteArray> written;
    bool silent = false;
    bool split_pending = false;
    bool split_in_progress = false;
    QList<QByteArray> held_back;
    int split_position = 0;
    int split_delay = 30;
};
