/*
 * Turns the engine's numeric outcomes into English text for display or logs. One function covers
 * the single code that every call returns. The other covers the pair of numbers an
 * exception-response carries, which has no place in that numbering. Both build a new string from
 * their arguments alone, keep no state and accept numbers outside the known ranges, so a value
 * taken straight from a meter can be passed in unchecked.
 */
#include "cosem/errors.h"

namespace cosem {

std::string errorText(int code)
{
    switch (code) {
    case Ok:
        return "Success";
    case HardwareFault:
        return "Hardware fault";
    case TemporaryFailure:
        return "Temporary failure";
    case ReadWriteDenied:
        return "Read-write denied";
    case UndefinedObject:
        return "Object undefined";
    case ObjectClassInconsistent:
        return "Object class inconsistent";
    case ObjectUnavailable:
        return "Object unavailable";
    case TypeUnmatched:
        return "Type unmatched";
    case ScopeOfAccessViolated:
        return "Scope of access violated";
    case DataBlockUnavailable:
        return "Data block unavailable";
    case LongGetAborted:
        return "Long get aborted";
    case NoLongGetInProgress:
        return "No long get in progress";
    case LongSetAborted:
        return "Long set aborted";
    case NoLongSetInProgress:
        return "No long set in progress";
    case DataBlockNumberInvalid:
        return "Data block number invalid";
    case OtherReason:
        return "Other reason";
    case FrameIncomplete:
        return "Frame incomplete, more data expected";
    case RepeatedFrame:
        return "Repeated frame dropped";
    case StaleAnswer:
        return "Answer to an earlier request dropped";
    case FrameRejected:
        return "Frame rejected by the peer (REJ or RNR)";
    case UnacceptableFrame:
        return "Unacceptable frame (FRMR)";
    case InvalidState:
        return "Operation not allowed in the current state";
    case NotImplemented:
        return "Not implemented";
    case InvalidFrame:
        return "Malformed HDLC frame";
    case InvalidChecksum:
        return "HDLC frame check sequence mismatch";
    case InvalidAddress:
        return "Invalid HDLC address";
    case InvalidData:
        return "Malformed data";
    case NestingTooDeep:
        return "Data nested too deeply";
    case InvalidParameter:
        return "Invalid parameter";
    case UnexpectedAnswer:
        return "Unexpected answer";
    case BlockNumberMismatch:
        return "Data block number mismatch";
    case DisconnectedMode:
        return "The meter is in disconnected mode (DM)";
    case CryptoFailure:
        return "Cryptographic operation failed";
    case ServiceError:
        return "Confirmed service error";
    case ExceptionResponse:
        return "Exception response";
    case SetNotGranted:
        return "Set not granted by the meter in this association";
    case ActionNotGranted:
        return "Action not granted by the meter in this association";
    case SelectiveAccessNotGranted:
        return "Selective access not granted by the meter in this association";
    case AssociationRejectedPermanent:
        return "Association rejected permanently";
    case AssociationRejectedTransient:
        return "Association rejected transiently";
    case AssociationNoReasonGiven:
        return "Association rejected, no reason given";
    case ApplicationContextNameNotSupported:
        return "Application context name not supported";
    case AuthenticationMechanismNameNotRecognised:
        return "Authentication mechanism name not recognised";
    case AuthenticationMechanismNameRequired:
        return "Authentication mechanism name required";
    case AuthenticationFailure:
        return "Authentication failure";
    case AuthenticationRequired:
        return "Authentication required";
    // Gaps in the numbering end here too: 5 gives "Unknown error 5".
    default:
        return "Unknown error " + std::to_string(code);
    }
}

std::string exceptionText(int stateError, int serviceError)
{
    // The index is the wire value itself. Slot 0 is only a filler that keeps the other texts at
    // their numbers.
    static const char *const states[] = {nullptr, "service not allowed", "service unknown"};
    static const char *const services[] = {
        nullptr,        "operation not possible", "service not supported",    "other reason",
        "PDU too long", "deciphering error",      "invocation counter error",
    };
    std::string text = "Exception response: state error " + std::to_string(stateError);
    // The number is always printed and the name only when the table has one, so (0, 9) gives
    // "state error 0, service error 9". The lower bound also keeps the null entry out of the
    // string concatenation. Both limits, 3 here and 7 below, have to grow with their tables.
    if (stateError > 0 && stateError < 3)
        text += std::string(" (") + states[stateError] + ")";
    text += ", service error " + std::to_string(serviceError);
    if (serviceError > 0 && serviceError < 7)
        text += std::string(" (") + services[serviceError] + ")";
    return text;
}

} // namespace cosem
