#pragma once

// LX520 adapter on its serial link. "\r\nAT\r\n" is answered with its echo, an empty line and "OK". The numbered
// registers "AT+USER.n=" answer a query ("?") with the echo line, the value line and "OK"; a write stores the value
// and is answered with its echo and "OK". A register the firmware version does not have answers "ERROR" only, so a
// client that asks for it waits in vain. "AT+USER.6=0" restores the defaults, "AT+USER.6=1" saves.
// "AT+USER.10=" carries the firmware update: "DA" memory information, "D5" reset of the update index, "D4" + hex
// indexed operations (numbered from 1 after the reset), "D8" apply; each is answered by a line "AT+USER.10=" with the
// code and its data in hex.

#include "at_device_sim.h"
#include "lx520_image_store.h"

#include <QMap>

class Lx520Sim : public AtDeviceSim
{
    Q_OBJECT

public:
    explicit Lx520Sim(QObject *parent = nullptr);

    // Firmware version "major.minor" as the device text reports it (third word "v<major>.<minor>").
    void set_version(int major, int minor);
    // Register values as stored (texts with their quotes).
    QByteArray value(int reg) const { return registers.value(reg); }
    void set_value(int reg, const QByteArray &v) { registers[reg] = v; }
    int saves() const { return save_count; }
    int resets() const { return reset_count; }
    // The lines received, as register numbers in order of arrival (-1 for "AT", other lines skipped).
    QList<int> register_order() const;
    Lx520ImageStore &update_area() { return store; }
    // The next image check answers this code instead of the real result (-1: the real result).
    void force_check_result(int code) { forced_check = code; }

protected:
    QByteArray answer_for(const QByteArray &line, const QByteArray &raw) override;

private:
    void restore_defaults();
    bool has_register(int reg) const;
    QByteArray update_answer(const QByteArray &payload);

    QMap<int, QByteArray> registers;
    int major = 1;
    int minor = 70;
    int save_count = 0;
    int reset_count = 0;
    int forced_check = -1;
    uint16_t next_index = 0;
    Lx520ImageStore store;
};
