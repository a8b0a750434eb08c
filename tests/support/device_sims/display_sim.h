#pragma once

// Remote display on its serial link: "AT\r\n" is answered "AT\r\n\r\nOK\r\n"; other commands with their echo, the
// scripted reply lines and "OK".

#include "at_device_sim.h"

class DisplaySim : public AtDeviceSim
{
    Q_OBJECT

public:
    explicit DisplaySim(QObject *parent = nullptr) : AtDeviceSim(parent) {}
};
