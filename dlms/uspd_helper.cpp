#include "dlms/uspd_helper.h"

#include "dlms/request_table.h"

#include <QLoggingCategory>

namespace {
const QLoggingCategory &lcDlms()
{
    static const QLoggingCategory category("kestor.dlms");
    return category;
}
} // namespace

QString USPD_Helper::request_to_str(Info_Requesting_Data id)
{
    return mapRequestsToStr.value(id);
}

Info_Requesting_Data USPD_Helper::DLMS_Arch_to_Info_Request(DLMS_ARCH_index index)
{
    const auto it = mProfileRequests.find(index);
    if (it == mProfileRequests.end()) {
        qCWarning(lcDlms) << "No request reads archive index" << static_cast<int>(index);
        return no_request;
    }
    return it->second;
}
