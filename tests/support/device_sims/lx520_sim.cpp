/*
 * Answers the adapter's numbered registers from a map and runs its firmware update through
 * register 10. answer_for() splits a line into register and value, refuses registers the set
 * version lacks, and hands update payloads to update_answer(), which drives the image store. An
 * update runs in order: D5 restarts the numbering, D4 operations follow with consecutive indexes,
 * and D8 applies the image after a passed check. Refusals and delays set by a test are keyed by
 * operation_of() and used up once.
 */
#include "lx520_sim.h"

#include <QRegularExpression>
#include <QTimer>

namespace {
const QByteArray kUser = "AT+USER.";
const QByteArray kLineEnd = "\r\n";
const QByteArray kOk = "OK\r\n";
} // namespace

Lx520Sim::Lx520Sim(QObject *parent) : AtDeviceSim(parent)
{
    restore_defaults();
}

void Lx520Sim::restore_defaults()
{
    registers = {
        {0, "\"internet\""},
        {1, "\"user1\",\"secret1\""},
        {2, "\"127.0.0.1\",4059"},
        {3, "0"},
        {4, "0"},
        {5, "10"},
        {7, "0"},
        {11, "123456"},
        {12, "-71,89701000000000000001,860000000000001,127.0.0.1"},
        {13, "1"},
        {14, "6"},
        {16, "4"},
        {17, "10022"},
        {18, "12,868800000"},
        {20, "\"internet2\""},
        {21, "\"user2\",\"secret2\""},
        {23, "1"},
        {24, "2"},
    };
    // Assigning the map dropped register 9, so the device text is put back from the current
    // version.
    set_version(major, minor);
}

void Lx520Sim::set_version(int major_, int minor_)
{
    major = major_;
    minor = minor_;
    registers[9] = QByteArray("KESTOR ZEP-1 v") + QByteArray::number(major) + '.' + QByteArray::number(minor);
}

bool Lx520Sim::has_register(int reg) const
{
    // Compares major first, then minor: version 1.70 satisfies since(1, 65) but not since(1, 75).
    auto since = [this](int ma, int mi) { return major > ma || (major == ma && minor >= mi); };
    switch (reg) {
    case 12:
    case 13:
    case 16:
    case 17:
        return since(1, 65);
    case 11:
    case 14:
    case 18:
    case 20:
    case 21:
    case 23:
    case 24:
        return since(1, 75);
    default:
        // Registers 6 and 10 trigger actions and have no stored value, so the map does not contain
        // them.
        return registers.contains(reg) || reg == 6 || reg == 10;
    }
}

QList<int> Lx520Sim::register_order() const
{
    QList<int> order;
    for (const QByteArray &line : command_lines()) {
        if (line == "AT") {
            order << -1;
            continue;
        }
        if (!line.startsWith(kUser))
            continue;
        const int eq = line.indexOf('=');
        order << line.mid(kUser.size(), eq - kUser.size()).toInt();
    }
    return order;
}

QByteArray Lx520Sim::answer_for(const QByteArray &line, const QByteArray &raw)
{
    if (!line.startsWith(kUser))
        return AtDeviceSim::answer_for(line, raw);
    const int eq = line.indexOf('=');
    bool number = false;
    const int reg = line.mid(kUser.size(), eq - kUser.size()).toInt(&number);
    if (eq < 0 || !number || !has_register(reg))
        return "ERROR\r\n";
    const QByteArray value = line.mid(eq + 1);
    if (reg == 10) {
        const QByteArray update = update_answer(value);
        const QByteArray reply = update == "ERROR" ? QByteArray("ERROR\r\n") : kUser + "10=" + update + kLineEnd + kOk;
        // The command has already been carried out here; a delay holds back just its answer.
        const int op = operation_of(value);
        if (!delays.contains(op))
            return reply;
        const int ms = delays.take(op);
        // A negative delay parks the reply until release_delayed().
        if (ms < 0) {
            delayed.append(reply);
            return QByteArray();
        }
        QTimer::singleShot(ms, this, [this, reply] { answer(reply); });
        return QByteArray();
    }
    if (reg == 6) {
        if (value == "0") {
            ++reset_count;
            restore_defaults();
        } else if (value == "1") {
            ++save_count;
        } else {
            return "ERROR\r\n";
        }
        // The echo is built from the line, not from raw, so line ends sent ahead of the command
        // are not repeated.
        return line + kLineEnd + kOk;
    }
    if (value == "?")
        return line + kLineEnd + registers.value(reg) + kLineEnd + kOk;
    // Read-only registers: device text, module state, frequency plan, serial number.
    if (reg == 9 || reg == 12 || reg == 14 || reg == 11)
        return "ERROR\r\n";
    registers[reg] = value;
    return line + kLineEnd + kOk;
}

void Lx520Sim::release_delayed()
{
    // The list is copied and emptied first, so a reply parked while these go out waits for the
    // next release.
    const QList<QByteArray> replies = delayed;
    delayed.clear();
    for (const QByteArray &reply : replies)
        answer(reply);
}

int Lx520Sim::operation_of(const QByteArray &payload)
{
    if (payload == "D5")
        return 0xD5;
    if (payload == "D8")
        return 0xD8;
    if (payload == "DA")
        return 0xDA;
    if (!payload.startsWith("D4"))
        return -1;
    // Two index bytes come before the operation: "D4000120" decodes to 00 01 20, giving operation
    // 0x20.
    const QByteArray bytes = QByteArray::fromHex(payload.mid(2));
    if (bytes.size() < 3)
        return -1;
    const int op = uint8_t(bytes.at(2));
    // Image writes carry the top five offset bits in the operation byte, so 0x60 to 0x7F all share
    // the key 0x60.
    return (op & 0xE0) == 0x60 ? 0x60 : op;
}

bool Lx520Sim::take_refusal(int op, int &status)
{
    if (!refusals.contains(op))
        return false;
    QPair<int, int> &r = refusals[op];
    // With a skip of 2, two matching commands pass and lower the count to 0; the third is refused
    // and the entry removed.
    if (r.first > 0) {
        --r.first;
        return false;
    }
    status = r.second;
    refusals.remove(op);
    return true;
}

QByteArray Lx520Sim::update_answer(const QByteArray &payload)
{
    int refused = 0;
    // Refusals come before any processing, so a refused D4 leaves next_index unchanged and the
    // client can repeat it with the same index.
    if (take_refusal(operation_of(payload), refused)) {
        if (refused < 0)
            return "ERROR"; // refused as an AT command
        if (payload.startsWith("D4")) {
            const QByteArray bytes = QByteArray::fromHex(payload.mid(2));
            return "D4" + QByteArray(1, bytes.at(2)).toHex().toUpper() +
                   QByteArray::number(refused, 16).rightJustified(2, '0').toUpper();
        }
        return payload.left(2) + QByteArray::number(refused, 16).rightJustified(2, '0').toUpper();
    }
    if (payload == "DA") {
        QByteArray words(16, '\0');
        words[0] = char(store.start_address >> 24);
        words[1] = char(store.start_address >> 16);
        words[2] = char(store.start_address >> 8);
        words[3] = char(store.start_address);
        words[7] = char(0x80); // area size, not used by the client
        return "DA00" + words.toHex().toUpper();
    }
    if (payload == "D5") {
        checked = false;
        // Numbering starts at 1; 0 means that no D5 has opened a sequence.
        next_index = 1;
        return "D5";
    }
    if (payload == "D8") {
        // Only an image that passed its check is applied.
        if (!checked)
            return "D801";
        // One passed check allows one apply; a second D8 without a new check gets "D801".
        checked = false;
        store.apply();
        return "D8";
    }
    if (!payload.startsWith("D4"))
        return "EE";
    const QByteArray bytes = QByteArray::fromHex(payload.mid(2));
    if (bytes.size() < 3)
        return "D40001";
    const auto op = uint8_t(bytes.at(2));
    auto status = [op](int code) {
        return "D4" + QByteArray(1, char(op)).toHex().toUpper() +
               QByteArray::number(code, 16).rightJustified(2, '0').toUpper();
    };
    const uint16_t index = uint16_t(uint8_t(bytes.at(0)) << 8 | uint8_t(bytes.at(1)));
    // After index 65535 the counter wraps to 0, which also refuses everything until the next D5.
    if (index != next_index || next_index == 0)
        return status(1); // out of order
    // Advanced before the operation runs, so one that fails, such as a bad header, still uses up
    // its index.
    ++next_index;
    if (op == 0x20) {
        store.clear();
    } else if (op == 0x40) {
        if (!store.set_header(bytes.mid(3)))
            return status(2);
    } else if ((op & 0xE0) == 0x60 && bytes.size() >= 6) {
        // Example: operation 0x61 with offset bytes 02 00 gives 0x10000 + 0x0200 = 0x10200; the
        // data starts at byte 5.
        const uint32_t offset = uint32_t(op & 0x1F) << 16 | uint32_t(uint8_t(bytes.at(3))) << 8 | uint8_t(bytes.at(4));
        store.write(offset, bytes.mid(5));
    } else if (op == 0xA0) {
        const int result = forced_check >= 0 ? forced_check : store.check();
        forced_check = -1;
        // A forced result of 0 also opens the way for D8, whatever the store holds.
        checked = result == 0;
        return status(result);
    } else {
        return status(1);
    }
    return status(0);
}
