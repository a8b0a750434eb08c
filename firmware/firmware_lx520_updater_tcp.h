#pragma once

// Firmware update of the LX520 adapter over its TCP protocol: memory information (1), reset of the update index (2),
// the 20-byte image header (3), the image in parts of up to 64 bytes, each led by its 24-bit offset (4), the check
// of the written image (5) and the reboot (6). The protocol object frames the requests and hands back the result code
// and the data of each answer. A refused step ends the update naming it. The reboot is not answered: the adapter
// restarts and drops the link, and only that confirms the update; a link that stays up leaves the result unconfirmed.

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
    // How long the adapter has to restart (drop the link) after the reboot request.
    static constexpr int DEFAULT_REBOOT_WAIT_MS = 10000;
    // firmwaring_complete codes of failures found here rather than by the adapter.
    static constexpr int ERROR_NO_FILE = lx520_update::ERROR_NO_FILE;
    static constexpr int ERROR_NO_ANSWER = lx520_update::ERROR_NO_ANSWER;
    static constexpr int ERROR_BAD_ANSWER = lx520_update::ERROR_BAD_ANSWER;

    explicit Firmware_LX520_Updater_TCP(QObject *parent = nullptr);

    void start_update();
    // The link went down: after the reboot request that is the adapter restarting (success); before it the update
    // is interrupted, or unconfirmed while the check was in flight. Later answers are ignored. `closed` when the
    // engineer closed the link: the restart is then not seen, and the update not confirmed.
    void link_lost(bool closed = false);
    // The engineer stopped a running update: it ends saying so (unconfirmed once the check or the reboot was asked).
    void stop();
    bool is_running() const { return running; }
    void set_answer_timeout(int ms) { answer_timer.setInterval(ms); }
    void set_reboot_wait(int ms) { reboot_timer.setInterval(ms); }
    // What ended the last failed update, for the user ("" after a success).
    QString failure_text() const { return failure; }
    // One answer to the request in flight: the adapter's result code (0 accepted) and the data.
    void answer(int result, const QByteArray &data);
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
    void finish(bool ok, int code, const QString &reason = QString());
    QString step_name() const;
    void answer_timeout();
    void reboot_not_seen();

    QByteArray image;
    QString path;
    std::deque<QByteArray> parts;
    std::size_t parts_total = 0;
    uint32_t start_address = 0;
    int step = TCP_MEMORY_INFO;
    bool running = false;
    QString failure;
    QTimer answer_timer;
    QTimer reboot_timer;
};
