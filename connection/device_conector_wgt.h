/*
 * Presents the settings for a connection and passes requests, values and outcomes between the
 * operator and the rest of the program. Requests leave as signals, and outcomes come back through
 * public slots such as set_connected and connector_errors_occured. Beside its controls the class
 * keeps flags for the link and for the service rights, each right paired with its own setter and
 * signal.
 */
#pragma once

#include <QString>
#include <QWidget>

#include <cstdint>

#include "connection/connection_meter_params.h"
#include "connection/service_access_codes.h"
#include "core/common_types.h"

// Pointers are enough for the members and parameters below, so code that calls into one of these
// classes must include its header itself.
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QStatusBar;
class RadioBtnSerial;
class RadioBtn_TCP;
class RadioBtnUSB_Modem;
class RadioBtnServerNB_Fi;

// The connection panel: the engineer chooses the device, the link, the access level, the server address and the
// passwords, and presses the connect button. The panel opens no link itself: the connection controller reads the
// panel's state through the getters when it receives connect_to_device(true).
class DeviceConnectorWgt : public QWidget
{
    Q_OBJECT
public:
    explicit DeviceConnectorWgt(QWidget *parent = nullptr);

    DeviceTypes get_choosed_device_type() const;
    CONNECTION_TYPE get_connection_type() const;
    unsigned int get_client_auth_type() const;
    QString get_password() const;
    QString get_service_password() const;
    int get_physical_server_address() const;
    bool is_checked_no_address() const;
    unsigned int get_meter_number() const;
    QString get_ip() const;
    int get_port() const;
    unsigned int get_current_baudrate() const;
    uint16_t get_parity() const;
    uint16_t get_stop_bits() const;
    QString get_current_port_name() const;
    bool is_connected() const;
    // The connect button is down: a connect is under way or its link stands.
    bool is_connect_pressed() const;

    void set_connection_params(const ConnectionMeterParams &params);
    void set_meter_number(unsigned int number);
    void update_buttons();
    void wrong_ip_address();
    void enable_nbfi_module_for_choose(bool enable);
    void hide_widget();

    void set_using_service_password(bool on);
    void set_using_service_password2(bool on);
    void set_using_service_password_update_firmware(bool on);
    void set_using_service_password_update_firmware_metering_chip(bool on);
    // Clears the four service rights (each setter emits its signal).
    void clear_service_flags();

public slots:
    void user_authorized(bool authorized);
    void connector_errors_occured(const QString &text);
    void set_connected(bool connected);
    void slot_disconnect();
    void btnConnectToDeviceClicked(bool checked);
    // The index has the form QComboBox::currentIndexChanged sends, where -1 means that nothing is
    // selected, so it needs a check before it is used as a position.
    void current_client_addr_changed(int index);
    void device_type_changed(int index);
    // QCheckBox::stateChanged sends a Qt::CheckState as its int: unchecked is 0 and checked is 2,
    // so a comparison with 1 would miss a ticked box.
    void chkServerNoAddressChanged(int state);
    void rbtnConnectionTypeClicked(int id);
    void calculate_address();
    void filter_for_r_n(const QString &text);

signals:
    void change_main_window(int page);
    void show_meter_didazadurare();
    void show_scan_meter();
    void connect_to_device(bool connect);
    void signal_error_password(ErrorPasswordTypes type);
    void signal_using_service_password_changed(bool on);
    void signal_using_service_password2_changed(bool on);
    void signal_using_service_password_update_fw_changed(bool on);
    void signal_using_service_password_update_fw_metering_chip_changed(bool on);
    void signal_connection_type_changed(CONNECTION_TYPE type);

protected:
    // Qt offers a key to the focused child first, so only keys which that child ignores arrive
    // here.
    void keyPressEvent(QKeyEvent *event) override;

private:
    // Explicit ids stay positive because QButtonGroup keeps -1 for "no button" and numbers buttons
    // added without an id downwards from -2.
    enum ChoiceId
    {
        IdSerial = 1,
        IdTcp = 2,
        IdServer = 3,
        IdUsbModem = 4
    };

    bool check_password_for_length();
    bool check_service_password();
    void configure_index_main_window();
    void set_service_flags(int matched_code);

    ServiceAccessCodes service_access_codes;
    bool connected = false;
    // All rights start off. A further right needs its flag, setter and signal and also a place in
    // clear_service_flags, or it would outlive the clearing.
    bool using_service_password = false;
    bool using_service_password2 = false;
    bool using_service_password_update_firmware = false;
    bool using_service_password_update_firmware_metering_chip = false;
    bool hidden_once = false;
    bool authorized = false;
    int index_main_window = 0;

    // Unlike the fields above, these pointers have no initial value and are indeterminate until
    // the constructor sets them. A slot that can fire during construction must not touch a control
    // created later.
    QComboBox *cmbDeviceType;
    RadioBtnSerial *rbtnSerial;
    RadioBtn_TCP *rbtnTcp;
    RadioBtnUSB_Modem *rbtnUsbModem;
    RadioBtnServerNB_Fi *rbtnServer;
    QButtonGroup *btnGroup;
    QComboBox *cmbAccessLevel;
    QCheckBox *chkNoAddress;
    QSpinBox *spnServerAddress;
    QLineEdit *edtPassword;
    QLineEdit *edtServicePassword;
    QPushButton *btnConnect;
    QStatusBar *statusBar;
};
