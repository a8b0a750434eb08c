#include "connection/at_answer.h"

#include "server/at_command_tables.h"

namespace at_answer {

int answer_end(const QByteArray &buffer, bool starts_line)
{
    return line_end(buffer, OKrn, starts_line);
}

int line_end(const QByteArray &buffer, const QByteArray &line, bool starts_line)
{
    for (int at = buffer.indexOf(line); at >= 0; at = buffer.indexOf(line, at + 1)) {
        if (at == 0 ? starts_line : buffer.at(at - 1) == '\n')
            return at + line.size();
    }
    return -1;
}

namespace {
// While an oversized run is dropped, only the line end in front of a possible "OK" line is kept: the bytes from the
// last "\n" when they may still become "\nOK\r\n", nothing otherwise. The kept bytes never begin a line themselves.
void keep_possible_end(QByteArray &buffer)
{
    const int last = buffer.lastIndexOf('\n');
    if (last >= 0 && buffer.size() - last <= OKrn.size() && OKrn.startsWith(buffer.mid(last + 1)))
        buffer.remove(0, last);
    else
        buffer.clear();
}
} // namespace

bool append_capped(QByteArray &buffer, const QByteArray &read, CapState &state, int limit)
{
    bool began = false;
    // The bytes kept while dropping never begin a line; a buffer of whole answers does.
    bool starts_line = !state.dropping;
    buffer.append(read);
    for (;;) {
        if (!state.dropping) {
            if (buffer.size() <= limit) {
                if (state.cut && answer_end(buffer) >= 0)
                    state.cut = false; // a whole answer came after the cut run
                return began;
            }
            state.dropping = true;
            began = began || !state.cut;
            starts_line = true;
        }
        const int end = answer_end(buffer, starts_line);
        if (end < 0) {
            keep_possible_end(buffer);
            return began;
        }
        buffer.remove(0, end);
        state.dropping = false;
        state.cut = false;
    }
}

void command_sent(QByteArray &buffer, CapState &state)
{
    if (!state.dropping)
        return;
    if (buffer.size() > 1 && buffer.startsWith('\n'))
        return;
    buffer.clear();
    state.dropping = false;
    state.cut = true;
}

} // namespace at_answer
