#pragma once
// Error codes that the DLMS client reports with error_request: the engine's own numbering (0 success, the
// meter's data-access and action results, negative receive outcomes, engine errors from 251).

#include "cosem/errors.h"

#include <QMetaType>
#include <QString>

using DLMS_ERROR_CODE = cosem::ErrorCode;

Q_DECLARE_METATYPE(cosem::ErrorCode)

// The engine's text of an error code, for the log.
inline QString dlms_error_text(int code)
{
    return QString::fromStdString(cosem::errorText(code));
}
