/*
 * Builds the connection panel and turns its inputs into a device type, a connection type and the
 * address, password and port values that its getters hand out. The device type restricts the link
 * choices, and get_connection_type derives the kind from both. Mouse, Enter key and
 * slot_disconnect all act through the checked state of btnConnect, whose toggled signal runs the
 * checks for a meter and emits connect_to_device. The panel opens no link itself: the link state
 * comes in through set_connected, and update_buttons must run afterwards for the inputs to follow
 * it. An accepted service code ends up as one of four flags, each announced by its own signal.
 */
#include "connection/device_conector_wgt.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>
#include <array>

#include "connection/link_input_wgts.h"
#include "connection/radio_btn_spoiler.h"
#include "core/common_definitions.h"
#include "core/common_functions.h"
#include "core/message_boxes.h"

namespace {

// Carries the same category name as lcConnection, so one logging filter rule governs both.
Q_LOGGING_CATEGORY(lcPanel, "kestor.connection")

constexpr int kLowAccess = 32;
// Like kLowAccess, this is the item data of cmbAccessLevel: get_client_auth_type returns it, and
// set_connection_params compares it with ClientAddr of a stored record, so changing it also
// changes which stored records are recognised.
constexpr int kHighAccess = 48;
constexpr int kMaxPasswordLength = 16;
// Largest value that calculate_address leaves as a physical address; anything above is taken for a
// meter number and converted.
constexpr unsigned int kMaxPhysicalAddress = 16364;

QString waiting_text()
{
    return QStringLiteral("Ожидание соединения с счётчиком\r\n(это может занять несколько минут)");
}

} // namespace

// The order of creation matters: the slots called directly below read several inputs at once, so
// those inputs must exist before the calls. The signals of the panel's own inputs are connected at
// the very end, which keeps the set-up from triggering connects or slots on a half-built panel.
DeviceConnectorWgt::DeviceConnectorWgt(QWidget *parent) : QWidget(parent)
{
    service_access_codes = load_service_access_codes();

    setWindowTitle(tr("Соединение"));
    // Without a parent the panel is a modal window of its own. The later tests of parentWidget()
    // rest on the same distinction: a window hides after connecting, comes back on an error and
    // closes on Escape, while an embedded panel stays where it is.
    if (!parent) {
        setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
        setWindowModality(Qt::ApplicationModal);
        setFixedSize(630, 520);
    }
    // Registered by name so that signals carrying these types can also be delivered through queued
    // connections.
    qRegisterMetaType<CONNECTION_TYPE>("CONNECTION_TYPE");
    qRegisterMetaType<ErrorPasswordTypes>("ErrorPasswordTypes");

    rbtnSerial = new RadioBtnSerial(this);
    rbtnTcp = new RadioBtn_TCP(this);
    rbtnUsbModem = new RadioBtnUSB_Modem(this);
    rbtnServer = new RadioBtnServerNB_Fi(this);
    rbtnSerial->setObjectName(QStringLiteral("rbtnSerial"));
    rbtnTcp->setObjectName(QStringLiteral("rbtnTcp"));
    rbtnUsbModem->setObjectName(QStringLiteral("rbtnUsbModem"));
    rbtnServer->setObjectName(QStringLiteral("rbtnServer"));
    connect(rbtnUsbModem, &RadioBtnUSB_Modem::signal_connection_type_changed, this,
            &DeviceConnectorWgt::signal_connection_type_changed);
    connect(rbtnUsbModem, &RadioBtnUSB_Modem::show_meter_didazadurare, this,
            &DeviceConnectorWgt::show_meter_didazadurare);
    connect(rbtnUsbModem, &RadioBtnUSB_Modem::show_scan_meter, this, &DeviceConnectorWgt::show_scan_meter);
    rbtnSerial->set_checked(true);

    btnConnect = new QPushButton(tr("Соединение"), this);
    btnConnect->setObjectName(QStringLiteral("btnConnect"));
    btnConnect->setCheckable(true);
    set_point_size(btnConnect, 10);
    btnConnect->setMinimumHeight(50);

    auto *lblChooseLink = new QLabel(tr("Выберите способ связи:"), this);
    auto *lblDeviceType = new QLabel(tr("Тип устройства"), this);
    auto *lblClient = new QLabel(tr("Клиент"), this);
    auto *lblServer = new QLabel(tr("Сервер"), this);
    auto *lblAddress = new QLabel(tr("Адрес/Номер ПУ"), this);
    auto *lblPassword = new QLabel(tr("Пароль"), this);
    auto *lblServicePassword = new QLabel(tr("Сервисный пароль"), this);

    spnServerAddress = new QSpinBox(this);
    spnServerAddress->setObjectName(QStringLiteral("spnServerAddress"));
    spnServerAddress->setRange(0, 2147459999);
    set_point_size(spnServerAddress, 10);

    chkNoAddress = new QCheckBox(tr("Без адреса"), this);
    chkNoAddress->setObjectName(QStringLiteral("chkNoAddress"));
    set_point_size(chkNoAddress, 10);
    chkNoAddress->setChecked(true);
    // The checkbox is not connected to its slot yet, so the slot is called by hand to disable the
    // address field and set it to 0.
    chkServerNoAddressChanged(Qt::Checked);

    edtPassword = new QLineEdit(this);
    edtPassword->setObjectName(QStringLiteral("edtPassword"));
    edtPassword->setEchoMode(QLineEdit::Password);
    edtServicePassword = new QLineEdit(this);
    edtServicePassword->setObjectName(QStringLiteral("edtServicePassword"));
    edtServicePassword->setEchoMode(QLineEdit::Password);

    cmbDeviceType = new QComboBox(this);
    cmbDeviceType->setObjectName(QStringLiteral("cmbDeviceType"));
    cmbDeviceType->addItem(tr("ПУ Кестор"), static_cast<int>(DEVICE_METER));
    cmbDeviceType->addItem(tr("Выносной дисплей ЛМ-2/ЛМ-3"), static_cast<int>(DEVICE_REMOTE_DISPLAY));
    cmbDeviceType->addItem(tr("Модем ЗЕП-1"), static_cast<int>(DEVICE_LX520));
    cmbDeviceType->addItem(NBFI_MODULE_NAME, static_cast<int>(DEVICE_NBFI_MODULE));
    cmbAccessLevel = new QComboBox(this);
    cmbAccessLevel->setObjectName(QStringLiteral("cmbAccessLevel"));
    cmbAccessLevel->addItem(tr("Низкий уровень доступа"), kLowAccess);
    cmbAccessLevel->addItem(tr("Высокий уровень доступа"), kHighAccess);
    // Called by hand for the same reason. Both calls need the two combo boxes filled and the
    // password fields created, since they read the current item data and enable or disable the
    // fields.
    current_client_addr_changed(cmbAccessLevel->currentIndex());
    device_type_changed(cmbDeviceType->currentIndex());

    statusBar = new QStatusBar(this);
    statusBar->setObjectName(QStringLiteral("statusBar"));

    user_authorized(false);

    // The ids bound here are the ones rbtnConnectionTypeClicked switches on, and checkedId()
    // returns them in set_connection_params.
    btnGroup = new QButtonGroup(this);
    btnGroup->setExclusive(true);
    rbtnSerial->bind_radio_button_to_group(btnGroup, IdSerial);
    rbtnTcp->bind_radio_button_to_group(btnGroup, IdTcp);
    rbtnServer->bind_radio_button_to_group(btnGroup, IdServer);
    rbtnUsbModem->bind_radio_button_to_group(btnGroup, IdUsbModem);

    auto *mainLayout = new QVBoxLayout(this);
    mainLayout->addWidget(lblChooseLink);
    auto *deviceRow = new QFormLayout;
    deviceRow->addRow(lblDeviceType, cmbDeviceType);
    mainLayout->addLayout(deviceRow);
    auto *choices = new QGridLayout;
    choices->addWidget(rbtnSerial, 0, 0);
    choices->addWidget(rbtnTcp, 1, 0);
    choices->addWidget(rbtnUsbModem, 2, 0);
    choices->addWidget(rbtnServer, 3, 0);
    mainLayout->addLayout(choices);
    auto *params = new QGridLayout;
    params->addWidget(lblClient, 0, 0);
    params->addWidget(cmbAccessLevel, 0, 1, 1, -1);
    params->addWidget(lblServer, 2, 0);
    params->addWidget(chkNoAddress, 2, 1);
    params->addWidget(lblAddress, 2, 2);
    params->addWidget(spnServerAddress, 2, 3, 1, -1);
    params->addWidget(lblPassword, 3, 0);
    params->addWidget(edtPassword, 3, 1, 1, -1);
    params->addWidget(lblServicePassword, 4, 0);
    params->addWidget(edtServicePassword, 4, 1, 1, -1);
    mainLayout->addLayout(params);
    mainLayout->addWidget(btnConnect);
    mainLayout->addWidget(statusBar);
    mainLayout->addStretch();

    connect(btnGroup, &QButtonGroup::idClicked, this, &DeviceConnectorWgt::rbtnConnectionTypeClicked);
    // toggled is used and not clicked, so that unchecking the button from slot_disconnect or
    // toggling it with the Enter key takes the same path as the mouse.
    connect(btnConnect, &QPushButton::toggled, this, &DeviceConnectorWgt::btnConnectToDeviceClicked);
    connect(cmbAccessLevel, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &DeviceConnectorWgt::current_client_addr_changed);
    connect(cmbDeviceType, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &DeviceConnectorWgt::device_type_changed);
    connect(chkNoAddress, &QCheckBox::stateChanged, this, &DeviceConnectorWgt::chkServerNoAddressChanged);
    // editingFinished, not valueChanged: a number still being typed must not be converted halfway.
    connect(spnServerAddress, &QSpinBox::editingFinished, this, &DeviceConnectorWgt::calculate_address);
    connect(edtPassword, &QLineEdit::textChanged, this, &DeviceConnectorWgt::filter_for_r_n);
}

// Read from the item data, so the order of the entries in the combo box carries no meaning.
DeviceTypes DeviceConnectorWgt::get_choosed_device_type() const
{
    return static_cast<DeviceTypes>(cmbDeviceType->currentData().toInt());
}

// The device type decides first and the link buttons are asked only where it leaves a choice. For
// DEVICE_LX520 whatever is not TCP counts as serial. For a meter the buttons are asked in turn,
// and with none checked the result is the zero value, the same one rbtnConnectionTypeClicked sends
// for an unknown id.
CONNECTION_TYPE DeviceConnectorWgt::get_connection_type() const
{
    switch (get_choosed_device_type()) {
    case DEVICE_REMOTE_DISPLAY:
        return REMOTE_DISPLAY;
    case DEVICE_LX520:
        return rbtnTcp->is_checked() ? LX520_TCP : LX520_SERIAL;
    case DEVICE_NBFI_MODULE:
        return NBFI_MODULE;
    case DEVICE_METER:
        if (rbtnServer->is_checked())
            return NBFI_SERVER;
        if (rbtnUsbModem->is_checked())
            return rbtnUsbModem->get_USM_modem_type_connection();
        if (rbtnTcp->is_checked())
            return TCP;
        if (rbtnSerial->is_checked())
            return rbtnSerial->get_connection_type();
        break;
    }
    return static_cast<CONNECTION_TYPE>(0);
}

unsigned int DeviceConnectorWgt::get_client_auth_type() const
{
    return cmbAccessLevel->currentData().toUInt();
}

QString DeviceConnectorWgt::get_password() const
{
    return edtPassword->text();
}

QString DeviceConnectorWgt::get_service_password() const
{
    return edtServicePassword->text();
}

int DeviceConnectorWgt::get_physical_server_address() const
{
    return spnServerAddress->value();
}

bool DeviceConnectorWgt::is_checked_no_address() const
{
    return chkNoAddress->isChecked();
}

// Only NBFIV4_TYPE2 takes the number from the USB modem input; every other kind,
// NBFIV4_TYPE2_GROUP included, takes it from the server input. A group reading therefore depends
// on set_meter_number writing both inputs.
unsigned int DeviceConnectorWgt::get_meter_number() const
{
    return get_connection_type() == NBFIV4_TYPE2 ? rbtnUsbModem->get_meter_number() : rbtnServer->get_meter_number();
}

QString DeviceConnectorWgt::get_ip() const
{
    return rbtnTcp->get_ip();
}

int DeviceConnectorWgt::get_port() const
{
    return rbtnTcp->get_port();
}

// The USB modem input supplies the rate for NBFIV4_TYPE1 alone; the remaining kinds get the one of
// the serial input, whether or not their link uses it.
unsigned int DeviceConnectorWgt::get_current_baudrate() const
{
    return get_connection_type() == NBFIV4_TYPE1 ? rbtnUsbModem->get_current_baudrate()
                                                 : rbtnSerial->get_current_baudrate();
}

uint16_t DeviceConnectorWgt::get_parity() const
{
    return rbtnSerial->get_parity();
}

uint16_t DeviceConnectorWgt::get_stop_bits() const
{
    return rbtnSerial->get_stop_bits();
}

// The four kinds listed are the ones set_connection_params assigns to the USB modem button. All
// others fall through to the serial port name, also those that use no port, such as TCP.
QString DeviceConnectorWgt::get_current_port_name() const
{
    if (get_choosed_device_type() == DEVICE_METER) {
        switch (get_connection_type()) {
        case NBFIV4_TYPE2:
        case NBFIV4_TYPE2_GROUP:
        case NBFIV4_TYPE1:
        case NBFIV5:
            return rbtnUsbModem->get_current_port_name();
        default:
            break;
        }
    }
    return rbtnSerial->get_current_port_name();
}

bool DeviceConnectorWgt::is_connected() const
{
    return connected;
}

bool DeviceConnectorWgt::is_connect_pressed() const
{
    return btnConnect->isChecked();
}

// -1 matches no setter, so all four flags are cleared and each of the four signals goes out with
// false.
void DeviceConnectorWgt::clear_service_flags()
{
    set_service_flags(-1);
}

// Restores a stored record into the inputs. The order is part of the result, because setting one
// input can run a slot that resets another: the device type comes before the link, the access
// level before the service password, and the no-address box before the address.
void DeviceConnectorWgt::set_connection_params(const ConnectionMeterParams &params)
{
    // Goes first: a changed device type runs device_type_changed, which may check the serial or
    // server button by itself. The link choice of the record then overrides that. A type not found
    // in the list leaves the current device selected.
    const int deviceIndex = cmbDeviceType->findData(static_cast<int>(params.device_type));
    if (deviceIndex >= 0)
        cmbDeviceType->setCurrentIndex(deviceIndex);

    rbtnSerial->set_stop_bits(params.stop_bits);
    rbtnSerial->set_parity(params.parity);

    switch (params.connection_type) {
    case NBFIV4_TYPE2:
    case NBFIV4_TYPE2_GROUP:
    case NBFIV4_TYPE1:
    case NBFIV5:
        rbtnUsbModem->set_checked(true);
        rbtnUsbModem->set_USM_modem_type_connection(params.connection_type);
        break;
    case SERIAL:
    case SERIAL_OTHER:
    case LX520_SERIAL:
        rbtnSerial->set_checked(true);
        rbtnSerial->set_connection_type(params.connection_type);
        rbtnSerial->set_baudrate(params.rs485_baudrate);
        break;
    // Unlike the serial kinds above, the optical port does not take over the stored baud rate.
    case OPTICAL_PORT:
        rbtnSerial->set_checked(true);
        rbtnSerial->set_connection_type(OPTICAL_PORT);
        break;
    case LX520_TCP:
    case TCP:
        rbtnTcp->set_checked(true);
        break;
    case NBFI_MODULE:
    case NBFI_SERVER:
        rbtnServer->set_checked(true);
        break;
    default:
        qCInfo(lcPanel) << "Unknown connection type:" << static_cast<int>(params.connection_type);
        break;
    }
    // idClicked reports clicks, not buttons checked from code, so the restored choice is announced
    // by hand. With no button checked, checkedId() is -1 and the zero type is sent.
    rbtnConnectionTypeClicked(btnGroup->checkedId());

    // A change of level clears the service password field through current_client_addr_changed, so
    // the level has to be set before the passwords are written. Any ClientAddr other than 48
    // selects the low level, and one that is neither 32 nor 48 is reported to the user as well.
    if (params.ClientAddr == static_cast<uint32_t>(kHighAccess)) {
        cmbAccessLevel->setCurrentIndex(cmbAccessLevel->findData(kHighAccess));
    } else {
        cmbAccessLevel->setCurrentIndex(cmbAccessLevel->findData(kLowAccess));
        if (params.ClientAddr != static_cast<uint32_t>(kLowAccess))
            MessageBoxes::information(this, tr("Информация"),
                                      tr("Установлен неверный тип пароля. Будет установлен вариант пароля низкого "
                                         "уровня."));
    }

    rbtnServer->set_meter_number(params.ModemID);
    rbtnUsbModem->set_meter_number(params.ModemID);

    // Checking the box sets the address to 0, so the stored address is written after it; in the
    // reverse order it would be lost.
    chkNoAddress->setChecked(params.IsNoAddress);
    spnServerAddress->setValue(params.ServerAddrPhysical);

    edtPassword->setText(params.Password);
    edtServicePassword->setText(params.ServicePassword);

    rbtnTcp->set_ip(params.ip);
    rbtnTcp->set_port(params.port);
}

// Writes both inputs because get_meter_number reads one or the other depending on the connection
// type. The group reading calls this for each meter before connecting to it.
void DeviceConnectorWgt::set_meter_number(unsigned int number)
{
    rbtnUsbModem->set_meter_number(number);
    rbtnServer->set_meter_number(number);
}

// Brings texts and enabled states in line with connected, the device type, the access level and
// the authorisation. It reads the state as it stands, so it has to run after set_connected, not
// before.
void DeviceConnectorWgt::update_buttons()
{
    const DeviceTypes device = get_choosed_device_type();
    const bool highAccess = get_client_auth_type() == static_cast<unsigned int>(kHighAccess);
    if (connected) {
        hide_widget();
        btnConnect->setText(tr("Связь установлена/Отключить соединение"));
    } else {
        btnConnect->setText(tr("Соединение"));
        edtServicePassword->setEnabled(highAccess && device != DEVICE_NBFI_MODULE);
    }
    cmbDeviceType->setEnabled(!connected);
    rbtnServer->setEnabled(authorized && device != DEVICE_LX520 && !connected);
    // For the module the link choices and the remaining inputs stay as device_type_changed left
    // them, that is disabled.
    if (device == DEVICE_NBFI_MODULE)
        return;
    rbtnSerial->setEnabled(!connected);
    rbtnTcp->setEnabled(!connected);
    if (device != DEVICE_LX520) {
        rbtnUsbModem->setEnabled(!connected);
        rbtnUsbModem->enable_combobox();
    }
    cmbAccessLevel->setEnabled(!connected);
    edtPassword->setEnabled(!connected);
    chkNoAddress->setEnabled(!connected);
    if (connected)
        edtServicePassword->setEnabled(false);
    spnServerAddress->setEnabled(!chkNoAddress->isChecked() && !connected);
}

// The button is released last, after the user has closed the message; its toggled signal then
// emits connect_to_device(false).
void DeviceConnectorWgt::wrong_ip_address()
{
    MessageBoxes::critical(this, tr("Ошибка"), tr("Неправильный IP-адрес."));
    update_buttons();
    slot_disconnect();
}

// Disables the entry in the drop-down list without removing it, so findData still finds it and a
// module already selected stays selected. The cast guards against a combo box model of another
// class.
void DeviceConnectorWgt::enable_nbfi_module_for_choose(bool enable)
{
    auto *model = qobject_cast<QStandardItemModel *>(cmbDeviceType->model());
    const int index = cmbDeviceType->findData(static_cast<int>(DEVICE_NBFI_MODULE));
    if (!model || index < 0)
        return;
    if (QStandardItem *item = model->item(index))
        item->setEnabled(enable);
}

// Hides a stand-alone window once per connection. update_buttons may run again while the link
// stands, and without hidden_once a window the user has reopened would vanish again;
// set_connected(false) arms it for the next connection.
void DeviceConnectorWgt::hide_widget()
{
    if (parentWidget() || hidden_once || !isVisible())
        return;
    hidden_once = true;
    hide();
}

void DeviceConnectorWgt::set_using_service_password(bool on)
{
    using_service_password = on;
    emit signal_using_service_password_changed(on);
}

void DeviceConnectorWgt::set_using_service_password2(bool on)
{
    using_service_password2 = on;
    emit signal_using_service_password2_changed(on);
}

void DeviceConnectorWgt::set_using_service_password_update_firmware(bool on)
{
    using_service_password_update_firmware = on;
    emit signal_using_service_password_update_fw_changed(on);
}

void DeviceConnectorWgt::set_using_service_password_update_firmware_metering_chip(bool on)
{
    using_service_password_update_firmware_metering_chip = on;
    emit signal_using_service_password_update_fw_metering_chip_changed(on);
}

// The authorisation is kept in a member because device_type_changed and update_buttons need it
// later to decide on the server choice.
void DeviceConnectorWgt::user_authorized(bool is_authorized)
{
    authorized = is_authorized;
    if (get_choosed_device_type() != DEVICE_LX520)
        rbtnServer->setEnabled(is_authorized);
    rbtnServer->set_text_radio_button(is_authorized ? tr("Сервер NB-Fi") : tr("Сервер NB-Fi (требуется авторизация)"));
}

void DeviceConnectorWgt::connector_errors_occured(const QString &text)
{
    statusBar->setStyleSheet(QStringLiteral("QStatusBar {color : red}"));
    statusBar->showMessage(text);
    if (!parentWidget())
        show();
    // A connect that fails before its link stands gives the button back (a group reading moves on to the next
    // meter by itself). Released once the transport has finished reporting; the error stays on show.
    if (!connected && btnConnect->isChecked() && get_connection_type() != NBFIV4_TYPE2_GROUP) {
        // The panel is the context object, so the call is dropped if the panel is destroyed first.
        // The state is tested again inside, since the link may have come up or the button been
        // released in the meantime.
        QTimer::singleShot(0, this, [this, text] {
            if (connected || !btnConnect->isChecked())
                return;
            qCInfo(lcPanel) << "Connect failed:" << text;
            slot_disconnect();
            // slot_disconnect ends in btnConnectToDeviceClicked, which clears the status bar, so
            // the error is shown a second time.
            statusBar->showMessage(text);
        });
    }
}

// Stores the state and touches no button or input; that is left to update_buttons. A non-empty
// style sheet on the status bar serves as the mark that an error was shown, so the message is
// cleared only on the change from unconnected to connected and only after an error.
void DeviceConnectorWgt::set_connected(bool is_connected)
{
    if (is_connected && !connected && !statusBar->styleSheet().isEmpty()) {
        // The link stands again: the error of the lost one is over.
        statusBar->clearMessage();
        statusBar->setStyleSheet(QString());
    }
    connected = is_connected;
    if (!is_connected)
        hidden_once = false;
}

// Unchecking the button raises toggled, which emits connect_to_device(false). With the button
// already released nothing is sent, so repeated calls do no harm.
void DeviceConnectorWgt::slot_disconnect()
{
    if (btnConnect->isChecked())
        btnConnect->setChecked(false);
}

// Runs on each change of the button, for connecting and disconnecting alike. Only a meter being
// connected passes the password checks; if one fails, the method returns before connect_to_device
// and no connection is requested. The other devices, and every disconnect, go straight to the
// signal.
void DeviceConnectorWgt::btnConnectToDeviceClicked(bool checked)
{
    // Removes the text only; the red style stays until set_connected(true) finds it.
    statusBar->clearMessage();
    configure_index_main_window();
    const DeviceTypes device = get_choosed_device_type();
    if (device == DEVICE_METER && checked) {
        if (!check_password_for_length() || !check_service_password()) {
            // No service right outlives a connect that failed its checks.
            set_service_flags(-1);
            return;
        }
        btnConnect->setText(waiting_text());
    } else {
        switch (device) {
        case DEVICE_METER:
            btnConnect->setText(waiting_text());
            break;
        case DEVICE_REMOTE_DISPLAY:
            btnConnect->setText(tr("Отключить дисплей"));
            break;
        case DEVICE_LX520:
            btnConnect->setText(tr("Отключить роутер"));
            break;
        case DEVICE_NBFI_MODULE:
            btnConnect->setText(tr("Отключить МС NB-Fi"));
            break;
        }
    }
    emit connect_to_device(checked);
}

// The service password is cleared at each change of level, because check_service_password reads
// the field even when it is disabled: a code typed for high access would otherwise still count
// after a switch to low. The field opens for a meter with high access only.
void DeviceConnectorWgt::current_client_addr_changed(int index)
{
    Q_UNUSED(index)
    edtServicePassword->clear();
    edtServicePassword->setEnabled(get_client_auth_type() == static_cast<unsigned int>(kHighAccess));
    if (get_choosed_device_type() != DEVICE_METER)
        edtServicePassword->setEnabled(false);
}

// Enables the inputs that fit the device and checks a link button that is allowed for it, so that
// no disabled choice stays selected. A meter keeps its current link and returns early; the other
// devices go on to the common block at the end, which disables access level, address and
// passwords.
void DeviceConnectorWgt::device_type_changed(int index)
{
    Q_UNUSED(index)
    const DeviceTypes device = get_choosed_device_type();
    switch (device) {
    case DEVICE_METER:
        rbtnSerial->setEnabled(true);
        rbtnTcp->setEnabled(true);
        rbtnUsbModem->setEnabled(true);
        rbtnServer->setEnabled(authorized);
        cmbAccessLevel->setEnabled(true);
        chkNoAddress->setEnabled(true);
        edtPassword->setEnabled(true);
        spnServerAddress->setEnabled(!chkNoAddress->isChecked());
        edtServicePassword->setEnabled(get_client_auth_type() == static_cast<unsigned int>(kHighAccess));
        return;
    case DEVICE_REMOTE_DISPLAY:
    case DEVICE_LX520:
        rbtnSerial->setEnabled(true);
        // Of the two devices sharing this branch, the display has the serial link only, while
        // DEVICE_LX520 may also be reached over TCP.
        rbtnTcp->setEnabled(device == DEVICE_LX520);
        rbtnUsbModem->setEnabled(false);
        rbtnServer->setEnabled(false);
        rbtnSerial->set_checked(true);
        break;
    case DEVICE_NBFI_MODULE:
        rbtnSerial->setEnabled(false);
        rbtnTcp->setEnabled(false);
        rbtnUsbModem->setEnabled(false);
        rbtnServer->setEnabled(true);
        rbtnServer->set_checked(true);
        break;
    default:
        return;
    }
    cmbAccessLevel->setEnabled(false);
    chkNoAddress->setEnabled(false);
    spnServerAddress->setEnabled(false);
    edtPassword->setEnabled(false);
    edtServicePassword->setEnabled(false);
}

// Checking the box discards the address, so unchecking it later opens the field at 0 and not at
// the earlier number. The partially checked state changes nothing.
void DeviceConnectorWgt::chkServerNoAddressChanged(int state)
{
    if (state == Qt::Unchecked) {
        spnServerAddress->setEnabled(true);
    } else if (state == Qt::Checked) {
        spnServerAddress->setEnabled(false);
        spnServerAddress->setValue(0);
    }
}

// Turns a button id into a connection type and announces it. TCP is the one case that looks at the
// device type here; the serial and USB modem choices report their own current kind.
void DeviceConnectorWgt::rbtnConnectionTypeClicked(int id)
{
    CONNECTION_TYPE type = static_cast<CONNECTION_TYPE>(0);
    switch (id) {
    case IdSerial:
        type = rbtnSerial->get_connection_type();
        break;
    case IdTcp:
        type = get_choosed_device_type() == DEVICE_LX520 ? LX520_TCP : TCP;
        break;
    case IdServer:
        type = NBFI_SERVER;
        break;
    case IdUsbModem:
        type = rbtnUsbModem->get_USM_modem_type_connection();
        break;
    default:
        break;
    }
    emit signal_connection_type_changed(type);
}

// Lets the user type either a physical address or a whole meter number into one field. For example
// 16364 stays as it is, while 16365 is replaced by the result of calc_address_from_meter_number.
// setValue raises no editingFinished, so the converted value does not come back here.
void DeviceConnectorWgt::calculate_address()
{
    const auto value = static_cast<unsigned int>(spnServerAddress->value());
    if (value > kMaxPhysicalAddress)
        spnServerAddress->setValue(static_cast<int>(calc_address_from_meter_number(value)));
}

// Removes line breaks, as a pasted password may carry them: "ab" followed by CR and LF becomes
// "ab". It depends on sender() and does nothing when called directly.
void DeviceConnectorWgt::filter_for_r_n(const QString &text)
{
    auto *edit = qobject_cast<QLineEdit *>(sender());
    if (text.isEmpty() || !edit)
        return;
    QString cleaned = text;
    cleaned.remove(QLatin1Char('\n'));
    cleaned.remove(QLatin1Char('\r'));
    // setText raises textChanged again; the second pass finds nothing left to remove and ends the
    // recursion.
    if (cleaned != text)
        edit->setText(cleaned);
}

void DeviceConnectorWgt::keyPressEvent(QKeyEvent *event)
{
    QWidget::keyPressEvent(event);
    switch (event->key()) {
    case Qt::Key_Escape:
        if (!parentWidget())
            hide();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // While a connect is still waiting the button is already checked, so Enter then releases
        // it and calls the attempt off. An established link is not dropped by the key.
        if (!connected)
            btnConnect->toggle();
        break;
    default:
        break;
    }
}

// Accepts 1 to 16 characters. An empty password and one of 17 are both refused with
// ERROR_PASSWORD_LENGTH.
bool DeviceConnectorWgt::check_password_for_length()
{
    const int length = edtPassword->text().size();
    if (length >= 1 && length <= kMaxPasswordLength)
        return true;
    emit signal_error_password(ERROR_PASSWORD_LENGTH);
    return false;
}

// An empty field is valid and means a connection without service rights, so flags from before are
// cleared. A wrong code returns false and leaves the clearing to btnConnectToDeviceClicked.
bool DeviceConnectorWgt::check_service_password()
{
    const QByteArray entered = edtServicePassword->text().toLocal8Bit();
    if (entered.isEmpty()) {
        set_service_flags(-1);
        return true;
    }
    // The position of a code selects the setter in set_service_flags, so the two orders must
    // agree, and service_access_codes must have entries 0 to 3. Both sides are converted with
    // toLocal8Bit so that like is compared with like.
    std::array<QByteArray, 4> codes;
    for (std::size_t i = 0; i < codes.size(); ++i)
        codes[i] = service_access_codes[i].toLocal8Bit();
    const int matched = match_service_access_code(entered, codes);
    if (matched < 0) {
        emit signal_error_password(ERROR_PASSWORD_SERVICE_WRONG);
        return false;
    }
    // Only the flag of the code entered for this connection stays set; flags left from earlier connections go.
    set_service_flags(matched);
    return true;
}

void DeviceConnectorWgt::set_service_flags(int matched_code)
{
    // Flags left from an earlier connection are cleared first and the matched one is set last, so that a receiver
    // that shares one control between two flags (the firmware tab: flags 3 and 4) ends with it open.
    const std::array<void (DeviceConnectorWgt::*)(bool), 4> setters = {
        &DeviceConnectorWgt::set_using_service_password, &DeviceConnectorWgt::set_using_service_password2,
        &DeviceConnectorWgt::set_using_service_password_update_firmware,
        &DeviceConnectorWgt::set_using_service_password_update_firmware_metering_chip};
    // With matched_code 2, flags 0, 1 and 3 are set to false here and the firmware flag to true
    // afterwards; with -1 all four go to false and the step below is skipped. The signals go out
    // even where a flag does not change.
    for (int i = 0; i < int(setters.size()); ++i)
        if (i != matched_code)
            (this->*setters[size_t(i)])(false);
    if (matched_code >= 0 && matched_code < int(setters.size()))
        (this->*setters[size_t(matched_code)])(true);
}

// Picks the main window page from the connection type; types not listed get page 0. It runs before
// the password checks, so the page changes even when the connect is then refused.
void DeviceConnectorWgt::configure_index_main_window()
{
    int page = 0;
    switch (get_connection_type()) {
    case NBFIV4_TYPE2_GROUP:
        page = 3;
        break;
    case LX520_SERIAL:
    case LX520_TCP:
        page = 4;
        break;
    case NBFI_MODULE:
        page = 5;
        break;
    default:
        break;
    }
    index_main_window = page;
    emit change_main_window(page);
}
