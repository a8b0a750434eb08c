#pragma once

// Receive buffer of the links that speak AT commands: pure code, no port.

#include <QByteArray>

namespace at_answer {

// Longest answer the AT devices give (remote display, LX520, NB-Fi modem, scanner), with ample margin.
constexpr int kMaxAnswer = 4096;

// Index just past the first line of `buffer` that is exactly "OK" (with its "\r\n"), which ends an answer, or -1.
// A value line that merely ends in "OK" ("+APN: BOOK", "SIM: OK") is part of the answer. The buffer's first byte
// begins a line unless `starts_line` is false.
int answer_end(const QByteArray &buffer, bool starts_line = true);

// Index just past the first line of `buffer` that is exactly `line` (given with its "\r\n"), or -1.
int line_end(const QByteArray &buffer, const QByteArray &line, bool starts_line = true);

// What the capping of an AT link's receive buffer carries from one read to the next.
struct CapState
{
    bool dropping = false; // an oversized answer is being dropped up to its "OK" line
    bool cut = false;      // a command cut the last oversized run short: what is left of it is dropped unreported
};

// Appends a read to an AT link's receive buffer. A buffer that would grow past `limit` holds no answer a device
// gives: its bytes are dropped up to the "OK" line that ends the oversized answer, and what follows is kept as usual.
// Returns true when an oversized answer began during this read (so a flood gives one warning, not one per read).
// The buffer never holds more than `limit` bytes afterwards.
bool append_capped(QByteArray &buffer, const QByteArray &read, CapState &state, int limit = kMaxAnswer);

// A new command goes out. An oversized run still being dropped ends here unless its "OK" line has begun, so that an
// answer following a run with no end of its own is not taken for that end.
void command_sent(QByteArray &buffer, CapState &state);

} // namespace at_answer
