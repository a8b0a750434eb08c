/*
 * Encodes and parses the DLMS/COSEM messages exchanged by client and meter, for both ends of the
 * link. Association messages are nested tag-length-value fields, built from the inside out with
 * putBer() and walked with readTlv(); get, set and action messages are fixed sequences of fields
 * read straight from a ByteReader, with values handed to encodeValue() and decodeValue(). The
 * association, request and response parsers fill a local struct and assign it to the out argument
 * only at the end, so a failure leaves the caller's data untouched. They return Ok, InvalidData
 * for malformed bytes, NotImplemented for a service type not handled, or a more specific code.
 */
#include "cosem/apdu.h"

#include "cosem/errors.h"

#include <cstdio>

namespace cosem {

namespace {

// The first two arcs share one byte, 2 * 40 + 16 = 96 = 0x60. 756 needs two base-128 digits, 5 *
// 128 + 116, and the first carries the continuation bit: 85 74.
const uint8_t contextPrefix[] = {0x60, 0x85, 0x74, 0x05, 0x08}; // joint-iso-ccitt(2) country(16) country-name(756)
                                                                // identified-organization(5) DLMS UA(8)

void putBer(Bytes &out, uint8_t tag, const Bytes &content)
{
    // The length is taken from finished content, so callers must complete an inner field before
    // wrapping it in the outer one.
    out.push_back(tag);
    putLength(out, content.size());
    append(out, content);
}

// Gives the seven content bytes without tag and length. Callers put 06 07 in front where the
// identifier is explicit (context name) and use the bytes bare where it is implicit (mechanism
// name).
Bytes objectId(uint8_t arc, uint8_t leaf)
{
    Bytes b(contextPrefix, contextPrefix + 5);
    b.push_back(arc);
    b.push_back(leaf);
    return b;
}

// A view of one field: data points into the buffer being read and owns nothing, so that buffer
// must outlive it.
struct Tlv
{
    uint8_t tag = 0;
    const uint8_t *data = nullptr;
    size_t size = 0;
};

bool readTlv(ByteReader &r, Tlv &t)
{
    size_t len;
    // The length is compared with what is left before data is set, so a field that claims more
    // bytes than the message holds is refused and data[0..size) stays inside the buffer. Tags are
    // taken as a single byte.
    if (!r.u8(t.tag) || !r.length(len) || len > r.remaining())
        return false;
    t.data = r.current();
    t.size = len;
    r.skip(len);
    return true;
}

// A mechanism name: the implicit OBJECT IDENTIFIER 60 85 74 05 08 02 <mechanism>.
bool readMechanismName(const Tlv &t, Authentication &mechanism)
{
    // The size test must come first: the prefix comparison and the reads of bytes 5 and 6 rely on
    // exactly seven bytes being there.
    if (t.size != 7 || !std::equal(contextPrefix, contextPrefix + 5, t.data) || t.data[5] != 0x02)
        return false;
    mechanism = Authentication(t.data[6]);
    return true;
}

// An authentication value: a GraphicString choice [0] inside its context tag.
bool readAuthenticationValue(const Tlv &t, Bytes &value)
{
    ByteReader v(t.data, t.size);
    Tlv s;
    if (!readTlv(v, s) || s.tag != 0x80)
        return false;
    value.assign(s.data, s.data + s.size);
    return true;
}

// An OBJECT IDENTIFIER inside a context tag: 06 07 60 85 74 05 08 <arc> <leaf>.
bool readObjectId(const Tlv &t, uint8_t arc, uint8_t &leaf)
{
    ByteReader r(t.data, t.size);
    Tlv oid;
    if (!readTlv(r, oid) || oid.tag != 0x06 || oid.size != 7)
        return false;
    for (int i = 0; i < 5; ++i)
        if (oid.data[i] != contextPrefix[i])
            return false;
    if (oid.data[5] != arc)
        return false;
    leaf = oid.data[6];
    return true;
}

// Chosen integer inside a context tag: 02 01 <n> (or a wider INTEGER, last byte used).
bool readInteger(const Tlv &t, uint8_t &value)
{
    ByteReader r(t.data, t.size);
    Tlv i;
    if (!readTlv(r, i) || i.tag != 0x02 || i.size < 1)
        return false;
    // The last byte is the least significant one, so 02 02 00 0B gives 11 just as 02 01 0B does.
    // Higher bytes are dropped.
    value = i.data[i.size - 1];
    return true;
}

// Writes the nine-byte descriptor, class id (2), logical name (6) and index (1), that
// encodeSetRequests() counts in its header size. The signed index travels as its two's complement
// byte, and readAttribute() casts it back.
void putAttribute(Bytes &out, const CosemAttribute &a)
{
    putU16(out, a.classId);
    out.insert(out.end(), a.ln.begin(), a.ln.end());
    out.push_back(uint8_t(a.index));
}

bool readAttribute(ByteReader &r, CosemAttribute &a)
{
    uint8_t idx;
    if (!r.u16(a.classId))
        return false;
    for (auto &b : a.ln)
        if (!r.u8(b))
            return false;
    if (!r.u8(idx))
        return false;
    a.index = int8_t(idx);
    return true;
}

// Returns an error code instead of a bool so that decodeValue()'s own code reaches the caller.
// When the presence byte is 0 neither selector nor parameters follow, and nothing more is read.
int readAccess(ByteReader &r, AccessSelection &access)
{
    uint8_t present;
    if (!r.u8(present))
        return InvalidData;
    access.present = present != 0;
    if (!access.present)
        return Ok;
    if (!r.u8(access.selector))
        return InvalidData;
    return decodeValue(r, access.parameters, 0);
}

bool readRaw(ByteReader &r, Bytes &raw)
{
    size_t len;
    return r.length(len) && r.bytes(len, raw);
}

} // namespace

bool parseObis(const std::string &text, Obis &out)
{
    unsigned v[6];
    char tail;
    // The seventh conversion catches trailing text: "1.0.99.1.0.255" converts six items and
    // passes, "1.0.99.1.0.255x" converts seven and is refused.
    if (std::sscanf(text.c_str(), "%u.%u.%u.%u.%u.%u%c", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &tail) != 6)
        return false;
    for (int i = 0; i < 6; ++i) {
        // Numbers are stored as they pass, so when a later one is above 255 the earlier bytes of
        // out have already been overwritten.
        if (v[i] > 255)
            return false;
        out[size_t(i)] = uint8_t(v[i]);
    }
    return true;
}

std::string obisToString(const Obis &ln)
{
    std::string s;
    for (size_t i = 0; i < 6; ++i) {
        if (i)
            s.push_back('.');
        s += std::to_string(ln[i]);
    }
    return s;
}

// ---- ACSE ----

Bytes encodeAarq(const AssociationRequest &req)
{
    Bytes body;
    Bytes ctx{0x06, 0x07};
    append(ctx, objectId(0x01, req.logicalNames ? 0x01 : 0x02));
    putBer(body, 0xA1, ctx);
    // Without authentication these three fields are left out altogether, and parseAarq() then
    // reports None.
    if (req.authentication != Authentication::None) {
        // Bit string content of the ACSE requirements: 7 unused bits, then one set bit that
        // announces the authentication functional unit.
        putBer(body, 0x8A, Bytes{0x07, 0x80});
        putBer(body, 0x8B, objectId(0x02, uint8_t(req.authentication)));
        // The secret is wrapped twice, as choice [0] inside the calling-authentication-value
        // field: eight bytes become AC 0A 80 08 and the eight bytes.
        Bytes value;
        putBer(value, 0x80, req.callingAuthenticationValue);
        putBer(body, 0xAC, value);
    }
    // Initiate request: tag 01, no dedicated key, response-allowed left at its default, no quality
    // of service, then the version. 5F 1F 04 00 opens the conformance bit string: a two-byte tag,
    // length 4 and no unused bits.
    Bytes initiate{0x01, 0x00, 0x00, 0x00, req.dlmsVersion, 0x5F, 0x1F, 0x04, 0x00};
    // Most significant byte first: the default 0x401E1D goes out as 40 1E 1D.
    initiate.push_back(uint8_t(req.proposedConformance >> 16));
    initiate.push_back(uint8_t(req.proposedConformance >> 8));
    initiate.push_back(uint8_t(req.proposedConformance));
    putU16(initiate, req.maxPduSize);
    Bytes userInfo;
    putBer(userInfo, 0x04, initiate);
    putBer(body, 0xBE, userInfo);
    Bytes out;
    putBer(out, apdu::Aarq, body);
    return out;
}

int parseAarq(const Bytes &data, AssociationRequest &out)
{
    ByteReader top(data);
    Tlv aarq;
    if (!readTlv(top, aarq) || aarq.tag != apdu::Aarq)
        return InvalidData;
    AssociationRequest req;
    req.authentication = Authentication::None;
    bool haveContext = false, haveInitiate = false;
    ByteReader r(aarq.data, aarq.size);
    // Fields are recognised by tag, in whatever order they come; a repeated field overwrites the
    // values of the earlier one.
    while (r.remaining()) {
        Tlv t;
        if (!readTlv(r, t))
            return InvalidData;
        uint8_t leaf;
        switch (t.tag) {
        case 0xA1:
            if (!readObjectId(t, 0x01, leaf))
                return ApplicationContextNameNotSupported;
            // Leaves 1 and 3 are the logical name contexts without and with ciphering. Other
            // leaves are accepted and reported as not using logical names, so the caller decides
            // whether to refuse them.
            req.logicalNames = leaf == 0x01 || leaf == 0x03;
            haveContext = true;
            break;
        case 0x8B:
            if (!readMechanismName(t, req.authentication))
                return AuthenticationMechanismNameNotRecognised;
            break;
        case 0xAC:
            if (!readAuthenticationValue(t, req.callingAuthenticationValue))
                return InvalidData;
            break;
        case 0xBE: {
            ByteReader u(t.data, t.size);
            Tlv oct;
            if (!readTlv(u, oct) || oct.tag != 0x04)
                return InvalidData;
            ByteReader i(oct.data, oct.size);
            uint8_t tag, flag;
            if (!i.u8(tag) || tag != 0x01 || !i.u8(flag))
                return InvalidData;
            // The optional parts of the initiate request have no tags, only a presence byte each.
            // Each one present must be skipped by its exact size, or the version and conformance
            // behind it would be read from the wrong place.
            if (flag) { // dedicated key
                size_t len;
                if (!i.length(len) || !i.skip(len))
                    return InvalidData;
            }
            if (!i.u8(flag)) // response-allowed
                return InvalidData;
            if (flag && !i.skip(1))
                return InvalidData;
            if (!i.u8(flag)) // proposed quality of service
                return InvalidData;
            if (flag && !i.skip(1))
                return InvalidData;
            uint8_t b0, b1, len, unused, c0, c1, c2;
            // The conformance tag 5F 1F is two bytes long, which readTlv() cannot take, so the bit
            // string is matched byte by byte. Its length of 4 covers the unused-bits count and the
            // three conformance bytes.
            if (!i.u8(req.dlmsVersion) || !i.u8(b0) || !i.u8(b1) || b0 != 0x5F || b1 != 0x1F || !i.u8(len) ||
                len != 4 || !i.u8(unused) || !i.u8(c0) || !i.u8(c1) || !i.u8(c2) || !i.u16(req.maxPduSize))
                return InvalidData;
            req.proposedConformance = uint32_t(c0) << 16 | uint32_t(c1) << 8 | c2;
            haveInitiate = true;
            break;
        }
        default:
            break; // titles, ACSE requirements, implementation information
        }
    }
    // Context name and initiate request are both mandatory; a missing mechanism is not an error
    // and leaves None.
    if (!haveContext || !haveInitiate)
        return InvalidData;
    out = req;
    return Ok;
}

Bytes encodeAare(const AssociationResponse &resp)
{
    Bytes body;
    Bytes ctx{0x06, 0x07};
    append(ctx, objectId(0x01, resp.logicalNames ? 0x01 : 0x02));
    putBer(body, 0xA1, ctx);
    putBer(body, 0xA2, Bytes{0x02, 0x01, resp.result});
    Bytes diag;
    // The inner tag names who speaks, A1 for the service user and A2 for the provider. User
    // diagnostic 13 becomes A3 05 A1 03 02 01 0D.
    putBer(diag, resp.providerDiagnostic ? 0xA2 : 0xA1, Bytes{0x02, 0x01, resp.diagnostic});
    putBer(body, 0xA3, diag);
    if (resp.mechanism != Authentication::None) {
        putBer(body, 0x88, Bytes{0x07, 0x80});
        putBer(body, 0x89, objectId(0x02, uint8_t(resp.mechanism)));
        // A challenge is sent only along with a mechanism name; with mechanism None it is dropped
        // even if set.
        if (!resp.respondingAuthenticationValue.empty()) {
            Bytes value;
            putBer(value, 0x80, resp.respondingAuthenticationValue);
            putBer(body, 0xAA, value);
        }
    }
    Bytes initiate;
    if (resp.initiateError) {
        // A failed initiate takes the place of the initiate response inside the same
        // user-information field, and parseAare() tells the two apart by this first byte.
        initiate = Bytes{apdu::ConfirmedServiceError, 0x01, 0x06, resp.initiateErrorValue};
    } else {
        initiate = Bytes{0x08, 0x00, resp.dlmsVersion, 0x5F, 0x1F, 0x04, 0x00};
        initiate.push_back(uint8_t(resp.negotiatedConformance >> 16));
        initiate.push_back(uint8_t(resp.negotiatedConformance >> 8));
        initiate.push_back(uint8_t(resp.negotiatedConformance));
        putU16(initiate, resp.maxPduSize);
        // The VAA name closes the response; the initiate request in encodeAarq() has no such
        // field.
        putU16(initiate, resp.vaaName);
    }
    Bytes userInfo;
    putBer(userInfo, 0x04, initiate);
    putBer(body, 0xBE, userInfo);
    Bytes out;
    putBer(out, apdu::Aare, body);
    return out;
}

int parseAare(const Bytes &data, AssociationResponse &out)
{
    ByteReader top(data);
    Tlv aare;
    if (!readTlv(top, aare) || aare.tag != apdu::Aare)
        return InvalidData;
    AssociationResponse resp;
    bool haveResult = false;
    ByteReader r(aare.data, aare.size);
    while (r.remaining()) {
        Tlv t;
        if (!readTlv(r, t))
            return InvalidData;
        uint8_t leaf;
        switch (t.tag) {
        case 0xA1:
            if (!readObjectId(t, 0x01, leaf))
                return InvalidData;
            resp.logicalNames = leaf == 0x01 || leaf == 0x03;
            break;
        case 0xA2:
            if (!readInteger(t, resp.result))
                return InvalidData;
            haveResult = true;
            break;
        case 0xA3: {
            ByteReader d(t.data, t.size);
            Tlv c;
            if (!readTlv(d, c) || (c.tag != 0xA1 && c.tag != 0xA2) || !readInteger(c, resp.diagnostic))
                return InvalidData;
            resp.providerDiagnostic = c.tag == 0xA2;
            break;
        }
        case 0x89:
            if (!readMechanismName(t, resp.mechanism))
                return InvalidData;
            break;
        case 0xAA:
            if (!readAuthenticationValue(t, resp.respondingAuthenticationValue))
                return InvalidData;
            break;
        case 0xBE: {
            ByteReader u(t.data, t.size);
            Tlv oct;
            if (!readTlv(u, oct) || oct.tag != 0x04)
                return InvalidData;
            ByteReader i(oct.data, oct.size);
            uint8_t tag;
            if (!i.u8(tag))
                return InvalidData;
            if (tag == apdu::ConfirmedServiceError) {
                uint8_t service, kind;
                resp.initiateError = true;
                if (!i.u8(service) || !i.u8(kind) || !i.u8(resp.initiateErrorValue))
                    return InvalidData;
                // Leaves the switch, not the loop, so fields after the user information are still
                // read. The negotiated values keep their defaults, as an error carries none.
                break;
            }
            uint8_t qos, b0, b1, len, unused, c0, c1, c2;
            if (tag != 0x08 || !i.u8(qos))
                return InvalidData;
            if (qos && !i.skip(1))
                return InvalidData;
            if (!i.u8(resp.dlmsVersion) || !i.u8(b0) || !i.u8(b1) || b0 != 0x5F || b1 != 0x1F || !i.u8(len) ||
                len != 4 || !i.u8(unused) || !i.u8(c0) || !i.u8(c1) || !i.u8(c2) || !i.u16(resp.maxPduSize) ||
                !i.u16(resp.vaaName))
                return InvalidData;
            resp.negotiatedConformance = uint32_t(c0) << 16 | uint32_t(c1) << 8 | c2;
            break;
        }
        default:
            break;
        }
    }
    // Only the result is mandatory. A response without user information is accepted with
    // conformance 0 and maxPduSize 0, a size that encodeSetRequests() would take as "no limit".
    if (!haveResult)
        return InvalidData;
    out = resp;
    return Ok;
}

// Goes from the most specific cause to the least: a known user diagnostic first, then the result.
// A response with result 0 but an initiate error is a failure as well, and without a known
// diagnostic it ends as AssociationNoReasonGiven.
int associationError(const AssociationResponse &resp)
{
    // The diagnostic is not looked at here. With high level security a meter accepts with
    // diagnostic 14, authentication required, while the challenge exchange is still to come, and
    // that must not count as a rejection.
    if (resp.result == 0 && !resp.initiateError)
        return Ok;
    // Provider diagnostics have a numbering of their own, so the same numbers must not be looked
    // up in this table.
    if (!resp.providerDiagnostic) {
        switch (resp.diagnostic) {
        case 2:
            return ApplicationContextNameNotSupported;
        case 11:
            return AuthenticationMechanismNameNotRecognised;
        case 12:
            return AuthenticationMechanismNameRequired;
        case 13:
            return AuthenticationFailure;
        case 14:
            return AuthenticationRequired;
        default:
            break;
        }
    }
    if (resp.result == 1)
        return AssociationRejectedPermanent;
    if (resp.result == 2)
        return AssociationRejectedTransient;
    return AssociationNoReasonGiven;
}

Bytes encodeRlrq(uint8_t reason)
{
    // The length is fixed at 3, the size of the single reason field 80 01 <reason>.
    return Bytes{apdu::Rlrq, 0x03, 0x80, 0x01, reason};
}

Bytes encodeRlre(uint8_t reason)
{
    return Bytes{apdu::Rlre, 0x03, 0x80, 0x01, reason};
}

// Unlike the other message parsers this one writes its results directly: isResponse and reason may
// already be changed when a later field turns out malformed. A release without a reason field
// reports 0, and other fields are skipped.
int parseRelease(const Bytes &data, bool &isResponse, uint8_t &reason)
{
    ByteReader top(data);
    Tlv t;
    if (!readTlv(top, t) || (t.tag != apdu::Rlrq && t.tag != apdu::Rlre))
        return InvalidData;
    isResponse = t.tag == apdu::Rlre;
    reason = 0;
    ByteReader r(t.data, t.size);
    while (r.remaining()) {
        Tlv f;
        if (!readTlv(r, f))
            return InvalidData;
        if (f.tag == 0x80 && f.size >= 1)
            reason = f.data[f.size - 1];
    }
    return Ok;
}

// ---- selective access ----

Value rangeDescriptor(const CosemAttribute &restricting, uint16_t dataIndex, const DateTime &from, const DateTime &to)
{
    Bytes ln(restricting.ln.begin(), restricting.ln.end());
    // The restricting object is itself a structure of four, nested as the first element of the
    // range. It names the column, usually the clock, that from and to are compared with.
    Value object = Value::structure({Value::uint16(restricting.classId), Value::octetString(ln),
                                     Value::int8(restricting.index), Value::uint16(dataIndex)});
    return Value::structure(
        {object, Value::octetString(from.toBytes()), Value::octetString(to.toBytes()), Value::array({})});
}

// Entries and columns count from 1, and 0 as an upper bound means "up to the last", so the default
// columns 1 to 0 select all of them.
Value entryDescriptor(uint32_t fromEntry, uint32_t toEntry, uint16_t fromColumn, uint16_t toColumn)
{
    return Value::structure(
        {Value::uint32(fromEntry), Value::uint32(toEntry), Value::uint16(fromColumn), Value::uint16(toColumn)});
}

// ---- get ----

Bytes encodeGetRequestNormal(const CosemAttribute &attr, const AccessSelection &access, uint8_t invokeId)
{
    // Without selective access the request is 13 bytes: tag, type and invoke id (3), descriptor
    // (9) and the 00 that says no selection follows.
    Bytes out{apdu::GetRequest, 0x01, invokeId};
    putAttribute(out, attr);
    if (access.present) {
        out.push_back(0x01);
        out.push_back(access.selector);
        encodeValue(access.parameters, out);
    } else {
        out.push_back(0x00);
    }
    return out;
}

// Asks for the rest of a long answer. No attribute is sent, so the end that answers has to
// remember which one the transfer is about.
Bytes encodeGetRequestNext(uint32_t blockNumber, uint8_t invokeId)
{
    Bytes out{apdu::GetRequest, 0x02, invokeId};
    putU32(out, blockNumber);
    return out;
}

int parseGetRequest(const Bytes &data, GetRequestData &out)
{
    ByteReader r(data);
    uint8_t tag;
    GetRequestData req;
    if (!r.u8(tag) || tag != apdu::GetRequest || !r.u8(req.type) || !r.u8(req.invokeId))
        return InvalidData;
    if (req.type == 1) {
        if (!readAttribute(r, req.attribute))
            return InvalidData;
        // Relies on Ok being zero: any other code is passed on unchanged.
        if (int rc = readAccess(r, req.access))
            return rc;
    } else if (req.type == 2) {
        if (!r.u32(req.blockNumber))
            return InvalidData;
    } else {
        return NotImplemented;
    }
    out = std::move(req);
    return Ok;
}

Bytes encodeGetResponseNormal(const Value &value, uint8_t invokeId)
{
    // The last byte is the choice: 00 means the value follows, while encodeGetResponseError()
    // writes 01 and a result code.
    Bytes out{apdu::GetResponse, 0x01, invokeId, 0x00};
    encodeValue(value, out);
    return out;
}

Bytes encodeGetResponseError(uint8_t result, uint8_t invokeId)
{
    return Bytes{apdu::GetResponse, 0x01, invokeId, 0x01, result};
}

// raw is a slice of an encoded value and may be cut in the middle of an element. It is therefore
// sent as counted bytes, to be joined with the other blocks before decoding.
Bytes encodeGetResponseBlock(bool lastBlock, uint32_t blockNumber, const Bytes &raw, uint8_t invokeId)
{
    Bytes out{apdu::GetResponse, 0x02, invokeId, uint8_t(lastBlock ? 1 : 0)};
    putU32(out, blockNumber);
    out.push_back(0x00);
    putLength(out, raw.size());
    append(out, raw);
    return out;
}

Bytes encodeGetResponseBlockError(uint32_t blockNumber, uint8_t result, uint8_t invokeId)
{
    // The 01 after the invoke id marks this as the last block, since an error ends the transfer.
    Bytes out{apdu::GetResponse, 0x02, invokeId, 0x01};
    putU32(out, blockNumber);
    out.push_back(0x01);
    out.push_back(result);
    return out;
}

int parseGetResponse(const Bytes &data, GetResponseData &out)
{
    ByteReader r(data);
    uint8_t tag, choice;
    GetResponseData resp;
    if (!r.u8(tag) || tag != apdu::GetResponse || !r.u8(resp.type) || !r.u8(resp.invokeId))
        return InvalidData;
    if (resp.type == 1) {
        if (!r.u8(choice))
            return InvalidData;
        // result stays 0 when data is present, so callers can test it alone to tell a value or
        // block from an error.
        if (choice == 0) {
            if (int rc = decodeValue(r, resp.value, 0))
                return rc;
        } else if (!r.u8(resp.result)) {
            return InvalidData;
        }
    } else if (resp.type == 2) {
        uint8_t last;
        if (!r.u8(last) || !r.u32(resp.blockNumber) || !r.u8(choice))
            return InvalidData;
        resp.lastBlock = last != 0;
        if (choice == 0) {
            if (!readRaw(r, resp.rawData))
                return InvalidData;
        } else if (!r.u8(resp.result)) {
            return InvalidData;
        }
    } else {
        return NotImplemented;
    }
    out = std::move(resp);
    return Ok;
}

// ---- set ----

Bytes encodeSetRequestNormal(const CosemAttribute &attr, const Value &value, uint8_t invokeId)
{
    Bytes out{apdu::SetRequest, 0x01, invokeId};
    putAttribute(out, attr);
    // No selective access; the byte is still required, because parseSetRequest() reads it before
    // the value.
    out.push_back(0x00);
    encodeValue(value, out);
    return out;
}

Bytes encodeSetRequestFirstBlock(const CosemAttribute &attr, bool lastBlock, uint32_t blockNumber, const Bytes &raw,
                                 uint8_t invokeId)
{
    Bytes out{apdu::SetRequest, 0x02, invokeId};
    putAttribute(out, attr);
    out.push_back(0x00);
    out.push_back(lastBlock ? 1 : 0);
    putU32(out, blockNumber);
    putLength(out, raw.size());
    append(out, raw);
    return out;
}

// Follow-up blocks carry no descriptor; the attribute is named only in the first block.
Bytes encodeSetRequestBlock(bool lastBlock, uint32_t blockNumber, const Bytes &raw, uint8_t invokeId)
{
    Bytes out{apdu::SetRequest, 0x03, invokeId, uint8_t(lastBlock ? 1 : 0)};
    putU32(out, blockNumber);
    putLength(out, raw.size());
    append(out, raw);
    return out;
}

std::vector<Bytes> encodeSetRequests(const CosemAttribute &attr, const Value &value, size_t maxPdu, uint8_t invokeId)
{
    Bytes normal = encodeSetRequestNormal(attr, value, invokeId);
    // A maxPdu of 0 means no limit, so the value always goes out as one request.
    if (maxPdu == 0 || normal.size() <= maxPdu)
        return {normal};
    const Bytes data = encodeValue(value);
    // Header of the first block: tag, type, invoke, descriptor (9), access, last, block number (4), length (3).
    const size_t header = 3 + 9 + 1 + 1 + 4 + 3;
    // The header adds up to 21 bytes, so maxPdu 128 gives chunks of 107, and a value encoded in
    // 250 bytes travels as 107, 107 and 36. The floor of 8 keeps the subtraction from wrapping
    // below zero and lets the loop advance for any maxPdu.
    const size_t chunk = maxPdu > header + 8 ? maxPdu - header : 8;
    std::vector<Bytes> out;
    size_t pos = 0;
    // Block numbers start at 1, and number 1 also selects the first-block form with the
    // descriptor.
    uint32_t block = 1;
    while (pos < data.size()) {
        const size_t n = std::min(chunk, data.size() - pos);
        Bytes raw(data.begin() + std::ptrdiff_t(pos), data.begin() + std::ptrdiff_t(pos + n));
        pos += n;
        const bool last = pos >= data.size();
        out.push_back(block == 1 ? encodeSetRequestFirstBlock(attr, last, block, raw, invokeId)
                                 : encodeSetRequestBlock(last, block, raw, invokeId));
        ++block;
    }
    return out;
}

int parseSetRequest(const Bytes &data, SetRequestData &out)
{
    ByteReader r(data);
    uint8_t tag;
    SetRequestData req;
    if (!r.u8(tag) || tag != apdu::SetRequest || !r.u8(req.type) || !r.u8(req.invokeId))
        return InvalidData;
    // Type 3 has neither descriptor nor selection, so its attribute keeps the default values; a
    // receiver must keep the one from the type 2 request that opened the transfer.
    if (req.type == 1 || req.type == 2) {
        if (!readAttribute(r, req.attribute))
            return InvalidData;
        if (int rc = readAccess(r, req.access))
            return rc;
    }
    if (req.type == 1) {
        if (int rc = decodeValue(r, req.value, 0))
            return rc;
    } else if (req.type == 2 || req.type == 3) {
        uint8_t last;
        if (!r.u8(last) || !r.u32(req.blockNumber) || !readRaw(r, req.rawData))
            return InvalidData;
        req.lastBlock = last != 0;
    } else {
        return NotImplemented;
    }
    out = std::move(req);
    return Ok;
}

Bytes encodeSetResponse(const SetResponseData &resp)
{
    Bytes out{apdu::SetResponse, resp.type, resp.invokeId};
    // The three types share two optional fields, result before block number: type 1 has the result
    // only, type 2 the block number only, and type 3, the answer to the last block, both.
    if (resp.type == 1 || resp.type == 3)
        out.push_back(resp.result);
    if (resp.type == 2 || resp.type == 3)
        putU32(out, resp.blockNumber);
    return out;
}

int parseSetResponse(const Bytes &data, SetResponseData &out)
{
    ByteReader r(data);
    uint8_t tag;
    SetResponseData resp;
    if (!r.u8(tag) || tag != apdu::SetResponse || !r.u8(resp.type) || !r.u8(resp.invokeId))
        return InvalidData;
    switch (resp.type) {
    case 1:
        if (!r.u8(resp.result))
            return InvalidData;
        break;
    case 2:
        if (!r.u32(resp.blockNumber))
            return InvalidData;
        break;
    case 3:
        if (!r.u8(resp.result) || !r.u32(resp.blockNumber))
            return InvalidData;
        break;
    default:
        return NotImplemented;
    }
    out = resp;
    return Ok;
}

// ---- action ----

Bytes encodeActionRequestNormal(const CosemAttribute &method, const Value *parameter, uint8_t invokeId)
{
    Bytes out{apdu::ActionRequest, 0x01, invokeId};
    putAttribute(out, method);
    if (parameter) {
        out.push_back(0x01);
        encodeValue(*parameter, out);
    } else {
        out.push_back(0x00);
    }
    return out;
}

int parseActionRequest(const Bytes &data, ActionRequestData &out)
{
    ByteReader r(data);
    uint8_t tag, present;
    ActionRequestData req;
    if (!r.u8(tag) || tag != apdu::ActionRequest || !r.u8(req.type) || !r.u8(req.invokeId))
        return InvalidData;
    if (req.type != 1)
        return NotImplemented;
    if (!readAttribute(r, req.method) || !r.u8(present))
        return InvalidData;
    req.hasParameter = present != 0;
    if (req.hasParameter)
        if (int rc = decodeValue(r, req.parameter, 0))
            return rc;
    out = std::move(req);
    return Ok;
}

Bytes encodeActionResponse(const ActionResponseData &resp)
{
    // The type is written as 1 whatever resp.type holds, as only the normal form is encoded.
    Bytes out{apdu::ActionResponse, 0x01, resp.invokeId, resp.result};
    if (!resp.hasReturn) {
        out.push_back(0x00);
        return out;
    }
    // Two bytes stand before the returned content: 01 says that something follows, the next one
    // chooses between data (00) and a data-access result (01).
    out.push_back(0x01);
    if (resp.returnIsData) {
        out.push_back(0x00);
        encodeValue(resp.returnData, out);
    } else {
        out.push_back(0x01);
        out.push_back(resp.returnResult);
    }
    return out;
}

int parseActionResponse(const Bytes &data, ActionResponseData &out)
{
    ByteReader r(data);
    uint8_t tag, present;
    ActionResponseData resp;
    if (!r.u8(tag) || tag != apdu::ActionResponse || !r.u8(resp.type) || !r.u8(resp.invokeId))
        return InvalidData;
    if (resp.type != 1)
        return NotImplemented;
    if (!r.u8(resp.result))
        return InvalidData;
    if (r.remaining() == 0) { // return parameters left out altogether
        out = std::move(resp);
        return Ok;
    }
    if (!r.u8(present))
        return InvalidData;
    // result tells whether the method ran, returnResult whether its answer could be delivered;
    // they are separate codes and a caller may have to look at both.
    resp.hasReturn = present != 0;
    if (resp.hasReturn) {
        uint8_t choice;
        if (!r.u8(choice))
            return InvalidData;
        resp.returnIsData = choice == 0;
        if (resp.returnIsData) {
            if (int rc = decodeValue(r, resp.returnData, 0))
                return rc;
        } else if (!r.u8(resp.returnResult)) {
            return InvalidData;
        }
    }
    out = std::move(resp);
    return Ok;
}

// Three bytes without an invoke id, so the receiver can match it to a request only by order.
Bytes encodeExceptionResponse(uint8_t stateError, uint8_t serviceError)
{
    return Bytes{apdu::ExceptionResponse, stateError, serviceError};
}

} // namespace cosem
