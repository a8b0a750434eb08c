#include "cosem/client.h"

#include "cosem/errors.h"
#include "cosem/security.h"

#include <openssl/crypto.h>

#include <algorithm>

namespace cosem {

namespace {

const Obis currentAssociation{0, 0, 40, 0, 0, 255};
const Obis mainClock{0, 0, 1, 0, 0, 255};

} // namespace

Client::Client(ClientSettings settings)
    : settings_(std::move(settings)),
      station_(HdlcAddress::fit(settings_.clientAddress), settings_.serverAddress, false)
{
    station_.setMaxInfoTransmit(settings_.maxInfoField);
}

Client::~Client()
{
    for (Bytes *secret : {&settings_.password, &clientChallenge_, &serverChallenge_})
        if (!secret->empty())
            OPENSSL_cleanse(secret->data(), secret->size());
}

void Client::setClientAddress(uint32_t sap)
{
    settings_.clientAddress = sap;
    station_.setOwn(HdlcAddress::fit(sap));
}

void Client::setServerAddress(HdlcAddress a)
{
    settings_.serverAddress = a;
    station_.setPeer(a);
}

int Client::setServerAddress(int logicalDevice, int physicalAddress)
{
    HdlcAddress a;
    if (int rc = serverAddress(logicalDevice, physicalAddress, a))
        return rc;
    setServerAddress(a);
    return Ok;
}

int Client::frames(const Bytes &apdu, Frames &out, int predictedAnswers)
{
    Frames f = station_.informationFrames(apdu, predictedAnswers);
    out.insert(out.end(), std::make_move_iterator(f.begin()), std::make_move_iterator(f.end()));
    return Ok;
}

// ---- association ----

int Client::snrmRequest(Frames &out)
{
    out.clear();
    station_.resetSequence();
    station_.setMaxInfoTransmit(settings_.maxInfoField);
    maxPdu_ = settings_.proposedMaxPduSize;
    conformance_ = 0;
    associated_ = false;
    serverChallenge_.clear();
    out.push_back(station_.unnumbered(hdlc::SNRM));
    return Ok;
}

int Client::parseUaResponse(const Reply &reply)
{
    if (reply.frameType() != HdlcFrameType::UA)
        return UnexpectedAnswer;
    HdlcParameters p;
    if (int rc = parseHdlcParameters(reply.data(), p))
        return rc;
    // What the meter can receive (parameter 06, 128 when absent) bounds every frame sent, segments included.
    station_.setMaxInfoTransmit(std::min<size_t>(MaxInfoFieldAfterUa, p.maxInfoReceive));
    station_.resetSequence();
    return Ok;
}

int Client::aarqRequest(Frames &out)
{
    out.clear();
    AssociationRequest req;
    req.authentication = settings_.authentication;
    req.proposedConformance = settings_.proposedConformance;
    req.maxPduSize = settings_.proposedMaxPduSize;
    if (req.authentication == Authentication::Low) {
        req.callingAuthenticationValue = settings_.password;
    } else if (req.authentication == Authentication::High) {
        if (settings_.password.size() > 16)
            return InvalidParameter;
        if (clientChallenge_.empty())
            if (int rc = randomBytes(16, clientChallenge_))
                return rc;
        req.callingAuthenticationValue = clientChallenge_;
    }
    return frames(encodeAarq(req), out);
}

int Client::parseAareResponse(const Reply &reply)
{
    if (reply.command() != apdu::Aare)
        return UnexpectedAnswer;
    AssociationResponse resp;
    if (int rc = parseAare(reply.apdu(), resp))
        return rc;
    if (!resp.logicalNames)
        return ApplicationContextNameNotSupported;
    if (int rc = associationError(resp))
        return rc;
    maxPdu_ = resp.maxPduSize ? resp.maxPduSize : settings_.proposedMaxPduSize;
    conformance_ = resp.negotiatedConformance;
    if (settings_.authentication == Authentication::High) {
        if (resp.respondingAuthenticationValue.empty())
            return AuthenticationFailure;
        serverChallenge_ = resp.respondingAuthenticationValue;
    }
    associated_ = true;
    return Ok;
}

int Client::applicationAssociationRequest(Frames &out)
{
    out.clear();
    if (settings_.authentication != Authentication::High || serverChallenge_.empty())
        return InvalidState;
    Bytes f;
    if (int rc = highLevelAuthenticationDigest(settings_.password, serverChallenge_, f))
        return rc;
    const Value parameter = Value::octetString(f);
    return frames(encodeActionRequestNormal(CosemAttribute{15, currentAssociation, 1}, &parameter, nextInvoke()), out);
}

int Client::parseApplicationAssociationResponse(const Reply &reply)
{
    if (reply.command() != apdu::ActionResponse)
        return UnexpectedAnswer;
    if (reply.result() != 0)
        return reply.result();
    if (!reply.hasValue() || reply.value().type() != DataType::OctetString)
        return AuthenticationFailure;
    Bytes expected;
    if (int rc = highLevelAuthenticationDigest(settings_.password, clientChallenge_, expected))
        return rc;
    return reply.value().bytes() == expected ? Ok : AuthenticationFailure;
}

int Client::releaseRequest(Frames &out)
{
    out.clear();
    return frames(encodeRlrq(0), out);
}

int Client::disconnectRequest(Frames &out)
{
    out.clear();
    out.push_back(station_.unnumbered(hdlc::DISC));
    return Ok;
}

// ---- requests ----

int Client::read(const CosemObject &object, int attribute, Frames &out)
{
    if (attribute < 1 || attribute > 127)
        return InvalidParameter;
    return read(object.attributeDescriptor(attribute), AccessSelection(), out);
}

int Client::granted(uint32_t conformanceBit, int refusal) const
{
    return !associated_ || (conformance_ & conformanceBit) ? int(Ok) : refusal;
}

int Client::read(const CosemAttribute &attribute, const AccessSelection &access, Frames &out)
{
    out.clear();
    if (access.present)
        if (int rc = granted(apdu::ConformanceSelectiveAccess, SelectiveAccessNotGranted))
            return rc;
    return frames(encodeGetRequestNormal(attribute, access, nextInvoke()), out);
}

int Client::readRowsByRange(ProfileGenericObject &profile, const DateTime &from, const DateTime &to, Frames &out)
{
    out.clear();
    profile.clearBuffer();
    CaptureObject clock;
    if (!profile.firstCapturedClock(clock)) {
        clock.classId = 8;
        clock.ln = mainClock;
        clock.attributeIndex = 2;
        clock.dataIndex = 0;
    }
    AccessSelection access;
    access.present = true;
    access.selector = 1;
    access.parameters =
        rangeDescriptor(CosemAttribute{clock.classId, clock.ln, clock.attributeIndex}, clock.dataIndex, from, to);
    return read(profile.attributeDescriptor(2), access, out);
}

int Client::readRowsByEntry(ProfileGenericObject &profile, uint32_t from, uint32_t count, Frames &out)
{
    out.clear();
    profile.clearBuffer();
    AccessSelection access;
    access.present = true;
    access.selector = 2;
    uint32_t to = 0;
    if (count != 0) {
        to = from + count - 1;
        if (to < from) // past the largest entry number: up to the last entry
            to = 0;
    }
    access.parameters = entryDescriptor(from, to, 1, 0);
    return read(profile.attributeDescriptor(2), access, out);
}

int Client::readAllRows(ProfileGenericObject &profile, Frames &out)
{
    // The attribute itself, without an access selector: every meter answers with all its rows, whether it numbers
    // its entries from 1 or from 0 (a by-entry read from entry 1 misses the first row of the latter).
    out.clear();
    profile.clearBuffer();
    return read(profile.attributeDescriptor(2), AccessSelection(), out);
}

int Client::write(const CosemObject &object, int attribute, const Value &value, Frames &out)
{
    out.clear();
    if (attribute < 1 || attribute > 127)
        return InvalidParameter;
    if (int rc = granted(apdu::ConformanceSet, SetNotGranted))
        return rc;
    const std::vector<Bytes> apdus =
        encodeSetRequests(object.attributeDescriptor(attribute), value, maxPdu_, nextInvoke());
    for (size_t i = 0; i < apdus.size(); ++i)
        frames(apdus[i], out, int(i));
    return Ok;
}

int Client::method(const CosemObject &object, int methodIndex, const Value *parameter, Frames &out)
{
    out.clear();
    if (methodIndex < 1 || methodIndex > 127)
        return InvalidParameter;
    if (int rc = granted(apdu::ConformanceAction, ActionNotGranted))
        return rc;
    return frames(encodeActionRequestNormal(object.attributeDescriptor(methodIndex), parameter, nextInvoke()), out);
}

int Client::globalKeyTransfer(const SecuritySetupObject &object, const Bytes &kek,
                              const std::vector<std::pair<GlobalKeyId, Bytes>> &keys, Frames &out)
{
    out.clear();
    Value parameter;
    if (int rc = SecuritySetupObject::globalKeyTransferParameter(kek, keys, parameter))
        return rc;
    return method(object, 2, &parameter, out);
}

int Client::keepAlive(Frames &out)
{
    return read(CosemAttribute{15, currentAssociation, 1}, AccessSelection(), out);
}

int Client::receiverReady(const Reply &reply, Frames &out)
{
    out.clear();
    switch (reply.moreData()) {
    case MoreData::Frame:
        out.push_back(station_.receiverReady());
        return Ok;
    case MoreData::Block:
        return frames(encodeGetRequestNext(reply.blockNumber(), currentInvoke()), out);
    default:
        return InvalidState;
    }
}

// ---- which answer is awaited ----

void Client::setAutoIncreaseInvokeId(bool on)
{
    autoInvoke_ = on;
    invokeId_ = on ? 0 : 1;
}

uint8_t Client::nextInvoke()
{
    if (autoInvoke_)
        invokeId_ = uint8_t((invokeId_ + 1) & 0x0F);
    return currentInvoke();
}

void Client::frameSent(const Bytes &frame)
{
    size_t used = 0;
    HdlcFrame f;
    if (parseHdlcFrame(frame.data(), frame.size(), used, f) != Ok)
        return;
    switch (f.type()) {
    case HdlcFrameType::I:
        break;
    case HdlcFrameType::SNRM:
    case HdlcFrameType::DISC:
        awaitedNr_ = -1;
        awaitedTag_ = 0;
        awaitedInvoke_ = -1;
        lastSentNs_ = -1;
        lastSentSegmented_ = false;
        peerNr_ = 0;
        resendNs_ = -1;
        return;
    default:
        return; // an RR asks for the next segment of the answer awaited
    }
    awaitedNr_ = (f.sendSequence() + 1) & 7;
    if (f.sendSequence() == lastSentNs_)
        return; // the same frame again
    const bool first = !lastSentSegmented_;
    lastSentNs_ = f.sendSequence();
    lastSentSegmented_ = f.segmented;
    if (!first)
        return; // a further segment of the request
    const Bytes &info = f.info;
    awaitedTag_ = 0;
    awaitedInvoke_ = -1;
    if (info.size() < 4 || info[0] != hdlc::LlcRequest[0] || info[1] != hdlc::LlcRequest[1] ||
        info[2] != hdlc::LlcRequest[2])
        return;
    awaitedTag_ = info[3];
    if ((awaitedTag_ == apdu::GetRequest || awaitedTag_ == apdu::SetRequest || awaitedTag_ == apdu::ActionRequest) &&
        info.size() > 5)
        awaitedInvoke_ = info[5] & 0x0F;
}

bool Client::answersAwaited(const Bytes &apdu)
{
    if (awaitedTag_ == 0 || apdu.empty())
        return true;
    // Refusals carry no invoke id: they answer whatever request is on the wire.
    if (apdu[0] == apdu::ExceptionResponse || apdu[0] == apdu::ConfirmedServiceError)
        return true;
    uint8_t expected = 0;
    switch (awaitedTag_) {
    case apdu::GetRequest:
        expected = apdu::GetResponse;
        break;
    case apdu::SetRequest:
        expected = apdu::SetResponse;
        break;
    case apdu::ActionRequest:
        expected = apdu::ActionResponse;
        break;
    case apdu::Aarq:
        expected = apdu::Aare;
        break;
    case apdu::Rlrq:
        expected = apdu::Rlre;
        break;
    default:
        return true;
    }
    if (apdu[0] != expected)
        return false;
    if (awaitedInvoke_ >= 0 && apdu.size() < 3)
        return false;
    // Meters exist that do not echo the request's invoke id (a constant one, or the previous request's): the frame
    // already acknowledges the request on the wire by its N(R) and answers its service, and a late answer to an
    // earlier request is told apart by its N(R). An id left over from a request given up says nothing more, so it
    // never makes the next request's own answer a stale one.
    return true;
}

int Client::resequence(Frames &frames, int firstNs)
{
    int ns = firstNs & 7;
    for (Bytes &bytes : frames) {
        size_t used = 0;
        HdlcFrame f;
        if (int rc = parseHdlcFrame(bytes.data(), bytes.size(), used, f))
            return rc;
        if (f.type() != HdlcFrameType::I)
            return InvalidParameter;
        f.control = uint8_t((f.control & ~0x0E) | ns << 1);
        if (int rc = encodeHdlcFrame(f, bytes))
            return rc;
        ns = (ns + 1) & 7;
    }
    station_.setSendCounter(ns);
    if (!frames.empty()) {
        // The first of them goes now in place of the frame on the wire: the same request, not a new one.
        lastSentNs_ = firstNs & 7;
        awaitedNr_ = (lastSentNs_ + 1) & 7;
    }
    resendNs_ = -1;
    return Ok;
}

// ---- reception ----

int Client::getData(const Bytes &data, Reply &reply, size_t *consumed)
{
    return getData(data.data(), data.size(), reply, consumed);
}

int Client::getData(const uint8_t *data, size_t size, Reply &reply, size_t *consumed)
{
    size_t pos = 0;
    HdlcFrame frame;
    int rc;
    for (;;) {
        size_t used = 0;
        rc = parseHdlcFrame(data + pos, size - pos, used, frame);
        pos += used;
        if (rc != Ok)
            break;
        if (station_.addressedToUs(frame))
            break;
        // An echo of our own frame or a frame of another station on the line: look further.
    }
    if (consumed)
        *consumed = pos;
    if (rc != Ok)
        return rc;

    reply.frameType_ = frame.type();
    switch (reply.frameType_) {
    case HdlcFrameType::UA:
        // A UA in the middle of an answer being joined answers nothing that was asked.
        if (reply.more_ != MoreData::None)
            return UnexpectedAnswer;
        reply.data_ = std::move(frame.info);
        reply.complete_ = true;
        reply.more_ = MoreData::None;
        reply.command_ = 0;
        return Ok;
    case HdlcFrameType::RR:
        // Acknowledges a segment of our request: the caller sends the next one. An RR that acknowledges an earlier
        // frame answers nothing on the wire now, unless it names the frame the meter still expects: then the frame
        // on the wire was not taken (the meter never heard one before it).
        if (awaitedNr_ >= 0 && frame.receiveSequence() != awaitedNr_) {
            if (frame.receiveSequence() != lastSentNs_ && frame.receiveSequence() == peerNr_) {
                resendNs_ = peerNr_;
                return FrameRejected;
            }
            return StaleAnswer;
        }
        // It answers nothing by itself (a busy meter says so: taken, nothing to send yet), so an answer half-joined
        // stays as it is.
        peerNr_ = frame.receiveSequence();
        return Ok;
    case HdlcFrameType::DM:
        return DisconnectedMode;
    case HdlcFrameType::FRMR:
        return UnacceptableFrame;
    case HdlcFrameType::REJ: {
        // The meter asks for the frames from N(R) on: the frame on the wire again, or, when it never heard an
        // earlier one, the frame on the wire with the N(S) it expects. A REJ that acknowledges the frame on the
        // wire, or names an older frame than the meter last said it expects (a late copy), names nothing to resend.
        const int nr = frame.receiveSequence();
        resendNs_ = -1;
        if (lastSentNs_ >= 0 && (nr == lastSentNs_ || (nr != awaitedNr_ && nr == peerNr_)))
            resendNs_ = nr;
        if (resendNs_ >= 0 || nr == awaitedNr_)
            peerNr_ = nr;
        return FrameRejected;
    }
    case HdlcFrameType::RNR:
        resendNs_ = -1;
        return FrameRejected;
    case HdlcFrameType::I:
        break;
    default:
        return UnexpectedAnswer;
    }

    // A frame the meter sent again never joins the answer being assembled and is never taken for the answer to a
    // later request; while segments are due (our RR went astray) the caller acknowledges again.
    if (!station_.acceptInformation(frame))
        return reply.more_ == MoreData::Frame ? int(Ok) : int(RepeatedFrame);
    peerNr_ = frame.receiveSequence();
    // A frame taken into the sequence that does not acknowledge the frame sent last answers an earlier request (one
    // given up, or replaced): its content is dropped, and the next frame of the real answer is still in sequence.
    if (awaitedNr_ >= 0 && frame.receiveSequence() != awaitedNr_) {
        return StaleAnswer;
    }
    const uint8_t *info = frame.info.data();
    size_t infoSize = frame.info.size();
    if (reply.segments_.empty() && infoSize >= 3 && info[0] == hdlc::LlcResponse[0] &&
        info[1] == hdlc::LlcResponse[1] && info[2] == hdlc::LlcResponse[2]) {
        info += 3;
        infoSize -= 3;
    }
    reply.segments_.insert(reply.segments_.end(), info, info + infoSize);
    if (frame.segmented) {
        reply.more_ = MoreData::Frame;
        reply.complete_ = false;
        return Ok;
    }
    if (!answersAwaited(reply.segments_)) {
        reply.segments_.clear();
        return StaleAnswer;
    }
    reply.apdu_ = std::move(reply.segments_);
    reply.segments_.clear();
    return handleApdu(reply);
}

int Client::handleApdu(Reply &reply)
{
    const Bytes &apdu = reply.apdu_;
    reply.more_ = MoreData::None;
    reply.complete_ = true;
    reply.result_ = 0;
    reply.exceptionState_ = 0;
    reply.exceptionService_ = 0;
    if (apdu.empty()) {
        reply.command_ = 0;
        return Ok;
    }
    reply.command_ = apdu[0];
    switch (apdu[0]) {
    case apdu::GetResponse: {
        GetResponseData g;
        if (int rc = parseGetResponse(apdu, g))
            return rc;
        if (g.type == 1) {
            reply.data_.clear();
            reply.blockPending_ = false;
            reply.blockNumber_ = 0;
            if (g.result != 0)
                return reply.result_ = g.result;
            reply.value_ = std::move(g.value);
            reply.hasValue_ = true;
            return Ok;
        }
        const bool first = !reply.blockPending_;
        reply.blockPending_ = false;
        if (g.result != 0)
            return reply.result_ = g.result;
        if (!first && g.blockNumber != reply.blockNumber_ + 1)
            return BlockNumberMismatch;
        if (first)
            reply.data_.clear();
        reply.blockNumber_ = g.blockNumber;
        append(reply.data_, g.rawData);
        if (!g.lastBlock) {
            reply.more_ = MoreData::Block;
            reply.complete_ = false;
            reply.blockPending_ = true;
            return Ok;
        }
        ByteReader r(reply.data_);
        if (int rc = decodeValue(r, reply.value_, 0))
            return rc;
        reply.hasValue_ = true;
        return Ok;
    }
    case apdu::SetResponse: {
        SetResponseData s;
        if (int rc = parseSetResponse(apdu, s))
            return rc;
        reply.responseType_ = s.type;
        reply.blockNumber_ = s.blockNumber;
        return reply.result_ = s.result;
    }
    case apdu::ActionResponse: {
        ActionResponseData a;
        if (int rc = parseActionResponse(apdu, a))
            return rc;
        if (a.result != 0)
            return reply.result_ = a.result;
        if (a.hasReturn && !a.returnIsData)
            return reply.result_ = a.returnResult ? a.returnResult : 0;
        if (a.hasReturn) {
            reply.value_ = std::move(a.returnData);
            reply.hasValue_ = true;
        }
        return Ok;
    }
    case apdu::ExceptionResponse:
        reply.exceptionState_ = apdu.size() > 1 ? apdu[1] : 0;
        reply.exceptionService_ = apdu.size() > 2 ? apdu[2] : 0;
        return ExceptionResponse;
    case apdu::ConfirmedServiceError:
        return ServiceError;
    default:
        return Ok; // AARE, RLRE and anything else: the caller looks at command() and apdu()
    }
}

int Client::updateValue(CosemObject &object, int attribute, Value value)
{
    return object.setAttribute(attribute, std::move(value), &objects_);
}

} // namespace cosem
