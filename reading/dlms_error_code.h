#pragma once
// Error code of a failed DLMS request as the DLMS client reports it with the object's logical name and a text:
// the client's own code type. The names below are the codes the readers tell apart ("object missing" and the
// others).

#include "dlms/dlms_error_code.h"

constexpr DLMS_ERROR_CODE DLMS_ERROR_CODE_OK = cosem::Ok;
constexpr DLMS_ERROR_CODE DLMS_ERROR_CODE_HARDWARE_FAULT = cosem::HardwareFault;
constexpr DLMS_ERROR_CODE DLMS_ERROR_CODE_TEMPORARY_FAILURE = cosem::TemporaryFailure;
constexpr DLMS_ERROR_CODE DLMS_ERROR_CODE_READ_WRITE_DENIED = cosem::ReadWriteDenied;
constexpr DLMS_ERROR_CODE DLMS_ERROR_CODE_UNDEFINED_OBJECT = cosem::UndefinedObject;
constexpr DLMS_ERROR_CODE DLMS_ERROR_CODE_INCONSISTENT_CLASS_OR_OBJECT = cosem::ObjectClassInconsistent;
constexpr DLMS_ERROR_CODE DLMS_ERROR_CODE_UNAVAILABLE_OBJECT = cosem::ObjectUnavailable;
constexpr DLMS_ERROR_CODE DLMS_ERROR_CODE_OTHER_REASON = cosem::OtherReason;
