/*
 * Plays the meter's end of an HDLC link and the DLMS/COSEM services above it, purely on bytes.
 * receive() cuts its input into frames, handleFrame() settles link matters, handleInformation()
 * joins segments, and handleApdu() picks the association, get, set or action handler; the reply
 * goes back through sendApdu() and answer(). A client has to open the link with SNRM, then
 * associate with AARQ, and with high-level authentication also complete the action exchange before
 * objects can be reached. Link, association and half-finished transfers are shared state that
 * resetLink() clears together. Scripted faults, delays, withheld answers and forced results bend
 * the normal path for a test.
 */
#include "meter_sim/meter_simulator.h"

#include "cosem/errors.h"
#include "cosem/security.h"

#include <algorithm>

namespace metersim {

using namespace cosem;

const Obis MeterSimulator::VendorObject{0, 0, 96, 1, 254, 255};
const Obis MeterSimulator::CurrentAssociation{0, 0, 40, 0, 0, 255};
const Obis MeterSimulator::MainClock{0, 0, 1, 0, 0, 255};

namespace {

// Exception response codes: state error, service error.
constexpr uint8_t ServiceNotAllowed = 1;
constexpr uint8_t ServiceUnknown = 2;
constexpr uint8_t OperationNotPossible = 1;
constexpr uint8_t ServiceNotSupported = 2;

// AARE diagnostics (acse-service-user).
constexpr uint8_t DiagNoReason = 1;
constexpr uint8_t DiagContextNotSupported = 2;
constexpr uint8_t DiagMechanismNotRecognised = 11;
constexpr uint8_t DiagMechanismRequired = 12;
constexpr uint8_t DiagAuthenticationFailure = 13;
constexpr uint8_t DiagAuthenticationRequired = 14;

// Header of a get response with a data block: tag, type, invoke id, last block, block number (4), choice, length (3).
constexpr size_t GetBlockHeader = 11;

// Compares class, logical name and attribute index, and ignores whatever follows in the
// descriptor. The size test has to come before the elements are read.
bool sameAttribute(const CosemAttribute &a, const Value &descriptor)
{
    const auto &d = descriptor.items();
    return descriptor.type() == DataType::Structure && d.size() >= 3 && d[0].toUInt64() == a.classId &&
           d[1].bytes() == Bytes(a.ln.begin(), a.ln.end()) && d[2].toInt64() == a.index;
}

// A malformed capture entry yields a default attribute instead of being skipped, so the entries
// after it keep their positions and selectRows() can use a capture index as a row index.
CosemAttribute captureAttribute(const Value &capture)
{
    CosemAttribute a;
    const auto &d = capture.items();
    if (capture.type() != DataType::Structure || d.size() < 3 || d[1].bytes().size() != 6)
        return a;
    a.classId = uint16_t(d[0].toUInt64());
    std::copy(d[1].bytes().begin(), d[1].bytes().end(), a.ln.begin());
    a.index = int8_t(d[2].toInt64());
    return a;
}

} // namespace

// The built-in relay handlers hold this object's pointer, so they act on the simulator they were
// installed in.
MeterSimulator::MeterSimulator(MeterSimConfig config)
    : config_(std::move(config)), station_(HdlcAddress{}, HdlcAddress{}, true)
{
    // The physical address from the configuration has to reach the identity before
    // fillDefaultMeter() builds the objects from it.
    config_.identity.physicalAddress = config_.physicalAddress;
    fillDefaultMeter(model_, config_.identity, config_.clock, config_.loadProfileRows);

    // Built-in methods: relay disconnect and reconnect, key transfer, profile reset and capture.
    const std::string relay = "0.0.96.3.10.255";
    // Method 1 leaves attribute 2 false and attribute 3 at 0; method 2 leaves them true and 1. The
    // values go through setValue(), so no client write right or write check is applied to them.
    for (int m : {1, 2})
        setMethodHandler(70, relay, m, [this, relay, m](const Value *, Value &) -> uint8_t {
            setValue(70, relay, 2, Value::boolean(m == 2));
            setValue(70, relay, 3, Value::enumeration(m == 2 ? 1 : 0));
            return 0;
        });
    // An array parameter is acknowledged without looking at its elements or changing the model. A
    // missing parameter or another type gives TypeUnmatched.
    setMethodHandler(64, "0.0.43.0.2.255", 2, [](const Value *p, Value &) -> uint8_t {
        return p && p->type() == DataType::Array ? 0 : uint8_t(TypeUnmatched);
    });
}

// The result lies between 16 and 16380, which fits the 14-bit lower part of a four-byte HDLC
// address. Meter number 12345678 leaves 6468 after the modulo and so gets 6484; numbers 16365
// apart share an address.
uint32_t MeterSimulator::physicalAddressForMeterNumber(uint64_t meterNumber)
{
    return uint32_t(meterNumber % 16365u + 16u);
}

// ---- link ----

Bytes MeterSimulator::receive(const uint8_t *data, size_t size)
{
    Bytes out;
    // A raw handler that returns true takes over this input entirely: it does not reach the frame
    // receiver, the request log, or the withhold and delay rules below.
    if (rawHandler_ && rawHandler_(data, size, out))
        return out;
    // Remembers where the log stood, so that the rules after the loop are tried only on requests
    // logged by this call.
    const size_t logged = requests_.size();
    receiver_.feed(data, size);
    // One call may carry several frames or just part of one. A bad checksum moves on to the next
    // frame, and any other code than Ok ends the loop until more bytes come.
    for (;;) {
        HdlcFrame frame;
        const int rc = receiver_.next(frame);
        if (rc == Ok)
            handleFrame(frame, out);
        else if (rc != InvalidChecksum) // a damaged frame is dropped without an answer
            break;
    }
    // A matching rule is used up, and it clears the whole output of this call, not just the answer
    // to the matched request. The request has still been carried out and its answer counted;
    // quiet_ keeps a repeat of the same frame silent too.
    for (size_t i = logged; i < requests_.size() && !withholds_.empty(); ++i) {
        for (auto w = withholds_.begin(); w != withholds_.end(); ++w) {
            if (*w && (*w)(requests_[i])) {
                out.clear();
                quiet_ = true;
                withholds_.erase(w);
                break;
            }
        }
    }
    // Each matching delay is used up as well. One value covers all the output of the call, so when
    // several requests match, the last match decides.
    for (size_t i = logged; i < requests_.size() && !delays_.empty(); ++i) {
        for (auto d = delays_.begin(); d != delays_.end(); ++d) {
            if (d->match && d->match(requests_[i])) {
                pendingDelayMs_ = d->ms;
                delays_.erase(d);
                break;
            }
        }
    }
    return out;
}

// -1 means that no single delay is pending, which leaves 0 usable as a real override of the
// general delay. Reading the value consumes it, so take it once for each receive() or it carries
// over to a later answer.
int MeterSimulator::takeAnswerDelayMs()
{
    const int ms = pendingDelayMs_ >= 0 ? pendingDelayMs_ : answerDelayMs_;
    pendingDelayMs_ = -1;
    return ms;
}

// The class is not compared. Writes logged as Vendor and follow-up block requests logged as
// GetNext do not match, while every SetBlock record carrying the target does.
MeterSimulator::AnswerMatch MeterSimulator::matchAttribute(const std::string &ln, int attribute)
{
    const Obis target = obis(ln);
    return [target, attribute](const RequestRecord &r) {
        return (r.kind == RequestKind::Get || r.kind == RequestKind::Set || r.kind == RequestKind::SetBlock) &&
               r.target.ln == target && r.target.index == attribute;
    };
}

// Works on the raw frame, before it is taken or logged. The logical name starts at offset 8 and
// the attribute is at 14; the 16 bytes required include the access selection byte after it.
MeterSimulator::FrameMatch MeterSimulator::matchGetFrame(const std::string &ln, int attribute)
{
    const Obis target = obis(ln);
    return [target, attribute](const HdlcFrame &f) {
        // LLC header, get-request-normal, invoke id, class id, logical name, attribute
        const Bytes &i = f.info;
        return f.type() == HdlcFrameType::I && i.size() >= 16 && i[3] == apdu::GetRequest && i[4] == 1 &&
               std::equal(target.begin(), target.end(), i.begin() + 8) && i[14] == uint8_t(attribute);
    };
}

// An empty prefix matches every vendor command.
MeterSimulator::AnswerMatch MeterSimulator::matchVendor(const Bytes &prefix)
{
    return [prefix](const RequestRecord &r) {
        return r.kind == RequestKind::Vendor && r.command.size() >= prefix.size() &&
               std::equal(prefix.begin(), prefix.end(), r.command.begin());
    };
}

// A partly received frame is dropped too, so its bytes cannot run into the first frame of the next
// connection. The ended link has to be counted before resetLink() clears linkUp_.
void MeterSimulator::linkLost()
{
    receiver_.clear();
    if (linkUp_)
        linkEnded(false);
    resetLink();
}

void MeterSimulator::linkEnded(bool released)
{
    lastLinkReleased_ = released;
    ++(released ? releasedLinks_ : unreleasedLinks_);
}

// Clears what belongs to one link and leaves the model, the log, the counters and the scripted
// faults alone. Forgetting the last request matters: sequence numbers start again on a new link,
// so an equal first frame would otherwise be taken for a repeat.
void MeterSimulator::resetLink()
{
    linkUp_ = false;
    association_ = Association::None;
    segments_.clear();
    pendingFrames_.clear();
    pendingGet_ = PendingGet();
    pendingSet_ = PendingSet();
    haveLastRequest_ = false;
    lastAnswer_.clear();
    heldAnswer_.clear();
    quiet_ = false;
}

// A one-byte address carries the logical device alone, or 0x7F for all stations. Two bytes split
// into 7 and 7 bits, four into 14 and 14: logical device 1 with physical address 17 is 145 in the
// two-byte form and 16401 in the four-byte form. A physical address above 127 therefore needs four
// bytes.
bool MeterSimulator::addressedToMeter(const HdlcAddress &a) const
{
    uint32_t upper = 0, lower = 0;
    switch (a.size) {
    case 1:
        return a.value == config_.logicalDevice || a.value == 0x7F;
    case 2:
        upper = a.value >> 7;
        lower = a.value & 0x7F;
        break;
    case 4:
        upper = a.value >> 14;
        lower = a.value & 0x3FFF;
        break;
    default:
        return false;
    }
    return upper == config_.logicalDevice && lower == config_.physicalAddress;
}

// Every link-level answer passes here, including receiver-ready frames and repeats, and each one
// advances answers_, which is what faults are numbered by. The undamaged frame is stored first, so
// a repeat after a dropped or corrupted answer gets a good copy.
void MeterSimulator::answer(const Bytes &frame, Bytes &out)
{
    lastAnswer_ = frame;
    ++answers_;
    // The REJ and RNR faults are left out because handleFrame() has to apply them before the
    // request is taken; here it would be too late.
    auto due = std::find_if(faults_.begin(), faults_.end(), [this](const Fault &f) {
        return f.answer == answers_ && f.kind != FaultKind::AnswerRej && f.kind != FaultKind::AnswerRnr;
    });
    if (due == faults_.end()) {
        append(out, frame);
        ++framesOut_;
        return;
    }
    const Fault fault = *due;
    faults_.erase(due);
    switch (fault.kind) {
    case FaultKind::DropAnswer:
        return;
    case FaultKind::AnswerLate:
        // Held until the next frame addressed to the meter arrives; handleFrame() then sends it in
        // front of the new answer.
        heldAnswer_ = frame;
        return;
    case FaultKind::CorruptFcs: {
        Bytes bad = frame;
        // The last byte is the closing flag, so this alters the frame check sequence just before
        // it and leaves the contents as they were.
        bad[bad.size() - 2] ^= 0x5A;
        append(out, bad);
        break;
    }
    case FaultKind::GarbageBefore:
        append(out, fault.garbage);
        append(out, frame);
        break;
    default:
        append(out, frame);
        break;
    }
    ++framesOut_;
}

// Counts from the present: with 5 answers given so far, nth 1 strikes answer 6, the very next one.
// Values below 1 are taken as 1.
void MeterSimulator::injectFault(FaultKind kind, int nth, Bytes garbage)
{
    faults_.push_back(Fault{kind, answers_ + uint64_t(nth < 1 ? 1 : nth), std::move(garbage)});
}

void MeterSimulator::handleFrame(const HdlcFrame &frame, Bytes &out)
{
    if (!addressedToMeter(frame.destination))
        return;
    if (frame.type() == HdlcFrameType::I) {
        if (losing_ && frame.control == lostFrame_.control && frame.info == lostFrame_.info)
            return; // another copy of the request lost on the line
        losing_ = false;
        if (lose_ && lose_(frame)) {
            lose_ = nullptr;
            losing_ = true;
            lostFrame_ = frame;
            return;
        }
    }
    ++framesIn_;
    const HdlcFrameType type = frame.type();
    frameLog_.push_back(FrameRecord{type, frame.source.value, frame.info.size(), frame.segmented});
    if (!heldAnswer_.empty()) {
        // The late answer goes out now, in front of whatever this frame is answered with.
        append(out, heldAnswer_);
        heldAnswer_.clear();
        ++framesOut_;
    }
    if (type == HdlcFrameType::SNRM) {
        handleSnrm(frame, out);
        return;
    }
    if (type == HdlcFrameType::DISC) {
        log(RequestKind::Disc);
        // The reply is addressed from the frame itself, not from station_, because a DISC may come
        // when no link is up or from a client other than the current peer.
        HdlcStation s(frame.destination, frame.source, true);
        // Has to be read before resetLink() clears the flag: it decides between UA for a link that
        // was up and DM for one that was not.
        const bool wasUp = linkUp_;
        if (wasUp)
            linkEnded(true);
        resetLink();
        answer(s.unnumbered(wasUp ? hdlc::UA : hdlc::DM), out);
        return;
    }
    if (!linkUp_) {
        if (type != HdlcFrameType::UI && type != HdlcFrameType::UA && type != HdlcFrameType::DM) {
            HdlcStation s(frame.destination, frame.source, true);
            answer(s.unnumbered(hdlc::DM), out);
        }
        return;
    }
    if (frame.source.value != station_.peer().value)
        return; // another client on the line

    if (type == HdlcFrameType::I || type == HdlcFrameType::RR) {
        // The client repeats a frame whose answer it did not get: send the same answer again.
        if (haveLastRequest_ && !lastAnswer_.empty() && frame.control == lastRequest_.control &&
            frame.info == lastRequest_.info && frame.segmented == lastRequest_.segmented) {
            if (!quiet_)
                answer(lastAnswer_, out);
            return;
        }
        // Looks for answers_ + 1 because answer() has not yet counted the reply that is about to
        // be given.
        auto due = std::find_if(faults_.begin(), faults_.end(), [this](const Fault &f) {
            return f.answer == answers_ + 1 && (f.kind == FaultKind::AnswerRej || f.kind == FaultKind::AnswerRnr);
        });
        if (due != faults_.end()) {
            const uint8_t kind = due->kind == FaultKind::AnswerRej ? hdlc::REJ : hdlc::RNR;
            faults_.erase(due);
            HdlcFrame s;
            s.destination = station_.peer();
            s.source = station_.own();
            // The next expected sequence number sits in the top three bits: a receive counter of 3
            // contributes 0x60, and the poll/final bit and the frame kind fill the rest.
            s.control = uint8_t(station_.receiveCounter() << 5 | hdlc::PollFinal | kind);
            Bytes bytes;
            encodeHdlcFrame(s, bytes);
            // answer() overwrites lastAnswer_ with the refusal, so the earlier answer is saved
            // here and put back below.
            const Bytes keep = lastAnswer_;
            answer(bytes, out);
            lastAnswer_ = keep; // the request was not taken; its repeat is a new request
            return;
        }
        haveLastRequest_ = true;
        lastRequest_ = frame;
        quiet_ = false;
    }

    switch (type) {
    case HdlcFrameType::I:
        handleInformation(frame, out);
        break;
    case HdlcFrameType::RR:
        // With a window of one, each RR asks for one more segment of a long answer. When none is
        // left, the meter returns its own RR.
        if (!pendingFrames_.empty()) {
            Bytes next = std::move(pendingFrames_.front());
            pendingFrames_.pop_front();
            answer(next, out);
        } else {
            answer(station_.receiverReady(), out);
        }
        break;
    // A REJ from the client gets the last answer again, as stored and with its old sequence
    // number.
    case HdlcFrameType::REJ:
        if (!lastAnswer_.empty())
            answer(lastAnswer_, out);
        break;
    case HdlcFrameType::RNR:
    case HdlcFrameType::UI:
        break;
    default:
        answer(station_.unnumbered(hdlc::FRMR), out);
        break;
    }
}

// A new SNRM on a live link ends that link as unreleased, which has to be counted before the
// reset. The new station_ starts fresh counters and adopts the address form the client used.
void MeterSimulator::handleSnrm(const HdlcFrame &frame, Bytes &out)
{
    log(RequestKind::Snrm);
    HdlcParameters proposed;
    if (linkUp_)
        linkEnded(false);
    station_ = HdlcStation(frame.destination, frame.source, true);
    // Unreadable parameters leave the link down and are answered with FRMR.
    if (parseHdlcParameters(frame.info, proposed) != Ok) {
        resetLink();
        answer(station_.unnumbered(hdlc::FRMR), out);
        return;
    }
    resetLink();
    linkUp_ = true;
    HdlcParameters agreed;
    // Each direction is limited by the sender's transmit size and the receiver's receive size.
    // With maxInfoField 128, maxInfoReceive 0 and a client proposing receive 256 and transmit 64,
    // the meter sends up to 128 bytes and accepts up to 64.
    agreed.maxInfoTransmit = std::min(config_.maxInfoField, proposed.maxInfoReceive);
    agreed.maxInfoReceive =
        std::min(config_.maxInfoReceive ? config_.maxInfoReceive : config_.maxInfoField, proposed.maxInfoTransmit);
    // Both windows are fixed at one, which the queue in pendingFrames_ relies on: one segment
    // leaves, then the meter waits for an RR.
    agreed.windowTransmit = 1;
    agreed.windowReceive = 1;
    station_.setMaxInfoTransmit(agreed.maxInfoTransmit);
    maxInfoReceive_ = agreed.maxInfoReceive;
    answer(station_.unnumbered(hdlc::UA, encodeHdlcParameters(agreed)), out);
}

void MeterSimulator::handleInformation(const HdlcFrame &frame, Bytes &out)
{
    if (frame.sendSequence() != station_.receiveCounter() || frame.info.size() > maxInfoReceive_) {
        // Out of sequence or longer than agreed: the frame is refused.
        HdlcFrame s;
        s.destination = station_.peer();
        s.source = station_.own();
        // Length takes precedence: an oversized frame gets FRMR even when its sequence number is
        // wrong as well, and REJ is left for a pure sequence error.
        const bool tooLong = frame.info.size() > maxInfoReceive_;
        s.control = tooLong ? uint8_t(hdlc::FRMR | hdlc::PollFinal)
                            : uint8_t(station_.receiveCounter() << 5 | hdlc::PollFinal | hdlc::REJ);
        Bytes bytes;
        encodeHdlcFrame(s, bytes);
        // The refused frame was not taken. Forgetting it means that a repeat is checked afresh
        // instead of being answered with the stored refusal.
        haveLastRequest_ = false;
        answer(bytes, out);
        return;
    }
    // From here on the receive counter has moved, so the same frame would no longer pass the check
    // above.
    station_.acceptInformation(frame);
    dropUnsentSegments();
    // The three LLC bytes stand only at the start of an APDU, so they are stripped only while
    // segments_ is empty. A first segment without them is taken as it is.
    auto begin = frame.info.begin();
    if (segments_.empty() && frame.info.size() >= 3 && frame.info[0] == hdlc::LlcRequest[0] &&
        frame.info[1] == hdlc::LlcRequest[1] && frame.info[2] == hdlc::LlcRequest[2])
        begin += 3;
    segments_.insert(segments_.end(), begin, frame.info.end());
    if (frame.segmented) {
        answer(station_.receiverReady(), out);
        return;
    }
    const Bytes apdu = std::move(segments_);
    // A moved-from container has no guaranteed contents, and the next APDU has to start from an
    // empty buffer for the LLC test above to work.
    segments_.clear();
    sendApdu(handleApdu(apdu), out);
}

// Has to run before a new answer is built, since informationFrames() numbers all segments at once.
// If four frames moved the send counter from 1 to 5 and three are still queued, the counter goes
// back to 2, the number the client expects next.
void MeterSimulator::dropUnsentSegments()
{
    // A meter numbers only the frames it sends: the segments built ahead and never sent give their numbers back.
    station_.setSendCounter(station_.sendCounter() - int(pendingFrames_.size()));
    pendingFrames_.clear();
}

// An empty APDU is acknowledged with RR alone. Otherwise the first segment leaves now and the rest
// wait in pendingFrames_, each for an RR from the client.
void MeterSimulator::sendApdu(const Bytes &apdu, Bytes &out)
{
    if (apdu.empty()) {
        answer(station_.receiverReady(), out);
        return;
    }
    std::vector<Bytes> frames = station_.informationFrames(apdu);
    for (size_t i = 1; i < frames.size(); ++i)
        pendingFrames_.push_back(std::move(frames[i]));
    answer(frames[0], out);
}

// ---- application layer ----

RequestRecord &MeterSimulator::log(RequestKind kind)
{
    // Use the returned reference only until the next log() call, as adding an entry may move the
    // earlier ones. Code that may run after another call writes through requests_.back() instead.
    requests_.push_back(RequestRecord());
    requests_.back().kind = kind;
    requests_.back().client = station_.peer().value;
    return requests_.back();
}

Bytes MeterSimulator::handleApdu(const Bytes &apdu)
{
    if (apdu.empty())
        return encodeExceptionResponse(ServiceUnknown, ServiceNotSupported);
    switch (apdu[0]) {
    case apdu::Aarq:
        return handleAarq(apdu);
    case apdu::Rlrq:
        return handleRelease(apdu);
    case apdu::GetRequest:
    case apdu::SetRequest:
    case apdu::ActionRequest:
        break;
    default:
        log(RequestKind::Other);
        return encodeExceptionResponse(ServiceUnknown, ServiceNotSupported);
    }
    // AARQ and RLRQ were dealt with above, so only object services are refused for want of an
    // association.
    if (association_ == Association::None) {
        log(RequestKind::Other).result = ReadWriteDenied;
        return encodeExceptionResponse(ServiceNotAllowed, OperationNotPossible);
    }
    // While the high-level exchange is still open this test is skipped, so that the client's
    // authentication action can reach handleAction(); the handlers refuse everything else in that
    // state themselves.
    if (association_ == Association::Ready) {
        // A service the association did not grant never reaches the objects.
        const bool get = apdu[0] == apdu::GetRequest, set = apdu[0] == apdu::SetRequest;
        if (!granted(get ? apdu::ConformanceGet : set ? apdu::ConformanceSet : apdu::ConformanceAction)) {
            log(get ? RequestKind::Get : set ? RequestKind::Set : RequestKind::Action).result = ReadWriteDenied;
            return encodeExceptionResponse(ServiceNotAllowed, ServiceNotSupported);
        }
    }
    // The third byte of a get, set or action response holds the invoke id in its low four bits and
    // flags above them. When a fixed id is configured only the low bits change: 0xC1 with id 5
    // becomes 0xC5. Exception responses keep their bytes.
    Bytes answer = apdu[0] == apdu::GetRequest   ? handleGet(apdu)
                   : apdu[0] == apdu::SetRequest ? handleSet(apdu)
                                                 : handleAction(apdu);
    // A meter that does not echo the request's invoke id answers every request with the same one.
    if (config_.answerInvokeId >= 0 && answer.size() > 2 &&
        (answer[0] == apdu::GetResponse || answer[0] == apdu::SetResponse || answer[0] == apdu::ActionResponse))
        answer[2] = uint8_t((answer[2] & 0xF0) | (config_.answerInvokeId & 0x0F));
    return answer;
}

// The old association is closed before the request is even parsed, so any rejection leaves the
// client with none. The checks run from context and mechanism names to account, mechanism, DLMS
// version and finally the secret; the first that fails decides the diagnostic.
Bytes MeterSimulator::handleAarq(const Bytes &apdu)
{
    RequestRecord &rec = log(RequestKind::Aarq);
    association_ = Association::None;
    pendingGet_ = PendingGet();
    pendingSet_ = PendingSet();
    // The HDLC source address is the client's identity from here on: it selects the account, the
    // services granted, the write right and the secret.
    client_ = station_.peer().value;

    AssociationRequest req;
    const int rc = parseAarq(apdu, req);
    AssociationResponse resp;
    resp.maxPduSize = config_.maxPduSize;
    auto grants = config_.clientConformance.find(client_);
    // A client entry replaces the general conformance rather than adding to it, and the outcome is
    // cut to what the client proposed.
    resp.negotiatedConformance =
        (grants != config_.clientConformance.end() ? grants->second : config_.conformance) & req.proposedConformance;
    conformance_ = resp.negotiatedConformance;
    // Strips the mechanism and challenge from the response, so every refusal looks alike apart
    // from its diagnostic, which is also logged.
    auto reject = [&](uint8_t diagnostic) {
        resp.result = 1;
        resp.diagnostic = diagnostic;
        resp.mechanism = Authentication::None;
        resp.respondingAuthenticationValue.clear();
        rec.result = diagnostic;
        return encodeAare(resp);
    };
    if (rc == ApplicationContextNameNotSupported || (rc == Ok && !req.logicalNames)) {
        resp.logicalNames = rc == Ok ? req.logicalNames : true;
        return reject(DiagContextNotSupported);
    }
    if (rc == AuthenticationMechanismNameNotRecognised)
        return reject(DiagMechanismNotRecognised);
    if (rc != Ok)
        return reject(DiagNoReason);
    auto account = config_.clients.find(client_);
    if (account == config_.clients.end())
        return reject(DiagNoReason);
    const ClientAccount &acc = account->second;
    // Offering no authentication where the account needs it has its own diagnostic; any other
    // mismatch, including a mechanism offered to an account without one, is reported as not
    // recognised.
    if (acc.authentication != Authentication::None && req.authentication == Authentication::None)
        return reject(DiagMechanismRequired);
    if (req.authentication != acc.authentication)
        return reject(DiagMechanismNotRecognised);
    if (req.dlmsVersion < 6) {
        resp.result = 1;
        resp.diagnostic = DiagNoReason;
        resp.initiateError = true;
        resp.initiateErrorValue = 1; // DLMS version too low
        rec.result = DiagNoReason;
        return encodeAare(resp);
    }
    // A client maximum of 0 means no limit, so the configured size alone applies.
    maxPduOut_ = std::min<uint16_t>(config_.maxPduSize, req.maxPduSize ? req.maxPduSize : 0xFFFF);
    // The floor of 27 bytes leaves at least 16 data bytes in a block. Without it the subtraction
    // in handleGet() could wrap around or make blocks without progress.
    if (maxPduOut_ < GetBlockHeader + 16)
        maxPduOut_ = GetBlockHeader + 16;
    resp.mechanism = acc.authentication;
    if (acc.authentication == Authentication::Low) {
        if (req.callingAuthenticationValue != acc.secret)
            return reject(DiagAuthenticationFailure);
        association_ = Association::Ready;
    } else if (acc.authentication == Authentication::High) {
        if (req.callingAuthenticationValue.size() < 8 || req.callingAuthenticationValue.size() > 64)
            return reject(DiagAuthenticationFailure);
        clientChallenge_ = req.callingAuthenticationValue;
        serverChallenge_ = config_.serverChallenge;
        // A configured challenge makes the exchange repeatable; an empty one is replaced by 16
        // random bytes for each association.
        if (serverChallenge_.empty() && randomBytes(16, serverChallenge_) != Ok)
            return reject(DiagNoReason);
        resp.diagnostic = DiagAuthenticationRequired;
        resp.respondingAuthenticationValue = serverChallenge_;
        // The association is only half open here: handleAction() completes it once the client has
        // proved the secret.
        association_ = Association::AwaitingHls;
        rec.result = DiagAuthenticationRequired;
    } else {
        association_ = Association::Ready;
    }
    return encodeAare(resp);
}

// The association closes whatever the request contains, while the HDLC link stays up, so a new
// AARQ can follow without another SNRM.
Bytes MeterSimulator::handleRelease(const Bytes &apdu)
{
    log(RequestKind::Release);
    bool isResponse = false;
    uint8_t reason = 0;
    parseRelease(apdu, isResponse, reason);
    association_ = Association::None;
    pendingGet_ = PendingGet();
    pendingSet_ = PendingSet();
    return encodeRlre(0);
}

bool MeterSimulator::granted(uint32_t conformanceBit) const
{
    return (conformance_ & conformanceBit) != 0;
}

// Also guards method calls in handleAction(), not just writes. A client without an account may not
// write.
bool MeterSimulator::clientMayWrite() const
{
    auto it = config_.clients.find(client_);
    return it != config_.clients.end() && it->second.mayWrite;
}

// Returns 0 when the object can be used. The pointer can be set even on failure, so callers have
// to test the result first.
uint8_t MeterSimulator::lookup(const CosemAttribute &a, SimObject *&object)
{
    object = model_.find(a.ln);
    if (!object)
        return UndefinedObject;
    if (object->classId != a.classId)
        return ObjectClassInconsistent;
    if (a.index < 1)
        return ObjectUnavailable;
    return 0;
}

Bytes MeterSimulator::handleGet(const Bytes &apdu)
{
    GetRequestData req;
    if (parseGetRequest(apdu, req) != Ok) {
        log(RequestKind::Other);
        return encodeExceptionResponse(ServiceUnknown, ServiceNotSupported);
    }
    const uint8_t invoke = req.invokeId;
    // Sends the next slice of the encoded value and records its number. With maxPduOut_ 128 a
    // block holds 117 bytes, so 300 bytes leave as 117, 117 and 66, the third marked last. The
    // last slice ends the transfer, and another request then gets NoLongGetInProgress.
    auto nextBlock = [this, invoke]() {
        const size_t chunk = maxPduOut_ - GetBlockHeader;
        const size_t n = std::min(chunk, pendingGet_.data.size() - pendingGet_.pos);
        const Bytes raw(pendingGet_.data.begin() + std::ptrdiff_t(pendingGet_.pos),
                        pendingGet_.data.begin() + std::ptrdiff_t(pendingGet_.pos + n));
        pendingGet_.pos += n;
        ++pendingGet_.block;
        const bool last = pendingGet_.pos >= pendingGet_.data.size();
        if (last)
            pendingGet_.active = false;
        return encodeGetResponseBlock(last, pendingGet_.block, raw, invoke);
    };

    if (req.type == 2) {
        RequestRecord &rec = log(RequestKind::GetNext);
        rec.blockNumber = req.blockNumber;
        if (association_ != Association::Ready) {
            rec.result = ReadWriteDenied;
            return encodeGetResponseBlockError(req.blockNumber, ReadWriteDenied, invoke);
        }
        if (!pendingGet_.active) {
            rec.result = NoLongGetInProgress;
            return encodeGetResponseBlockError(req.blockNumber, NoLongGetInProgress, invoke);
        }
        // The client names the last block it received, which has to be the last one sent. A wrong
        // number abandons the whole transfer, so the client has to start the read again.
        if (req.blockNumber != pendingGet_.block) {
            pendingGet_ = PendingGet();
            rec.result = DataBlockNumberInvalid;
            return encodeGetResponseBlockError(req.blockNumber, DataBlockNumberInvalid, invoke);
        }
        return nextBlock();
    }

    // A new read discards any unfinished block transfer.
    pendingGet_ = PendingGet();
    RequestRecord &rec = log(RequestKind::Get);
    rec.target = req.attribute;
    rec.access = req.access;
    if (req.access.present && association_ == Association::Ready && !granted(apdu::ConformanceSelectiveAccess)) {
        rec.result = ReadWriteDenied;
        return encodeExceptionResponse(ServiceNotAllowed, ServiceNotSupported);
    }
    uint8_t result = ReadWriteDenied;
    Value v;
    if (association_ == Association::Ready)
        result = readAttribute(req.attribute, req.access, v);
    requests_.back().result = result;
    if (result != 0)
        return encodeGetResponseError(result, invoke);
    // The size test covers the complete response, header included. A longer value is encoded again
    // without that header, because the blocks carry the bare value.
    Bytes normal = encodeGetResponseNormal(v, invoke);
    if (normal.size() <= maxPduOut_)
        return normal;
    pendingGet_.active = true;
    pendingGet_.data = encodeValue(v);
    return nextBlock();
}

uint8_t MeterSimulator::readAttribute(const CosemAttribute &a, const AccessSelection &access, Value &out)
{
    SimObject *o = nullptr;
    if (uint8_t rc = lookup(a, o))
        return rc;
    // Checked before any real value, so a test can make even the logical name fail.
    auto forced = o->forcedResults.find(a.index);
    if (forced != o->forcedResults.end())
        return forced->second;
    if (a.index == 1) {
        out = Value::octetString(Bytes(o->ln.begin(), o->ln.end()));
        return 0;
    }
    const bool buffer = o->classId == 7 && a.index == 2;
    // Selective access is accepted only for the buffer of a profile.
    if (access.present && !buffer)
        return ScopeOfAccessViolated;
    if (o->classId == 15 && a.index == 7)
        return ReadWriteDenied; // secrets are never read back
    if (buffer)
        return selectRows(*o, access, out);
    if (o->classId == 8 && a.index == 2) {
        out = clockAttribute(*o);
        return 0;
    }
    // The count comes from the actual buffer, so it cannot drift from the rows served; a profile
    // without a buffer reports 0.
    if (o->classId == 7 && a.index == 7) {
        out = Value::uint32(uint32_t(o->buffer ? o->buffer->rowCount() : 0));
        return 0;
    }
    auto it = o->attributes.find(a.index);
    if (it == o->attributes.end())
        return ObjectUnavailable;
    out = it->second;
    return 0;
}

// The time is computed at each read from config_.clock and the deviation in attribute 3, or 0
// without one. The clockFields hook may then alter single fields before the value is encoded
// again.
Value MeterSimulator::clockAttribute(const SimObject &clock) const
{
    auto tz = clock.attributes.find(3);
    const int16_t deviation = tz != clock.attributes.end() ? int16_t(tz->second.toInt64()) : int16_t(0);
    Value out = clockValue(config_.clock, deviation, 0);
    if (!config_.clockFields)
        return out;
    DateTime dt;
    DateTime::fromBytes(out.bytes(), dt);
    config_.clockFields(dt);
    return Value::octetString(dt.toBytes());
}

uint8_t MeterSimulator::selectRows(const SimObject &o, const AccessSelection &access, Value &out) const
{
    const size_t rows = o.buffer ? o.buffer->rowCount() : 0;
    std::vector<CosemAttribute> capture;
    auto c = o.attributes.find(3);
    if (c != o.attributes.end())
        for (const Value &v : c->second.items())
            capture.push_back(captureAttribute(v));
    // The row range is half open: first is included, end is not.
    size_t first = 0, end = rows;
    std::vector<size_t> columns; // empty: all
    int timeColumn = -1;
    int64_t from = 0, to = 0;

    if (access.present && access.selector == 1) {
        const Value &p = access.parameters;
        if (p.type() != DataType::Structure || p.items().size() < 3)
            return OtherReason;
        // The restricting object has to be a captured column, otherwise there is no time to
        // compare and the request is refused below.
        for (size_t i = 0; i < capture.size(); ++i)
            if (sameAttribute(capture[i], p.items()[0]))
                timeColumn = int(i);
        DateTime f, t;
        if (timeColumn < 0)
            return ScopeOfAccessViolated;
        if (!DateTime::fromBytes(p.items()[1].bytes(), f) || !DateTime::fromBytes(p.items()[2].bytes(), t))
            return OtherReason;
        from = dateTimeSeconds(f);
        to = dateTimeSeconds(t);
        // An empty column list returns whole rows. Otherwise columns come back in the order asked
        // for, and a single unknown one refuses the request.
        if (p.items().size() >= 4)
            for (const Value &sel : p.items()[3].items()) {
                size_t i = 0;
                while (i < capture.size() && !sameAttribute(capture[i], sel))
                    ++i;
                if (i == capture.size())
                    return ScopeOfAccessViolated;
                columns.push_back(i);
            }
    } else if (access.present && access.selector == 2) {
        const Value &p = access.parameters;
        if (p.type() != DataType::Structure || p.items().size() < 4)
            return OtherReason;
        // A meter that counts from zero has its entry numbers moved up by one, so the code below
        // works with numbers from 1 in both cases.
        const uint64_t base = config_.entriesFromZero ? 1 : 0;
        // Entries are numbered from 1: a strict meter has no entry 0 and answers with an empty array.
        if (p.items()[0].toUInt64() == 0 && !config_.lenientEntryNumbers && !config_.entriesFromZero) {
            out = Value::array({});
            return 0;
        }
        // Entries 3 to 5 of 10 give first 2 and end 5, thus rows 2, 3 and 4. An upper bound of 0
        // means up to the last row. A start past the end gives an empty array, since end is never
        // below first.
        const uint64_t fromEntry = std::max<uint64_t>(p.items()[0].toUInt64() + base, 1);
        const uint64_t toEntry =
            p.items()[1].toUInt64() == 0 ? rows : std::min<uint64_t>(p.items()[1].toUInt64() + base, rows);
        first = size_t(std::min<uint64_t>(fromEntry - 1, rows));
        end = size_t(std::max<uint64_t>(toEntry, first));
        // Columns are numbered from 1, and an upper bound of 0 means the last: 2 to 3 of 4 picks
        // indexes 1 and 2. When the range covers all columns the list stays empty, which stands
        // for whole rows.
        const size_t fromColumn = std::max<size_t>(size_t(p.items()[2].toUInt64()), 1);
        const size_t toColumn = p.items()[3].toUInt64() == 0 ? capture.size() : size_t(p.items()[3].toUInt64());
        if (fromColumn > 1 || toColumn < capture.size())
            for (size_t i = fromColumn - 1; i < toColumn && i < capture.size(); ++i)
                columns.push_back(i);
        // An empty list would be read as all columns, so a range that picks nothing has to be
        // refused here.
        if (columns.empty() && (fromColumn > 1 || toColumn < capture.size()))
            return OtherReason;
    } else if (access.present) {
        return ScopeOfAccessViolated;
    }

    std::vector<Value> result;
    // A profile without a buffer has no rows, so the loop body is not entered and the null pointer
    // is not followed.
    for (size_t i = first; i < end; ++i) {
        std::vector<Value> row = o.buffer->row(i);
        // The time has to be tested on the full row, before columns are picked and positions
        // shift. Both limits are inclusive, and rows whose time cannot be read are left out.
        if (timeColumn >= 0) {
            DateTime dt;
            if (size_t(timeColumn) >= row.size() || !DateTime::fromBytes(row[size_t(timeColumn)].bytes(), dt))
                continue;
            const int64_t s = dateTimeSeconds(dt);
            if (s < from || s > to)
                continue;
        }
        if (!columns.empty()) {
            std::vector<Value> picked;
            for (size_t col : columns)
                if (col < row.size())
                    picked.push_back(row[col]);
            row = std::move(picked);
        }
        result.push_back(Value::structure(std::move(row)));
    }
    out = Value::array(std::move(result));
    return 0;
}

// The handler has the first say, and a false return falls back to the table of fixed answers. An
// unknown command yields an empty answer, not an error.
Bytes MeterSimulator::vendorAnswer(const Bytes &command) const
{
    Bytes answer;
    if (vendorHandler_ && vendorHandler_(command, answer))
        return answer;
    auto it = vendorAnswers_.find(command);
    return it == vendorAnswers_.end() ? Bytes() : it->second;
}

// The write right is tested first, so a client without it learns nothing about which objects
// exist. Forced results come next after the lookup and apply to writes as they do to reads.
uint8_t MeterSimulator::writeAttribute(const CosemAttribute &a, const Value &v, Bytes *vendor)
{
    if (!clientMayWrite())
        return ReadWriteDenied;
    SimObject *o = nullptr;
    if (uint8_t rc = lookup(a, o))
        return rc;
    auto forced = o->forcedResults.find(a.index);
    if (forced != o->forcedResults.end())
        return forced->second;
    if (a.index == 1)
        return ReadWriteDenied;
    if (a.ln == VendorObject && a.index == 2) {
        if (v.type() != DataType::OctetString)
            return TypeUnmatched;
        // A check on the vendor attribute may refuse a command before it is carried out.
        auto check = writeChecks_.find({a.ln, int(a.index)});
        if (check != writeChecks_.end())
            if (const uint8_t rc = check->second(v))
                return rc;
        if (vendor)
            *vendor = vendorAnswer(v.bytes());
        return 0;
    }
    // The time goes to config_.clock because clockAttribute() reads it from there; a value stored
    // among the attributes would not be seen by a read.
    if (o->classId == 8 && a.index == 2) {
        DateTime dt;
        if (!(v.type() == DataType::OctetString || v.type() == DataType::DateTime) ||
            !DateTime::fromBytes(v.bytes(), dt))
            return TypeUnmatched;
        config_.clock = dateTimeSeconds(dt);
        return 0;
    }
    if (o->classId == 7 && (a.index == 2 || a.index == 7))
        return ReadWriteDenied;
    if (o->classId == 15 && a.index == 7) {
        if (v.type() != DataType::OctetString)
            return TypeUnmatched;
        // A secret written to one of the two named association objects goes to client 32 or 48;
        // through any other association object it goes to the writing client. It is used from the
        // next authentication on.
        uint32_t sap = client_;
        if (a.ln == obis("0.0.40.0.2.255"))
            sap = 32;
        else if (a.ln == obis("0.0.40.0.3.255"))
            sap = 48;
        auto acc = config_.clients.find(sap);
        if (acc == config_.clients.end())
            return ObjectUnavailable;
        acc->second.secret = v.bytes();
        return 0;
    }
    // The stored value fixes the type a write must have. A null or absent attribute accepts any
    // type, and the write creates it if needed.
    auto it = o->attributes.find(a.index);
    if (it != o->attributes.end() && !it->second.isNull() && it->second.type() != v.type())
        return TypeUnmatched;
    auto check = writeChecks_.find({a.ln, int(a.index)});
    if (check != writeChecks_.end())
        if (uint8_t rc = check->second(v))
            return rc;
    o->attributes[a.index] = v;
    return 0;
}

Bytes MeterSimulator::handleSet(const Bytes &apdu)
{
    SetRequestData req;
    if (parseSetRequest(apdu, req) != Ok) {
        log(RequestKind::Other);
        return encodeExceptionResponse(ServiceUnknown, ServiceNotSupported);
    }
    SetResponseData resp;
    resp.invokeId = req.invokeId;

    if (association_ != Association::Ready) {
        log(RequestKind::Set).result = ReadWriteDenied;
        // A refused single write gets the normal response, and a refused block gets the last-block
        // form.
        resp.type = req.type == 1 ? 1 : 3;
        resp.result = ReadWriteDenied;
        resp.blockNumber = req.blockNumber;
        return encodeSetResponse(resp);
    }

    // Shared by single writes and completed block writes. It encodes resp as it stands, so the
    // response type and block number have to be set before the call.
    auto apply = [this, &resp](const CosemAttribute &target, const Value &value) {
        const bool isVendor = target.ln == VendorObject && target.index == 2 && target.classId == 1;
        RequestRecord &rec = log(isVendor ? RequestKind::Vendor : RequestKind::Set);
        rec.target = target;
        rec.value = value;
        if (isVendor)
            rec.command = value.bytes();
        Bytes answer;
        resp.result = writeAttribute(target, value, &answer);
        requests_.back().result = resp.result;
        Bytes out = encodeSetResponse(resp);
        // The vendor answer rides behind the result as an octet string.
        if (isVendor && resp.type == 1 && resp.result == 0)
            encodeValue(Value::octetString(answer), out);
        return out;
    };

    if (req.type == 1) {
        pendingSet_ = PendingSet();
        resp.type = 1;
        return apply(req.attribute, req.value);
    }

    // Each block gets its own SetBlock record. A completed transfer adds a further Set or Vendor
    // record from apply(), which holds the decoded value and the outcome of the write.
    RequestRecord &rec = log(RequestKind::SetBlock);
    rec.blockNumber = req.blockNumber;
    if (req.type == 2) {
        rec.target = req.attribute;
        pendingSet_ = PendingSet();
        if (req.blockNumber != 1) {
            rec.result = DataBlockNumberInvalid;
            resp.type = 3;
            resp.result = DataBlockNumberInvalid;
            resp.blockNumber = req.blockNumber;
            return encodeSetResponse(resp);
        }
        pendingSet_.active = true;
        pendingSet_.target = req.attribute;
    } else {
        // Follow-up blocks do not name the attribute, so the target comes from the first block.
        rec.target = pendingSet_.target;
        // Blocks have to arrive without gaps: after block 2 only 3 is accepted. Anything else
        // abandons the transfer, and the result has to be chosen before pendingSet_ is cleared.
        if (!pendingSet_.active || req.blockNumber != pendingSet_.block + 1) {
            rec.result = pendingSet_.active ? DataBlockNumberInvalid : NoLongSetInProgress;
            resp.type = 3;
            resp.result = uint8_t(rec.result);
            resp.blockNumber = req.blockNumber;
            pendingSet_ = PendingSet();
            return encodeSetResponse(resp);
        }
    }
    pendingSet_.block = req.blockNumber;
    append(pendingSet_.data, req.rawData);
    resp.blockNumber = req.blockNumber;
    if (!req.lastBlock) {
        resp.type = 2;
        return encodeSetResponse(resp);
    }
    resp.type = 3;
    Value value;
    // Copied because pendingSet_ is cleared before the write takes place. The value can be decoded
    // only now, since a block may end in the middle of an element.
    const CosemAttribute target = pendingSet_.target;
    const int rc = decodeValue(pendingSet_.data, value);
    pendingSet_ = PendingSet();
    if (rc != Ok) {
        requests_.back().result = OtherReason;
        resp.result = OtherReason;
        return encodeSetResponse(resp);
    }
    return apply(target, value);
}

void MeterSimulator::setMethodHandler(uint16_t classId, const std::string &ln, int method, MethodHandler handler)
{
    (void)classId; // one object per logical name; the class is checked when the method is called
    methods_[{obis(ln), method}] = std::move(handler);
}

Bytes MeterSimulator::handleAction(const Bytes &apdu)
{
    ActionRequestData req;
    if (parseActionRequest(apdu, req) != Ok) {
        log(RequestKind::Other);
        return encodeExceptionResponse(ServiceUnknown, ServiceNotSupported);
    }
    RequestRecord &rec = log(RequestKind::Action);
    rec.target = req.method;
    rec.value = req.parameter;
    ActionResponseData resp;
    resp.invokeId = req.invokeId;
    // Puts the same result into the log and the response, so every exit after this point should go
    // through it.
    auto done = [this, &resp](uint8_t result) {
        resp.result = result;
        requests_.back().result = result;
        return encodeActionResponse(resp);
    };

    // Reply to the high-level authentication: check f(server challenge), answer f(client challenge).
    if (req.method.classId == 15 && req.method.ln == CurrentAssociation && req.method.index == 1) {
        // A reply is accepted only once for each AARQ; after success or failure the state has
        // moved on and a second attempt is denied.
        if (association_ != Association::AwaitingHls)
            return done(ReadWriteDenied);
        // The account exists, because handleAarq() reaches AwaitingHls only after finding it.
        const Bytes &secret = config_.clients[client_].secret;
        Bytes expected, ours;
        resp.hasReturn = true;
        // The client's digest is checked over the server's challenge, and the meter proves itself
        // with a digest over the client's. The association opens only when both digests could be
        // computed and the first one matches.
        if (req.hasParameter && req.parameter.type() == DataType::OctetString &&
            highLevelAuthenticationDigest(secret, serverChallenge_, expected) == Ok &&
            req.parameter.bytes() == expected && highLevelAuthenticationDigest(secret, clientChallenge_, ours) == Ok) {
            association_ = Association::Ready;
            resp.returnData = Value::octetString(ours);
            return done(0);
        }
        // A wrong secret is answered with null data and the association is not opened.
        association_ = Association::None;
        resp.returnData = Value::null();
        return done(0);
    }
    if (association_ != Association::Ready || !clientMayWrite())
        return done(ReadWriteDenied);
    SimObject *o = nullptr;
    if (uint8_t rc = lookup(req.method, o))
        return done(rc);
    auto m = methods_.find({req.method.ln, int(req.method.index)});
    if (m == methods_.end())
        return done(ObjectUnavailable);
    Value returned;
    const uint8_t result = m->second(req.hasParameter ? &req.parameter : nullptr, returned);
    // Return data is sent only on success and when the handler set something; a null value counts
    // as nothing to return.
    if (result == 0 && !returned.isNull()) {
        resp.hasReturn = true;
        resp.returnData = returned;
    }
    return done(result);
}

// ---- scripting ----

void MeterSimulator::setLoadProfileRows(size_t rows)
{
    // The rows are generated from the current simulated clock, so set the clock first if their
    // times matter. Without the standard load profile object the call does nothing.
    SimObject *o = model_.find(7, obis("1.0.99.1.0.255"));
    if (!o)
        return;
    o->buffer = makeLoadProfile(config_.clock, rows);
    // The stated capacity is raised when it is below the row count, and is not lowered when there
    // are fewer rows.
    if (o->attributes[8].toUInt64() < rows)
        o->attributes[8] = Value::uint32(uint32_t(rows));
}

// Sets the value directly, without write rights, type comparison or write checks. Setting the
// clock's time fails if the bytes do not form a date and time; an unknown object also returns
// false.
bool MeterSimulator::setValue(uint16_t classId, const std::string &ln, int attribute, const Value &value)
{
    SimObject *o = model_.find(classId, obis(ln));
    if (!o)
        return false;
    if (classId == 8 && attribute == 2) {
        DateTime dt;
        if (!DateTime::fromBytes(value.bytes(), dt))
            return false;
        config_.clock = dateTimeSeconds(dt);
        return true;
    }
    o->attributes[attribute] = value;
    return true;
}

// Shows the stored state, so forced results and the ban on reading secrets do not apply here.
bool MeterSimulator::value(uint16_t classId, const std::string &ln, int attribute, Value &out) const
{
    const SimObject *o = model_.find(obis(ln));
    if (!o || o->classId != classId)
        return false;
    if (classId == 8 && attribute == 2) {
        out = clockAttribute(*o);
        return true;
    }
    auto it = o->attributes.find(attribute);
    if (it == o->attributes.end())
        return false;
    out = it->second;
    return true;
}

// A nonzero result overrides both reads and writes of the attribute until it is set back to 0.
bool MeterSimulator::setAttributeResult(uint16_t classId, const std::string &ln, int attribute, uint8_t result)
{
    SimObject *o = model_.find(classId, obis(ln));
    if (!o)
        return false;
    if (result == 0)
        o->forcedResults.erase(attribute);
    else
        o->forcedResults[attribute] = result;
    return true;
}

// Replaces all rows at once. The cells of each row have to follow the order of the capture list in
// attribute 3, because selectRows() finds the time and the chosen columns by position.
bool MeterSimulator::setProfileRows(const std::string &ln, std::vector<std::vector<Value>> rows)
{
    SimObject *o = model_.find(7, obis(ln));
    if (!o)
        return false;
    o->buffer = std::make_shared<TableBuffer>(std::move(rows));
    return true;
}

} // namespace metersim
