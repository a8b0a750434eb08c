#pragma once

#include "cosem/apdu.h"
#include "cosem/hdlc.h"
#include "cosem/objects.h"
#include "cosem/value.h"

namespace cosem {

enum class MoreData : uint8_t
{
    None = 0,
    Frame = 1,
    Block = 2
};

// One answer being assembled: the HDLC segments of an information field, and the data blocks of a long get.
class Reply
{
public:
    // More HDLC segments due (an RR is needed) or more data blocks due (a get-request-next is needed).
    MoreData moreData() const { return more_; }
    bool isMoreData() const { return more_ != MoreData::None; }
    bool isComplete() const { return complete_; }
    // APDU tag of the completed answer (0xC4 get, 0xC5 set, 0xC7 action, 0x61 AARE, 0x63 RLRE, ...); 0 for a
    // frame without an APDU (UA, RR).
    uint8_t command() const { return command_; }
    HdlcFrameType frameType() const { return frameType_; }
    // The decoded value of a get response (all blocks joined) or the return data of an action response.
    const Value &value() const { return value_; }
    // Moves the value out (for updateValue without a copy of a large buffer).
    Value takeValue() { return std::move(value_); }
    bool hasValue() const { return hasValue_; }
    // The last whole APDU received, tag first (the set response bytes for the vendor channel).
    const Bytes &apdu() const { return apdu_; }
    // Information field of a UA, or the joined raw data of a get with data blocks.
    const Bytes &data() const { return data_; }
    // Data-access or action result of the answer (0 success).
    int result() const { return result_; }
    uint32_t blockNumber() const { return blockNumber_; }
    // Set response type: 2 means a data block of a long set was acknowledged.
    uint8_t responseType() const { return responseType_; }
    // State error and service error of an exception-response (ExceptionResponse); 0 otherwise.
    uint8_t exceptionStateError() const { return exceptionState_; }
    uint8_t exceptionServiceError() const { return exceptionService_; }
    void clear() { *this = Reply(); }

private:
    friend class Client;
    MoreData more_ = MoreData::None;
    bool complete_ = false;
    uint8_t command_ = 0;
    uint8_t responseType_ = 0;
    HdlcFrameType frameType_ = HdlcFrameType::Unknown;
    Value value_;
    bool hasValue_ = false;
    Bytes apdu_;
    Bytes data_;
    Bytes segments_;
    int result_ = 0;
    uint32_t blockNumber_ = 0;
    bool blockPending_ = false;
    uint8_t exceptionState_ = 0;
    uint8_t exceptionService_ = 0;
};

struct ClientSettings
{
    uint32_t clientAddress = 16; // client SAP, one-byte address field
    HdlcAddress serverAddress{1, 1};
    Authentication authentication = Authentication::None;
    Bytes password; // low: the password; high: the secret of f()
    uint16_t proposedMaxPduSize = 0xFFFF;
    uint32_t proposedConformance = apdu::DefaultConformance;
    size_t maxInfoField = 128; // until the UA; after it at most 110 and at most what the UA offers
};

using Frames = std::vector<Bytes>;

// DLMS/COSEM client over HDLC, logical-name referencing. Builds whole frames and consumes received bytes; holds
// the object list of the association. Every call returns an ErrorCode (Ok = 0); nothing throws.
class Client
{
public:
    // Longest information field sent after the UA, however much more the meter offers.
    static constexpr size_t MaxInfoFieldAfterUa = 110;

    explicit Client(ClientSettings settings = ClientSettings());
    ~Client(); // wipes the password and the challenges
    Client(const Client &) = delete;
    Client &operator=(const Client &) = delete;

    const ClientSettings &settings() const { return settings_; }
    void setClientAddress(uint32_t sap);
    void setAuthentication(Authentication a) { settings_.authentication = a; }
    void setPassword(const Bytes &p) { settings_.password = p; }
    void setServerAddress(HdlcAddress a);
    // Logical device and physical address (see serverAddress()); InvalidParameter when it does not fit.
    int setServerAddress(int logicalDevice, int physicalAddress);
    // The client challenge of high-level authentication; 16 random bytes are drawn when none is set.
    void setClientChallenge(const Bytes &c) { clientChallenge_ = c; }
    const Bytes &clientChallenge() const { return clientChallenge_; }
    const Bytes &serverChallenge() const { return serverChallenge_; }

    ObjectList &objects() { return objects_; }
    const ObjectList &objects() const { return objects_; }
    HdlcStation &station() { return station_; }
    uint16_t negotiatedMaxPduSize() const { return maxPdu_; }
    uint32_t negotiatedConformance() const { return conformance_; }
    // True once an AARE was accepted: from then on a set, an action or selective access that the negotiated
    // conformance does not grant is refused locally (SetNotGranted, ActionNotGranted, SelectiveAccessNotGranted).
    bool associated() const { return associated_; }

    // ---- association ----
    int snrmRequest(Frames &out);
    int parseUaResponse(const Reply &reply);
    int aarqRequest(Frames &out);
    int parseAareResponse(const Reply &reply);
    // High level: the action answering the meter's challenge, and the check of the meter's answer.
    int applicationAssociationRequest(Frames &out);
    int parseApplicationAssociationResponse(const Reply &reply);
    int releaseRequest(Frames &out);
    int disconnectRequest(Frames &out);

    // ---- requests ----
    int read(const CosemObject &object, int attribute, Frames &out);
    int read(const CosemAttribute &attribute, const AccessSelection &access, Frames &out);
    // Buffer by range of the first captured clock (the main clock when no capture objects are known).
    int readRowsByRange(ProfileGenericObject &profile, const DateTime &from, const DateTime &to, Frames &out);
    // Buffer by entry: entries from .. from + count - 1 (count 0: to the last entry), all columns.
    int readRowsByEntry(ProfileGenericObject &profile, uint32_t from, uint32_t count, Frames &out);
    // The whole buffer: attribute 2 without an access selector, whatever the meter's entry numbering.
    int readAllRows(ProfileGenericObject &profile, Frames &out);
    // One set request, or data blocks when the value exceeds the meter's PDU size; send one frame at a time.
    int write(const CosemObject &object, int attribute, const Value &value, Frames &out);
    // parameter == nullptr: no parameter.
    int method(const CosemObject &object, int methodIndex, const Value *parameter, Frames &out);
    int globalKeyTransfer(const SecuritySetupObject &object, const Bytes &kek,
                          const std::vector<std::pair<GlobalKeyId, Bytes>> &keys, Frames &out);
    int keepAlive(Frames &out);
    // RR for a missing segment, get-request-next for a missing block.
    int receiverReady(const Reply &reply, Frames &out);

    // ---- which answer is awaited ----
    // On: every new request carries the next invoke id (0 to 15 in turn; the next blocks of a request keep its
    // id), so that an answer to an earlier request can be told apart. Off (the default): every request carries
    // invoke id 1.
    void setAutoIncreaseInvokeId(bool on);
    // Invoke id of the request built last (0 to 15).
    uint8_t invokeId() const { return invokeId_; }
    // Tells the client that a frame it built left on the link (a resend of the same frame included). From then on
    // getData() takes only the answer to it: an I-frame or RR whose N(R) acknowledges this I-frame, and an APDU of
    // the service that answers the request (get, set, action, association, release) with its invoke id, or an
    // exception-response or confirmed-service-error. Anything else gives StaleAnswer; a stale I-frame still counts
    // in the receive sequence. Without this call nothing is checked. Meters that answer every request with the same
    // invoke id, or the previous request's, exist: an answer with another id is taken too when N(R) and the service
    // match (N(R) tells a late answer apart).
    void frameSent(const Bytes &frame);

    // ---- frames the meter did not take ----
    // After getData() gave FrameRejected: the N(S) the meter asked for in its REJ, or in an RR that does not
    // acknowledge the frame sent; -1 when the frame is to be sent again as it is once the answer time is over (RNR,
    // or a refusal that names no frame to resend). Frames the meter never heard (a request given up while it was
    // lost on the line) leave the meter one frame behind: the outstanding request then goes again with this N(S).
    int resendSequence() const { return resendNs_; }
    // Renumbers the I-frames of the outstanding request (the frame on the wire first, then those not sent yet) so
    // that they carry N(S) from `firstNs` on; the next frame built follows them. InvalidParameter when one is not an
    // I-frame.
    int resequence(Frames &frames, int firstNs);

    // ---- reception ----
    // Parses the first frame for this client in `data` (garbage and frames of other stations are skipped) into
    // `reply`. FrameIncomplete: more bytes needed. Ok: see reply.isMoreData(). Other codes: the frame was dropped
    // (InvalidChecksum, RepeatedFrame), refused (FrameRejected, UnacceptableFrame, DisconnectedMode) or the answer
    // carries an error (data-access or action result, ServiceError, ExceptionResponse, InvalidData). `consumed`
    // (optional) tells how many bytes of `data` were used.
    //
    // An I-frame whose N(S) is behind the V(R) expected is one the meter sent again (it answered a resent request
    // after answering the first copy, repeated a segment, or a relaying link delivered it twice): it never joins
    // the answer being assembled. While segments are being joined the repeat gives Ok with the reply unchanged, so
    // that the caller acknowledges again with receiverReady(); otherwise RepeatedFrame, and the N(R) of the next
    // request acknowledges it. A frame that answers an earlier request than the one sent last gives StaleAnswer
    // (see frameSent()).
    int getData(const Bytes &data, Reply &reply, size_t *consumed = nullptr);
    int getData(const uint8_t *data, size_t size, Reply &reply, size_t *consumed = nullptr);

    // Stores a value read into an object of the list (capture objects and scalers are resolved in the list).
    int updateValue(CosemObject &object, int attribute, Value value);

private:
    int frames(const Bytes &apdu, Frames &out, int predictedAnswers = 0);
    int handleApdu(Reply &reply);
    // Invoke id and priority byte of a new request (the next invoke id when they increase).
    uint8_t nextInvoke();
    uint8_t currentInvoke() const { return uint8_t(0xC0 | invokeId_); }
    // The APDU answers the request awaited (service and invoke id).
    bool answersAwaited(const Bytes &apdu);

    ClientSettings settings_;
    HdlcStation station_;
    ObjectList objects_;
    Bytes clientChallenge_;
    Bytes serverChallenge_;
    int granted(uint32_t conformanceBit, int refusal) const;

    uint16_t maxPdu_ = 0xFFFF;
    uint32_t conformance_ = 0;
    bool associated_ = false;

    bool autoInvoke_ = false;
    uint8_t invokeId_ = 1;
    // The answer awaited: N(R) of its frames (-1: nothing is checked), the request's APDU tag (0: not known) and
    // its invoke id (-1: none).
    int awaitedNr_ = -1;
    uint8_t awaitedTag_ = 0;
    int awaitedInvoke_ = -1;
    int lastSentNs_ = -1;    // N(S) of the I-frame sent last
    bool lastSentSegmented_ = false;
    int peerNr_ = 0;    // N(R) of the meter's last frame: the N(S) it expects next
    int resendNs_ = -1; // see resendSequence()
};

} // namespace cosem
