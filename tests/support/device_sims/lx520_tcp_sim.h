#pragma once

// LX520 adapter on TCP (loopback only): takes request frames 00 98 01 <escaped body> 98 02 00, checks the escape
// and the CRC-16/MODBUS (high byte first) of each, and answers 98 03 <escaped address, result, data, CRC> 98 04.
// Reads: 254 device information, 11 and 10 SIM settings, 9 working parameters, 12 module state, 14 frequency plan,
// 7 modem number; 11, 10 and 9 with data write and store. Update: 1 memory information, 2 reset of the update index,
// 3 header (format word and header CRC checked), 4 parts (offsets must follow each other), 5 check (result code in
// data byte 0), 6 reboot: not answered; the adapter restarts, dropping the link, and runs the checked image from then
// on (until then it keeps its previous image). A request with a bad CRC or a bad escape is not answered. A test can
// make the adapter refuse a chosen command, hold its answers back from a chosen command on, or drop the link.

#include "lx520_image_store.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

class Lx520TcpSim : public QObject
{
    Q_OBJECT

public:
    struct Request
    {
        int command = 0;
        QByteArray data;
    };

    explicit Lx520TcpSim(QObject *parent = nullptr);

    bool listen(); // on 127.0.0.1, any free port
    quint16 port() const { return server.serverPort(); }

    void set_version(int major, int minor);
    const QList<Request> &requests() const { return received; }
    QList<int> commands() const;
    // The next answer goes out in two writes, cut after `at` bytes.
    void split_next_answer(int at) { split_at = at; }
    void force_check_result(int code) { forced_check = code; }
    // While silent requests are taken but not answered.
    void set_silent(bool on) { silent = on; }
    // The `skip`+1-th next request with this command is answered with this result code and nothing done for it.
    void refuse_next(int command, uint8_t result, int skip = 0)
    {
        refused_command = command;
        refused_skip = skip;
        refused_result = result;
    }
    // From the next request with this command on, answers are held back (in order) for `ms`, or until
    // release_answers() when ms < 0: a slow adapter answers late but in order.
    void hold_answers_from(int command, int ms)
    {
        hold_command = command;
        hold_ms = ms;
    }
    void release_answers();
    // Answers are being held back now.
    bool is_holding() const { return holding; }
    // The link is dropped when the `skip`+1-th next request with this command arrives (it is not carried out).
    void drop_link_on(int command, int skip = 0)
    {
        drop_command = command;
        drop_skip = skip;
    }
    // Whether the reboot request restarts the adapter (drops the link); off: it is lost on the way.
    void set_reboot_restarts(bool on) { reboot_restarts = on; }
    Lx520ImageStore &update_area() { return store; }

    QByteArray sim1_block;
    QByteArray sim2_block;
    QByteArray parameters;
    uint32_t modem_number = 1234;
    uint8_t frequency_code = 6;
    // Result code of the next answer to a write (9, 10, 11 with data).
    uint8_t next_write_result = 0;

    // An answer frame as the adapter sends it.
    static QByteArray answer_frame(uint8_t result, const QByteArray &data);

signals:
    void request_received(int command);

private:
    void on_connection();
    void on_ready_read();
    void handle(const QByteArray &body);
    void send(uint8_t result, const QByteArray &data);
    void write_frame(const QByteArray &frame);

    QTcpServer server;
    QPointer<QTcpSocket> socket;
    QByteArray buffer;
    QList<Request> received;
    QByteArray description;
    int split_at = 0;
    int forced_check = -1;
    bool silent = false;
    uint32_t next_offset = 0;
    bool checked = false;
    int refused_command = -1;
    int refused_skip = 0;
    uint8_t refused_result = 0;
    int hold_command = -1;
    int hold_ms = 0;
    bool holding = false;
    QList<QPair<QPointer<QTcpSocket>, QByteArray>> held; // with the connection they belong to
    int drop_command = -1;
    int drop_skip = 0;
    bool reboot_restarts = true;
    Lx520ImageStore store;
};
