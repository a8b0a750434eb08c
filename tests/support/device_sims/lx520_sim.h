#pragma once

// LX520 adapter on its serial link. "\r\nAT\r\n" is answered with its echo, an empty line and "OK". The numbered
// registers "AT+USER.n=" answer a query ("?") with the echo line, the value line and "OK"; a write stores the value
// and is answered with its echo and "OK". A register the firmware version does not have answers "ERROR" only, so a
// client that asks for it waits in vain. "AT+USER.6=0" restores the defaults, "AT+USER.6=1" saves.
// "AT+USER.10=" carries the firmware update: "DA" memory information, "D5" reset of the update index, "D4" + hex
// indexed operations (numbered from 1 after the reset), "D8" apply; each is answered by a line "AT+USER.10=" with the
// code and its data in hex. A D4 answer is D4, the operation byte and a status (0 done, 1 out of order, 2 header
// refused; the check answers its result there); "D8" alone confirms the apply. The adapter keeps running its
// previous image until an apply is confirmed. A test can make it refuse or delay the answer of a chosen command.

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
    // Update commands by their operation: the D4 operations 0x20 clear, 0x40 header, 0x60 any image write; 0xD5
    // the reset of the index, 0xD8 the apply.
    // The `skip`+1-th next command of that operation is refused with `status` (nothing is done for it). A
    // negative status refuses it as an AT command ("ERROR").
    void refuse_next(int op, int status, int skip = 0) { refusals[op] = {skip, status}; }
    // The answer to the next command of that operation goes out `ms` later, or at release_delayed() when ms < 0
    // (the command itself is carried out at once).
    void delay_next(int op, int ms) { delays[op] = ms; }
    void release_delayed();

protected:
    QByteArray answer_for(const QByteArray &line, const QByteArray &raw) override;

private:
    void restore_defaults();
    bool has_register(int reg) const;
    QByteArray update_answer(const QByteArray &payload);
    // The operation key of an update command, as refuse_next and delay_next take it (-1 none).
    static int operation_of(const QByteArray &payload);
    bool take_refusal(int op, int &status);

    QMap<int, QByteArray> registers;
    int major = 1;
    int minor = 70;
    int save_count = 0;
    int reset_count = 0;
    int forced_check = -1;
    uint16_t next_index = 0;
    bool checked = false;
    QMap<int, QPair<int, int>> refusals; // op -> commands to let pass first, status
    QMap<int, int> delays;               // op -> ms
    QList<QByteArray> delayed;
    Lx520ImageStore store;
};
