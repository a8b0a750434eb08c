#pragma once

// Remote display on its serial link: "AT\r\n" is answered "AT\r\n\r\nOK\r\n"; the display rows read and write its
// serial number, the meter it is bound to and that meter's key, each answered with its echo, the value line (for a
// read) and "OK"; "AT+RESET" is echoed without "OK". A value the display cannot take (or a command the test has it
// refuse) is answered "AT_PARAM_ERROR\r\n" alone, without echo or "OK". Other commands get their echo, the scripted
// reply lines and "OK".

#include "at_device_sim.h"

#include <optional>

// What a remote display keeps: its own number, the bound meter and the key for it.
class DisplayRows
{
public:
    quint32 id = 0;
    quint32 server_id = 0;
    QByteArray server_key;
    int resets = 0;
    // Commands beginning with this text are refused as a value the display cannot take.
    QByteArray refuse;

    // The answer to a display row, or nothing when the line is none of them.
    std::optional<QByteArray> answer(const QByteArray &line, const QByteArray &raw);
};

class DisplaySim : public AtDeviceSim
{
    Q_OBJECT

public:
    explicit DisplaySim(QObject *parent = nullptr) : AtDeviceSim(parent) {}

    DisplayRows rows;

    // Answers go out this long after their command; a command that arrives while an answer is still due is
    // counted as sent too early.
    void set_answer_delay(int msec) { delay_ms = msec; }
    int commands_before_answer() const { return early; }
    void clear_records() override;

protected:
    QByteArray answer_for(const QByteArray &line, const QByteArray &raw) override;

private:
    int delay_ms = 0;
    int due = 0;
    int early = 0;
};
