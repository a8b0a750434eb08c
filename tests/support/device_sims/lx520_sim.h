#pragma once

// LX520 adapter on its serial link: "\r\nAT\r\n" is answered with its echo, an empty line and "OK".

#include "at_device_sim.h"

class Lx520Sim : public AtDeviceSim
{
    Q_OBJECT

public:
    explicit Lx520Sim(QObject *parent = nullptr) : AtDeviceSim(parent) {}
};
