#pragma once
// The request table: the COSEM address (logical name, interface class, attribute) of every request id that has
// one, the enumerator names of the ids for log lines, and the request id that reads each archive.
// All three are constant, built before main() and never changed.

#include "core/common_types.h"
#include "dlms/dlms_logical_names.h"
#include "dlms/dlms_object_type.h"
#include "dlms/info_requesting_data.h"

#include <QMap>
#include <QString>

#include <string>
#include <unordered_map>

// Address of one request: the object by interface class and logical name, and the attribute index.
// For a method request the method index travels with the request and the attribute is not used.
struct RequestAddress
{
    std::string logical_name;
    DLMS_OBJECT_TYPE object_type;
    int attribute;
};

inline bool operator==(const RequestAddress &a, const RequestAddress &b)
{
    return a.object_type == b.object_type && a.attribute == b.attribute && a.logical_name == b.logical_name;
}
inline bool operator!=(const RequestAddress &a, const RequestAddress &b)
{
    return !(a == b);
}

// Attribute 2 of the vendor data object: the carrier of every vendor command. Every vendor-channel id has this row.
inline const RequestAddress TERVO5_TUPLE{TERVO5_OBIS, DLMS_OBJECT_TYPE::Data, 2};

// Request id -> COSEM address (252 rows). Look rows up with find(): an id without a row finds nothing.
extern const std::unordered_map<Info_Requesting_Data, RequestAddress> umapRequests;

// Request id -> enumerator name, for diagnostic log lines only (259 entries).
extern const QMap<Info_Requesting_Data, QString> mapRequestsToStr;

// Archive index -> the request id that reads that archive (13 pairs; 10 to 12 have none).
extern const std::unordered_map<DLMS_ARCH_index, Info_Requesting_Data> mProfileRequests;
