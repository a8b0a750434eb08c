#pragma once
// Static helpers of the DLMS client: request names for log lines, the request id of each archive, the conversions
// between Qt values and DLMS values, and the writable data folder.

#include "core/common_types.h"
#include "cosem/value.h"
#include "dlms/info_requesting_data.h"

#include <QMap>
#include <QString>
#include <QVariant>

class USPD_Helper
{
public:
    // What DLMS_Arch_to_Info_Request gives for an archive index without a request: an id that has neither a
    // row in the request table nor a name, so a request made with it sends nothing.
    static constexpr Info_Requesting_Data no_request = static_cast<Info_Requesting_Data>(-1);

    // The id's enumerator name from mapRequestsToStr, or a null (empty) string when the id has no name.
    static QString request_to_str(Info_Requesting_Data id);

    // The request id that reads the archive: 200 + 4k for the journals 0 to 9, the vendor profile requests
    // for 13 (billing month), 14 (day) and 15 (load profile); no_request for any other index.
    static Info_Requesting_Data DLMS_Arch_to_Info_Request(DLMS_ARCH_index index);

    // A typed map {"<DLMS type name>": value} as the Qt-typed value that Convert_QVariant_to_DLMSVariant writes
    // with exactly that DLMS type; an invalid QVariant when the map names no known type.
    static QVariant pack_value_to_gurux(const QMap<QString, QVariant> &typed);

    // A Qt value as a DLMS value, its DLMS type chosen by the Qt type; the empty value for an invalid QVariant
    // and for Qt types without a DLMS counterpart.
    static cosem::Value Convert_QVariant_to_DLMSVariant(const QVariant &value);

    // A Qt value as a DLMS value of the requested type; only the date-time is used (a 12-byte octet string
    // without seconds).
    static cosem::Value QVariant_to_DLMSVariant(const QVariant &value, cosem::DataType type);

    // A DLMS value as the Qt value the pages receive: integers as int, strings and octet strings as text,
    // floats as double, a date-time as its 12 bytes (all 0xFF when not fully specified).
    static QVariant DLMSVariant_to_QVariant(const cosem::Value &value);

    // The folder for the firmware database and the update archives, ending with a separator.
    static QString get_path_for_updates();
};
