/*
 * Plays the meter's side of a firmware update for four targets. Commands come in through the
 * simulator's vendor handler or as pseudo-HDLC frames on the raw line, and answer() records them,
 * applies refusals a test has queued and picks the target. A transfer then goes through indexed(),
 * which numbers its frames with a counter, or blockProtocol(), which takes 80-byte blocks. Both
 * collect a staged image that must pass its length and CRC checks before it replaces the running
 * one. The state stays in the target between commands, so the order counts: reset, header, data,
 * check, restart.
 */
#include "meter_sim/firmware_objects.h"

#include "dlms/DLMS_CRC.h"
#include "firmware/firmware_commands.h"
#include "meter_sim/sim_bytes.h"

#include <algorithm>

namespace metersim {

namespace {

constexpr uint32_t kBootloaderStart = 0x08000000;
constexpr uint32_t kFormat = 0x00010001;

Bytes answerOf(std::initializer_list<uint8_t> head, uint32_t value = 0, int n = 0)
{
    Bytes out(head);
    appendBe(out, value, n);
    return out;
}

// Returns the CRC register without the final complement, because both directions need it so. The
// sender complements it to get the FCS; the receiver runs it over the data with the FCS and
// expects the constant 0xF0B8.
uint16_t fcsHdlc(const uint8_t *data, size_t size)
{
    uint16_t fcs = 0xFFFF;
    for (size_t i = 0; i < size; ++i) {
        fcs ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            fcs = (fcs & 1) ? uint16_t((fcs >> 1) ^ 0x8408) : uint16_t(fcs >> 1);
    }
    return fcs;
}

// Role of a head byte in its family: 0 reset, 1 frame, 2 header read, 3 apply; -1 for none.
int role(uint8_t head)
{
    switch (head) {
    case 0xD5:
    case 0xDB:
    case 0xB5:
        return 0;
    case 0xD4:
    case 0xDA:
    case 0xB4:
        return 1;
    case 0xD6:
    case 0xDC:
    case 0xB6:
        return 2;
    case 0xD8:
    case 0xDE:
    case 0xB8:
        return 3;
    default:
        return -1;
    }
}

} // namespace

FirmwareResponder::FirmwareResponder()
{
    const uint32_t headerAddresses[4] = {0x3C0000, 0x40000, 0x20000, 0x3C0000};
    const uint32_t starts[4] = {0x1000, 0x2000, 0x2000, 0x1000};
    for (int i = 0; i < 4; ++i) {
        targets_[i].headerAddress = headerAddresses[i];
        targets_[i].startAddress = starts[i];
        // Each target starts with its own fill byte, 0x10 to 0x13, so a test can tell the images
        // apart and see that an update reached the right one.
        targets_[i].image = Bytes(300, uint8_t(0x10 + i));
    }
}

// CRC-16 with the top bit first, starting from 0 and without a final complement. The casts drop
// the bit shifted out at the top. Empty input gives 0.
uint16_t FirmwareResponder::crcXmodem(const uint8_t *data, size_t size)
{
    uint16_t crc = 0;
    for (size_t i = 0; i < size; ++i) {
        crc ^= uint16_t(data[i]) << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? uint16_t((crc << 1) ^ 0x1021) : uint16_t(crc << 1);
    }
    return crc;
}

// Runs before the command takes effect, so the callback sees the target as it was, with the
// command already in the list. Commands refused in band are recorded too.
void FirmwareResponder::record(const Bytes &c)
{
    commands_.push_back(c);
    if (onCommand)
        onCommand(c);
}

void FirmwareResponder::refuseInBand(CommandMatch match, uint8_t status, int times)
{
    inBand_.push_back({std::move(match), status, times});
}

void FirmwareResponder::refuseOverDlms(CommandMatch match, uint8_t dataAccessResult, int times)
{
    overDlms_.push_back({std::move(match), dataAccessResult, times});
}

// The first matching rule in the order added decides. A positive `times` counts down and the rule
// goes when it reaches 0: with 2, two commands are refused and the third passes to later rules.
// With 0 or less the rule stays for good. The code is copied out first because erase() ends the
// life of the rule.
std::optional<uint8_t> FirmwareResponder::take(std::vector<Refusal> &list, const Bytes &command)
{
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (!it->match(command))
            continue;
        const uint8_t code = it->code;
        if (it->times > 0 && --it->times == 0)
            list.erase(it);
        return code;
    }
    return std::nullopt;
}

std::optional<uint8_t> FirmwareResponder::takeDlmsRefusal(const Bytes &command)
{
    const std::optional<uint8_t> code = take(overDlms_, command);
    if (code)
        ++refusals_;
    return code;
}

// Shapes the refusal like the normal answer of the command's family. Frames repeat the operation
// byte, EF commands their second byte, and the rest have the head alone before the status. D4 00
// 05 A0 refused with 4 gives D4 A0 04. The caller has already ruled out an empty command.
std::optional<Bytes> FirmwareResponder::inBandRefusal(const Bytes &c)
{
    const std::optional<uint8_t> status = take(inBand_, c);
    if (!status)
        return std::nullopt;
    ++refusals_;
    const uint8_t h = c[0];
    if (role(h) == 1)
        return Bytes{h, c.size() > 3 ? c[3] : uint8_t(0), *status};
    if (h == 0xEF)
        return Bytes{h, c.size() > 1 ? c[1] : uint8_t(0), *status};
    return Bytes{h, *status};
}

// Matches frame commands by operation. In a data frame the low five bits of the operation byte are
// the top of a 21-bit offset, so only the upper three are compared: 61 02 03 is a data frame at
// 0x10203, or 66051. A negative `offset` accepts a data frame at any position, and for other
// operations `offset` is ignored.
FirmwareResponder::CommandMatch FirmwareResponder::matchOperation(uint8_t operation, int offset)
{
    return [operation, offset](const Bytes &c) {
        if (c.size() < 4 || role(c[0]) != 1)
            return false;
        if (operation != 0x60)
            return c[3] == operation;
        if ((c[3] & 0xE0) != 0x60 || c.size() < 6)
            return false;
        const int at = int(((c[3] & 0x1F) << 16) | (c[4] << 8) | c[5]);
        return offset < 0 || at == offset;
    };
}

// Keeps its own copy of the prefix, since the rule outlives the call. An empty prefix matches
// every command.
FirmwareResponder::CommandMatch FirmwareResponder::matchPrefix(const Bytes &prefix)
{
    return [prefix](const Bytes &c) {
        return c.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), c.begin());
    };
}

// No value means the command belongs to somebody else, so other handlers may try it. An empty
// value means it was taken and there is nothing to send back. Callers must keep the two apart.
std::optional<Bytes> FirmwareResponder::answer(Channel channel, const Bytes &c)
{
    if (c.empty())
        return std::nullopt;
    const uint8_t head = c[0];
    if (head == 0xEF) {
        if (c.size() >= 2 && (c[1] == 0x30 || c[1] == 0x31 || c[1] == 0x32) && channel == Channel::Vendor) {
            record(c);
            if (std::optional<Bytes> refusal = inBandRefusal(c))
                return refusal;
            return blockProtocol(c);
        }
        if (c.size() == 4 && c[1] == 0x82) {
            const uint32_t guard = readBe(c, 2, 2);
            int t = -1;
            if (guard == REBOOT_GUARD_WORD)
                t = channel == Channel::NbfiModule ? 3 : 0;
            else if (guard == METERING_CHIP_REBOOT_GUARD_WORD)
                t = 1;
            if (t < 0)
                return std::nullopt; // not a firmware restart; other handlers may know it
            record(c);
            FirmwareTarget &target = targets_[size_t(t)];
            // A restart installs an image only after an earlier check has passed; otherwise the
            // target comes back with the image it had.
            if (target.verified)
                installStaged(target);
            restart(t);
            return Bytes();
        }
        return std::nullopt;
    }
    const int r = role(head);
    if (r < 0)
        return std::nullopt;
    // The DA and B4 families name their target by the head byte whatever the channel. The D4
    // family does not, so there the channel decides: the NB-Fi module is target 3, pseudo-HDLC
    // target 1 and the vendor channel target 0.
    int t = 0;
    if (head == 0xDA || head == 0xDB || head == 0xDC || head == 0xDE)
        t = 1;
    else if (head == 0xB4 || head == 0xB5 || head == 0xB6 || head == 0xB8)
        t = 2;
    else
        t = channel == Channel::NbfiModule ? 3 : channel == Channel::PseudoHdlc ? 1 : 0;
    record(c);
    if (std::optional<Bytes> refusal = inBandRefusal(c))
        return refusal;
    return indexed(t, c, channel == Channel::NbfiModule);
}

std::optional<Bytes> FirmwareResponder::indexed(int t, const Bytes &c, bool nbfi)
{
    FirmwareTarget &T = targets_[size_t(t)];
    const uint8_t h = c[0];
    switch (role(h)) {
    case 0: // reset of the transfer index
        if (c.size() != 1)
            return Bytes{h, 0x01};
        // Drops the transfer in progress but leaves the running image and the stored headers, so a
        // header read after a reset still finds what was written.
        T.lastIndex = 0;
        T.rangeMode = false;
        T.verified = false;
        T.header.clear();
        T.staged.clear();
        return Bytes{h, 0x00};
    case 2: { // stored header
        if (c.size() != 5 || c[1] != 0x14)
            return Bytes{h, 0x01};
        const uint32_t address = readBe(c, 2, 3);
        Bytes out{h, 0x14};
        auto it = T.storedHeaders.find(address);
        // An address without a header reads as 20 bytes of FF, so the answer has the same length
        // either way.
        const Bytes stored = it == T.storedHeaders.end() ? Bytes(20, 0xFF) : it->second;
        out.insert(out.end(), stored.begin(), stored.end());
        return out;
    }
    case 3: { // apply a bootloader
        const uint8_t code = check(T);
        // A staged image that passes the check but does not start at the bootloader address is
        // refused with 6.
        if (code != 0 || readLe(T.header, 4, 4) != kBootloaderStart)
            return Bytes{h, uint8_t(code ? code : 0x06)};
        // The bootloader has a place of its own and the running image stays. Clearing `verified`
        // keeps a later restart command from installing these bytes as the image.
        T.bootloader = T.staged;
        ++T.installs;
        T.verified = false;
        restart(t);
        return Bytes{h};
    }
    default:
        break;
    }

    if (c.size() < 4)
        return Bytes{h, 0x00, 0x01};
    const uint16_t counter = uint16_t(readBe(c, 1, 2));
    const uint8_t op = c[3];
    // Asks for the last index without moving it, which lets a sender find out where to go on. It
    // must come before the counter test, which would normally count FFFF as a gap.
    if (counter == 0xFFFF && op == 0x80 && c.size() == 4)
        return answerOf({h, 0x80, 0x80}, T.lastIndex, 2);

    // With a last index of 7, counter 8 is the next frame, 7 is a repeat after a lost answer, and
    // 9 is a gap answered with 7. A repeat is carried out again. After a reset the first counter
    // is 1; 0 is no repeat then, as no frame has been taken. The cast lets the counter run from
    // 65535 to 0.
    const bool next = counter == uint16_t(T.lastIndex + 1);
    const bool repeat = counter == T.lastIndex && counter != 0;
    if (!next && !repeat) {
        ++T.counterGaps;
        return answerOf({h, op, 0x80}, T.lastIndex, 2);
    }
    // Loses one data frame on purpose, once. The index does not move, so the same frame sent again
    // is accepted as the next one.
    if (nbfi && missAt_ >= 0 && counter == uint16_t(missAt_) && (op & 0xE0) == 0x60) {
        missAt_ = -1;
        ++T.counterGaps;
        return answerOf({h, op, 0x80}, T.lastIndex, 2);
    }
    // Moves before the operation is judged, so a frame refused below still uses up its counter.
    T.lastIndex = counter;

    if (op == 0x80) { // range of a differential update: the CRC of the running image without its last byte
        if (c.size() != 10)
            return Bytes{h, op, 0x01};
        const uint32_t s = readBe(c, 4, 3);
        const uint32_t e = readBe(c, 7, 3);
        T.rangeMode = true;
        // Both ends belong to the range: 0x1000 to 0x10FF is 256 bytes. An end before the start
        // gives 0 instead of wrapping round.
        T.rangeLength = e >= s ? e - s + 1 : 0;
        const uint16_t crc = T.image.size() > 1 ? crcXmodem(T.image.data(), T.image.size() - 1) : 0;
        return answerOf({h, 0x80}, crc, 2);
    }
    if (op == 0x20) { // clear the update area; a differential update starts from the running image
        T.header.clear();
        T.verified = false;
        T.staged.clear();
        if (T.rangeMode) {
            T.staged = T.image;
            // Cuts or extends the copy to the new length. From an image of 300 bytes, a range of
            // 256 keeps the first 256 and a range of 400 adds 100 bytes of FF. Data frames then
            // overwrite just the parts that differ.
            T.staged.resize(T.rangeLength, 0xFF);
        }
        return Bytes{h, 0x20, 0x00};
    }
    if (op == 0x40) {
        if (c.size() != 24)
            return Bytes{h, 0x40, 0x01};
        const Bytes hb(c.begin() + 4, c.end());
        const uint16_t crc18 = crcXmodem(hb.data(), 18);
        const bool bootloader = readLe(hb, 4, 4) == kBootloaderStart;
        // The last two header bytes hold the CRC of the 18 before them, with a mask applied for a
        // bootloader, so a header of one kind does not pass as the other.
        const uint16_t expected = bootloader ? uint16_t(crc18 ^ BOOTLOADER_HEADER_MASK) : crc18;
        // An end address before the start is refused here because the length is later computed as
        // end - start + 1 in unsigned numbers.
        if (readLe(hb, 0, 4) != kFormat || readLe(hb, 18, 2) != expected || readLe(hb, 8, 4) < readLe(hb, 4, 4)) {
            ++T.headerErrors;
            return Bytes{h, 0x40, 0x02};
        }
        T.header = hb;
        T.storedHeaders[T.headerAddress] = hb;
        return Bytes{h, 0x40, 0x00};
    }
    if ((op & 0xE0) == 0x60) {
        // Without a header the image length is unknown, so data cannot be placed. Six bytes come
        // before the data, hence at least seven in all.
        if (T.header.empty() || c.size() < 7)
            return Bytes{h, op, 0x01};
        const uint32_t offset = (uint32_t(op & 0x1F) << 16) | readBe(c, 4, 2);
        const Bytes data(c.begin() + 6, c.end());
        if (data.size() > (nbfi ? 220u : 80u))
            return Bytes{h, op, 0x03};
        const uint32_t length = readLe(T.header, 8, 4) - readLe(T.header, 4, 4) + 1;
        if (offset + data.size() > length)
            return Bytes{h, op, 0x05};
        // A single FF for the last byte closes the image. If that byte is already staged, as in a
        // differential update, it is kept; otherwise it is written and brings the image to full
        // length. For a length of 256 this is offset 255.
        const bool endMark = data.size() == 1 && data[0] == 0xFF && offset == length - 1;
        if (!(endMark && T.staged.size() > offset)) {
            // Grows the staged image as needed and fills skipped bytes with FF, so frames may
            // leave holes.
            if (T.staged.size() < offset + data.size())
                T.staged.resize(offset + data.size(), 0xFF);
            std::copy(data.begin(), data.end(), T.staged.begin() + offset);
        }
        // Data frames are acknowledged without data (the NB-Fi module by the delivery of the downlink).
        return Bytes();
    }
    if (op == 0xA0 || op == 0xC0) {
        // A0 only checks, leaving a good image to a later restart command; C0 checks and installs
        // at once. As restart() sets the index to 0, the next transfer begins at counter 1.
        const uint8_t code = check(T);
        if (op == 0xC0 && code == 0) {
            installStaged(T);
            restart(t);
        }
        return Bytes{h, op, code};
    }
    return Bytes{h, op, 0x01};
}

// Returns 0 when the staged image may be installed and sets `verified`, which a restart command
// relies on. Otherwise it returns 1 without a header, 5 for a wrong length and 4 for a wrong CRC.
// A code forced by a test comes first and is used up by one check.
uint8_t FirmwareResponder::check(FirmwareTarget &T)
{
    if (forcedCheck_) {
        const uint8_t code = forcedCheck_;
        forcedCheck_ = 0;
        T.verified = false;
        return code;
    }
    if (T.header.size() != 20)
        return 1;
    const uint32_t length = readLe(T.header, 8, 4) - readLe(T.header, 4, 4) + 1;
    if (T.staged.size() != length)
        return 5;
    // The CRC leaves out the last byte of the image, the one the end mark stands for.
    if (crcXmodem(T.staged.data(), length - 1) != readLe(T.header, 12, 2))
        return 4;
    T.verified = true;
    return 0;
}

// Callers make sure the image was verified first, since nothing is tested here and the start
// address is taken from the header.
void FirmwareResponder::installStaged(FirmwareTarget &T)
{
    T.image = T.staged;
    T.startAddress = readLe(T.header, 4, 4);
    ++T.installs;
    T.verified = false;
}

void FirmwareResponder::restart(int t)
{
    FirmwareTarget &T = targets_[size_t(t)];
    ++T.restarts;
    T.lastIndex = 0;
    T.rangeMode = false;
    // Called last, so the callback finds the index and the range mode already cleared.
    if (onRestart)
        onRestart(t);
}

// Works on target 0. The blocks build one buffer holding a 20-byte header followed by the image,
// and EF 32 takes it apart and checks it.
std::optional<Bytes> FirmwareResponder::blockProtocol(const Bytes &c)
{
    FirmwareTarget &T = targets_[0];
    switch (c[1]) {
    case 0x30:
        T.wbin.clear();
        T.nextBlock = 0;
        T.verified = false;
        return Bytes{0xEF, 0x30};
    case 0x31: {
        if (c.size() < 8 || c[2] != 0xFF)
            return Bytes{0xEF, 0x31, 0x06};
        const uint16_t index = uint16_t(readLe(c, 3, 2));
        const uint16_t fcs = uint16_t(readLe(c, 5, 2));
        const Bytes data(c.begin() + 7, c.end());
        if (data.size() > 80)
            return Bytes{0xEF, 0x31, 0x03};
        if (DLMS_crc_buff(data.data(), data.size()) != fcs)
            return Bytes{0xEF, 0x31, 0x01};
        uint32_t block = 0;
        // Takes the expected block or the one before it, which is sent again when its answer was
        // lost. With three blocks in, index 3 goes to byte 240 and index 2 rewrites byte 160
        // without moving on; other indexes are refused with 6.
        if (index == uint16_t(T.nextBlock))
            block = T.nextBlock;
        else if (T.nextBlock > 0 && index == uint16_t(T.nextBlock - 1))
            block = T.nextBlock - 1;
        else
            return Bytes{0xEF, 0x31, 0x06};
        const size_t at = size_t(block) * 80;
        if (T.wbin.size() < at + data.size())
            T.wbin.resize(at + data.size(), 0xFF);
        std::copy(data.begin(), data.end(), T.wbin.begin() + at);
        if (block == T.nextBlock)
            ++T.nextBlock;
        return Bytes{0xEF, 0x31, 0x00};
    }
    default: {
        if (forcedCheck_) {
            const uint8_t code = forcedCheck_;
            forcedCheck_ = 0;
            T.verified = false;
            return Bytes{0xEF, 0x32, code};
        }
        if (T.wbin.size() < 20)
            return Bytes{0xEF, 0x32, 0x01};
        const Bytes hb(T.wbin.begin(), T.wbin.begin() + 20);
        if (readLe(hb, 0, 4) != kFormat || readLe(hb, 18, 2) != crcXmodem(hb.data(), 18))
            return Bytes{0xEF, 0x32, 0x02};
        const Bytes img(T.wbin.begin() + 20, T.wbin.end());
        if (readLe(hb, 8, 4) - readLe(hb, 4, 4) + 1 != img.size())
            return Bytes{0xEF, 0x32, 0x05};
        if (crcXmodem(img.data(), img.size() - 1) != readLe(hb, 12, 2))
            return Bytes{0xEF, 0x32, 0x04};
        // Comes after the CRC test, so an image is reported as already running only when it
        // arrived intact.
        if (img == T.image)
            return Bytes{0xEF, 0x32, 0x03};
        // Fills the same fields as the counter transfer, so the EF 82 restart command installs
        // this image in the same way.
        T.header = hb;
        T.staged = img;
        T.verified = true;
        return Bytes{0xEF, 0x32, 0x00};
    }
    }
}

Bytes FirmwareResponder::pseudoHdlcFrame(const Bytes &payload)
{
    // The length counts the two format bytes and the two FCS bytes but not the flags. A payload of
    // 2 bytes gives 6, and the whole frame is 8 bytes long.
    const size_t length = payload.size() + 4;
    // Sized at once: GCC's bounds check at -O2 and above misreads an insert that grows a three-byte vector.
    Bytes frame(3 + payload.size());
    frame[0] = 0x7E;
    frame[1] = uint8_t(0xC0 | ((length >> 8) & 0x07));
    frame[2] = uint8_t(length & 0xFF);
    std::copy(payload.begin(), payload.end(), frame.begin() + 3);
    const uint16_t fcs = uint16_t(~fcsHdlc(frame.data() + 1, frame.size() - 1));
    frame.push_back(uint8_t(fcs & 0xFF));
    frame.push_back(uint8_t(fcs >> 8));
    frame.push_back(0x7E);
    return frame;
}

// Takes the complete frames out of `buf` and leaves an unfinished one there for the next call, so
// frames may arrive in pieces.
std::vector<Bytes> FirmwareResponder::takePseudoHdlcPayloads(Bytes &buf)
{
    std::vector<Bytes> out;
    for (;;) {
        while (!buf.empty() && buf[0] != 0x7E)
            buf.erase(buf.begin());
        if (buf.size() < 3)
            return out;
        const size_t length = (size_t(buf[1] & 0x07) << 8) | buf[2];
        if ((buf[1] & 0xF8) != 0xC0 || length < 4) {
            buf.erase(buf.begin());
            continue;
        }
        if (buf.size() < length + 2)
            return out;
        const bool good = buf[length + 1] == 0x7E && fcsHdlc(buf.data() + 1, length) == 0xF0B8;
        // For a length of 6 this copies bytes 3 and 4, leaving out the flag, the format bytes and
        // the FCS.
        if (good)
            out.emplace_back(buf.begin() + 3, buf.begin() + long(length) - 1);
        // A bad frame loses only its first byte, so a real frame that starts inside it is still
        // found.
        buf.erase(buf.begin(), buf.begin() + long(good ? length + 2 : 1));
    }
}

void FirmwareResponder::install(MeterSimulator &sim)
{
    // The simulator may keep these handlers longer than this object lives. They test the watch
    // before touching `this` and otherwise act as if they were not there.
    const std::weak_ptr<const void> alive = lifetime_.watch();
    sim.setWriteCheck("0.0.96.1.254.255", 2, [this, alive](const Value &v) {
        if (alive.expired())
            return uint8_t(0);
        const std::optional<uint8_t> code = takeDlmsRefusal(v.bytes());
        return code ? *code : uint8_t(0);
    });
    sim.addVendorHandler([this, alive](const Bytes &command, Bytes &out) {
        if (alive.expired())
            return false;
        const std::optional<Bytes> a = answer(Channel::Vendor, command);
        if (!a)
            return false;
        out = *a;
        return true;
    });
    sim.setRawHandler([this, alive](const uint8_t *data, size_t size, Bytes &out) {
        if (alive.expired())
            return false;
        const bool frameStart = size >= 2 && data[0] == 0x7E && (data[1] & 0xF8) == 0xC0;
        // Claims bytes that start a pseudo-HDLC frame or continue a buffered one. An ordinary HDLC
        // frame begins 7E A0, fails the mask and is left to the simulator when nothing is
        // buffered.
        if (pseudoBuffer_.empty() && !frameStart)
            return false;
        pseudoBuffer_.insert(pseudoBuffer_.end(), data, data + size);
        for (const Bytes &payload : takePseudoHdlcPayloads(pseudoBuffer_)) {
            const std::optional<Bytes> a = answer(Channel::PseudoHdlc, payload);
            if (!a)
                continue;
            // An empty answer is sent as a single 00, so the sender still gets a frame back. A
            // command that is not recognised gets none.
            const Bytes frame = pseudoHdlcFrame(a->empty() ? Bytes{0x00} : *a);
            out.insert(out.end(), frame.begin(), frame.end());
        }
        return true;
    });
}

} // namespace metersim
