#pragma once

// The firmware side of a device of the maker, for tests of the firmware updates: the main controller, the
// metering chip, a universal external module and an NB-Fi module (targets 0 to 3). Each target runs an image, takes
// a new one by the block protocol (EF 30, EF 31, EF 32, main controller only) or by the indexed write protocol (D5
// reset, D4 frames: clear, header, writes, end byte, range query of a differential update, check, check and
// restart; D6 header read; D8 apply) with its own command family, checks every frame counter, block length, FCS,
// header CRC and image CRC, and installs the image only after a good check and its restart command with the right
// guard word. It speaks on the vendor object of a MeterSimulator, in pseudo-HDLC frames to the bootloader, and as
// an NB-Fi module behind the cloud stub.

#include "meter_sim/meter_simulator.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace metersim {

struct FirmwareTarget
{
    Bytes image;                    // the firmware it runs
    uint32_t startAddress = 0x1000; // where the running image starts
    uint32_t headerAddress = 0;     // where it keeps the header of a transfer (read back by D6)
    std::map<uint32_t, Bytes> storedHeaders;
    Bytes bootloader; // main controller: the bootloader installed by D8
    // Transfer state.
    uint16_t lastIndex = 0; // counter of the last D4 frame taken
    bool rangeMode = false; // a differential update announced its range after the reset
    uint32_t rangeLength = 0;
    Bytes header;          // the 20 bytes written by the header frame
    Bytes staged;          // the image being received
    bool verified = false; // the staged image passed its check
    // Block protocol.
    Bytes wbin;
    uint32_t nextBlock = 0;
    // Counters.
    int restarts = 0;
    int installs = 0;
    int headerErrors = 0;
    int counterGaps = 0;
};

class FirmwareResponder
{
public:
    enum class Channel
    {
        Vendor,     // Tervo5 commands on the vendor object 0.0.96.1.254.255
        PseudoHdlc, // frames to the meter's bootloader
        NbfiModule  // downlinks to an NB-Fi module
    };

    FirmwareResponder();

    FirmwareTarget &target(int i) { return targets_[size_t(i)]; }
    const FirmwareTarget &target(int i) const { return targets_[size_t(i)]; }

    // Called after a target restarts (for instance to drop the link).
    std::function<void(int target)> onRestart;
    // Called with every firmware command before it is answered (for instance to drop its answer).
    std::function<void(const Bytes &command)> onCommand;
    // The next check of a target (D4 A0/C0, or EF 32 of the block protocol) answers this code instead of its own
    // result, and the image is not installed (0: no change).
    void failNextCheck(uint8_t code) { forcedCheck_ = code; }
    // The NB-Fi module reports a missed index once, for the data frame with this counter.
    void missIndexOnce(uint16_t counter) { missAt_ = counter; }

    // Refusals of a chosen command. `match` picks the command; `times` commands it picks are refused (-1: every
    // one). In band: the device answers with the status (D4 op status, D5/D6/D8 status, EF 3x status) and leaves
    // its state alone. Over DLMS (vendor channel of a MeterSimulator): the set is answered with the data-access
    // result (2 temporary failure, 3 access denied) and the command never reaches the device.
    using CommandMatch = std::function<bool(const Bytes &command)>;
    void refuseInBand(CommandMatch match, uint8_t status, int times = 1);
    void refuseOverDlms(CommandMatch match, uint8_t dataAccessResult, int times = 1);
    // The DLMS refusal of a command, if one is armed for it (taken by the call).
    std::optional<uint8_t> takeDlmsRefusal(const Bytes &command);
    int refusals() const { return refusals_; }
    // Matches: a D4-family frame with this operation (writes: 0x60 with any address bits) and, for writes, at
    // this image offset (-1: any); a command whose first bytes are `prefix`.
    static CommandMatch matchOperation(uint8_t operation, int offset = -1);
    static CommandMatch matchPrefix(const Bytes &prefix);

    // The answer to one command: nothing when the command is not a firmware command or the device answers
    // nothing; an empty answer is an acknowledgement without data.
    std::optional<Bytes> answer(Channel channel, const Bytes &command);

    // Answers the firmware commands on the vendor object and the pseudo-HDLC frames of the simulator. The
    // simulator may outlive the responder and read a command after it is gone (one still on its way when a test
    // ends): the handlers answer nothing then, and the simulator answers as a meter without a firmware side.
    void install(MeterSimulator &sim);

    // Every firmware command received, in order.
    const std::vector<Bytes> &commands() const { return commands_; }

    // Pseudo-HDLC framing of the bootloader link.
    static Bytes pseudoHdlcFrame(const Bytes &payload);
    // Takes whole frames off the front of buf; returns the payloads (damaged frames are dropped).
    static std::vector<Bytes> takePseudoHdlcPayloads(Bytes &buf);

    // CRC-16/XMODEM, computed here independently of the program's own.
    static uint16_t crcXmodem(const uint8_t *data, size_t size);

private:
    // Alive as long as its responder; a copy of the responder is another one, with a lifetime of its own.
    class Lifetime
    {
    public:
        Lifetime() = default;
        Lifetime(const Lifetime &) {}
        Lifetime &operator=(const Lifetime &) { return *this; }
        std::weak_ptr<const void> watch() const { return alive_; }

    private:
        std::shared_ptr<const void> alive_ = std::make_shared<char>();
    };

    void record(const Bytes &c);
    std::optional<Bytes> indexed(int t, const Bytes &c, bool nbfi);
    std::optional<Bytes> blockProtocol(const Bytes &c);
    void restart(int t);
    uint8_t check(FirmwareTarget &t);
    void installStaged(FirmwareTarget &t);

    struct Refusal
    {
        CommandMatch match;
        uint8_t code = 0;
        int times = 1;
    };
    static std::optional<uint8_t> take(std::vector<Refusal> &list, const Bytes &command);
    std::optional<Bytes> inBandRefusal(const Bytes &command);

    std::vector<Refusal> inBand_;
    std::vector<Refusal> overDlms_;
    int refusals_ = 0;
    FirmwareTarget targets_[4];
    std::vector<Bytes> commands_;
    uint8_t forcedCheck_ = 0;
    int missAt_ = -1;
    Bytes pseudoBuffer_;
    Lifetime lifetime_;
};

} // namespace metersim
