#pragma once
// Error code of a failed DLMS request as the DLMS client reports it with the object's logical name and a text.
// The numbers are those of the data-access results a meter sends; the readers only tell the "object missing"
// codes from the others.

#include <QMetaType>

#ifndef KESTOR_DLMS_ERROR_CODE_DEFINED
#define KESTOR_DLMS_ERROR_CODE_DEFINED
enum DLMS_ERROR_CODE : int
{
    DLMS_ERROR_CODE_OK = 0,
    DLMS_ERROR_CODE_HARDWARE_FAULT = 1,
    DLMS_ERROR_CODE_TEMPORARY_FAILURE = 2,
    DLMS_ERROR_CODE_READ_WRITE_DENIED = 3,
    DLMS_ERROR_CODE_UNDEFINED_OBJECT = 4,
    DLMS_ERROR_CODE_INCONSISTENT_CLASS_OR_OBJECT = 9,
    DLMS_ERROR_CODE_UNAVAILABLE_OBJECT = 11,
    DLMS_ERROR_CODE_OTHER_REASON = 250,
};
Q_DECLARE_METATYPE(DLMS_ERROR_CODE)
#endif
