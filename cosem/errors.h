#pragma once

#include <string>

namespace cosem {

// One numbering for every outcome the engine reports. Data-access and action results keep the numbers that
// meters send on the wire; receive outcomes are negative; engine errors start at 251.
enum ErrorCode : int
{
    Ok = 0,
    HardwareFault = 1,
    TemporaryFailure = 2,
    ReadWriteDenied = 3,
    UndefinedObject = 4,
    ObjectClassInconsistent = 9,
    ObjectUnavailable = 11,
    TypeUnmatched = 12,
    ScopeOfAccessViolated = 13,
    DataBlockUnavailable = 14,
    LongGetAborted = 15,
    NoLongGetInProgress = 16,
    LongSetAborted = 17,
    NoLongSetInProgress = 18,
    DataBlockNumberInvalid = 19,
    OtherReason = 250,

    FrameIncomplete = -1,
    FrameRejected = -2,
    UnacceptableFrame = -3,
    RepeatedFrame = -4, // an I-frame the meter sent again (N(S) not the expected V(R)): dropped
    StaleAnswer = -5,   // a frame that answers an earlier request, not the one on the wire: dropped

    InvalidState = 251,
    NotImplemented = 252,
    InvalidFrame = 253,
    InvalidChecksum = 254,
    InvalidAddress = 255,
    InvalidData = 256,
    NestingTooDeep = 257,
    InvalidParameter = 258,
    UnexpectedAnswer = 259,
    BlockNumberMismatch = 261,
    DisconnectedMode = 262,
    CryptoFailure = 263,
    ServiceError = 264,
    ExceptionResponse = 265,
    // A service the association's negotiated conformance does not grant: refused before anything is sent.
    SetNotGranted = 266,
    ActionNotGranted = 267,
    SelectiveAccessNotGranted = 268,
    AssociationRejectedPermanent = 273,
    AssociationRejectedTransient = 274,
    AssociationNoReasonGiven = 275,
    ApplicationContextNameNotSupported = 276,
    AuthenticationMechanismNameNotRecognised = 277,
    AuthenticationMechanismNameRequired = 278,
    AuthenticationFailure = 279,
    AuthenticationRequired = 280,
};

// English text of a code; unknown numbers give "Unknown error <n>".
std::string errorText(int code);
// Text of an exception-response: "Exception response: state error 1 (service not allowed), service error 2
// (service not supported)".
std::string exceptionText(int stateError, int serviceError);

} // namespace cosem
