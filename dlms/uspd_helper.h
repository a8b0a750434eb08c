#pragma once
// Static helpers of the DLMS client: request names for log lines and the request id of each archive.

#include "core/common_types.h"
#include "dlms/info_requesting_data.h"

#include <QString>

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
};
