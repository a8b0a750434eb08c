#pragma once
// Request orders written with the enumerator names of Info_Requesting_Data, so that a failing comparison reads as
// names:  QCOMPARE(rig.dlms.request_names(), request_names({spodes_version, meter_type, meter_serial_number}));

#include "dlms/info_requesting_data.h"
#include "dlms/uspd_helper.h"

#include <QList>
#include <QStringList>

#include <initializer_list>

inline QStringList request_names(const QList<Info_Requesting_Data> &ids)
{
    QStringList names;
    for (Info_Requesting_Data id : ids) {
        const QString name = USPD_Helper::request_to_str(id);
        names << (name.isEmpty() ? QString::number(int(id)) : name);
    }
    return names;
}

inline QStringList request_names(std::initializer_list<Info_Requesting_Data> ids)
{
    return request_names(QList<Info_Requesting_Data>(ids));
}
