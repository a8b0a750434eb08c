#pragma once

// Firmware update of the LX520 adapter over its TCP protocol: memory information (1), reset of the update index (2),
// the 20-byte image header (3), the image in parts of up to 64 bytes, each led by its 24-bit offset (4), the check
// of the written image (5) and the reboot (6). The protocol object frames the requests and hands back the data of
// each answer.

#include "firmware/lx520_definitions.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <deque>

class Firmware_LX520_Updater_TCP : public QObject
{
    Q_OBJECT

public:
    static constexpr int PART_SIZE = 64;
    static constexpr int MAX_IMAGE = 1 << 24; // the offset field holds 24 bits
    static constexpr int DEFAULT_ANSWER_MS = 30000;
    // firmwaring_complete codes of failures found here rather than by the adapter.
    static constexpr int ERROR_NO_FILE = -1;
    static constexpr int ERROR_NO_ANSWER = -2;
    static constexpr int ERROR_BAD_ANSWER = -3;

    explicit Firmware_LX520_Updater_TCP(QObject *parent = nullptr);

    void start_update();
    // Stops the update without a result; later answers are ignored.
    void abort();
    bool is_running() const { return running; }
    void set_answer_timeout(int ms) { answer_timer.setInterval(ms); }
    // The parts of an image, in order (exposed for tests).
    static std::deque<QByteArray> make_parts(const QByteArray &image);

public slots:
    void set_update_fw(const QString &fname_wf, bool is_kestorfix);
    void slot_read_data_from_zep(const QByteArray &data);

signals:
    void add_text_to_log_update(const QString &text);
    void progress_bar_value_changed(int progress);
    void firmwaring_complete(bool ok, int error_code);
    void send_data_to_zep(LX520_TCP_Requests cmd, const QByteArray &data);

private:
    void send(LX520_TCP_Requests cmd, const QByteArray &data, const QString &log_line);
    void finish(bool ok, int code);
    void answer_timeout();

    QByteArray image;
    QString path;
    std::deque<QByteArray> parts;
    std::size_t parts_total = 0;
    uint32_t start_address = 0;
    int step = TCP_MEMORY_INFO;
    bool running = false;
    unsigned generation = 0;
    QTimer answer_timer;
};
