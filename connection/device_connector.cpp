/*
 * Supplies what the transports share: stored passwords, critical messages and the exchange log. A
 * logged frame first passes the virtual masked_for_log, then masked_hex, and only the masked
 * result goes to the diagnostic output and the file. The message hook is one for the whole
 * program, not one per connector.
 */
#include "device_connector.h"

#include <QDateTime>

#include "connection/connection_log.h"
#include "connection/hdlc_framing.h"
#include "core/message_boxes.h"
#include "server/at_command_tables.h"

namespace {
// A function-local static is built on first use, so a hook can be set even while other static
// objects are still being initialised.
DeviceConnector::MessageHook &message_hook()
{
    static DeviceConnector::MessageHook hook;
    return hook;
}
} // namespace

void DeviceConnector::set_critical_message_hook(MessageHook hook)
{
    message_hook() = std::move(hook);
}

void DeviceConnector::show_critical_message(const QString &title, const QString &text)
{
    // An empty std::function tests false, so setting nullptr brings the message box back.
    if (message_hook()) {
        message_hook()(title, text);
        return;
    }
    MessageBoxes::critical(nullptr, title, text, QMessageBox::Ok);
}

DeviceConnector::DeviceConnector(QObject *parent) : QObject(parent) {}

DeviceConnector::~DeviceConnector() = default;

void DeviceConnector::set_passwords(const QByteArray &password_, const QByteArray &service_password_)
{
    password = password_;
    service_password = service_password_;
}

QByteArray DeviceConnector::TERVO5_to_HDLC(const QByteArray &payload) const
{
    return hdlc_framing::tervo5_to_pseudo_hdlc(payload);
}

QByteArray DeviceConnector::without_device_key(const QByteArray &bytes)
{
    // Masking puts one asterisk for each byte and keeps the length, so the offsets found in bytes
    // below are valid in shown too.
    QByteArray shown =
        exchange_log::masked_command_value(bytes, umapRequestsDisplay.at(RequestsRemoteDisplay::write_server_key));
    // The answer to the key query holds the key on the line after the query's echo.
    const QByteArray query = umapRequestsDisplay.at(RequestsRemoteDisplay::read_server_key).trimmed();
    // With an 8-byte query at 0 followed by "\r\nABCD\r\n", from moves from 8 to 10 and to stops
    // at 14, so four bytes are masked. If nothing follows the echo, the range is empty and nothing
    // changes.
    for (int at = bytes.indexOf(query); at >= 0; at = bytes.indexOf(query, at + query.size())) {
        int from = at + query.size();
        while (from < bytes.size() && (bytes.at(from) == '\r' || bytes.at(from) == '\n'))
            ++from;
        int to = from;
        while (to < bytes.size() && bytes.at(to) != '\r' && bytes.at(to) != '\n')
            ++to;
        // Only a line that is exactly "OK" stays readable; another answer, even an error line, is
        // masked.
        if (bytes.mid(from, to - from) != "OK")
            shown.replace(from, to - from, QByteArray(to - from, '*'));
    }
    return shown;
}

// An override must keep this mask besides adding its own, because masked_hex afterwards hides
// bytes only in HDLC frames.
QByteArray DeviceConnector::masked_for_log(const QByteArray &bytes) const
{
    return without_device_key(bytes);
}

void DeviceConnector::log_exchange(const QByteArray &data, QString label, bool hex)
{
    if (!log_exchange_enabled)
        return;
    // A device key in an AT command is hidden whichever link carries it.
    const QByteArray shown = masked_for_log(data);
    // Call this once per frame and in order: log_mask_state records whether a secret runs on into
    // the next frame, so a second call would start from the wrong state.
    const QString hex_text = exchange_log::masked_hex(shown, log_mask_state);
    const QString time_format = QStringLiteral("dd.MM.yyyy hh:mm:ss");
    // The text form lacks the HDLC mask, so a frame with hidden bytes goes out as hex whatever the
    // caller asked. An asterisk already in shown becomes "2a" and does not count as a mask here.
    if (hex || exchange_log::has_mask(hex_text)) {
        qCDebug(lcConnection).noquote() << QDateTime::currentDateTime().toString(time_format) << label << ":"
                                        << hex_text;
    } else {
        qCDebug(lcConnection).noquote() << QDateTime::currentDateTime().toString(time_format) << label << ":"
                                        << QString::fromLocal8Bit(shown);
    }
    const QString line = QDateTime::currentDateTime().toString(time_format) + QLatin1Char(':') + label +
                         QStringLiteral(" |") + hex_text + QLatin1Char('\n');
    // A failed open or write stops the file log for all connectors until exchange_log::restart(),
    // while the diagnostic output goes on.
    exchange_log::append_private(QStringLiteral("exchange.log"), line.toUtf8());
}
