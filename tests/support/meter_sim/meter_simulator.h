#pragma once

// A SPODES meter on the other end of an HDLC link, for tests: bytes in, bytes out, no I/O and no timers. It answers
// SNRM/DISC, I-frames and RR as an HDLC server station (segmenting long answers one segment per RR of the client),
// associates clients 16 (public), 32 (low, password) and 48 (high, password and challenge), and serves get (with
// selective access and block transfer), set (also in data blocks) and action on the objects of its MeterModel.
// Tests script values, vendor command answers, method handlers and faults, and read back the requests received.
//
// Extending: new objects and their initial values go into the tables of meter_defaults.cpp (or are added by a
// fixture through model()); methods through setMethodHandler(); families of vendor commands through
// setVendorHandler(); profiles and journals through setProfileRows() or a ProfileBuffer of their own.

#include "meter_sim/meter_model.h"

#include "cosem/hdlc.h"

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace metersim {

// The client SAPs a meter knows and the authentication each must use.
struct ClientAccount
{
    cosem::Authentication authentication = cosem::Authentication::None;
    Bytes secret;          // low: the password; high: the secret of f()
    bool mayWrite = false; // set and action allowed
};

struct MeterSimConfig
{
    uint32_t logicalDevice = 1;
    uint32_t physicalAddress = 16; // see physicalAddressForMeterNumber()
    // Passwords of the test meter; tests change them freely.
    std::map<uint32_t, ClientAccount> clients{
        {16, {cosem::Authentication::None, {}, false}},
        {32, {cosem::Authentication::Low, Bytes{'1', '2', '3', '4', '5', '6', '7', '8'}, true}},
        {48,
         {cosem::Authentication::High,
          Bytes{'1', '2', '3', '4', '5', '6', '7', '8', '1', '2', '3', '4', '5', '6', '7', '8'}, true}},
    };
    uint16_t maxPduSize = 1024;  // announced in the AARE; longer get answers go in data blocks
    uint32_t maxInfoField = 128; // offered in the UA for both directions (see maxInfoReceive)
    // Offered in the UA as the longest information field the meter receives (parameter 06); 0: maxInfoField.
    // Any longer frame is refused with FRMR.
    uint32_t maxInfoReceive = 0;
    uint32_t conformance = cosem::apdu::DefaultConformance;
    // Conformance granted to a client SAP (before the client's own proposal is applied); absent: `conformance`.
    // A request for a service not granted is refused with an exception-response and does not reach the objects.
    std::map<uint32_t, uint32_t> clientConformance;
    // Known leniency of the maker's meters: a by-entry read from entry 0 is served as from entry 1. Off: a strict
    // meter numbers entries from 1 and answers from entry 0 with an empty array.
    bool lenientEntryNumbers = false;
    Bytes serverChallenge; // high level: fixed challenge; empty draws 16 random bytes per association
    MeterIdentity identity;
    int64_t clock = 1797328800; // 2026-12-15 10:00:00, meter local time as calendar seconds
    size_t loadProfileRows = 4000;
    // The maker's own meters number profile entries from 0 in selective access by entry (SPODES counts from 1).
    bool entriesFromZero = false;
    // Shapes the clock's time (0.0.1.0.0.255, attribute 2) as it is sent, for a meter that leaves fields of it not
    // specified (day of week, deviation, status, ...); none: every field given, the deviation the time zone.
    std::function<void(DateTime &)> clockFields;
    // Known quirk of some meters: every get, set and action answer carries this invoke id (0 to 15) whatever the
    // request's was. -1: the request's invoke id is echoed, as SPODES asks.
    int answerInvokeId = -1;
};

enum class RequestKind
{
    Snrm,
    Disc,
    Aarq,
    Release,
    Get,
    GetNext,
    Set,
    SetBlock,
    Action,
    Vendor,
    Other
};

// One request the meter received and what it answered.
struct RequestRecord
{
    RequestKind kind = RequestKind::Other;
    uint32_t client = 0;
    cosem::CosemAttribute target;
    cosem::AccessSelection access;
    Value value;   // value written, method parameter
    Bytes command; // vendor command bytes
    uint32_t blockNumber = 0;
    int result = 0; // data-access / action result, or the AARE diagnostic
};

enum class FaultKind
{
    DropAnswer,    // the answer is not sent (a repeat of the same request gets it)
    CorruptFcs,    // the answer goes out with a damaged FCS (a repeat gets it intact)
    GarbageBefore, // noise bytes in front of the answer
    AnswerRej,     // the request is not processed and answered with REJ
    AnswerRnr,     // the request is not processed and answered with RNR
    AnswerLate,    // the answer is held back and goes out in front of the answer to the next frame received, so a
                   // client that resends the request on time-out gets the answer twice (late, then the repeat)
};

// One HDLC frame the meter received for its address.
struct FrameRecord
{
    cosem::HdlcFrameType type = cosem::HdlcFrameType::Unknown;
    uint32_t client = 0;
    size_t infoLength = 0; // bytes of the information field
    bool segmented = false;
};

class MeterSimulator
{
public:
    // Handler of a method: parameter (null when none) and return data out; returns the action result.
    using MethodHandler = std::function<uint8_t(const Value *parameter, Value &returnData)>;
    // Scripted vendor command: true and the answer when it knows the command.
    using VendorHandler = std::function<bool(const Bytes &command, Bytes &answer)>;

    static const Obis VendorObject;       // 0.0.96.1.254.255
    static const Obis CurrentAssociation; // 0.0.40.0.0.255
    static const Obis MainClock;          // 0.0.1.0.0.255

    explicit MeterSimulator(MeterSimConfig config = MeterSimConfig());

    // Physical HDLC address of a meter: its number modulo 16365 plus 16.
    static uint32_t physicalAddressForMeterNumber(uint64_t meterNumber);

    // ---- the byte link ----
    // Consumes received bytes; returns the bytes to send (empty when there is nothing to answer).
    Bytes receive(const uint8_t *data, size_t size);
    Bytes receive(const Bytes &data) { return receive(data.data(), data.size()); }
    // The link was lost (socket closed): HDLC and association state are dropped, the objects keep their values.
    void linkLost();

    // ---- configuration and state ----
    MeterSimConfig &config() { return config_; }
    MeterModel &model() { return model_; }
    bool linkConnected() const { return linkUp_; }
    bool associated() const { return association_ == Association::Ready; }
    uint32_t associatedClient() const { return client_; }
    size_t framesReceived() const { return framesIn_; }
    size_t framesSent() const { return framesOut_; }
    size_t badFramesReceived() const { return receiver_.droppedFrames(); }

    // ---- clock ----
    void setClock(int64_t seconds) { config_.clock = seconds; }
    void setClock(const DateTime &dt) { config_.clock = dateTimeSeconds(dt); }
    int64_t clock() const { return config_.clock; }
    void advanceClock(int64_t seconds) { config_.clock += seconds; }
    // Rebuilds the 30-minute load profile with `rows` rows ending at the current clock.
    void setLoadProfileRows(size_t rows);

    // ---- scripted values ----
    bool setValue(uint16_t classId, const std::string &ln, int attribute, const Value &value);
    bool value(uint16_t classId, const std::string &ln, int attribute, Value &out) const;
    // Answer `result` (a data-access result) for every get and set of the attribute; 0 clears it.
    bool setAttributeResult(uint16_t classId, const std::string &ln, int attribute, uint8_t result);
    bool setProfileRows(const std::string &ln, std::vector<std::vector<Value>> rows);
    bool removeObject(const std::string &ln) { return model_.remove(obis(ln)); }
    void setMethodHandler(uint16_t classId, const std::string &ln, int method, MethodHandler handler);
    // Check of a value written to an attribute: returns the data-access result (0 accepts it), as a conformant
    // meter refuses a value of the wrong shape.
    using WriteCheck = std::function<uint8_t(const Value &value)>;
    void setWriteCheck(const std::string &ln, int attribute, WriteCheck check)
    {
        writeChecks_[{obis(ln), attribute}] = std::move(check);
    }

    // ---- vendor commands (attribute 2 of 0.0.96.1.254.255) ----
    void setVendorAnswer(const Bytes &command, const Bytes &answer) { vendorAnswers_[command] = answer; }
    void setVendorHandler(VendorHandler handler) { vendorHandler_ = std::move(handler); }
    // Adds a handler tried before the ones set so far (those still answer the commands it does not know).
    void addVendorHandler(VendorHandler handler)
    {
        vendorHandler_ = [first = std::move(handler), rest = std::move(vendorHandler_)](const Bytes &c, Bytes &a) {
            return first(c, a) || (rest && rest(c, a));
        };
    }
    void clearVendorAnswers()
    {
        vendorAnswers_.clear();
        vendorHandler_ = nullptr;
    }

    // ---- frames that are not HDLC ----
    // Gets every received chunk first; returns true when it took the bytes (for instance the pseudo-HDLC frames of
    // the meter's bootloader), with its answer in out.
    using RawHandler = std::function<bool(const uint8_t *data, size_t size, Bytes &out)>;
    void setRawHandler(RawHandler handler) { rawHandler_ = std::move(handler); }

    // ---- request log ----
    const std::vector<RequestRecord> &requests() const { return requests_; }
    // Every frame received for the meter's address, in order.
    const std::vector<FrameRecord> &receivedFrames() const { return frameLog_; }
    void clearRequests()
    {
        requests_.clear();
        frameLog_.clear();
    }
    // Links that the client ended with DISC, and links that ended without it (lost: socket closed, new SNRM).
    size_t releasedLinks() const { return releasedLinks_; }
    size_t linksEndedWithoutRelease() const { return unreleasedLinks_; }
    // The last link that was up ended with the client's DISC.
    bool clientReleased() const { return lastLinkReleased_; }

    // ---- faults ----
    // Arms a one-shot fault for the nth answer from now (1: the next answer).
    void injectFault(FaultKind kind, int nth = 1, Bytes garbage = {0x00, 0x55, 0x7E, 0xA0, 0x13, 0xFF});
    void clearFaults() { faults_.clear(); }
    // Delay of every answer, applied by the Qt adapters.
    void setAnswerDelayMs(int ms) { answerDelayMs_ = ms < 0 ? 0 : ms; }
    int answerDelayMs() const { return answerDelayMs_; }
    // One late answer: the answer to the next request that `match` accepts leaves `ms` later than the others (the
    // Qt adapters apply it), so a client may give that request up, or send another, before its answer arrives.
    using AnswerMatch = std::function<bool(const RequestRecord &request)>;
    void delayAnswer(AnswerMatch match, int ms) { delays_.push_back({std::move(match), ms < 0 ? 0 : ms}); }
    // The meter goes quiet on one request: the answer to the next request that `match` accepts is never sent, nor
    // the answers to the client's repeats of it, so the client reports the request unanswered. The requests that
    // follow are answered as usual.
    void withholdAnswer(AnswerMatch match) { withholds_.push_back(std::move(match)); }
    // The line loses one request: the next I-frame that `match` accepts, and every copy of it the client sends
    // again (the same N(S) and information field), never reach the meter, which answers none of them; the frames
    // that follow reach it.
    using FrameMatch = std::function<bool(const cosem::HdlcFrame &frame)>;
    void loseRequest(FrameMatch match) { lose_ = std::move(match); }
    // An I-frame carrying a get-request-normal of one attribute.
    static FrameMatch matchGetFrame(const std::string &ln, int attribute);
    // Matches a get or set of one attribute, and a vendor command starting with `prefix`.
    static AnswerMatch matchAttribute(const std::string &ln, int attribute);
    static AnswerMatch matchVendor(const Bytes &prefix);
    // The delay of the answer just produced by receive(): the one-shot delay when its request matched, otherwise
    // answerDelayMs(). Called once per receive() by the adapters.
    int takeAnswerDelayMs();

private:
    enum class Association
    {
        None,
        AwaitingHls,
        Ready
    };
    struct Fault
    {
        FaultKind kind;
        uint64_t answer;
        Bytes garbage;
    };
    struct PendingGet
    {
        bool active = false;
        Bytes data;
        size_t pos = 0;
        uint32_t block = 0;
        uint8_t invokeId = 0;
    };
    struct PendingSet
    {
        bool active = false;
        cosem::CosemAttribute target;
        Bytes data;
        uint32_t block = 0;
    };

    void resetLink();
    void handleFrame(const cosem::HdlcFrame &frame, Bytes &out);
    void answer(const Bytes &frame, Bytes &out);
    bool addressedToMeter(const cosem::HdlcAddress &a) const;
    void handleSnrm(const cosem::HdlcFrame &frame, Bytes &out);
    void handleInformation(const cosem::HdlcFrame &frame, Bytes &out);
    void sendApdu(const Bytes &apdu, Bytes &out);
    // The client asks anew before the last segments of an answer went out: they are never sent.
    void dropUnsentSegments();

    Bytes handleApdu(const Bytes &apdu);
    Bytes handleAarq(const Bytes &apdu);
    Bytes handleRelease(const Bytes &apdu);
    Bytes handleGet(const Bytes &apdu);
    Bytes handleSet(const Bytes &apdu);
    Bytes handleAction(const Bytes &apdu);

    uint8_t readAttribute(const cosem::CosemAttribute &a, const cosem::AccessSelection &access, Value &out);
    uint8_t selectRows(const SimObject &o, const cosem::AccessSelection &access, Value &out) const;
    // The clock's time as the meter sends it (its deviation the time zone, shaped by clockFields).
    Value clockAttribute(const SimObject &clock) const;
    uint8_t writeAttribute(const cosem::CosemAttribute &a, const Value &v, Bytes *vendorAnswer);
    uint8_t lookup(const cosem::CosemAttribute &a, SimObject *&object);
    bool clientMayWrite() const;
    // The conformance bit is granted to the associated client.
    bool granted(uint32_t conformanceBit) const;
    void linkEnded(bool released);
    Bytes vendorAnswer(const Bytes &command) const;
    RequestRecord &log(RequestKind kind);

    MeterSimConfig config_;
    MeterModel model_;

    // HDLC
    cosem::HdlcReceiver receiver_;
    cosem::HdlcStation station_;
    bool linkUp_ = false;
    size_t maxInfoReceive_ = 128;
    Bytes segments_;                  // information field of a segmented request being received
    std::deque<Bytes> pendingFrames_; // further segments of the answer, one per RR
    bool haveLastRequest_ = false;
    cosem::HdlcFrame lastRequest_;
    Bytes lastAnswer_;
    size_t framesIn_ = 0;
    size_t framesOut_ = 0;
    uint64_t answers_ = 0;

    // Association
    Association association_ = Association::None;
    uint32_t client_ = 0;
    Bytes clientChallenge_;
    Bytes serverChallenge_;
    uint16_t maxPduOut_ = 1024;
    uint32_t conformance_ = 0; // negotiated in the AARE
    PendingGet pendingGet_;
    PendingSet pendingSet_;

    std::map<Bytes, Bytes> vendorAnswers_;
    VendorHandler vendorHandler_;
    RawHandler rawHandler_;
    std::map<std::pair<Obis, int>, MethodHandler> methods_;
    std::map<std::pair<Obis, int>, WriteCheck> writeChecks_;
    std::vector<RequestRecord> requests_;
    std::vector<Fault> faults_;
    int answerDelayMs_ = 0;
    struct Delay
    {
        AnswerMatch match;
        int ms;
    };
    std::vector<Delay> delays_;
    int pendingDelayMs_ = -1; // the one-shot delay owed to the answer of the last receive(); -1: none
    std::vector<AnswerMatch> withholds_;
    bool quiet_ = false; // the last request's answer was withheld: its repeats get none either
    FrameMatch lose_;
    bool losing_ = false; // copies of lostFrame_ are lost too
    cosem::HdlcFrame lostFrame_;
    Bytes heldAnswer_; // AnswerLate: the answer that goes out in front of the next one
    std::vector<FrameRecord> frameLog_;
    size_t releasedLinks_ = 0;
    size_t unreleasedLinks_ = 0;
    bool lastLinkReleased_ = false;
};

} // namespace metersim
