/*
 * Owns the serial port and passes what arrives to the subclass, which replies through answer().
 * Input and answers are both recorded, and answer() also keeps their order while a split answer is
 * under way. Silence is only a flag here: subclasses check it, and answer() itself does not.
 */
#include "serial_device_sim.h"

#include <QTimer>

SerialDeviceSim::SerialDeviceSim(QObject *parent) : QObject(parent), port(new QSerialPort(this))
{
    connect(port, &QSerialPort::readyRead, this, &SerialDeviceSim::port_ready_read);
}

SerialDeviceSim::~SerialDeviceSim() = default;

bool SerialDeviceSim::open(const QString &port_name)
{
    port->setPortName(port_name);
    port->setBaudRate(QSerialPort::Baud115200);
    port->setDataBits(QSerialPort::Data8);
    port->setParity(QSerialPort::NoParity);
    port->setStopBits(QSerialPort::OneStop);
    port->setFlowControl(QSerialPort::NoFlowControl);
    return port->open(QIODevice::ReadWrite);
}

void SerialDeviceSim::close()
{
    if (port->isOpen())
        port->close();
}

QByteArray SerialDeviceSim::received() const
{
    QByteArray all;
    for (const QByteArray &chunk : chunks)
        all += chunk;
    return all;
}

void SerialDeviceSim::clear_records()
{
    chunks.clear();
    written.clear();
}

void SerialDeviceSim::split_next_answer(int split_at, int split_delay_ms)
{
    split_pending = true;
    split_position = split_at;
    split_delay = split_delay_ms;
}

void SerialDeviceSim::answer(const QByteArray &bytes)
{
    if (!port->isOpen() || bytes.isEmpty())
        return;
    // Recorded when asked for, so a split or held answer is listed before all its bytes are out.
    written.append(bytes);
    if (split_in_progress) {
        // A device finishes one answer before it starts the next.
        held_back.append(bytes);
        return;
    }
    // A single byte cannot be cut, so it goes out whole and the split stays pending for a longer
    // answer.
    if (!split_pending || bytes.size() < 2) {
        port->write(bytes);
        port->flush();
        return;
    }
    split_pending = false;
    split_in_progress = true;
    // For 10 bytes, a position of 4 gives 4 and 6, while 0 or 12 gives 5 and 5.
    const int cut = (split_position > 0 && split_position < bytes.size()) ? split_position : bytes.size() / 2;
    port->write(bytes.left(cut));
    port->flush();
    const QByteArray rest = bytes.mid(cut);
    QTimer::singleShot(split_delay, this, [this, rest] {
        split_in_progress = false;
        if (!port->isOpen())
            return;
        // Answers held during the delay follow the rest in the same write, in the order they were
        // made.
        QByteArray out = rest;
        for (const QByteArray &later : held_back)
            out += later;
        held_back.clear();
        port->write(out);
        port->flush();
    });
}

void SerialDeviceSim::port_ready_read()
{
    const QByteArray bytes = port->readAll();
    if (bytes.isEmpty())
        return;
    chunks.append(bytes);
    // Directly connected listeners run before the subclass can reply.
    emit bytes_received(bytes);
    on_bytes(bytes);
}
