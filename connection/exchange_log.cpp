#include "exchange_log.h"

#include "connection/connection_log.h"

#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace exchange_log {

namespace {

constexpr int kClassAssociationLn = 15;
constexpr int kClassSecuritySetup = 64;

inline uint8_t at(const QByteArray &b, int i)
{
    return static_cast<uint8_t>(b.at(i));
}

// Reads a BER length at pos; returns -1 when it does not fit the data.
int ber_length(const QByteArray &d, int &pos, int end)
{
    if (pos >= end)
        return -1;
    const uint8_t first = at(d, pos++);
    if (first < 0x80)
        return first;
    const int count = first & 0x7F;
    if (count == 0 || count > 2 || pos + count > end)
        return -1;
    int len = 0;
    for (int i = 0; i < count; ++i)
        len = (len << 8) | at(d, pos++);
    return len;
}

// Skips an HDLC address (1 to 4 bytes, the last one with bit 0 set); false when it does not end in time.
bool skip_address(const QByteArray &d, int &pos, int end)
{
    for (int i = 0; i < 4 && pos < end; ++i) {
        if (at(d, pos++) & 0x01)
            return true;
    }
    return false;
}

void mask_range(std::vector<bool> &mask, int from, int to)
{
    for (int i = from; i < to && i < static_cast<int>(mask.size()); ++i)
        if (i >= 0)
            mask[static_cast<size_t>(i)] = true;
}

// Marks the secret bytes of one HDLC frame; returns whether a secret goes on in the next frame.
bool mark_frame(const QByteArray &d, std::vector<bool> &mask, bool secret_continues)
{
    const int size = d.size();
    if (size < 9 || at(d, 0) != 0x7E || (at(d, 1) & 0xF0) != 0xA0)
        return false;
    const bool segmented = (at(d, 1) & 0x08) != 0;
    const int length = ((at(d, 1) & 0x07) << 8) | at(d, 2);
    const int frame_end = std::min(size, length + 2);
    const int info_end = frame_end - 3; // FCS (2) and closing flag
    int pos = 3;
    if (!skip_address(d, pos, info_end) || !skip_address(d, pos, info_end))
        return false;
    if (pos >= info_end)
        return false;
    const uint8_t control = at(d, pos++);
    pos += 2;                                     // header check sequence
    if (pos >= info_end || (control & 0x01) != 0) // no information field, or not an I-frame
        return false;

    if (secret_continues) {
        mask_range(mask, pos, info_end);
        int apdu = pos;
        if (apdu + 3 <= info_end && at(d, apdu) == 0xE6 && at(d, apdu + 1) == 0xE6 && at(d, apdu + 2) == 0x00)
            apdu += 3;
        // set-request-with-datablock: invoke id, last-block flag, block number, data
        if (apdu + 4 <= info_end && at(d, apdu) == 0xC1 && at(d, apdu + 1) == 0x03)
            return segmented || at(d, apdu + 3) == 0x00;
        return segmented;
    }
    if (pos + 3 <= info_end && at(d, pos) == 0xE6 && (at(d, pos + 1) == 0xE6 || at(d, pos + 1) == 0xE7) &&
        at(d, pos + 2) == 0x00)
        pos += 3;
    if (pos >= info_end)
        return false;

    const uint8_t tag = at(d, pos);
    if (tag == 0x60) { // AARQ: hide the calling authentication value
        int p = pos + 1;
        const int aarq_len = ber_length(d, p, info_end);
        const int aarq_end = aarq_len < 0 ? info_end : std::min(info_end, p + aarq_len);
        bool found = false;
        bool cut = false; // the value goes on in the next segment
        while (p + 1 < aarq_end) {
            const uint8_t element = at(d, p++);
            const int len = ber_length(d, p, aarq_end);
            if (len < 0)
                break;
            if (element == 0xAC) {
                // The value's own length counts, even where the AARQ's length falls short of it.
                mask_range(mask, p, std::min(info_end, p + len));
                found = true;
                cut = p + len > info_end;
            }
            p += len;
        }
        return segmented && (cut || !found);
    }
    if (tag == 0xC1 || tag == 0xC3) { // set-request / action-request
        if (pos + 3 > info_end)
            return false;
        const uint8_t type = at(d, pos + 1);
        if (type == 0x03 && tag == 0xC1) // a further data block: hidden only as part of a hidden request
            return false;
        if (type != 0x01 && type != 0x02)
            return false;
        const int descriptor = pos + 3;
        if (descriptor + 2 > info_end)
            return false;
        const int cls = (at(d, descriptor) << 8) | at(d, descriptor + 1);
        if (cls != kClassAssociationLn && cls != kClassSecuritySetup)
            return false;
        const int data_start = descriptor + 2 + 6 + 1; // class, logical name, attribute or method
        mask_range(mask, data_start, info_end);
        return segmented || type == 0x02;
    }
    return false;
}

} // namespace

QString masked_hex(const QByteArray &data, MaskState &state)
{
    std::vector<bool> mask(static_cast<size_t>(data.size()), false);
    const bool continues = state.secret_continues;
    const bool is_frame = data.size() >= 9 && at(data, 0) == 0x7E && (at(data, 1) & 0xF0) == 0xA0;
    if (is_frame) {
        // A set-request data block following a hidden first block is hidden as a whole.
        state.secret_continues = mark_frame(data, mask, continues);
    }
    static const char digits[] = "0123456789abcdef";
    QString out;
    out.reserve(data.size() * 2);
    for (int i = 0; i < data.size(); ++i) {
        if (mask[static_cast<size_t>(i)]) {
            out.append(QLatin1String("**"));
        } else {
            out.append(QLatin1Char(digits[at(data, i) >> 4]));
            out.append(QLatin1Char(digits[at(data, i) & 0x0F]));
        }
    }
    return out;
}

QString masked_hex_after_prefix(const QByteArray &data, MaskState &state)
{
    for (int i = 0; i + 1 < data.size(); ++i) {
        if (at(data, i) == 0x7E && (at(data, i + 1) & 0xF0) == 0xA0)
            return QString::fromLatin1(data.left(i).toHex()) + masked_hex(data.mid(i), state);
    }
    return masked_hex(data, state);
}

QByteArray masked_command_value(const QByteArray &data, const QByteArray &command)
{
    QByteArray shown = data;
    if (command.isEmpty())
        return shown;
    for (int at = shown.indexOf(command); at >= 0; at = shown.indexOf(command, at + command.size())) {
        const int from = at + command.size();
        int to = from;
        while (to < shown.size() && shown.at(to) != '\r' && shown.at(to) != '\n')
            ++to;
        shown.replace(from, to - from, QByteArray(to - from, '*'));
    }
    return shown;
}

bool has_mask(const QString &hex)
{
    return hex.contains(QLatin1Char('*'));
}

namespace {

std::atomic<bool> log_stopped{false};
std::mutex handler_mutex;

FailureHandler &failure_handler()
{
    static FailureHandler handler;
    return handler;
}

void stop_log(const QString &path, int error)
{
    if (log_stopped.exchange(true))
        return;
    const QString reason = QString::fromLocal8Bit(std::strerror(error));
    const QString file = QFileInfo(path).absoluteFilePath();
    qCWarning(lcConnection) << "Exchange log stopped:" << file << reason;
    std::lock_guard<std::mutex> lock(handler_mutex);
    if (failure_handler())
        failure_handler()(file, reason);
}

} // namespace

void set_failure_handler(FailureHandler handler)
{
    std::lock_guard<std::mutex> lock(handler_mutex);
    failure_handler() = std::move(handler);
}

void restart()
{
    log_stopped = false;
}

bool stopped()
{
    return log_stopped;
}

void append_private(const QString &path, const QByteArray &line)
{
    if (log_stopped)
        return;
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        stop_log(path, errno);
        return;
    }
    // A log left from an earlier run with wider permissions becomes the user's alone as well.
    ::fchmod(fd, S_IRUSR | S_IWUSR);
    const char *rest = line.constData();
    size_t left = static_cast<size_t>(line.size());
    while (left > 0) {
        const ssize_t n = ::write(fd, rest, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            stop_log(path, n < 0 ? errno : ENOSPC);
            break;
        }
        rest += n;
        left -= static_cast<size_t>(n);
    }
    ::close(fd);
}

void append_plain(const QString &path, const QByteArray &line)
{
    QFile file(path);
    if (!file.open(QIODevice::Append))
        return;
    file.write(line);
    file.close();
}

} // namespace exchange_log
