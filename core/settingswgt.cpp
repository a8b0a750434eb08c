/*
 * Keeps the program's settings in a QSettings store and shows most of them in a modal window.
 * read_settings() carries the store into widgets and members and notes in `shown` what the window
 * displayed; OK writes just the differences from that, while the setters called by other code
 * write whole groups. The writing paths end in commit(), which syncs the store and reports a
 * failure. Logins and passwords pass through `cipher` on their way in and out. Since beginGroup()
 * nests, helpers that open a group themselves must be called with none open.
 */
#include "core/settingswgt.h"

#include "core/core_log.h"
#include "core/message_boxes.h"
#include "core/save_file.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// These names are the format of the stored settings, odd spellings included. After renaming one,
// the value stored under the old name is no longer found and the default applies.
const char key_show_auth_window[] = "ShowAuthorzationWindow";
const char key_is_auto_login[] = "IsAutoLogin";
const char key_login[] = "login";
const char key_password[] = "password";
const char key_auto_update[] = "EnableAutoUpdate";
const char key_suggest_firmware[] = "EnableUpdateFirmvareIfExist";
const char key_last_path_fw[] = "LastPathToUpdateFwFiles";
const char key_modem_id[] = "ModemID";
const char key_client_addr[] = "ClientAddr";
const char key_device_types[] = "DeviceTypes";
const char key_connection_type[] = "ConnectionType";
const char key_is_no_address[] = "IsNoAddress";
const char key_server_addr_physical[] = "ServerAddrPhysical";
const char key_save_meter_passwords[] = "SavePasswordsForMeter";
const char key_ip[] = "ip";
const char key_port[] = "port";
const char key_baudrate[] = "rs485_baudrate";
const char key_stop_bits[] = "stop_bits";
const char key_parity[] = "parity";
const char key_meter_password[] = "Password";
const char key_service_password[] = "ServicePassword";
const char key_optimize_exchange[] = "OptimizeExchange";
const char key_connect_attempts[] = "connect_attempts_number";
const char key_license_folder[] = "license_folder";
const char key_log_to_file[] = "LogToFile";

const char license_folder_name[] = "lics";

// Returns a reference, so that set_application_dir_provider() can replace the provider in place.
// The default asks Qt at the time of the call, when the application object must exist.
SettingsWgt::AppDirProvider &app_dir_provider()
{
    static SettingsWgt::AppDirProvider provider = [] { return QCoreApplication::applicationDirPath(); };
    return provider;
}

// Logs a stored value that is replaced by its default.
void log_fallback(const QSettings &s, const char *key, const QVariant &stored, const QString &expected,
                  const QVariant &def)
{
    // Must run while the caller's group is still open, since s.group() supplies the first half of
    // the name. The stored text is cut to 40 characters, which bounds the log line.
    qCWarning(lcCore).noquote() << "Setting" << s.group() + QLatin1Char('/') + QLatin1String(key) << "holds"
                                << stored.toString().left(40) << "instead of" << expected << "- the default"
                                << def.toString() << "is used";
}

// A stored value that is not "true", "false", "1" or "0" reads as the default.
bool read_bool(const QSettings &s, const char *key, bool def)
{
    // A missing key yields `def` itself, a Bool, and returns below without a log line. Values from
    // a text file arrive as strings and are compared without regard to case or outer spaces.
    const QVariant v = s.value(QLatin1String(key), def);
    if (v.type() == QVariant::Bool)
        return v.toBool();
    const QString text = v.toString().trimmed().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("1"))
        return true;
    if (text == QLatin1String("false") || text == QLatin1String("0"))
        return false;
    log_fallback(s, key, v, QStringLiteral("true or false"), def);
    return def;
}

// A stored whole number outside min..max, or no whole number at all, reads as the default: a value never wraps
// into another valid one (a physical address of 100000 must not become 34464, another meter).
qint64 read_number(const QSettings &s, const char *key, qint64 def, qint64 min, qint64 max)
{
    // Asked without a default, so that a missing key (silently the default) differs from an
    // unusable value (the default and a log line).
    const QVariant v = s.value(QLatin1String(key));
    if (!v.isValid())
        return def;
    bool ok = false;
    // Base 10 is fixed, so "0x20" is refused just as "abc" or an empty text is. A port of 70000
    // parses but exceeds 65535 and reads as the default 10022.
    const qint64 value = v.toString().trimmed().toLongLong(&ok, 10);
    if (ok && value >= min && value <= max)
        return value;
    log_fallback(s, key, v, QStringLiteral("a number from %1 to %2").arg(min).arg(max), def);
    return def;
}

// Upper limits for numbers that read_settings() casts to uint16_t and uint32_t; within them the
// casts lose nothing.
constexpr qint64 kMaxU16 = 0xFFFF;
constexpr qint64 kMaxU32 = 0xFFFFFFFFLL;

// The settings hold the user's login and enciphered passwords: the file is the user's alone, also when it was
// created earlier with wider permissions.
void make_private(const QSettings &s)
{
    // Before the first write there may be no file yet, which is no failure. commit() calls this
    // again after its sync, as that may have just created the file.
    const QString path = s.fileName();
    const QFileDevice::Permissions owner_only = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (QFile::exists(path) && !QFile::setPermissions(path, owner_only))
        qCWarning(lcCore) << "Settings file could not be made private:" << path;
}

// Creates one folder level when missing; true when the folder exists afterwards.
bool make_folder(const QString &path)
{
    // mkdir() makes one level, so the parent must exist. It also fails when another process made
    // the folder after the first check; the second look counts that as success.
    return QDir(path).exists() || QDir().mkdir(path) || QDir(path).exists();
}

} // namespace

// QSettings drops the leading slash, so the keys land under "settings_auth" and so on. As with the
// key names, a changed group name leaves the values stored so far unread.
const QString SettingsWgt::group_auth = QStringLiteral("/settings_auth");
const QString SettingsWgt::group_update_soft = QStringLiteral("/settings_update_soft");
const QString SettingsWgt::group_connection_params = QStringLiteral("/settings_connection_params_to_meter");
const QString SettingsWgt::group_group_meters = QStringLiteral("/settings_connection_group_meters");
const QString SettingsWgt::group_license = QStringLiteral("/settings_license");
const QString SettingsWgt::group_logs = QStringLiteral("/logs_settings");

// One provider serves the whole program. The constructor already asks it when no license folder is
// configured, so a replacement has to be set before the window is built to have an effect there.
void SettingsWgt::set_application_dir_provider(AppDirProvider provider)
{
    app_dir_provider() = std::move(provider);
}

QString SettingsWgt::application_dir()
{
    return app_dir_provider()();
}

// An empty chooser is allowed: the button then acts as if the user had cancelled the dialog.
void SettingsWgt::set_directory_chooser(DirectoryChooser chooser)
{
    directory_chooser = std::move(chooser);
}

// The order matters: read_settings() fills widgets that build_ui() creates, and
// keep_damaged_file() may exchange the store that the two later steps use. The default QSettings
// takes its place from the organization and application names, which must be set beforehand.
// Signals emitted by this first read come before outside code can connect, so the owner has to ask
// the getters for the starting values.
SettingsWgt::SettingsWgt(QWidget *parent) : QWidget(parent), settings(std::make_unique<QSettings>())
{
    directory_chooser = [](const QString &title) {
        return MessageBoxes::existing_directory(nullptr, title);
    };
    build_ui();
    keep_damaged_file();
    make_private(*settings);
    read_settings();
}

// Runs before the first real read. A readable store passes through; one that cannot be accessed is
// left on disk as it is; one that cannot be parsed is copied aside, emptied and reported to the
// user.
void SettingsWgt::keep_damaged_file()
{
    settings->allKeys(); // the file is read at the first access
    const QSettings::Status status = settings->status();
    if (status == QSettings::NoError)
        return;
    const QString path = settings->fileName();
    // There is no content to save or clear here. The new object starts without the error kept by
    // the old one.
    if (status != QSettings::FormatError) {
        qCWarning(lcCore) << "Settings could not be read from" << path;
        settings = std::make_unique<QSettings>();
        return;
    }
    QString copy = path + QStringLiteral(".damaged");
    // QFile::copy() does not overwrite, so a second damaged file gets a time stamp in its name and
    // the earlier copy stays.
    if (QFileInfo::exists(copy))
        copy += QDateTime::currentDateTime().toString(QStringLiteral("-yyyyMMdd-hhmmss"));
    // The copy has to be made before clear() and sync() below, which give up the content.
    const bool copied = QFile::copy(path, copy);
    qCWarning(lcCore) << "Settings file is damaged:" << path << (copied ? "kept as" : "could not be copied to") << copy;
    // The damaged content gives way to the defaults; a fresh store forgets the read error.
    settings->clear();
    // clear() changes the store in memory; this puts the emptied state on disk before the object
    // is replaced.
    settings->sync();
    settings = std::make_unique<QSettings>();
    MessageBoxes::warning(nullptr, tr("Настройки"),
                          copied ? tr("Файл настроек %1 повреждён и не может быть прочитан. Программа запущена с "
                                      "настройками по умолчанию; копия повреждённого файла сохранена как %2.")
                                       .arg(path, copy)
                                 : tr("Файл настроек %1 повреждён и не может быть прочитан. Программа запущена с "
                                      "настройками по умолчанию; копию повреждённого файла сохранить не удалось.")
                                       .arg(path));
}

// Brings pending changes to disk, renews the file permissions and checks the outcome. Each failure
// is logged, but the user gets one message per run of failures, as save_failure_told stays set
// until a write succeeds.
void SettingsWgt::commit()
{
    // A QSettings keeps the first error it met: one that met an error before this write (the pending changes live
    // on in the shared file cache) gives way to a fresh one, so the status tells about this write only.
    if (settings->status() != QSettings::NoError)
        settings = std::make_unique<QSettings>();
    settings->sync();
    make_private(*settings);
    if (settings->status() == QSettings::NoError) {
        // Armed again, so that a failure after this success is told anew.
        save_failure_told = false;
        return;
    }
    const QString path = settings->fileName();
    // QSettings gives no reason: a file of the same folder written the same way tells it.
    QString reason;
    // With a folder in the file's place the probe beside it could succeed and explain nothing, so
    // this case is looked at first.
    if (QFileInfo(path).isDir()) {
        reason = tr("на месте файла находится папка");
    } else {
        // The probe goes into the same folder, so that missing rights or a full disk hit it too.
        // Its 64 * 1024 = 65536 bytes can fail on a nearly full disk where a few bytes would still
        // fit.
        const QString probe = QFileInfo(path).absolutePath() + QStringLiteral("/.settings-write-check");
        // On failure save_file::write() has filled `reason` with the system's text. On success the
        // cause stays unknown and a general wording takes its place.
        if (save_file::write(probe, QByteArray(64 * 1024, ' '), &reason))
            reason = tr("ошибка записи");
        // A successful probe leaves its file behind; after a failed one there is normally nothing
        // to remove, and the result is ignored.
        QFile::remove(probe);
    }
    qCWarning(lcCore) << "Settings could not be written to" << path << reason;
    if (save_failure_told)
        return;
    // Set before the message opens, so that another failing write while it is on screen does not
    // open a second one.
    save_failure_told = true;
    MessageBoxes::critical(nullptr, tr("Настройки"),
                           tr("Не удалось сохранить настройки в файл %1: %2. Изменённые настройки будут потеряны "
                              "при следующем запуске программы.")
                               .arg(path, reason));
}

SettingsWgt::~SettingsWgt() = default;

// Creates the widgets and lays them out; the values come later from read_settings(). The object
// names given here are part of the wiring, see the end of the method.
void SettingsWgt::build_ui()
{
    setWindowTitle(tr("Настройки"));
    setWindowFlags(Qt::Window | Qt::WindowCloseButtonHint);
    setWindowModality(Qt::ApplicationModal);
    setFixedSize(550, 510);

    chkShowAuthorizationWindow = new QCheckBox(tr("Показывать окно авторизации при запуске"), this);
    chkShowAuthorizationWindow->setObjectName("chkShowAuthorizationWindow");
    chkAutoUpdate = new QCheckBox(tr("Автоматически проверять и обновлять ПО при логине пользователя"), this);
    chkAutoUpdate->setObjectName("chkAutoUpdate");
    chkAutoUpdate->setChecked(true);
    chkSuggestFirmware = new QCheckBox(tr("Предлагать обновление прошивки при ее наличии"), this);
    chkSuggestFirmware->setObjectName("chkSuggestFirmware");
    chkSuggestFirmware->setChecked(true);
    chkSavePasswordsForMeter = new QCheckBox(tr("Сохранять пароли для подключения к счетчику"), this);
    chkSavePasswordsForMeter->setObjectName("chkSavePasswordsForMeter");
    editLicenseFolder = new QLineEdit(this);
    editLicenseFolder->setObjectName("editLicenseFolder");
    btnChooseLicenseFolder = new QPushButton(tr("Выбрать"), this);
    btnChooseLicenseFolder->setObjectName("btnChooseLicenseFolder");
    chkOptimizeExchange = new QCheckBox(tr("Оптимизация обмена"), this);
    chkOptimizeExchange->setObjectName("chkOptimizeExchange");
    spinConnectAttempts = new QSpinBox(this);
    spinConnectAttempts->setObjectName("spinConnectAttempts");
    // read_settings() takes its limits for the stored number from this range, so a change here
    // applies to both.
    spinConnectAttempts->setRange(1, 5);
    chkLogToFile = new QCheckBox(tr("Сохранять лог обмена в файл"), this);
    chkLogToFile->setObjectName("chkLogToFile");

    auto *boxAuth = new QGroupBox(tr("Авторизация"), this);
    auto *layAuth = new QVBoxLayout(boxAuth);
    layAuth->addWidget(chkShowAuthorizationWindow);

    auto *boxUpdate = new QGroupBox(tr("Обновление ПО"), this);
    auto *layUpdate = new QVBoxLayout(boxUpdate);
    layUpdate->addWidget(chkAutoUpdate);
    layUpdate->addWidget(chkSuggestFirmware);

    auto *boxMeter = new QGroupBox(tr("Подключение к счетчику"), this);
    auto *layMeter = new QVBoxLayout(boxMeter);
    layMeter->addWidget(chkSavePasswordsForMeter);
    layMeter->addWidget(chkOptimizeExchange);

    auto *boxGroup = new QGroupBox(tr("Групповой сбор данных со счетчиков"), this);
    auto *layGroup = new QFormLayout(boxGroup);
    layGroup->addRow(tr("Количество попыток подключения"), spinConnectAttempts);

    auto *boxLicense = new QGroupBox(tr("Лицензии"), this);
    auto *layLicense = new QHBoxLayout(boxLicense);
    layLicense->addWidget(new QLabel(tr("Каталог лицензий"), boxLicense));
    layLicense->addWidget(editLicenseFolder);
    layLicense->addWidget(btnChooseLicenseFolder);

    auto *boxLogs = new QGroupBox(tr("Логи"), this);
    auto *layLogs = new QVBoxLayout(boxLogs);
    layLogs->addWidget(chkLogToFile);

    auto *btnCancel = new QPushButton(tr("Отмена"), this);
    btnCancel->setObjectName("btnCancel");
    auto *btnOK = new QPushButton(tr("OK"), this);
    btnOK->setObjectName("btnOK");
    auto *layButtons = new QHBoxLayout;
    layButtons->addStretch();
    layButtons->addWidget(btnCancel);
    layButtons->addWidget(btnOK);

    auto *layMain = new QVBoxLayout(this);
    layMain->addWidget(boxAuth);
    layMain->addWidget(boxUpdate);
    layMain->addWidget(boxMeter);
    layMain->addWidget(boxGroup);
    layMain->addWidget(boxLicense);
    layMain->addWidget(boxLogs);
    layMain->addStretch();
    layMain->addLayout(layButtons);

    // A click is passed on at once, before OK. setChecked() in read_settings() also comes through
    // here, but just when the state really changes.
    connect(chkOptimizeExchange, &QCheckBox::toggled, this, &SettingsWgt::is_optimize_exchange_changed);
    // Connects on_btnOK_clicked(), on_btnCancel_clicked() and on_btnChooseLicenseFolder_clicked()
    // by the object names of the buttons. It has to come after the buttons exist and are named;
    // renaming a button or its slot alone breaks the link.
    QMetaObject::connectSlotsByName(this);
}

// Getters that ask a widget, like this one, report what the window shows at the moment, including
// an edit not yet confirmed with OK. Those for login, password, auto login, meter connection and
// firmware path return members.
bool SettingsWgt::is_ShowAuthorzationWindow_enabled() const
{
    return chkShowAuthorizationWindow->isChecked();
}

bool SettingsWgt::is_AutoLogin() const
{
    return auto_login;
}

bool SettingsWgt::is_auto_update() const
{
    return chkAutoUpdate->isChecked();
}

bool SettingsWgt::is_suggest_update_firmware_if_exist() const
{
    return chkSuggestFirmware->isChecked();
}

QString SettingsWgt::get_auth_login() const
{
    return login;
}

QString SettingsWgt::get_auth_password() const
{
    return password;
}

ConnectionMeterParams SettingsWgt::get_conection_meter_params() const
{
    return connection_params;
}

bool SettingsWgt::is_SavePasswordsForMeter() const
{
    return chkSavePasswordsForMeter->isChecked();
}

// After read_settings() this is empty only when no folder is configured and the fallback of
// create_license_folder() failed.
QString SettingsWgt::get_license_folder_path() const
{
    return editLicenseFolder->text();
}

bool SettingsWgt::is_log_exchange_to_file() const
{
    return chkLogToFile->isChecked();
}

bool SettingsWgt::is_OptimizeExchange() const
{
    return chkOptimizeExchange->isChecked();
}

QString SettingsWgt::get_last_path_to_fw_files() const
{
    return last_path_to_fw_files;
}

// The pair reaches the store only while auto login is on and both parts are filled. Otherwise it
// lives in the members until the next read_settings(), which replaces it with what is stored.
void SettingsWgt::set_authorization_params(const QString &new_login, const QString &new_password)
{
    login = new_login;
    password = new_password;
    write_settings();
}

// When the store says that meter passwords are not kept, the write also clears the two passwords
// just taken over into connection_params.
void SettingsWgt::set_connection_meter_parameters(const ConnectionMeterParams &params)
{
    connection_params = params;
    write_connection_settings();
}

void SettingsWgt::set_last_path_to_fw_files(const QString &path)
{
    last_path_to_fw_files = path;
    write_settings();
}

void SettingsWgt::set_auto_login(bool enabled)
{
    auto_login = enabled;
    // Switching off removes the stored password but leaves the stored login. auto_login is already
    // false by now, so write_settings() below does not write the pair back.
    if (!enabled)
        remove_auth_password();
    write_settings();
}

void SettingsWgt::show_widget()
{
    // A choice from an earlier showing must not count for this one. The reread below likewise
    // discards edits left in the widgets by Cancel or Escape.
    license_folder_chosen = false;
    settings->sync(); // another window of the program may have changed the file
    read_settings();
    show();
}

// Escape acts like Cancel: the window hides and nothing is written.
void SettingsWgt::keyPressEvent(QKeyEvent *event)
{
    QWidget::keyPressEvent(event);
    if (event->key() == Qt::Key_Escape)
        hide();
}

// Writing has to come first, because read_settings() overwrites the widgets. The reread then picks
// up changes made by other windows, renews `shown` and emits the change signals.
void SettingsWgt::on_btnOK_clicked()
{
    write_changed_settings();
    read_settings();
    hide();
    // Sent after the reread, so that listeners get the folder once it has been written and
    // create_license_folder() has tried to make it.
    if (license_folder_chosen)
        emit license_folder_changed(editLicenseFolder->text());
    emit is_suggest_firmware_changed(chkSuggestFirmware->isChecked());
}

void SettingsWgt::on_btnCancel_clicked()
{
    hide();
}

void SettingsWgt::on_btnChooseLicenseFolder_clicked()
{
    const QString folder = directory_chooser ? directory_chooser(tr("Выбор каталога лицензий")) : QString();
    if (folder.isEmpty())
        return;
    editLicenseFolder->setText(folder);
    // Remembered separately from the text, because choosing the very folder already displayed must
    // still store it.
    license_folder_chosen = true;
}

// Loads the store group by group into widgets and members, used at construction, at each showing
// and after OK. Unusable flags and numbers fall back to the defaults given here. The signals are
// emitted whether or not a value changed, so listeners must cope with repeats.
void SettingsWgt::read_settings()
{
    login.clear();
    password.clear();

    settings->beginGroup(group_auth);
    chkShowAuthorizationWindow->setChecked(read_bool(*settings, key_show_auth_window, true));
    auto_login = read_bool(*settings, key_is_auto_login, false);
    emit is_auto_login_changed(auto_login);
    // The cipher gets the bare key and finds the entry through the group that is open at this
    // point.
    login = cipher.read_stored(*settings, key_login);
    password = cipher.read_stored(*settings, key_password);
    settings->endGroup();

    settings->beginGroup(group_update_soft);
    chkAutoUpdate->setChecked(read_bool(*settings, key_auto_update, true));
    chkSuggestFirmware->setChecked(read_bool(*settings, key_suggest_firmware, true));
    last_path_to_fw_files = settings->value(key_last_path_fw).toString();
    settings->endGroup();

    settings->beginGroup(group_connection_params);
    connection_params.ModemID = static_cast<uint32_t>(read_number(*settings, key_modem_id, 8018622, 0, kMaxU32));
    connection_params.ClientAddr = static_cast<uint32_t>(read_number(*settings, key_client_addr, 32, 0, kMaxU32));
    // The outer enumerators serve as limits. A device or connection type added outside them would
    // read back as the default until the limits are moved.
    connection_params.device_type = static_cast<DeviceTypes>(
        read_number(*settings, key_device_types, DEVICE_METER, DEVICE_METER, DEVICE_NBFI_MODULE));
    connection_params.connection_type =
        static_cast<CONNECTION_TYPE>(read_number(*settings, key_connection_type, OPTICAL_PORT, NBFIV4_TYPE2, NBFIV5));
    connection_params.IsNoAddress = read_bool(*settings, key_is_no_address, true);
    connection_params.ServerAddrPhysical =
        static_cast<uint16_t>(read_number(*settings, key_server_addr_physical, 0, 0, kMaxU16));
    // The flag wins over a stored address: with IsNoAddress set, a stored 1234 becomes 0 here, and
    // the next put_connection_keys() writes the 0.
    if (connection_params.IsNoAddress && connection_params.ServerAddrPhysical != 0)
        connection_params.ServerAddrPhysical = 0;
    // Has to be set before the passwords further down, which are read depending on this check box.
    chkSavePasswordsForMeter->setChecked(read_bool(*settings, key_save_meter_passwords, false));
    connection_params.ip = settings->value(key_ip).toString();
    connection_params.port = static_cast<uint16_t>(read_number(*settings, key_port, 10022, 0, kMaxU16));
    connection_params.rs485_baudrate = static_cast<uint32_t>(read_number(*settings, key_baudrate, 9600, 0, kMaxU32));
    connection_params.stop_bits = static_cast<uint16_t>(read_number(*settings, key_stop_bits, 1, 1, 3));
    connection_params.parity = static_cast<uint16_t>(read_number(*settings, key_parity, 0, 0, 5));
    // With saving switched off the stored passwords are not read, and the members keep what they
    // held.
    if (chkSavePasswordsForMeter->isChecked()) {
        connection_params.Password = cipher.read_stored(*settings, key_meter_password);
        connection_params.ServicePassword = cipher.read_stored(*settings, key_service_password);
    }
    const bool optimize = read_bool(*settings, key_optimize_exchange, true);
    chkOptimizeExchange->setChecked(optimize);
    // The check box reports a change only, so the value is sent explicitly; after a real change
    // listeners hear the same value twice.
    emit is_optimize_exchange_changed(optimize);
    settings->endGroup();

    settings->beginGroup(group_group_meters);
    // Limits come from the spin box, 1 to 5: a stored 9 gives 2 and a log line, where setValue()
    // alone would silently clamp it to 5.
    spinConnectAttempts->setValue(int(read_number(*settings, key_connect_attempts, 2, spinConnectAttempts->minimum(),
                                                  spinConnectAttempts->maximum())));
    connection_params.connect_attempts_number = static_cast<uint16_t>(spinConnectAttempts->value());
    settings->endGroup();

    settings->beginGroup(group_license);
    editLicenseFolder->setText(settings->value(key_license_folder).toString());
    settings->endGroup();
    // Works on the field just filled and may put the fallback folder into it. It runs before
    // `shown` is taken, so that OK does not mistake that folder for a change by the user.
    create_license_folder();

    settings->beginGroup(group_logs);
    chkLogToFile->setChecked(read_bool(*settings, key_log_to_file, false));
    settings->endGroup();
    emit log_to_file_changed(chkLogToFile->isChecked());

    // The baseline for write_changed_settings(), taken from the widgets after the last of them is
    // filled, so that it matches what the user sees.
    shown.show_authorization = chkShowAuthorizationWindow->isChecked();
    shown.auto_update = chkAutoUpdate->isChecked();
    shown.suggest_firmware = chkSuggestFirmware->isChecked();
    shown.save_meter_passwords = chkSavePasswordsForMeter->isChecked();
    shown.optimize_exchange = chkOptimizeExchange->isChecked();
    shown.connect_attempts = spinConnectAttempts->value();
    shown.license_folder = editLicenseFolder->text();
    shown.log_to_file = chkLogToFile->isChecked();
}

// Stores every group from the widgets and members, changed or not, unlike
// write_changed_settings(). An edit still unconfirmed in the window would be stored along with the
// rest.
void SettingsWgt::write_settings()
{
    settings->beginGroup(group_auth);
    settings->setValue(key_show_auth_window, chkShowAuthorizationWindow->isChecked());
    settings->setValue(key_is_auto_login, auto_login);
    // When the condition fails, entries stored earlier stay as they are; deleting the password is
    // the task of remove_auth_password().
    if (auto_login && !login.isEmpty() && !password.isEmpty()) {
        cipher.write_stored(*settings, key_login, login);
        cipher.write_stored(*settings, key_password, password);
    }
    settings->endGroup();

    settings->beginGroup(group_update_soft);
    settings->setValue(key_auto_update, chkAutoUpdate->isChecked());
    settings->setValue(key_suggest_firmware, chkSuggestFirmware->isChecked());
    settings->setValue(key_last_path_fw, last_path_to_fw_files);
    settings->endGroup();

    // Called between two groups because it opens its own; inside an open one its keys would land
    // in a nested group.
    put_connection_keys(chkSavePasswordsForMeter->isChecked());
    settings->beginGroup(group_connection_params);
    settings->setValue(key_save_meter_passwords, chkSavePasswordsForMeter->isChecked());
    settings->setValue(key_optimize_exchange, chkOptimizeExchange->isChecked());
    settings->endGroup();
    // Leaving the passwords out of the write does not delete those stored earlier, so they are
    // removed explicitly.
    if (!chkSavePasswordsForMeter->isChecked())
        remove_saved_meter_passwords();

    settings->beginGroup(group_group_meters);
    settings->setValue(key_connect_attempts, spinConnectAttempts->value());
    settings->endGroup();

    settings->beginGroup(group_license);
    settings->setValue(key_license_folder, editLicenseFolder->text());
    settings->endGroup();

    settings->beginGroup(group_logs);
    settings->setValue(key_log_to_file, chkLogToFile->isChecked());
    settings->endGroup();

    commit();
}

// Puts the connection values into the store without committing; that is left to the caller.
// Without with_passwords the stored passwords are not touched.
void SettingsWgt::put_connection_keys(bool with_passwords)
{
    settings->beginGroup(group_connection_params);
    // Stored as unsigned: 3000000000 as an int would become -1294967296, which read_number()
    // refuses as below 0.
    settings->setValue(key_modem_id, static_cast<uint>(connection_params.ModemID));
    settings->setValue(key_device_types, static_cast<int>(connection_params.device_type));
    settings->setValue(key_connection_type, static_cast<int>(connection_params.connection_type));
    settings->setValue(key_client_addr, static_cast<uint>(connection_params.ClientAddr));
    settings->setValue(key_is_no_address, connection_params.IsNoAddress);
    settings->setValue(key_server_addr_physical, static_cast<int>(connection_params.ServerAddrPhysical));
    settings->setValue(key_ip, connection_params.ip);
    settings->setValue(key_port, static_cast<int>(connection_params.port));
    settings->setValue(key_baudrate, static_cast<uint>(connection_params.rs485_baudrate));
    settings->setValue(key_stop_bits, static_cast<int>(connection_params.stop_bits));
    settings->setValue(key_parity, static_cast<int>(connection_params.parity));
    if (with_passwords) {
        cipher.write_stored(*settings, key_meter_password, connection_params.Password);
        cipher.write_stored(*settings, key_service_password, connection_params.ServicePassword);
    }
    settings->endGroup();
}

// Hands the four stored secrets to the cipher, with the matching group open for each pair. It does
// not commit, so callers run it just before their own commit().
void SettingsWgt::reencipher_former_passwords()
{
    settings->beginGroup(group_auth);
    cipher.reencipher_stored(*settings, key_login);
    cipher.reencipher_stored(*settings, key_password);
    settings->endGroup();
    settings->beginGroup(group_connection_params);
    cipher.reencipher_stored(*settings, key_meter_password);
    cipher.reencipher_stored(*settings, key_service_password);
    settings->endGroup();
}

// Stores the connection group and leaves the other window settings alone, so that a new connection
// does not overwrite them with this window's state.
void SettingsWgt::write_connection_settings()
{
    // Whether meter passwords are kept is the file's say now: another window may have switched it off.
    settings->sync();
    settings->beginGroup(group_connection_params);
    // Read from the store, not from the check box, which may be out of date or hold an unconfirmed
    // edit.
    const bool save_passwords = read_bool(*settings, key_save_meter_passwords, false);
    settings->endGroup();
    put_connection_keys(save_passwords);
    // The removal commits by itself; the commit() at the end then covers what
    // reencipher_former_passwords() changed.
    if (!save_passwords)
        remove_saved_meter_passwords();
    reencipher_former_passwords();
    commit();
}

// Writes just the settings that differ from `shown`, so that changes made by another window to
// other settings survive. If only the number of attempts went from 2 to 3 here, that one key is
// written and a log setting switched elsewhere stays switched.
void SettingsWgt::write_changed_settings()
{
    settings->sync();
    // Opens and closes the group around a single value, which keeps the calls below independent of
    // their order.
    const auto put = [this](bool changed, const QString &group, const char *key, const QVariant &value) {
        if (!changed)
            return;
        settings->beginGroup(group);
        settings->setValue(QLatin1String(key), value);
        settings->endGroup();
    };
    const bool show_authorization = chkShowAuthorizationWindow->isChecked();
    const bool auto_update = chkAutoUpdate->isChecked();
    const bool suggest_firmware = chkSuggestFirmware->isChecked();
    const bool save_meter_passwords = chkSavePasswordsForMeter->isChecked();
    const bool optimize_exchange = chkOptimizeExchange->isChecked();
    const QString license_folder = editLicenseFolder->text();
    const bool log_to_file = chkLogToFile->isChecked();
    put(show_authorization != shown.show_authorization, group_auth, key_show_auth_window, show_authorization);
    put(auto_update != shown.auto_update, group_update_soft, key_auto_update, auto_update);
    put(suggest_firmware != shown.suggest_firmware, group_update_soft, key_suggest_firmware, suggest_firmware);
    put(save_meter_passwords != shown.save_meter_passwords, group_connection_params, key_save_meter_passwords,
        save_meter_passwords);
    put(optimize_exchange != shown.optimize_exchange, group_connection_params, key_optimize_exchange,
        optimize_exchange);
    put(spinConnectAttempts->value() != shown.connect_attempts, group_group_meters, key_connect_attempts,
        spinConnectAttempts->value());
    // With no folder configured the field already shows the fallback. If the user picks that same
    // folder, the text is equal to `shown`, and only the flag gets it stored.
    put(license_folder != shown.license_folder || license_folder_chosen, group_license, key_license_folder,
        license_folder);
    put(log_to_file != shown.log_to_file, group_logs, key_log_to_file, log_to_file);
    // Tied to a change made in this window: if the box was already off when shown, there is
    // nothing to remove on its account.
    if (save_meter_passwords != shown.save_meter_passwords && !save_meter_passwords)
        remove_saved_meter_passwords();
    reencipher_former_passwords();
    commit();
}

// Forgets the password in memory as well as in the store and commits at once. The login stays in
// both places.
void SettingsWgt::remove_auth_password()
{
    password.clear();
    settings->beginGroup(group_auth);
    cipher.remove_stored(*settings, key_password);
    settings->endGroup();
    commit();
}

// Clears the members too, so that a later put_connection_keys(true) cannot bring the old passwords
// back into the store. Opens its own group, so none may be open at the call.
void SettingsWgt::remove_saved_meter_passwords()
{
    connection_params.Password.clear();
    connection_params.ServicePassword.clear();
    settings->beginGroup(group_connection_params);
    cipher.remove_stored(*settings, key_service_password);
    cipher.remove_stored(*settings, key_meter_password);
    settings->endGroup();
    commit();
}

// Makes sure the folder named in the field exists, or sets up a fallback when the field is empty.
// The working directory changes in the fallback case only.
void SettingsWgt::create_license_folder()
{
    // Failures are not the engineer's business at every start: the folder stays as it is and a log line says why.
    const QString configured = editLicenseFolder->text();
    if (!configured.isEmpty()) {
        // Just the last level of the path is created, so a configured folder whose parent is
        // missing ends in the log line.
        if (!make_folder(configured))
            qCWarning(lcCore) << "Device-key folder could not be created:" << configured;
        return;
    }

    // No folder configured: the folder "lics" beside the program becomes the working directory, so that the
    // log files land there. If it cannot be made, the working directory and the field stay as they are.
    const QString folder = QDir(app_dir_provider()()).filePath(license_folder_name);
    if (!make_folder(folder)) {
        qCWarning(lcCore) << "Device-key folder could not be created:" << folder;
        return;
    }
    // This holds for the whole process: relative paths used afterwards start from this folder.
    if (!QDir::setCurrent(folder)) {
        qCWarning(lcCore) << "Device-key folder could not be made the working directory:" << folder;
        return;
    }
    // Takes the path as the system reports it after the change, so the field names the directory
    // really in use.
    editLicenseFolder->setText(QDir::currentPath());
}
