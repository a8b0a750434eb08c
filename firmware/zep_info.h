#pragma once

#include "modules/mobile_operator_info.h"

// The connection information box of the LX520 tab: IP, ICCID, RSSI and IMEI of the adapter's cellular module.
class ZEP_Info : public MobileOperatorInfo
{
public:
    explicit ZEP_Info(QWidget *parent = nullptr);
};
