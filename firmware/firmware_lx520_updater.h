#pragma once

// Firmware update of the LX520 adapter over its serial AT link. Every command goes as the value of "AT+USER.10="
// (the tab wraps it): memory information "DA", reset of the update index "D5", the indexed operations "D4" (clear,
// header, 56-byte image pieces, the end byte, the check) as hex text, and "D8" to apply. The adapter answers each in
// a line "AT+USER.10=" followed by the command's code and its data as hex text.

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
    static constexpr int ERROR_NO_FILE = -1;
    static constexpr int ERROR_NO_ANSWER = -2;
    static constexpr int ERROR_BAD_ANSWER = -3;
    static constexpr int KESTORFIX = 2;

    explicit Firmware_LX520_Updater(QObject *parent = nullptr);

    void abort();
    bool is_running() const { return running; }
    void set_answer_timeout(int ms) { answer_timer.setInterval(ms); }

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
    void finish(bool ok, int code);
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
    int current_bootloader_action = 0;
    uint32_t start_address = 0;
    bool running = false;
    unsigned generation = 0;
    QTimer answer_timer;
};
