#pragma once

// The window "Поиск ПУ": finds meters through a remote display in scanner mode, looks up each one's key in the key
// folder (or fetches it online while logged in) and binds one of them to the display; when the display is back from
// its reset the window closes and asks for a connection to that meter.

#include "core/common_definitions.h"
#include "server/display_scanner.h"
#include "server/lic_worker.h"
#include "server/meter_license_downloader.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <deque>
#include <memory>
#include <unordered_map>

class QPushButton;
class QStatusBar;
class QTableView;
class TModelFoundMeters;

class WidgetDisplayScanner : public QWidget
{
    Q_OBJECT
public:
    explicit WidgetDisplayScanner(QWidget *parent = nullptr);
    ~WidgetDisplayScanner() override;

    void enable_log_exchange(bool enable);
    void set_authorized(bool authorized);
    void set_license_downloader(std::shared_ptr<MeterLicenseDownloader> downloader);

    DisplayScanner *get_scanner() const { return scanner; }
    TModelFoundMeters *get_model() const { return model_meters; }
    // Scan and answer periods of the scanner's links (tests shorten them).
    void set_link_periods(int scan_ms, int answer_ms);

public slots:
    void set_port_name(const QString &portname);
    void set_license_folder(const QString &folder_path);

signals:
    void connect_to_license_meter();

protected:
    void closeEvent(QCloseEvent *event) override;

private slots:
    void btnStartScanClicked();
    void btnStopScanClicked();
    void btnClearClicked();
    void btnBindMeterClicked();
    void cell_clicked(const QModelIndex &index);
    void slotCustomMenuRequested(QPoint pos);
    void copy_meters_to_clipboard();
    void add_found_meter(uint32_t meter_number, KestorTypes meter_type);
    void no_data_from_display();
    void meter_scanner_disconnected_on_error();
    void connect_to_binded_meter();
    void bind_failed(DisplayScanner::BindFailure failure, RequestsRemoteDisplay step);
    void license_recieved(const QString &meter_number, const QString &key_for_meter);
    void error_on_request_license_occured(const QString &error, int http_code);

private:
    void start_scan();
    void stop_scan();
    // The buttons of a stopped search, with the status text that says why it stopped.
    void show_stopped(const QString &status);
    void create_scanner();
    bool add_finded_meter(uint32_t meter_number, const QString &type_name);
    QStringList find_keys_in_files(uint32_t meter_number) const;
    void request_online_license();
    void request_next_online_license();

    QPushButton *btnStartScan;
    QPushButton *btnStopScan;
    QPushButton *btnClear;
    QTableView *table_meters;
    TModelFoundMeters *model_meters;
    QStatusBar *status_bar;
    DisplayScanner *scanner = nullptr;
    QString port_name;
    uint32_t selected_meter_number = 0;
    std::unordered_map<uint32_t, QString> downloaded_keys;
    std::deque<uint32_t> queue_download_licenses;
    LIC_Worker lic_worker;
    QString bind_key;
    QPushButton *btnBindMeter;
    QString license_folder;
    bool log_exchange_enabled = false;
    bool authorized = false;
    std::shared_ptr<MeterLicenseDownloader> license_downloader;
    bool online_requests_enabled = true;
    int link_scan_ms = 0;
    int link_answer_ms = 0;
};
