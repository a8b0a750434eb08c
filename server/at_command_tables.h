#pragma once

// The AT-requests header: the command texts of the remote display and of the LX520 adapter, and the markers that
// end their answers. Every serial AT link and every page that talks to these devices takes its texts from here.

#include <QByteArray>

#include <unordered_map>

// Remote-display commands. Value 7 has no command; no_request marks "no answer awaited".
enum class RequestsRemoteDisplay : int
{
    at = 0,
    read_id = 1,
    read_server_id = 2,
    read_server_key = 3,
    write_server_id = 4,
    write_server_key = 5,
    user0_on = 6,
    sr_mode_2 = 8,
    send_ef01 = 9,
    send_status = 10,
    receive = 11,
    read_nbfi_settings = 12,
    scanner_mode_on = 13,
    scanner_mode_off = 14,
    reset = 15,
    read_flags = 16,
    write_flags = 17,
    send_payload = 18,
    no_request = 19
};

// LX520 adapter commands.
enum class RequestsLX520 : int
{
    lx_at = 0
};

// Line end of every command.
inline const QByteArray rn = QByteArrayLiteral("\r\n");
// End of every complete answer.
inline const QByteArray OKrn = QByteArrayLiteral("OK") + rn;
// The whole answer to "AT\r\n": its echo, an empty line and "OK\r\n".
inline const QByteArray AT_OK = QByteArrayLiteral("AT\r\n\r\nOK\r\n");

// Rows sent by the serial links: the link check, the binding of a display to a meter (prefixes: the value and
// "\r\n" follow), the near-connection and dongle dialogue of the NB-Fi v5 modem, the scanner mode and the reset.
// "AT+SEND_STATUS." is a prefix too: the packet id, "=?" and "\r\n" follow.
inline const std::unordered_map<RequestsRemoteDisplay, QByteArray> umapRequestsDisplay = {
    {RequestsRemoteDisplay::at, QByteArrayLiteral("AT\r\n")},
    {RequestsRemoteDisplay::write_server_id, QByteArrayLiteral("AT+SR_SERVER_ID=")},
    {RequestsRemoteDisplay::write_server_key, QByteArrayLiteral("AT+SR_SERVER_KEY=")},
    {RequestsRemoteDisplay::user0_on, QByteArrayLiteral("AT+USER.0=1\r\n")},
    {RequestsRemoteDisplay::sr_mode_2, QByteArrayLiteral("AT+SR_MODE=2\r\n")},
    {RequestsRemoteDisplay::send_ef01, QByteArrayLiteral("AT+SEND=EF01\r\n")},
    {RequestsRemoteDisplay::send_status, QByteArrayLiteral("AT+SEND_STATUS.")},
    {RequestsRemoteDisplay::receive, QByteArrayLiteral("AT+RECEIVE=?\r\n")},
    {RequestsRemoteDisplay::scanner_mode_on, QByteArrayLiteral("AT+USER.1=1\r\n")},
    {RequestsRemoteDisplay::scanner_mode_off, QByteArrayLiteral("AT+USER.1=0\r\n")},
    {RequestsRemoteDisplay::reset, QByteArrayLiteral("AT+RESET\r\n")},
};

// Row 0 is the link check, preceded by a line end; the LX520 serial link sends it after the adapter has reset.
inline const std::unordered_map<RequestsLX520, QByteArray> umapRequestsLX520 = {
    {RequestsLX520::lx_at, QByteArrayLiteral("\r\nAT\r\n")},
};
