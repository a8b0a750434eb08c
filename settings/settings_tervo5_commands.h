#pragma once
// Tervo5 commands with which the settings tab reads the maker's meters: request id to the command's hex text.
// Every command travels under request_tervo5 as the value written to the vendor object.

#include "dlms/info_requesting_data.h"

#include <QByteArray>

#include <unordered_map>

extern const std::unordered_map<int, QByteArray> umapRequestsTervo5;

// The bytes of the command of an id; empty for an id without a row.
QByteArray tervo5_command_bytes(Info_Requesting_Data id);
