#pragma once
// Tab of an NB-Fi module on a meter's RS-485 line: reads and writes the module's work mode, the meter password and
// address it logs in with, its RS-485 line settings, its flags and its day-profile retries, one command at a time,
// and restarts the module after a write. The tab does not know the link: commands leave by send_data and every
// message of the side links arrives at data_recieved.

#include "core/meter_value_field.h"
#include "modules/nbfi_module_commands.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <deque>
#include <utility>

class OwedAnswers;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTimer;

class NBFiModuleWgt : public QWidget
{
    Q_OBJECT
public:
    explicit NBFiModuleWgt(QWidget *parent = nullptr);

    // An unanswered command ends the exchange after this time; a new exchange started while the answer to an
    // abandoned command is still owed waits for that answer at most this long before its first command leaves.
    void set_answer_timeout_ms(int ms);
    int answer_timeout_ms() const;

public slots:
    void data_recieved(const QByteArray &answer);
    void module_disconnected();
    void read_all();
    void write_all();
    void work_mode_changed(int index);

signals:
    void send_data(const QByteArray &command);
    void progress_changed(int);
    void set_text_info(const QString &text);
    void signal_disable_tab(bool lock, int tab);

private:
    using Request = std::pair<NBFi_Module_Requests, QByteArray>;

    void start_queue();
    void send_head();
    void send_next_request();
    void decode(NBFi_Module_Requests request, const QByteArray &answer);
    void end_with_failure(const QString &status);
    void answer_timed_out();
    void refused(const Request &head);
    void take_answer(const QByteArray &answer);
    void reboot_module();
    static QString what(const Request &request);
    bool password_is_valid(const QByteArray &encoded);
    static bool is_write(const QByteArray &sent);
    static void select_data(QComboBox *box, int value, int &stored);
    // A list or the retries box shows the module's value: a value it cannot show is noted beside it and kept.
    static void show_kept(QComboBox *box, settings_ui::KeptValue &kept, int value, int &stored);

    QLabel *lbl_number = nullptr;
    QLabel *lbl_firmware = nullptr;
    QComboBox *cmb_work_mode = nullptr;
    QLineEdit *edt_password = nullptr;
    QSpinBox *spn_address = nullptr;
    QComboBox *cmb_stop_bits = nullptr;
    QComboBox *cmb_parity = nullptr;
    QComboBox *cmb_speed = nullptr;
    QSpinBox *spn_retries = nullptr;
    QComboBox *cmb_read_type = nullptr;
    QCheckBox *chk_sync_clock = nullptr;
    // The module's RS-485 settings and retries where their widgets cannot show them.
    settings_ui::KeptValue kept_stop_bits;
    settings_ui::KeptValue kept_parity;
    settings_ui::KeptValue kept_speed;
    settings_ui::KeptValue kept_retries;
    QPushButton *btn_read = nullptr;
    QPushButton *btn_write = nullptr;
    QTimer *answer_timer = nullptr;

    // Values as last read from the module; a write sends only what differs from them.
    int read_work_mode = -1;
    int read_read_type = -1;
    int read_speed_code = -1;
    int read_parity = -1;
    int read_stop_bits = -1;
    int read_address = -1;
    QByteArray read_password;
    int read_sync_clock = -1;
    int read_retries = -1;

    std::deque<Request> queue;
    // The head of the queue has left and its answer is awaited.
    bool in_flight = false;
    // Answers owed to commands given up (no answer within the answer time, or a new exchange replaced them): each
    // is dropped when it comes, and a new exchange leaves once they came or the wait for them is over.
    OwedAnswers *owed = nullptr;
    // Reads the module refused during the running read, named for the box at its end.
    QStringList refused_reads;
    // Status text of the running exchange, shown again when it stops waiting for an owed answer.
    QString exchange_text;
    int progress = 0;
    int progress_step = 0;
    bool show_success_at_end = false;
    bool reboot_at_end = false;
};
