#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// Helpers of "exchange.log": the log must never show a password or a key, and the file is private to the user.
namespace exchange_log {

// Carries what one frame tells about the next one: a secret that continues in the next segment or block.
struct MaskState
{
    bool secret_continues = false;
};

// Lower-case hex of a frame as it goes to the log, two characters per byte, with every byte that carries a secret
// shown as "**": the authentication value of an AARQ, the data of a set or action on an association object
// (class 15: passwords, secrets, HLS replies) or a security set-up object (class 64: keys), and the following
// segments or blocks of such a request. Bytes that are not an HDLC frame of the client are shown unchanged.
QString masked_hex(const QByteArray &data, MaskState &state);

// As masked_hex, for a frame that may carry a prefix of its link before the HDLC frame (the cloud byte 0xD3, a
// modem's header): the bytes before the first frame start are shown as they are, the frame from there on masked.
QString masked_hex_after_prefix(const QByteArray &data, MaskState &state);

// The bytes with the value of every `command` in them (up to the end of its line) shown as '*': a device key sent
// with an AT command, or echoed back by the device, never reaches a log in the clear.
QByteArray masked_command_value(const QByteArray &data, const QByteArray &command);

// True when masked_hex hid at least one byte.
bool has_mask(const QString &hex);

// Appends one line to the file, creating it readable and writable by the owner only. A line that cannot be written
// (a full disk, a folder that went away) stops the log: later lines are not tried until restart(), and the failure
// handler is called once, with the file and the reason.
void append_private(const QString &path, const QByteArray &line);

// Called once when the log stops, on the thread that tried to write; the handler must not block.
using FailureHandler = std::function<void(const QString &path, const QString &reason)>;
void set_failure_handler(FailureHandler handler);
// The log was switched on again: the next line is tried again.
void restart();
// The log stopped after a failed write.
bool stopped();

// Appends one line to the file with the ordinary permissions. Fails silently.
void append_plain(const QString &path, const QByteArray &line);

} // namespace exchange_log
