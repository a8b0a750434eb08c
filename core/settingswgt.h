#pragma once

#include "connection/connection_meter_params.h"
#include "core/userloginparamscoder.h"

#include <QSettings>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QKeyEvent;

// The settings window and the only reader and writer of the application's persistent settings.
// Settings shown in the window live in its widgets; the others are plain members written at once by their slots.
class SettingsWgt : public QWidget
{
    Q_OBJECT
public:
    // Group names as stored (the store drops the leading slash).
    static const QString group_auth;
    static const QString group_update_soft;
    static const QString group_connection_params;
    static const QString group_group_meters;
    static const QString group_license;
    static const QString group_logs;

    // The folder under which the default device-key folder "lics" is made (the application's directory).
    using AppDirProvider = std::function<QString()>;
    static void set_application_dir_provider(AppDirProvider provider);
    static QString application_dir();
    // Asks the engineer for a folder; returns an empty text when cancelled.
    using DirectoryChooser = std::function<QString(const QString &title)>;
    void set_directory_chooser(DirectoryChooser chooser);

    explicit SettingsWgt(QWidget *parent = nullptr);
    ~SettingsWgt() override;

    bool is_ShowAuthorzationWindow_enabled() const;
    bool is_AutoLogin() const;
    bool is_auto_update() const;
    bool is_suggest_update_firmware_if_exist() const;
    QString get_auth_login() const;
    QString get_auth_password() const;
    ConnectionMeterParams get_conection_meter_params() const;
    bool is_SavePasswordsForMeter() const;
    QString get_license_folder_path() const;
    bool is_log_exchange_to_file() const;
    bool is_OptimizeExchange() const;
    QString get_last_path_to_fw_files() const;

public slots:
    void set_authorization_params(const QString &login, const QString &password);
    void set_connection_meter_parameters(const ConnectionMeterParams &params);
    void set_last_path_to_fw_files(const QString &path);
    void set_auto_login(bool enabled);
    void show_widget();

signals:
    void is_auto_login_changed(bool);
    void license_folder_changed(const QString &);
    void log_to_file_changed(bool);
    void is_optimize_exchange_changed(bool);
    void is_suggest_firmware_changed(bool);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private slots:
    void on_btnOK_clicked();
    void on_btnCancel_clicked();
    void on_btnChooseLicenseFolder_clicked();

private:
    void build_ui();
    void read_settings();
    void write_settings();
    // The keys of the last meter connection alone, over what the file holds now.
    void write_connection_settings();
    // Puts the keys of the connection parameters into the store (the meter passwords only when they are saved).
    void put_connection_keys(bool with_passwords);
    // Stored passwords still under the former phrases go under the user's key, whatever else a write leaves alone.
    void reencipher_former_passwords();
    // The keys of the window whose widgets the engineer changed since the window was read, over what the file holds
    // now: another window of the program may have changed the others meanwhile.
    void write_changed_settings();
    void remove_auth_password();
    void remove_saved_meter_passwords();
    void create_license_folder();
    // A settings file that cannot be read is kept as a copy beside it and the program starts with the defaults.
    void keep_damaged_file();
    // Writes the pending changes; a failure is logged and told to the engineer once.
    void commit();

    UserLoginParamsCoder cipher;
    QCheckBox *chkShowAuthorizationWindow = nullptr;
    QCheckBox *chkAutoUpdate = nullptr;
    QCheckBox *chkSuggestFirmware = nullptr;
    QCheckBox *chkSavePasswordsForMeter = nullptr;
    QLineEdit *editLicenseFolder = nullptr;
    QPushButton *btnChooseLicenseFolder = nullptr;
    // Renewed after a failed read or write: a QSettings keeps the first error it met for its whole life.
    std::unique_ptr<QSettings> settings;
    bool save_failure_told = false;
    QString login;
    QString password;
    bool auto_login = false;
    ConnectionMeterParams connection_params;
    QCheckBox *chkOptimizeExchange = nullptr;
    QSpinBox *spinConnectAttempts = nullptr;
    QCheckBox *chkLogToFile = nullptr;
    bool license_folder_chosen = false;
    QString last_path_to_fw_files;
    DirectoryChooser directory_chooser;
    // What the window's widgets showed when the settings were last read.
    struct Shown
    {
        bool show_authorization = false;
        bool auto_update = false;
        bool suggest_firmware = false;
        bool save_meter_passwords = false;
        bool optimize_exchange = false;
        int connect_attempts = 0;
        QString license_folder;
        bool log_to_file = false;
    };
    Shown shown;
};
