#pragma once

// Firmware update of the LX520 adapter over its serial AT link. Every command goes as the value of "AT+USER.10="
// (the tab wraps it): memory information "DA", reset of the update index "D5", the indexed operations "D4" (clear,
// header, 56-byte image pieces, the end byte, the check) as hex text, and "D8" to apply. The adapter answers each in
// a line "AT+USER.10=" followed by the command's code and its data as hex text.

#include "firmware/lx520_definitions.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>

class Firmware_LX520_Updater : public QObject
{
    Q_OBJECT

public:
    static constexpr int BLOCK_SIZE = 56;
    static constexpr int MAX_IMAGE = 1 << 21; // offsets travel in 21 bits
    static constexpr int DEFAULT_ANSWER_MS = 30000;
    static constexpr int ERROR_NO_FILE = lx520_update::ERROR_NO_FILE;
    static constexpr int ERROR_NO_ANSWER = lx520_update::ERROR_NO_ANSWER;
    static constexpr int ERROR_BAD_ANSWER = lx520_update::ERROR_BAD_ANSWER;
    static constexpr int KESTORFIX = 2;

    explicit Firmware_LX520_Updater(QObject *parent = nullptr);

    // The link to the adapter went down: a running update ends (interrupted, or unconfirmed once the apply was
    // sent); later answers are ignored. `closed` when the engineer closed it.
    void link_lost(bool closed = false);
    // The engineer stopped a running update: it ends as link_lost does, saying it was stopped.
    void stop();
    bool is_running() const { return running; }
    void set_answer_timeout(int ms) { answer_timer.setInterval(ms); }
    // What ended the last failed update, for the user ("" after a success).
    QString failure_text() const { return failure; }

public slots:
    void set_update_fw(const QString &path, bool is_kestorfix);
    void start_update();
    void slot_read_data_tervo5(const QByteArray &reply);

signals:
    void signal_write_data_to_tervo5(const QByteArray &payload);
    void signal_progress_bar_value_changed(int percent);
    void firmwaring_complete(bool ok, int error_code);
    void add_text_to_log_update(const QString &line);
    void signal_disconnect();
    void signal_reconnect();

private:
    void update_bootloader(const QByteArray &reply);
    // Acts on one answer value; false when it is not an answer to the command in flight (dropped).
    bool take_answer(const QString &value, const QByteArray &reply);
    void send(const QByteArray &payload);
    QByteArray d4(const QByteArray &operation) const;
    void request_memory_information();
    void start_update_bootloader();
    void clear_bootloader();
    void write_bootloader_header();
    void write_bootloader_block();
    void write_bootloader_end_byte();
    void check_crc();
    void apply_bootloader_update();
    void result(const QString &value);
    void print_progress(int percent);
    void finish(bool ok, int code, const QString &reason = QString());
    void refused(int code);
    QString step_name() const;
    bool operation_awaited(uint8_t op) const;
    void answer_timeout();
    bool load_fw_data_from_file();
    void refuse_file();

    int update_kind = KESTORFIX;
    QString current_path;
    QByteArray image;
    uint32_t block_counter = 0;
    QByteArray last_command;
    bool sending = false;
    uint32_t bootloader_address = 0;
    uint16_t index_bootloader = 0;
    int current_bootloader_action = 7; // the memory information
    uint32_t start_address = 0;
    bool running = false;
    QString failure;
    QTimer answer_timer;
};
