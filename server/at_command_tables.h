#pragma once

// The AT-requests header: the command texts of the remote display and of the LX520 adapter, and the markers that
// end their answers. Every serial AT link and every page that talks to these devices takes its texts from here.
//
// A command ending in "=" is a prefix: the sender appends "?" and "\r\n" to query the parameter, or the value and
// "\r\n" to set it. A command ending in "\r\n" is sent unchanged.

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

// LX520 adapter commands. The values do not follow the parameter numbers (user_17 is 16, user_16 is 17; user_7 is
// 10, user_5 is 11): senders use the enumerators, never the positions.
enum class RequestsLX520 : int
{
    lx_at = 0,
    user_0 = 1,
    user_20 = 2,
    user_1 = 3,
    user_21 = 4,
    user_2 = 5,
    user_3 = 6,
    user_23 = 7,
    user_4 = 8,
    user_24 = 9,
    user_7 = 10,
    user_5 = 11,
    user_6_off = 12,
    user_6_on = 13,
    read_user_9 = 14,
    user_10 = 15,
    user_17 = 16,
    user_16 = 17,
    read_user_12 = 18,
    user_13 = 19,
    read_user_14 = 20,
    read_user_11 = 21,
    user_18 = 22
};

// Line end of every command.
inline const QByteArray rn = QByteArrayLiteral("\r\n");
// End of every complete answer.
inline const QByteArray OKrn = QByteArrayLiteral("OK") + rn;
// The whole answer to "AT\r\n": its echo, an empty line and "OK\r\n".
inline const QByteArray AT_OK = QByteArrayLiteral("AT\r\n\r\nOK\r\n");

// "AT+SEND_STATUS." is the only row ending in neither "=" nor a line end: the packet id, "=?" and "\r\n" follow.
inline const std::unordered_map<RequestsRemoteDisplay, QByteArray> umapRequestsDisplay = {
    {RequestsRemoteDisplay::at, QByteArrayLiteral("AT\r\n")},
    {RequestsRemoteDisplay::read_id, QByteArrayLiteral("AT+ID=?\r\n")},
    {RequestsRemoteDisplay::read_server_id, QByteArrayLiteral("AT+SR_SERVER_ID=?\r\n")},
    {RequestsRemoteDisplay::read_server_key, QByteArrayLiteral("AT+SR_SERVER_KEY=?\r\n")},
    {RequestsRemoteDisplay::write_server_id, QByteArrayLiteral("AT+SR_SERVER_ID=")},
    {RequestsRemoteDisplay::write_server_key, QByteArrayLiteral("AT+SR_SERVER_KEY=")},
    {RequestsRemoteDisplay::user0_on, QByteArrayLiteral("AT+USER.0=1\r\n")},
    {RequestsRemoteDisplay::sr_mode_2, QByteArrayLiteral("AT+SR_MODE=2\r\n")},
    {RequestsRemoteDisplay::send_ef01, QByteArrayLiteral("AT+SEND=EF01\r\n")},
    {RequestsRemoteDisplay::send_status, QByteArrayLiteral("AT+SEND_STATUS.")},
    {RequestsRemoteDisplay::receive, QByteArrayLiteral("AT+RECEIVE=?\r\n")},
    {RequestsRemoteDisplay::read_nbfi_settings, QByteArrayLiteral("AT+NBFI_SETTINGS=?\r\n")},
    {RequestsRemoteDisplay::scanner_mode_on, QByteArrayLiteral("AT+USER.1=1\r\n")},
    {RequestsRemoteDisplay::scanner_mode_off, QByteArrayLiteral("AT+USER.1=0\r\n")},
    {RequestsRemoteDisplay::reset, QByteArrayLiteral("AT+RESET\r\n")},
    {RequestsRemoteDisplay::read_flags, QByteArrayLiteral("AT+FLAGS=?\r\n")},
    {RequestsRemoteDisplay::write_flags, QByteArrayLiteral("AT+FLAGS=")},
    {RequestsRemoteDisplay::send_payload, QByteArrayLiteral("AT+SEND=")},
};

// Row 0 is the link check, preceded by a line end; the LX520 serial link sends it after the adapter has reset.
inline const std::unordered_map<RequestsLX520, QByteArray> umapRequestsLX520 = {
    {RequestsLX520::lx_at, QByteArrayLiteral("\r\nAT\r\n")},
    {RequestsLX520::user_0, QByteArrayLiteral("AT+USER.0=")},
    {RequestsLX520::user_20, QByteArrayLiteral("AT+USER.20=")},
    {RequestsLX520::user_1, QByteArrayLiteral("AT+USER.1=")},
    {RequestsLX520::user_21, QByteArrayLiteral("AT+USER.21=")},
    {RequestsLX520::user_2, QByteArrayLiteral("AT+USER.2=")},
    {RequestsLX520::user_3, QByteArrayLiteral("AT+USER.3=")},
    {RequestsLX520::user_23, QByteArrayLiteral("AT+USER.23=")},
    {RequestsLX520::user_4, QByteArrayLiteral("AT+USER.4=")},
    {RequestsLX520::user_24, QByteArrayLiteral("AT+USER.24=")},
    {RequestsLX520::user_7, QByteArrayLiteral("AT+USER.7=")},
    {RequestsLX520::user_5, QByteArrayLiteral("AT+USER.5=")},
    {RequestsLX520::user_6_off, QByteArrayLiteral("AT+USER.6=0\r\n")},
    {RequestsLX520::user_6_on, QByteArrayLiteral("AT+USER.6=1\r\n")},
    {RequestsLX520::read_user_9, QByteArrayLiteral("AT+USER.9=?\r\n")},
    {RequestsLX520::user_10, QByteArrayLiteral("AT+USER.10=")},
    {RequestsLX520::user_17, QByteArrayLiteral("AT+USER.17=")},
    {RequestsLX520::user_16, QByteArrayLiteral("AT+USER.16=")},
    {RequestsLX520::read_user_12, QByteArrayLiteral("AT+USER.12=?\r\n")},
    {RequestsLX520::user_13, QByteArrayLiteral("AT+USER.13=")},
    {RequestsLX520::read_user_14, QByteArrayLiteral("AT+USER.14=?\r\n")},
    {RequestsLX520::read_user_11, QByteArrayLiteral("AT+USER.11=?\r\n")},
    {RequestsLX520::user_18, QByteArrayLiteral("AT+USER.18=")},
};
