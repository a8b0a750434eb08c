#pragma once

#include "cosem/bytes.h"
#include "cosem/value.h"

#include <array>
#include <cstdint>
#include <string>

namespace cosem {

// Logical name (OBIS code), six bytes.
using Obis = std::array<uint8_t, 6>;
// "1.0.99.1.0.255" text; false for anything else than six dot-separated numbers 0..255.
bool parseObis(const std::string &text, Obis &out);
std::string obisToString(const Obis &ln);

enum class Authentication : uint8_t
{
    None = 0,
    Low = 1,
    High = 2
};

namespace apdu {
constexpr uint8_t Aarq = 0x60;
constexpr uint8_t Aare = 0x61;
constexpr uint8_t Rlrq = 0x62;
constexpr uint8_t Rlre = 0x63;
constexpr uint8_t GetRequest = 0xC0;
constexpr uint8_t SetRequest = 0xC1;
constexpr uint8_t ActionRequest = 0xC3;
constexpr uint8_t GetResponse = 0xC4;
constexpr uint8_t SetResponse = 0xC5;
constexpr uint8_t ActionResponse = 0xC7;
constexpr uint8_t ExceptionResponse = 0xD8;
constexpr uint8_t ConfirmedServiceError = 0x0E;
// Invoke id 1, confirmed service, high priority.
constexpr uint8_t DefaultInvokeIdAndPriority = 0xC1;
// General protection, block transfer with get/set/action, multiple references, get, set, selective access,
// action.
constexpr uint32_t DefaultConformance = 0x401E1D;
// Bits of the conformance block (bit 0 of the 24-bit string is the most significant).
constexpr uint32_t ConformanceGet = 0x000010;
constexpr uint32_t ConformanceSet = 0x000008;
constexpr uint32_t ConformanceSelectiveAccess = 0x000004;
constexpr uint32_t ConformanceAction = 0x000001;
} // namespace apdu

// ---- ACSE ----

struct AssociationRequest
{
    bool logicalNames = true; // application context LN (no ciphering)
    Authentication authentication = Authentication::None;
    Bytes callingAuthenticationValue; // password (low) or client challenge (high)
    uint32_t proposedConformance = apdu::DefaultConformance;
    uint16_t maxPduSize = 0xFFFF;
    uint8_t dlmsVersion = 6;
};
Bytes encodeAarq(const AssociationRequest &req);
int parseAarq(const Bytes &data, AssociationRequest &out);

struct AssociationResponse
{
    bool logicalNames = true;
    uint8_t result = 0;                              // 0 accepted, 1 rejected permanent, 2 rejected transient
    uint8_t diagnostic = 0;                          // acse-service-user (or provider) diagnostic
    bool providerDiagnostic = false;                 // diagnostic from the acse-service-provider choice
    Authentication mechanism = Authentication::None; // mechanism name, when present
    Bytes respondingAuthenticationValue;             // the meter's challenge (high)
    bool initiateError = false;                      // confirmed-service-error instead of an initiate response
    uint8_t initiateErrorValue = 0;
    uint32_t negotiatedConformance = 0;
    uint16_t maxPduSize = 0;
    uint8_t dlmsVersion = 6;
    uint16_t vaaName = 0x0007;
};
Bytes encodeAare(const AssociationResponse &resp);
int parseAare(const Bytes &data, AssociationResponse &out);
// Engine code for a rejected association: the diagnostic's own code where one exists, else 273/274/275.
int associationError(const AssociationResponse &resp);

Bytes encodeRlrq(uint8_t reason = 0);
Bytes encodeRlre(uint8_t reason = 0);
int parseRelease(const Bytes &data, bool &isResponse, uint8_t &reason);

// ---- xDLMS ----

struct CosemAttribute
{
    uint16_t classId = 0;
    Obis ln{};
    int8_t index = 0; // attribute or method id
};

struct AccessSelection
{
    bool present = false;
    uint8_t selector = 0;
    Value parameters;
};

// Selector 1: restricting object (class, LN, attribute, data index), from/to as 12-byte date-time octet
// strings, all columns.
Value rangeDescriptor(const CosemAttribute &restricting, uint16_t dataIndex, const DateTime &from, const DateTime &to);
// Selector 2: from/to entry, from/to selected value (column).
Value entryDescriptor(uint32_t fromEntry, uint32_t toEntry, uint16_t fromColumn = 1, uint16_t toColumn = 0);

struct GetRequestData
{
    uint8_t type = 1; // 1 normal, 2 next
    uint8_t invokeId = apdu::DefaultInvokeIdAndPriority;
    CosemAttribute attribute;
    AccessSelection access;
    uint32_t blockNumber = 0; // next
};
Bytes encodeGetRequestNormal(const CosemAttribute &attr, const AccessSelection &access = {},
                             uint8_t invokeId = apdu::DefaultInvokeIdAndPriority);
Bytes encodeGetRequestNext(uint32_t blockNumber, uint8_t invokeId = apdu::DefaultInvokeIdAndPriority);
int parseGetRequest(const Bytes &data, GetRequestData &out);

struct GetResponseData
{
    uint8_t type = 1; // 1 normal, 2 with data block
    uint8_t invokeId = apdu::DefaultInvokeIdAndPriority;
    uint8_t result = 0; // data-access result; 0 when data follows
    Value value;        // normal with data
    bool lastBlock = true;
    uint32_t blockNumber = 0;
    Bytes rawData; // with data block
};
Bytes encodeGetResponseNormal(const Value &value, uint8_t invokeId = apdu::DefaultInvokeIdAndPriority);
Bytes encodeGetResponseError(uint8_t result, uint8_t invokeId = apdu::DefaultInvokeIdAndPriority);
Bytes encodeGetResponseBlock(bool lastBlock, uint32_t blockNumber, const Bytes &raw,
                             uint8_t invokeId = apdu::DefaultInvokeIdAndPriority);
Bytes encodeGetResponseBlockError(uint32_t blockNumber, uint8_t result,
                                  uint8_t invokeId = apdu::DefaultInvokeIdAndPriority);
// A normal response's value is decoded; a block's raw data is kept as bytes.
int parseGetResponse(const Bytes &data, GetResponseData &out);

struct SetRequestData
{
    uint8_t type = 1; // 1 normal, 2 with first data block, 3 with data block
    uint8_t invokeId = apdu::DefaultInvokeIdAndPriority;
    CosemAttribute attribute;
    AccessSelection access;
    Value value; // normal
    bool lastBlock = true;
    uint32_t blockNumber = 0;
    Bytes rawData; // blocks
};
Bytes encodeSetRequestNormal(const CosemAttribute &attr, const Value &value,
                             uint8_t invokeId = apdu::DefaultInvokeIdAndPriority);
Bytes encodeSetRequestFirstBlock(const CosemAttribute &attr, bool lastBlock, uint32_t blockNumber, const Bytes &raw,
                                 uint8_t invokeId = apdu::DefaultInvokeIdAndPriority);
Bytes encodeSetRequestBlock(bool lastBlock, uint32_t blockNumber, const Bytes &raw,
                            uint8_t invokeId = apdu::DefaultInvokeIdAndPriority);
// The set request(s) for a value: one normal request when it fits in maxPdu bytes, else data blocks.
std::vector<Bytes> encodeSetRequests(const CosemAttribute &attr, const Value &value, size_t maxPdu,
                                     uint8_t invokeId = apdu::DefaultInvokeIdAndPriority);
int parseSetRequest(const Bytes &data, SetRequestData &out);

struct SetResponseData
{
    uint8_t type = 1; // 1 normal, 2 data block, 3 last data block
    uint8_t invokeId = apdu::DefaultInvokeIdAndPriority;
    uint8_t result = 0;
    uint32_t blockNumber = 0;
};
Bytes encodeSetResponse(const SetResponseData &resp);
// Bytes behind a normal response's result are tolerated (vendor answers ride there).
int parseSetResponse(const Bytes &data, SetResponseData &out);

struct ActionRequestData
{
    uint8_t type = 1; // only normal
    uint8_t invokeId = apdu::DefaultInvokeIdAndPriority;
    CosemAttribute method;
    bool hasParameter = false;
    Value parameter;
};
Bytes encodeActionRequestNormal(const CosemAttribute &method, const Value *parameter,
                                uint8_t invokeId = apdu::DefaultInvokeIdAndPriority);
int parseActionRequest(const Bytes &data, ActionRequestData &out);

struct ActionResponseData
{
    uint8_t type = 1;
    uint8_t invokeId = apdu::DefaultInvokeIdAndPriority;
    uint8_t result = 0;
    bool hasReturn = false;
    bool returnIsData = true;
    Value returnData;
    uint8_t returnResult = 0; // data-access result when returnIsData is false
};
Bytes encodeActionResponse(const ActionResponseData &resp);
int parseActionResponse(const Bytes &data, ActionResponseData &out);

Bytes encodeExceptionResponse(uint8_t stateError, uint8_t serviceError);

} // namespace cosem
