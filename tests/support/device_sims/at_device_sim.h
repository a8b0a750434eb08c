#pragma once

// A device that takes AT command lines ending in CR LF and answers each with its echo, the scripted reply lines
// and "OK\r\n", in one write. "AT+RESET" is echoed without "OK" (the device restarts instead of answering).

#include "serial_device_sim.h"

#include <QHash>

class AtDeviceSim : public SerialDeviceSim
{
    Q_OBJECT

public:
    explicit AtDeviceSim(QObject *parent = nullptr);

    // The whole answer to a command line (given without its line end); replaces the default answer.
    void set_answer(const QByteArray &command, const QByteArray &whole_answer)
    {
        answers_by_command[command] = whole_answer;
    }
    // The next answer (to the command line `command` when given) comes after `bytes` (a line the device sends on its
    // own, a late answer): in the same write, or with `own_write` in a write of their own, the answer following a
    // little later.
    void lead_next_answer(const QByteArray &bytes, bool own_write = false, const QByteArray &command = QByteArray())
    {
        lead = bytes;
        lead_own_write = own_write;
        lead_command = command;
    }
    void remove_answer(const QByteArray &command) { answers_by_command.remove(command); }
    // Command lines received, without line ends (empty lines skipped).
    const QList<QByteArray> &command_lines() const { return lines; }
    void clear_records() override
    {
        SerialDeviceSim::clear_records();
        lines.clear();
    }

protected:
    void on_bytes(const QByteArray &bytes) override;
    // The answer to one command line; raw holds the command as it came, leading line ends included.
    virtual QByteArray answer_for(const QByteArray &line, const QByteArray &raw);

private:
    QByteArray buffer;
    QByteArray pending_raw;
    QHash<QByteArray, QByteArray> answers_by_command;
    QByteArray lead;
    bool lead_own_write = false;
    QByteArray lead_command;
    QList<QByteArray> lines;
};
