/*
 * Plays the meter's side of settings changes: vendor commands read or write fields kept in memory,
 * and a method call replaces encryption keys. A settings command is matched by its leading bytes,
 * then by its length: the head alone reads, a longer form of the right shape writes first, and
 * both end in the same answer built from the stored value. A separate helper closes and reopens
 * the listening server.
 */
#include "meter_sim/settings_objects.h"

#include "cosem/errors.h"
#include "cosem/objects.h"
#include "cosem/security.h"
#include "firmware/firmware_commands.h"
#include "meter_sim/meter_sim_links.h"
#include "meter_sim/sim_bytes.h"

#include <QTimer>

namespace metersim {

namespace {

Bytes concat(const Bytes &a, const Bytes &b)
{
    Bytes out(a);
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

} // namespace

void SettingsCommands::install(MeterSimulator &sim)
{
    sim.setVendorHandler([this](const Bytes &command, Bytes &out) { return answer(command, out); });
    sim.setMethodHandler(64, "0.0.43.0.2.255", 2,
                         [this](const Value *parameter, Value &) { return keyTransfer(parameter); });
}

bool SettingsCommands::answer(const Bytes &c, Bytes &out)
{
    const Bytes correctionHead{0xEF, 0x0C};
    const Bytes billingHead{0xED, 0x8F, 0x00, 0x04};
    const Bytes pulseHead{0xEF, 0x17};
    const Bytes filterHead{0xEF, 0x12};
    const Bytes autoHead{0xEF, 0x1B};
    const Bytes manualHead{0xEF, 0x1C};
    const Bytes loginHead{0xEF, 0x53};
    const Bytes relayHead{0xEF, 0x50};
    const Bytes periodHead{0xED, 0x48, 0x00, 0x08, 0x09, 0x02};
    const Bytes maskHead{0xED, 0x40, 0x60, 0x50, 0x10, 0x02};
    const Bytes restartHead{0xEF, 0x82};

    // Handled ahead of the refusal and empty counters, so a restart neither uses them up nor is
    // stopped by them; a wrong guard word also gets an empty answer.
    if (startsWith(c, restartHead)) {
        // The meter restarts only on its guard word, and answers nothing.
        if (c.size() == 4 && readBe(c, 2, 2) == REBOOT_GUARD_WORD) {
            ++restarts_;
            if (onRestart)
                onRestart();
        }
        out.clear();
        return true;
    }
    // Foreign commands leave here before the counters are touched, so a requested refusal waits
    // for a command of this family.
    const bool known = startsWith(c, correctionHead) || startsWith(c, billingHead) || startsWith(c, pulseHead) ||
                       startsWith(c, filterHead) || startsWith(c, autoHead) || startsWith(c, manualHead) ||
                       startsWith(c, loginHead) || startsWith(c, relayHead) || startsWith(c, periodHead) ||
                       startsWith(c, maskHead);
    if (!known)
        return false;
    // Refusals are used up before empty answers: with one of each pending, the first command gets
    // F5 and the second nothing.
    if (refuse_ > 0) {
        --refuse_;
        out = {0xF5};
        return true;
    }
    if (empty_ > 0) {
        --empty_;
        out.clear();
        return true;
    }
    // In the returns below the comma operator assigns this answer and then yields true; the stored
    // value stays as it was.
    const Bytes refused{0xF5};

    if (startsWith(c, correctionHead)) {
        // Four little-endian bytes after the head, read as signed: FE FF FF FF stores -2.
        if (c.size() == 6)
            correction = int32_t(readLe(c, 2, 4));
        else if (c.size() != 2)
            return out = refused, true;
        out = correctionHead;
        appendLe(out, uint32_t(correction), 4);
    } else if (startsWith(c, billingHead)) {
        // Nine bytes are the 4-byte head, the tag 06 and a big-endian value.
        if (c.size() == 9 && c[4] == 0x06)
            billingMoment = readBe(c, 5, 4);
        else if (c.size() != 4)
            return out = refused, true;
        out = billingHead;
        out.push_back(0x06);
        appendBe(out, billingMoment, 4);
    } else if (startsWith(c, pulseHead)) {
        if (c.size() == 8)
            pulseOutputs.assign(c.begin() + 2, c.end());
        else if (c.size() != 2)
            return out = refused, true;
        out = concat(pulseHead, pulseOutputs);
    } else if (startsWith(c, filterHead)) {
        if (c.size() == 4)
            eventFilter = uint16_t(readLe(c, 2, 2));
        else if (c.size() != 2)
            return out = refused, true;
        out = filterHead;
        appendLe(out, eventFilter, 2);
    } else if (startsWith(c, autoHead) || startsWith(c, manualHead)) {
        // Any length beyond the head is a write, so a list can be replaced but not emptied by
        // command.
        Bytes &list = c[1] == 0x1B ? autoList : manualList;
        if (c.size() > 2)
            list.assign(c.begin() + 2, c.end());
        out = concat(Bytes(c.begin(), c.begin() + 2), list);
    } else if (startsWith(c, loginHead)) {
        if (c.size() == 7) {
            loginAttempts = c[2];
            banSeconds = readBe(c, 3, 4);
        } else if (c.size() != 2) {
            return out = refused, true;
        }
        out = loginHead;
        out.push_back(loginAttempts);
        appendBe(out, banSeconds, 4);
    } else if (startsWith(c, relayHead)) {
        // Relaying is on (1) or off (0); any other byte is refused.
        if (c.size() >= 3 && c.size() <= 4 && c[2] <= 1) {
            rs485Relay = c[2] != 0;
            // EF 50 01 switches relaying on and leaves the delay alone; EF 50 00 14 switches it
            // off and sets the delay to 20.
            if (c.size() == 4)
                answerDelayMs = c[3];
        } else if (c.size() != 2) {
            return out = refused, true;
        }
        out = relayHead;
        out.push_back(rs485Relay ? 1 : 0);
        out.push_back(answerDelayMs);
    } else if (startsWith(c, periodHead)) {
        if (c.size() == 9 && c[6] == 0x12)
            sendProfilePeriod = uint16_t(readBe(c, 7, 2));
        else if (c.size() != 6)
            return out = refused, true;
        out = periodHead;
        out.push_back(0x12);
        appendBe(out, sendProfilePeriod, 2);
    } else {
        // Written as a four-byte value behind tag 06 but answered as one byte behind tag 11: 00 00
        // 01 05 keeps 05.
        if (c.size() == 11 && c[6] == 0x06)
            sendDataMask = uint8_t(readBe(c, 7, 4) & 0xFF); // the meter keeps the whole byte it answers with
        else if (c.size() != 6)
            return out = refused, true;
        out = maskHead;
        out.push_back(0x11);
        out.push_back(sendDataMask);
    }
    return true;
}

uint8_t SettingsCommands::keyTransfer(const Value *parameter)
{
    constexpr uint8_t otherReason = 250;
    constexpr uint8_t typeUnmatched = 12;
    if (!parameter || parameter->type() != cosem::DataType::Array || parameter->items().empty())
        return typeUnmatched;
    // Collected apart so that a bad item later in the array leaves the stored keys untouched; if
    // an identifier repeats, its last key wins.
    std::map<uint8_t, Bytes> unwrapped;
    for (const Value &item : parameter->items()) {
        if (item.type() != cosem::DataType::Structure || item.items().size() != 2 ||
            item.items()[0].type() != cosem::DataType::Enum ||
            item.items()[1].type() != cosem::DataType::OctetString)
            return typeUnmatched;
        Bytes key;
        // A key wrapped under another key-encrypting key fails the integrity check and nothing is kept.
        if (cosem::aesKeyUnwrap(kek, item.items()[1].bytes(), key) != cosem::Ok || key.size() != 16)
            return otherReason;
        unwrapped[uint8_t(item.items()[0].toInt64())] = key;
    }
    for (const auto &k : unwrapped)
        keys[k.first] = k.second;
    // The wrapping key changes only after every item was unwrapped with the old one, so a new
    // master key takes effect from the next transfer.
    auto master = unwrapped.find(uint8_t(cosem::GlobalKeyId::Master));
    if (master != unwrapped.end())
        kek = master->second;
    return 0;
}

void dropLinkSoon(MeterSimTcpServer &server)
{
    // A zero timer fires once the event loop is reached again, so the caller finishes first; with
    // the server as context, the call is dropped if the server is destroyed. The port is read
    // before closing so that the same one is opened again.
    QTimer::singleShot(0, &server, [&server]() {
        const quint16 port = server.port();
        server.close();
        server.listen(port);
    });
}

} // namespace metersim
