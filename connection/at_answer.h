#pragma once

// Receive buffer of the links that speak AT commands: pure code, no port.

#include <QByteArray>

namespace at_answer {

// Longest answer the AT devices give (remote display, LX520, NB-Fi modem, scanner), with ample margin.
constexpr int kMaxAnswer = 4096;

// Appends a read to an AT link's receive buffer. A buffer that would grow past `limit` holds no answer a device
// gives: its bytes are dropped up to the "OK\r\n" that ends the oversized answer, and what follows is kept as usual.
// `overflow` carries the dropping from one read to the next. Returns true when an oversized answer began during this
// read (so a flood gives one warning, not one per read). The buffer never holds more than `limit` bytes afterwards.
bool append_capped(QByteArray &buffer, const QByteArray &read, bool &overflow, int limit = kMaxAnswer);

} // namespace at_answer
