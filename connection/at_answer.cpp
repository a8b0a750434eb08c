#include "connection/at_answer.h"

#include "server/at_command_tables.h"

namespace at_answer {

bool append_capped(QByteArray &buffer, const QByteArray &read, bool &overflow, int limit)
{
    bool began = false;
    buffer.append(read);
    for (;;) {
        if (!overflow) {
            if (buffer.size() <= limit)
                return began;
            overflow = true;
            began = true;
        }
        const int end = buffer.indexOf(OKrn);
        if (end < 0) {
            // Only the bytes that may begin the end marker are kept.
            buffer = buffer.right(OKrn.size() - 1);
            return began;
        }
        buffer.remove(0, end + OKrn.size());
        overflow = false;
    }
}

} // namespace at_answer
