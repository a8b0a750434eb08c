#pragma once

// The "Дисплей" page: reads a remote display (its serial number, the bound meter and its key) over the
// remote-display link and binds it to a meter with the meter's device key, taken from the key files of the
// device-key folder or downloaded from the key server. Lists the meters of the key folder and the key files.

#include "server/at_command_tables.h"
#include "server/lic_worker.h"
#include "server/meter_license_downloader.h"

#include <QByteArray>
#include <QFileInfo>
#include <QString>
#include <QWidget>

#include <deque>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class LicenseAnalyseProgressBar;
class OwedAnswers;
class LicenseFileTableWgt;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTimer;

class RemoteDisplayWidget : public QWidget
{
    Q_OBJECT
public:
    explicit RemoteDisplayWidget(QWidget *parent = nullptr);
    ~RemoteDisplayWidget() override;

    void set_license_downloader(std::shared_ptr<MeterLicenseDownloader> downloader);
    // A command the display leaves unanswered this long ends the exchange with a message; a command due while the
    // answer to an abandoned one is still owed waits for it at most this long.
    void set_answer_timeout_ms(int ms);
    QString get_license_folder() const { return license_folder; }

    // Phase tasks of the key-folder scan (run in the global thread pool; they let no exception out).
    std::multimap<QString, QFileInfo> fill_map_in_thread(QFileInfo file) noexcept;
    static std::vector<std::pair<QString, bool>>
    get_meters_for_add_to_list_widget(const std::multimap<QString, QFileInfo> &entries) noexcept;

public slots:
    void content_license_folder_changed(const QString &path);
    void read_display_info();
    void data_from_display_read(const QByteArray &data);
    void display_disconnected();
    void set_authorized(bool authorized);
    void set_license_folder(const QString &folder);
    void load_meters_from_licenses_check_duplicates();

signals:
    void request_display_data(const QByteArray &command);

private slots:
    void btnReadClicked();
    void btnWriteClicked();
    void btnDownloadLicenseClicked();
    void clear_find_meter_edit();
    void meter_number_changed(const QString &text);
    void current_number_changed(const QString &text);
    void lst_clicked();
    void license_recieved(const QString &modem_id, const QString &key);
    void error_on_request_license_occured(const QString &text, int code);

private:
    void bind_meter();
    void write_display_data();
    uint32_t meter_number_to_bind() const;
    void add_list_widget_item(const QString &number);
    void send(const QByteArray &command, bool answered = true);
    // Sends the next command due (the binding's before the reads) when the link is free.
    void send_next();
    void send_due();
    void answer_timed_out();
    // The answer of the command in flight.
    void take_answer(const QByteArray &data);
    void end_binding(const QString &title, const QString &text);
    void update_buttons();
    static QString what(RequestsRemoteDisplay request);
    static bool is_write(RequestsRemoteDisplay request);

    QGroupBox *group_info;
    QGroupBox *group_licenses;
    QGroupBox *group_manager;
    QLabel *lblSerial;
    QLineEdit *editSerial;
    QLineEdit *editBoundMeter;
    QLabel *lblBoundMeter;
    QPushButton *btnRead;
    QPushButton *btnWrite;
    QPushButton *btnDownloadLicense;

    RequestsRemoteDisplay current_request = RequestsRemoteDisplay::no_request;
    std::deque<RequestsRemoteDisplay> read_queue;
    std::deque<RequestsRemoteDisplay> write_queue;
    LIC_Worker lic_worker;
    QString key_to_write;
    QListWidget *meter_list;
    QString license_folder;
    QLabel *lblFind;
    QLineEdit *editFindMeter;
    QPushButton *btnClear;
    LicenseFileTableWgt *license_files;
    std::shared_ptr<MeterLicenseDownloader> license_downloader;
    bool authorized = false;
    bool use_entered_number = false;
    // The meter whose key the online binding asked for (0: none asked, or the request was given up).
    uint32_t online_meter = 0;
    // The command in flight (its line as the display echoes it) and its answer time.
    bool in_flight = false;
    QByteArray sent_echo;
    QTimer *answer_timer = nullptr;
    // The echoes of commands given up without their answers: each answer is dropped when it comes, and the next
    // command waits for them (at most one answer time) so that none is taken for it.
    OwedAnswers *owed = nullptr;
    // What the buttons would be without an exchange running.
    bool write_wanted = true;
    bool online_wanted = false;
    LicenseAnalyseProgressBar *progress = nullptr;
};
