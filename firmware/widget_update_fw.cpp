/*
 * Runs a firmware update of a meter or an NB-Fi module from a page with a log, a file choice and a
 * progress bar. A start loads the image and sends the first command; an accepted answer picks the
 * next one until the device's own check decides the outcome. take_answer matches answers with the
 * command in flight, then read_data_tervo5 passes them to the block protocol or to the indexed
 * one, which also carries differential updates. Timeouts, reconnects and refusals work from the
 * shared state in transmitting, in_flight, last_command and current_bootloader_action.
 */
#include "firmware/widget_update_fw.h"

#include "core/common_definitions.h"
#include "core/message_boxes.h"
#include "core/owed_answers.h"
#include "dlms/uspd_helper.h"
#include "firmware/zip_controller.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSpacerItem>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>
#include <QtEndian>

#include <algorithm>

Q_LOGGING_CATEGORY(lcFirmware, "kestor.firmware")

using namespace fw_packets;

namespace {

// Pause before an update starts over after the NB-Fi module reports a skipped index. Delivery
// notices do not move the update on while it lasts.
constexpr int delayed_start_ms = 4000;
// The tag of an answer owed that the DLMS client was told to drop.
const QByteArray client_tag = QByteArrayLiteral("client");
// How long a command may go unanswered: on the meter's link a little longer than the DLMS client takes to give a
// request up with its resends (the main window sets it per link kind); the NB-Fi module answers through the cloud.
constexpr int meter_answer_time_ms = 40000;
constexpr int module_answer_time_ms = 300000;
// Refusals of the same block in a row after which the block protocol gives up.
constexpr int block_refusals_max = 3;
// request_error_occured compares the logical name of a failed request with this one, so errors on
// other objects do not touch the update.
const char vendor_object_name[] = "0.0.96.1.254.255";

const QString text_reconnect = QStringLiteral("Переподключитесь к счетчику после его перезапуска.\n"
                                              "Перезапуск счетчика займет около 15 секунд.");
const QString title_reconnect = QStringLiteral("Переподключение");

QString hex_lower(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

// The same command has a different head byte per controller, for example 0xD4, 0xDA and 0xB4.
// Testing the three together lets one parser serve them, but it does not tell which controller
// answered.
bool is_family(uint8_t byte, uint8_t main, uint8_t chip, uint8_t ext)
{
    return byte == main || byte == chip || byte == ext;
}

// Version of an image file from its name: the first part before "_" without its first four characters; its first
// character is the major number, the rest the minor.
Version_Communication_Soft version_from_image_name(const QString &name, bool *minor_ok)
{
    // "abcd712_x.bin" leaves "712" here, which reads as major 7 and minor 12.
    const QString part = name.section(QLatin1Char('_'), 0, 0).mid(4);
    bool ok_major = false;
    const int major = part.left(1).toInt(&ok_major);
    const int minor = part.mid(1).toInt(minor_ok);
    // A part that is not a number becomes 0. The caller learns of this for the minor number alone,
    // through minor_ok, which must not be null because it is read here.
    return {int16_t(ok_major ? major : 0), int16_t(*minor_ok ? minor : 0)};
}

} // namespace

widget_update_fw::widget_update_fw(DeviceTypes device_type, QWidget *parent) : QWidget(parent), device_type(device_type)
{
    // The page does not hold its commands back: on a link that keeps the order of answers the owed ones come first.
    owed = new OwedAnswers(QStringLiteral("Firmware update"), 0, this);
    build_form();
    // Files that an earlier run left in the updates folder go before a new update can begin.
    remove_updates_folder();
    set_progress(0);

    // The main controller has to stay the first item, because slot_disconnect returns to it by
    // index 0.
    for (MicrocontrollerTypes t : {MC_MAIN, MC_METERING_CHIP, MC_EXTERNAL_MODULE})
        cmbChooseFwType->addItem(umMicrocontrollerTypesStr.at(t), int(t));
    // A page for the NB-Fi module selects its own controller here, and slot_disconnect leaves that
    // choice alone.
    if (device_type == DEVICE_NBFI_MODULE) {
        cmbChooseFwType->addItem(umMicrocontrollerTypesStr.at(MC_NBFI_MODULE), int(MC_NBFI_MODULE));
        cmbChooseFwType->setCurrentIndex(cmbChooseFwType->count() - 1);
    }

    connect(pushButton_file_fw_update, &QPushButton::clicked, this, &widget_update_fw::btn_file_fw_update_clicked);
    connect(btnBootloader, &QPushButton::clicked, this, &widget_update_fw::btn_bootloader_update_clicked);
    // A hidden combo box keeps its current item, so get_controller still works while the choice is
    // out of sight.
    pushButton_auto_update->hide();
    chkUseKestorfix->hide();
    btnBootloader->hide();
    lblChooseControllerType->hide();
    cmbChooseFwType->hide();

    add_text_log(device_type == DEVICE_NBFI_MODULE ? tr("Выберите файл с прошивкой для модуля NB-Fi")
                                                   : tr("Выберите файл с прошивкой для счетчика"));

    tmr_delayed_start = new QTimer(this);
    tmr_delayed_start->setInterval(delayed_start_ms);
    connect(tmr_delayed_start, &QTimer::timeout, this, &widget_update_fw::tmr_delayed_start_update_timeout);
    tmr_answer = new QTimer(this);
    // Single shot, so one wait gives one timeout; command_sent and the reconnect in missing_answer
    // start it again.
    tmr_answer->setSingleShot(true);
    tmr_answer->setInterval(device_type == DEVICE_NBFI_MODULE ? module_answer_time_ms : meter_answer_time_ms);
    connect(tmr_answer, &QTimer::timeout, this, &widget_update_fw::tmr_answer_timeout);
    // This needs the filled combo box, because the right to choose a file depends on the selected
    // controller.
    enable_buttons(true);
}

widget_update_fw::~widget_update_fw() = default;

void widget_update_fw::build_form()
{
    setObjectName(QStringLiteral("widget_update_fw"));
    resize(801, 300);
    auto *verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    auto *verticalLayout_2 = new QVBoxLayout();
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout->addLayout(verticalLayout_2);

    textBrowser_log = new QTextBrowser(this);
    textBrowser_log->setObjectName(QStringLiteral("textBrowser_log"));
    QFont font = textBrowser_log->font();
    font.setPointSize(12);
    textBrowser_log->setFont(font);
    verticalLayout_2->addWidget(textBrowser_log);

    auto *horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    lblChooseControllerType = new QLabel(tr("Контроллер для прошивки"), this);
    lblChooseControllerType->setObjectName(QStringLiteral("lblChooseControllerType"));
    cmbChooseFwType = new QComboBox(this);
    cmbChooseFwType->setObjectName(QStringLiteral("cmbChooseFwType"));
    pushButton_file_fw_update = new QPushButton(tr("Выбрать файл прошивки"), this);
    pushButton_file_fw_update->setObjectName(QStringLiteral("pushButton_file_fw_update"));
    btnBootloader = new QPushButton(tr("Выбрать файл бутлоадера"), this);
    btnBootloader->setObjectName(QStringLiteral("btnBootloader"));
    pushButton_auto_update = new QPushButton(tr("Обновить автоматически"), this);
    pushButton_auto_update->setObjectName(QStringLiteral("pushButton_auto_update"));
    chkUseKestorfix = new QCheckBox(tr("Использовать Kestorfix"), this);
    chkUseKestorfix->setObjectName(QStringLiteral("chkUseKestorfix"));
    // While this box is checked, a file picked by hand goes out in mode_kestorfix instead of
    // mode_block, even though the constructor hides the box.
    chkUseKestorfix->setChecked(true);
    horizontalLayout->addWidget(lblChooseControllerType);
    horizontalLayout->addWidget(cmbChooseFwType);
    horizontalLayout->addWidget(pushButton_file_fw_update);
    horizontalLayout->addWidget(btnBootloader);
    horizontalLayout->addWidget(pushButton_auto_update);
    horizontalLayout->addWidget(chkUseKestorfix);
    horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout_2->addLayout(horizontalLayout);

    progressBar = new QProgressBar(this);
    progressBar->setObjectName(QStringLiteral("progressBar"));
    verticalLayout_2->addWidget(progressBar);
}

// ---------------------------------------------------------------------------------------------- small helpers

MicrocontrollerTypes widget_update_fw::get_controller() const
{
    return MicrocontrollerTypes(cmbChooseFwType->currentData().toInt());
}

QString widget_update_fw::log_text() const
{
    return textBrowser_log->toPlainText();
}

int widget_update_fw::progress() const
{
    return progressBar->value();
}

void widget_update_fw::set_answer_time_ms(int ms)
{
    // Zero and negative times keep the previous interval. If the timer is running, Qt begins the
    // wait again with the new length.
    if (ms > 0)
        tmr_answer->setInterval(ms);
}

int widget_update_fw::answer_time_ms() const
{
    return tmr_answer->interval();
}

void widget_update_fw::add_text_log(const QString &text, log_types type)
{
    // The four values go in with one arg call, so a "%1" inside the text is not taken for a
    // placeholder. Escaping keeps "<" and "&" in file names and messages from being read as
    // markup.
    const QString line = QStringLiteral("<span style=\"font-family:%1; color:%2;\">%3 %4</span>")
                             .arg(textBrowser_log->font().family(),
                                  type == log_error ? QStringLiteral("#ff0000") : QStringLiteral("#000000"),
                                  QTime::currentTime().toString(QStringLiteral("hh:mm:ss")), text.toHtmlEscaped());
    textBrowser_log->append(line);
    textBrowser_log->verticalScrollBar()->setValue(textBrowser_log->verticalScrollBar()->maximum());
}

void widget_update_fw::enable_buttons(bool on)
{
    // A file may be chosen with either kind of service access, or without one for the NB-Fi
    // module. A needed bootloader update locks this button until set_crc_bootloader finds that the
    // need is gone.
    const bool allowed = service_access_update || service_access_metering_chip || get_controller() == MC_NBFI_MODULE;
    pushButton_file_fw_update->setEnabled(on && allowed && !bootloader_needed);
    pushButton_auto_update->setEnabled(on);
    if (service_access_metering_chip)
        cmbChooseFwType->setEnabled(on);
}

void widget_update_fw::set_progress(int value)
{
    progressBar->setValue(value);
}

void widget_update_fw::send_data_to_device(const QByteArray &bytes)
{
    // The command is recorded before the signal goes out: a directly connected slot could bring
    // the answer back during the emit, and take_answer would drop it if no command were awaited.
    command_sent(bytes);
    const MicrocontrollerTypes c = get_controller();
    // Frames for the metering chip and the NB-Fi module leave through the pseudo-HDLC signal. The
    // others go through signal_write_data_via_tervo5, and for a meter they are marked as carried
    // by the DLMS client, so that abandon_command knows whom to tell.
    if (c == MC_METERING_CHIP || c == MC_NBFI_MODULE) {
        emit signal_write_data_to_tervo5_pseudo_hdlc(bytes);
    } else {
        // This has to follow command_sent, which clears the flag.
        in_flight_via_client = device_type != DEVICE_NBFI_MODULE;
        emit signal_write_data_via_tervo5(request_tervo5, QVariant(bytes));
    }
}

// Takes the DLMS route whatever controller is chosen, unlike send_data_to_device. Data blocks and
// the verification of the block protocol go this way, and so do commands sent again after a
// reconnect in the block and bootloader modes.
void widget_update_fw::send_via_vendor_channel(const QByteArray &bytes)
{
    command_sent(bytes);
    in_flight_via_client = device_type != DEVICE_NBFI_MODULE;
    emit signal_write_data_via_tervo5(request_tervo5, QVariant(bytes));
}

void widget_update_fw::show_reconnect_box()
{
    MessageBoxes::information(nullptr, title_reconnect, text_reconnect);
}

// Ends an update that cannot go on: the other tabs and the buttons come back.
void widget_update_fw::end_with_error(const QString &text)
{
    add_text_log(text, log_error);
    // Both flags fall before the tabs are released, so code that reacts to that signal finds the
    // update already over.
    transmitting = false;
    exchange_started = false;
    no_answer_awaited();
    emit signal_disable_tab_kn(false, tab_position);
    enable_buttons(true);
}

// The device confirmed the update: the page is done with it before the device restarts and the link goes.
void widget_update_fw::finished_successfully()
{
    transmitting = false;
    exchange_started = false;
    no_answer_awaited();
    emit signal_disable_tab_kn(false, tab_position);
    enable_buttons(true);
}

void widget_update_fw::command_refused(int code)
{
    // take_answer leaves in_flight filled after accepting an answer, so step_text can still name
    // the refused command here, even where last_command has been cleared.
    image_refused(
        tr("Устройство отклонило команду обновления. Шаг: %1. Код результата: %2").arg(step_text()).arg(code));
}

// ---------------------------------------------------------------------------------------------- the exchange

void widget_update_fw::command_sent(const QByteArray &bytes)
{
    // A new exchange: a disconnect before it was the end of another one.
    if (!exchange_started)
        link_closing = false;
    in_flight = bytes;
    in_flight_via_client = false;
    awaiting_answer = true;
    exchange_started = true;
    // Starting a running timer begins the wait anew, so the command gets the full answer time
    // however late the one before it was.
    tmr_answer->start();
}

// Forgets the command in flight but keeps last_command, which the resume after a reconnect needs
// in order to send it again.
void widget_update_fw::no_answer_awaited()
{
    awaiting_answer = false;
    in_flight.clear();
    in_flight_via_client = false;
    tmr_answer->stop();
}

// The command in flight is given up. On the meter's link its answer may still come, ahead of the answer to any
// later command: it is owed, and dropped when it arrives. The NB-Fi module's answers and delivery notices are told
// apart by their content instead (the cloud keeps no order). A command carried by the DLMS client is given up
// there too, so that the client drops its answer and says so (abandoned_request_ended).
void widget_update_fw::abandon_command(bool tell_client)
{
    // Both conditions are worked out now, because no_answer_awaited below clears the flags they
    // are read from.
    const bool owed = awaiting_answer && device_type != DEVICE_NBFI_MODULE;
    const bool client = owed && tell_client && in_flight_via_client;
    // The local variable hides the member of the same name, hence this->. The tag decides how the
    // debt can be settled: abandoned_request_ended pays "client" entries alone, while the next
    // answer or refusal on the link pays the oldest entry of either kind.
    if (owed)
        this->owed->owe(client ? client_tag : QByteArray("link"));
    no_answer_awaited();
    // The debt is booked and the state cleared before the client hears of it, because its report
    // looks for an entry with the client tag and may come back during the emit.
    if (client)
        emit signal_abandon_request();
}

// An answer owed to a command given up came (or will not come): one less is owed.
void widget_update_fw::owed_answer_paid()
{
    owed->pay_oldest();
}

void widget_update_fw::abandoned_request_ended()
{
    if (!owed->pay(client_tag))
        return;
    qCDebug(lcFirmware) << "The DLMS client dropped the answer owed to a command given up";
}

// An answer is the page's only when it answers the command in flight; an owed one is dropped first.
bool widget_update_fw::take_answer(const QByteArray &reply)
{
    // This comes before the test of transmitting: a late answer has to be taken off the debt even
    // when the update has ended meanwhile. Otherwise it would still be counted as owed and swallow
    // a good answer of the next update.
    if (!owed->empty()) {
        owed_answer_paid();
        qCDebug(lcFirmware) << "Answer owed to a command given up dropped:" << reply.toHex();
        return false;
    }
    if (!transmitting)
        return false;
    if (!awaiting_answer) {
        qCDebug(lcFirmware) << "Answer without an outstanding command ignored";
        return false;
    }
    // A stray answer leaves awaiting_answer and the timer as they are, so the real answer can
    // still arrive within the time left.
    if (!answer_fits(reply)) {
        qCDebug(lcFirmware) << "Answer that does not answer the command in flight dropped:" << reply.toHex()
                            << "command:" << in_flight.left(4).toHex();
        return false;
    }
    awaiting_answer = false;
    tmr_answer->stop();
    // An accepted answer ends the row of missing ones: two timeouts with an answer between them do
    // not stop the update.
    no_answer_count = 0;
    return true;
}

bool widget_update_fw::answer_fits(const QByteArray &reply) const
{
    // EF 31 00 fits a pending EF 31 command but not a pending EF 32. An empty answer fits nothing
    // in this mode.
    if (update_mode == mode_block)
        // The block protocol's answers carry the command they answer: EF 30, EF 31, EF 32.
        return reply.size() >= 2 && uint8_t(reply.at(0)) == 0xEF && in_flight.size() >= 2 &&
               reply.at(1) == in_flight.at(1);
    return indexed_answer_fits(in_flight, reply);
}

// The answers of the indexed write protocol: the family's reset, header and apply answers by their head, a D4
// answer by the operation it carries; an answer without data acknowledges a write (and, in a whole-image update,
// the check, whose result may follow) or the apply.
bool widget_update_fw::indexed_answer_fits(const QByteArray &command, const QByteArray &reply) const
{
    if (command.isEmpty())
        return false;
    // A single zero byte counts as an answer without data.
    const bool empty = reply.isEmpty() || (reply.size() == 1 && reply.at(0) == 0);
    const uint8_t head = uint8_t(command.at(0));
    const uint8_t rh = empty ? 0 : uint8_t(reply.at(0));
    if (is_family(head, 0xD5, 0xDB, 0xB5))
        return !empty && is_family(rh, 0xD5, 0xDB, 0xB5);
    if (is_family(head, 0xD6, 0xDC, 0xB6))
        return !empty && is_family(rh, 0xD6, 0xDC, 0xB6);
    if (is_family(head, 0xD8, 0xDE, 0xB8))
        return empty || is_family(rh, 0xD8, 0xDE, 0xB8);
    if (!is_family(head, 0xD4, 0xDA, 0xB4) || command.size() < 4)
        return false;
    // Byte 3 of the command is its operation, and an answer with data has to repeat it in its byte
    // 1. This keeps the late answer to one operation from being taken for the answer to another.
    const uint8_t op = uint8_t(command.at(3));
    if (!empty)
        return is_family(rh, 0xD4, 0xDA, 0xB4) && reply.size() >= 2 && uint8_t(reply.at(1)) == op;
    // The low five bits of a write operation carry address bits, so they are masked off before the
    // comparison. A differential update does not accept an empty answer to its check, because its
    // next packet restarts the device and needs a real result first.
    return (op & 0xE0) == OP_WRITE || (op == OP_CHECK && !differential);
}

// The step of the update whose command is in flight (or was last sent), as the failure box names it.
QString widget_update_fw::step_text() const
{
    // in_flight is empty once a command was given up, so the last command sent stands in for it.
    const QByteArray &c = in_flight.isEmpty() ? last_command : in_flight;
    if (c.isEmpty())
        return tr("подготовка обновления");
    const uint8_t head = uint8_t(c.at(0));
    if (head == 0xEF) {
        const uint8_t code = c.size() > 1 ? uint8_t(c.at(1)) : 0;
        if (code == 0x30)
            return tr("начало загрузки прошивки");
        // The block number is little-endian in bytes 3 and 4: 2C 01 is block 300.
        if (code == 0x31 && c.size() >= 5)
            return tr("запись блока %1").arg(uint8_t(c.at(3)) | (uint8_t(c.at(4)) << 8));
        if (code == 0x32)
            return tr("проверка прошивки");
        return tr("перезапуск устройства");
    }
    if (is_family(head, 0xD5, 0xDB, 0xB5))
        return tr("сброс индекса обновлений");
    if (is_family(head, 0xD6, 0xDC, 0xB6))
        return tr("запрос заголовка");
    if (is_family(head, 0xD8, 0xDE, 0xB8))
        return tr("применение обновления бутлоадера");
    if (c.size() < 4)
        return hex_lower(c);
    // The frame index is big-endian, unlike the block number above: 01 2C is 300.
    const uint16_t index = uint16_t((uint8_t(c.at(1)) << 8) | uint8_t(c.at(2)));
    const uint8_t op = uint8_t(c.at(3));
    switch (op) {
    case OP_CLEAR:
        return tr("очистка области для обновлений");
    case OP_HEADER:
        return tr("запись заголовка");
    case OP_RANGE:
        // One operation code serves two queries. Index 0xFFFF marks the question for the needed
        // index; with another index it is the check of the firmware the meter runs.
        return index == 0xFFFF ? tr("запрос нужного индекса прошивки") : tr("проверка прошивки счетчика");
    case OP_CHECK:
        return tr("проверка совпадения контрольной суммы");
    case OP_CHECK_RESTART:
        return tr("проверка контрольной суммы и перезапуск устройства");
    default:
        break;
    }
    if ((op & 0xE0) != OP_WRITE || c.size() < 6)
        return hex_lower(c.left(4));
    // The closing write is a seven-byte frame whose one data byte is 0xFF. A short data block can
    // look the same, so the state decides: in a differential update two more packets must stand
    // behind this one, otherwise the current action must be write_end_byte.
    const bool end_byte = c.size() == 7 && uint8_t(c.at(6)) == 0xFF &&
                          (differential ? diff_packets.size() == 3 : current_bootloader_action == write_end_byte);
    if (end_byte)
        return tr("запись завершающего блока");
    // The address has 21 bits, the top five of them in the operation byte. Low bits 1 followed by
    // 02 40 give 0x10240.
    const uint32_t address = (uint32_t(op & 0x1F) << 16) | (uint8_t(c.at(4)) << 8) | uint8_t(c.at(5));
    return tr("запись блока данных (индекс %1, адрес 0x%2)").arg(index).arg(address, 0, 16);
}

// A command went unanswered (the DLMS client's report or the page's own answer time): the first time the link is
// made again and the command resent, the second time the update stops.
void widget_update_fw::missing_answer(bool own_answer_time)
{
    // The step is read before abandon_command clears in_flight.
    const QString step = step_text();
    // After the client's report the client has given the command up itself.
    abandon_command(own_answer_time);
    ++no_answer_count;
    // The first miss leaves transmitting set, so that proceed_firmwaring can go on once the link
    // is back. If the link does not return, the timer started here fires with no command awaited:
    // nothing more becomes owed, the count reaches 2 and the update stops.
    if (no_answer_count == 1) {
        emit signal_reconnect(true);
        // The reconnect has its answer time too: an update never waits for ever for the link.
        tmr_answer->start();
        return;
    }
    const QString text =
        tr("Таймаут. Проверьте связь и произведите переподключение к счетчику. Прошивка остановлена.");
    add_text_log(text, log_error);
    no_answer_count = 0;
    transmitting = false;
    exchange_started = false;
    set_progress(0);
    emit signal_disable_tab_kn(false, tab_position);
    emit signal_timer_disconnect_start(100);
    enable_buttons(true);
    // The box comes last, so the tabs, the buttons and the disconnect request are already dealt
    // with while it is open.
    MessageBoxes::critical(nullptr, tr("Ошибка"),
                           text + QLatin1Char('\n') +
                               tr("Нет ответа на шаге: %1. Обновление не подтверждено устройством.").arg(step));
}

void widget_update_fw::tmr_answer_timeout()
{
    if (!transmitting)
        return;
    qCDebug(lcFirmware) << "No answer within the answer time";
    if (device_type != DEVICE_NBFI_MODULE) {
        missing_answer(true);
        return;
    }
    // The module's link is not made again by the page: the update ends, and the engineer starts it again.
    const QString step = step_text();
    // For this device type nothing becomes owed; the call clears the command in flight and stops
    // the timer.
    abandon_command();
    image_refused(tr("Нет ответа от модуля NB-Fi. Шаг: %1. Прошивка остановлена.").arg(step));
}

// An error reported for the command in flight ends the update at once, without the reconnect and
// resend that a missing answer gets. Errors that settle an older debt or come while the link is
// being closed are sorted out first.
void widget_update_fw::request_error_occured(const std::string &logical_name, DLMS_ERROR_CODE code,
                                             const std::string &text)
{
    if (logical_name != vendor_object_name)
        return;
    // The refusal answers the oldest command on the link, as an answer would.
    if (!owed->empty()) {
        owed_answer_paid();
        qCDebug(lcFirmware) << "Refusal of a command given up dropped";
        return;
    }
    if (!transmitting || !awaiting_answer)
        return;
    if (link_closing) {
        // The command fails because the engineer closes the link: the disconnect that follows ends the update.
        qCDebug(lcFirmware) << "Command failed while the connection closes:" << text.c_str();
        return;
    }
    QString reason;
    if (code == cosem::ReadWriteDenied)
        reason = tr("доступ запрещен");
    else if (code == cosem::TemporaryFailure)
        reason = tr("временный сбой");
    else
        reason = QString::fromStdString(text);
    // The step has to be read before no_answer_awaited empties in_flight.
    const QString step = step_text();
    no_answer_awaited();
    image_refused(tr("Счетчик отклонил команду обновления. Шаг: %1. Ошибка: %2 (код %3)")
                      .arg(step, reason)
                      .arg(int(code)));
}

// The device's own check refused the image: it keeps its firmware and is not restarted, and the update ends with
// the failure shown, never with the progress of a finished one.
void widget_update_fw::image_refused(const QString &text)
{
    qCDebug(lcFirmware) << "Update refused or failed:" << text;
    set_progress(0);
    // The protocol state goes back to the first step, so no check or restart of the refused image
    // stays recorded as pending.
    current_bootloader_action = reset_update_index;
    end_with_error(text);
    remove_updates_folder();
    MessageBoxes::critical(nullptr, tr("Ошибка"), text + QLatin1Char('\n') + tr("Прошивка не установлена."));
}

uint8_t widget_update_fw::head_of(FirmwareCommands main_controller_command) const
{
    // The command is translated for the chosen controller only with metering chip access; without
    // that access the main controller's head byte is used.
    const FirmwareCommands c = service_access_metering_chip
                                   ? command_for_controller(main_controller_command, get_controller())
                                   : main_controller_command;
    return uint8_t(firmware_command_bytes(c).at(0));
}

int widget_update_fw::block_size() const
{
    return indexed_block_size(get_controller());
}

void widget_update_fw::remove_updates_folder()
{
    QDir dir(USPD_Helper::get_path_for_updates() + firmware_folder);
    if (!dir.exists())
        return;
    // Plain files are deleted and then the folder itself. rmdir removes empty folders only, so a
    // subfolder in it would keep it in place.
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        dir.remove(name);
    QDir().rmdir(dir.absolutePath());
}

// ---------------------------------------------------------------------------------------------- setters

void widget_update_fw::set_last_path_to_fw_files(const QString &folder)
{
    last_folder = folder;
}

void widget_update_fw::set_meter_detected(bool is_tandor_meter)
{
    meter_detected = is_tandor_meter;
}

void widget_update_fw::set_meter_number(const QByteArray &sn)
{
    bool ok = false;
    const uint number = QString::fromLatin1(sn).trimmed().toUInt(&ok);
    // A serial number that is not a decimal number in the range of an unsigned int counts as 0.
    // The value goes into the packets of a differential update, so it has to be set before they
    // are built.
    meter_number = ok ? number : 0;
}

void widget_update_fw::set_version_communication_soft_raw(const QByteArray &ver_raw)
{
    // Both forms are kept: the raw bytes decide whether the bootloader needs an update, the parsed
    // version selects start addresses and probe addresses.
    version_raw = ver_raw;
    version = struct_version_soft_from_byte_array(ver_raw);
}

void widget_update_fw::set_phase_and_build_type_meter(Meter_Phase_Build_Types meter)
{
    meter_phase_build = meter;
}

void widget_update_fw::set_crc_bootloader(const QByteArray &crc)
{
    crc_bootloader = crc;
    // The decision uses the version bytes held at this moment, so
    // set_version_communication_soft_raw has to be called first. slot_disconnect empties them
    // again.
    bootloader_needed = is_bootloader_update_needed(version_raw, crc);
    if (bootloader_needed) {
        btnBootloader->show();
        add_text_log(tr("Требуется обновить бутлоадер"));
    } else {
        btnBootloader->hide();
    }
    // Setters may be called while an update runs; the buttons then stay off.
    enable_buttons(!transmitting);
}

void widget_update_fw::set_using_service_password_update_fw(bool is_use)
{
    service_access_update = is_use;
    // The controller choice is hidden whatever the value is. If metering chip access is to show
    // it, its setter has to be called after this one.
    lblChooseControllerType->hide();
    cmbChooseFwType->hide();
    enable_buttons(!transmitting);
}

void widget_update_fw::set_using_service_password_update_fw_metering_chip(bool is_use)
{
    service_access_metering_chip = is_use;
    lblChooseControllerType->setVisible(is_use);
    cmbChooseFwType->setVisible(is_use);
    enable_buttons(!transmitting);
}

// ---------------------------------------------------------------------------------------------- starts

void widget_update_fw::btn_file_fw_update_clicked()
{
    file_queue.clear();
    // resume_after_reconnect also calls this for an automatic start. Then selected_path is already
    // set, and both the test of the button, which is off by then, and the file dialog are skipped.
    if (!automatic_start) {
        if (!pushButton_file_fw_update->isEnabled())
            return;
        selected_path.clear();
        const QString dir = last_folder.isEmpty() ? QCoreApplication::applicationDirPath() : last_folder;
        const bool module = get_controller() == MC_NBFI_MODULE;
        const QString path = MessageBoxes::open_file_name(
            nullptr, module ? tr("Выбор прошивки модуля NB-Fi") : tr("Выбор прошивки счетчика"), dir,
            module ? QStringLiteral("fw-files (*.bin)") : QStringLiteral("fw-files (*.bin);;2bin-files (*.2bin)"));
        if (path.isEmpty())
            return;
        selected_path = path;
        const QString folder = path.left(path.lastIndexOf(QLatin1Char('/')));
        if (folder != last_folder) {
            last_folder = folder;
            emit last_path_update_fw_file_changed(folder);
        }
    }
    // The sum selects the mode constant that follows mode_block when the box is checked, so the
    // order of these constants matters. It also replaces the mode_block that update_fw_emmidiatley
    // set for an automatic start.
    update_mode = mode_block + (chkUseKestorfix->isChecked() ? 1 : 0);
    file_queue.push_back(selected_path);
    choose_start_update();
}

void widget_update_fw::btn_bootloader_update_clicked()
{
    file_queue.clear();
    const QString path =
        MessageBoxes::open_file_name(nullptr, tr("Выбор прошивки бутлоадера ПУ"),
                                     QCoreApplication::applicationDirPath(), QStringLiteral("bootloader (*.btr)"));
    if (path.isEmpty())
        return;
    // The need is judged from the version and the CRC the setters last received, not from the
    // chosen file.
    if (is_bootloader_update_needed(version_raw, crc_bootloader)) {
        file_queue.push_back(path);
        update_mode = mode_bootloader;
        choose_start_update();
        return;
    }
    MessageBoxes::information(nullptr, tr("Информация"), tr("Прошивка бутлоадера не требуется"));
}

// Why the update runs without the engineer's choice.
void widget_update_fw::log_update_requirement()
{
    if (version < Version_Communication_Soft{8, 0})
        add_text_log(tr("Требуется обновление программного обеспечения ПУ с целью приведения в соответствие "
                        "требованиям минимального функционала (ПП РФ №890). Не отключать сетевое питание ПУ и "
                        "не прерывать процесс обновления до автоматического рестарта ПУ."));
    else
        add_text_log(tr("Требуется обновление программного обеспечения ПУ."));
}

// Prepares an automatic update without sending anything. With transmitting, automatic_start and
// mode_block set, the next proceed_firmwaring leads through resume_after_reconnect to
// btn_file_fw_update_clicked, which starts this file without a dialog.
void widget_update_fw::update_fw_emmidiatley(const QString &fname_wf, bool is_user_agreed)
{
    file_queue.clear();
    automatic_start = true;
    if (!is_user_agreed)
        log_update_requirement();
    enable_buttons(false);
    selected_path = fname_wf;
    update_mode = mode_block;
    file_queue.push_back(fname_wf);
    transmitting = true;
    awaiting_answer = false;
    differential = false;
}

// An image goes out only when it holds at least one block and fits the controller's update area; a refused file
// sends nothing and gives the tabs back.
bool widget_update_fw::check_image_file(const QString &path, int min_size)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || file.size() <= 0 || !file.open(QIODevice::ReadOnly)) {
        qCDebug(lcFirmware) << "Firmware file can't be read or is empty:" << path;
        end_with_error(tr("Файл прошивки не читается или пуст: ") + path);
        return false;
    }
    const qint64 size = file.size();
    if (size < min_size || size > MAX_IMAGE_SIZE) {
        qCDebug(lcFirmware) << "Firmware file size out of range:" << size << path;
        // The path is appended after the last arg call, so a "%1" in a file name cannot be
        // mistaken for a placeholder.
        end_with_error(tr("Недопустимый размер файла прошивки: %1 байт (допустимо от %2 до %3 байт): ")
                           .arg(size)
                           .arg(min_size)
                           .arg(MAX_IMAGE_SIZE) +
                       path);
        return false;
    }
    return true;
}

bool widget_update_fw::load_fw_data_from_file(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    image = file.readAll();
    return true;
}

// Starts the first file of the queue in the current update_mode, so both must be set before. What
// an earlier run left is cleared first, except the answers still owed: the link is the same one,
// and they may yet arrive. resume_flag is kept as well, since resume_decision sets it just before
// calling this.
void widget_update_fw::choose_start_update()
{
    no_answer_count = 0;
    set_progress(0);
    image.clear();
    last_command.clear();
    differential = false;
    block_refusals = 0;
    no_answer_awaited();
    emit signal_stop_keep_alive();
    if (file_queue.empty())
        return;
    const QString path = file_queue.front();
    switch (update_mode) {
    case mode_block:
        add_text_log(tr("Загрузка обновления прошивки"));
        add_text_log(tr("Выбран файл: ") + path);
        start_fw(path);
        break;
    case mode_kestorfix:
        emit signal_disable_tab_kn(true, tab_position);
        // Anything but a "bin" suffix is taken for an archive that holds an old and a new image.
        if (QFileInfo(path).suffix() != QLatin1String("bin")) {
            start_differential_from_archive(path);
            return;
        }
        block_index = 0;
        // The flag marks the second pass that resume_decision starts for the same file, whose log
        // lines are already written.
        if (!resume_flag) {
            add_text_log(tr("Загрузка обновления прошивки с помощью Kestorfix"));
            add_text_log(tr("Выбран файл: ") + path);
        }
        // A refused file has already been reported, and the tabs released, by end_with_error, so
        // returning is enough.
        if (!check_image_file(path, block_size()))
            return;
        if (!load_fw_data_from_file(path)) {
            end_with_error(tr("Файл прошивки не читается или пуст: ") + path);
            return;
        }
        enable_buttons(false);
        transmitting = true;
        // This is the header the loaded image would get. check_stored_header compares it with the
        // one in the device to find out whether an interrupted update of the same image can go on.
        stored_header = create_header_kestorfix();
        {
            // request_header asks these addresses in turn. When none of them holds a matching
            // header, the image is written from the beginning.
            const std::vector<uint32_t> probes = header_probe_addresses(get_controller(), version);
            probe_addresses.assign(probes.begin(), probes.end());
        }
        request_header();
        break;
    case mode_bootloader:
        add_text_log(tr("Загрузка обновления бутлоадера"));
        add_text_log(tr("Выбран файл бутлоадера: ") + path);
        if (!check_image_file(path, block_size()))
            return;
        emit signal_disable_tab_kn(true, tab_position);
        start_update_bootloader(path);
        break;
    default:
        break;
    }
}

void widget_update_fw::proceed_firmwaring()
{
    // With the flag down, a matching stored header may lead to the question for the needed index
    // again.
    resume_flag = false;
    if (!transmitting)
        return;
    // An answer of the serial-number check may still be on its way to this page: it is not the answer to a
    // command of the update, which goes out only once the queued answers have been delivered. The link is a new
    // one: nothing asked on the old one is answered on it.
    no_answer_awaited();
    owed->clear();
    QMetaObject::invokeMethod(this, &widget_update_fw::resume_after_reconnect, Qt::QueuedConnection);
}

void widget_update_fw::resume_after_reconnect()
{
    if (!transmitting)
        return;
    // The count of missing answers goes on through the resend: only an answer resets it, so a second missing
    // answer in a row ends the update.
    switch (update_mode) {
    case mode_block:
        if (automatic_start) {
            // automatic_start has to be still set during this call, since it is what keeps the
            // file dialog away; it is cleared afterwards so that the next click asks for a file.
            btn_file_fw_update_clicked();
            automatic_start = false;
        } else {
            add_text_log(tr("Продолжение прошивки после реконнекта"));
            block_mode_resume();
        }
        break;
    case mode_kestorfix:
        // An update prepared by update_fw_differencial has sent nothing yet, so its first packet
        // goes out now. Otherwise the frame whose answer is missing is sent again.
        if (first_packet_pending)
            proceed_differencial_flashing_firmware();
        else
            repeat_send();
        break;
    case mode_bootloader:
        // In this state the device has taken the apply and last_command still holds it; it is not
        // sent a second time.
        if (current_bootloader_action == restart_device)
            break;
        add_text_log(tr("Продолжение обновления бутлоадера после реконнекта"));
        transmitting = true;
        send_via_vendor_channel(last_command);
        enable_buttons(false);
        break;
    default:
        break;
    }
}

void widget_update_fw::no_answer_from_meter()
{
    if (!transmitting) {
        // The client gave up the command the page had given up before: its answer is no longer owed.
        owed_answer_paid();
        return;
    }
    if (link_closing)
        return; // the disconnect that follows ends the update
    missing_answer(false);
}

void widget_update_fw::slot_stop_reading()
{
    set_progress(0);
    enable_buttons(true);
    // Otherwise a start delayed after a skipped index would begin once the pause is over, in spite
    // of the cancel.
    tmr_delayed_start->stop();
    if (!transmitting)
        return;
    // Both values are needed for the last log line and have to be read before the calls below
    // reset the state behind them.
    const bool started = exchange_started;
    const QString step = step_text();
    transmitting = false;
    exchange_started = false;
    abandon_command();
    emit signal_disable_tab_kn(false, tab_position);
    switch (update_mode) {
    case mode_block:
        add_text_log(tr("Отмена загрузки прошивки"));
        break;
    case mode_kestorfix:
        add_text_log(tr("Отмена загрузки прошивки с помощью Kestorfix"));
        break;
    default:
        add_text_log(tr("Отмена загрузки бутлоадера"));
        break;
    }
    if (started)
        add_text_log(tr("Прошивка остановлена на шаге: %1.").arg(step));
    if (update_mode != mode_bootloader) {
        automatic_start = false;
        remove_updates_folder();
    }
}

void widget_update_fw::connection_closing()
{
    link_closing = true;
}

void widget_update_fw::slot_disconnect()
{
    // A lost link, or the engineer's own disconnect, interrupts an update under way; the planned disconnect after a
    // confirmed update finds it done. "Closed on purpose" belongs to this disconnect only.
    const bool closed = link_closing;
    link_closing = false;
    // transmitting is also set for an update that was prepared but has sent nothing. Without
    // exchange_started that one ends here with no message about an interruption.
    const bool interrupted = transmitting && exchange_started;
    const QString step = step_text();
    transmitting = false;
    exchange_started = false;
    no_answer_awaited();
    owed->clear();
    emit signal_disable_tab_kn(false, tab_position);
    enable_buttons(true);
    set_progress(0);
    last_command.clear();
    no_answer_count = 0;
    // The log is emptied before the text about an interruption is added below, so that text
    // remains on the cleared page.
    textBrowser_log->clear();
    version_raw.clear();
    index_bootloader = 1;
    automatic_start = false;
    selected_path.clear();
    remove_updates_folder();
    probe_addresses.clear();
    resume_flag = false;
    first_packet_pending = false;
    tmr_delayed_start->stop();
    // The choice returns to the main controller, except on the NB-Fi page, where the constructor
    // fixed it.
    if (get_controller() != MC_NBFI_MODULE)
        cmbChooseFwType->setCurrentIndex(0);
    if (interrupted && closed) {
        const QString text = tr("Соединение с устройством закрыто. Прошивка прервана на шаге: %1.").arg(step);
        add_text_log(text);
        MessageBoxes::information(nullptr, tr("Информация"),
                                  text + QLatin1Char('\n') + tr("Обновление не подтверждено устройством."));
    } else if (interrupted) {
        const QString text = tr("Связь с устройством потеряна. Прошивка прервана на шаге: %1.").arg(step);
        add_text_log(text, log_error);
        MessageBoxes::critical(nullptr, tr("Ошибка"),
                               text + QLatin1Char('\n') + tr("Обновление не подтверждено устройством."));
    }
}

void widget_update_fw::tmr_delayed_start_update_timeout()
{
    // This timer is not single shot: left running, it would start the update over every 4 seconds.
    tmr_delayed_start->stop();
    choose_start_update();
}

// ---------------------------------------------------------------------------------------------- replies

void widget_update_fw::data_from_meter_recieved(const QVariant &data)
{
    const QByteArray reply = data.toByteArray();
    if (!take_answer(reply))
        return;
    read_data_tervo5(reply);
}

void widget_update_fw::data_from_meter_recieved_byte_array(const QByteArray &data)
{
    if (!take_answer(data))
        return;
    read_data_tervo5(data);
}

void widget_update_fw::slot_read_empty_data_tervo5()
{
    // An empty answer passes only where the command in flight may be answered without data, for
    // example a block write. In block mode none passes, so the update does not move.
    if (!take_answer(QByteArray()))
        return;
    if (differential)
        proceed_differencial_flashing_firmware();
    else
        handle_empty_reply();
}

// For the NB-Fi module, the notice that a packet was delivered stands in for an empty answer and
// moves the update on. Notices that must not do so are sorted out first.
void widget_update_fw::packet_delivered_to_device_via_nbfi(unsigned int, const QByteArray &payload,
                                                           const QString &dl_tag)
{
    if (!transmitting || payload.isEmpty())
        return;
    const uint8_t head = uint8_t(payload.at(0));
    if (head != 0xD4 && head != 0xD5 && head != 0xD6 && head != 0xD8)
        return;
    qCDebug(lcFirmware) << "Packet delivered. DL_TAG:" << dl_tag;
    if (get_controller() != MC_NBFI_MODULE)
        return;
    // Delivery of the check command says nothing about its result, so the next step waits for the
    // module's own answer.
    if (current_bootloader_action == check_comparing_crc) {
        qCDebug(lcFirmware) << "Packet delivered, the check result is awaited";
        return;
    }
    // During the pause before a start over, the old run must not send another block.
    if (tmr_delayed_start->isActive()) {
        qCDebug(lcFirmware) << "Timer delayed start update started";
        return;
    }
    // Only the acknowledgement of the packet last sent moves the update on; a late one of an earlier packet
    // would send a second packet while one is in flight.
    if (payload != in_flight) {
        qCDebug(lcFirmware) << "Acknowledgement of an earlier packet ignored";
        return;
    }
    if (!take_answer(QByteArray()))
        return;
    if (differential)
        proceed_differencial_flashing_firmware();
    else
        handle_empty_reply();
}

void widget_update_fw::read_data_tervo5(const QByteArray &reply)
{
    no_answer_count = 0;
    if (update_mode == mode_block)
        update_firmware(reply);
    else
        update_bootloader(reply);
}

void widget_update_fw::update_bootloader(const QByteArray &reply)
{
    qCDebug(lcFirmware) << "Received data:" << reply.toHex();
    if (reply.isEmpty())
        return;
    // The error is recognised by bytes 1 to 6, whatever the head byte is. It has to be caught
    // before the parsers below, which would read those bytes as an operation and a status.
    if (get_controller() == MC_EXTERNAL_MODULE && reply.size() == 7 && reply.mid(1) == KESTOR_GVR_4G2G_ERROR) {
        add_text_log(tr("Модуль ГВР не отвечает или отсутствует. Прошивка остановлена."));
        transmitting = false;
        exchange_started = false;
        no_answer_awaited();
        no_answer_count = 0;
        remove_updates_folder();
        emit signal_disable_tab_kn(false, tab_position);
        enable_buttons(true);
        return;
    }
    if (differential) {
        if (parse_differencial_fw_data(reply))
            proceed_differencial_flashing_firmware();
        return;
    }
    parse_single_bin_fw_data(reply);
}

// Moves the indexed protocol on after an acknowledgement, be it an empty answer, a zero status or
// a delivery notice. A block leads to the next block or to the end byte, the end byte to the apply
// for a bootloader and to the check for firmware. A check acknowledged without a result is
// followed by the check with restart.
void widget_update_fw::handle_empty_reply()
{
    switch (current_bootloader_action) {
    case write_block:
        // block_index already counts the block just acknowledged. With 250 bytes in blocks of 100,
        // it is 3 after the last one, and 300 is no longer below 250, so the end byte follows.
        if (qint64(block_index) * block_size() < image.size())
            write_bootloader_block();
        else
            write_bootloader_end_byte();
        break;
    case write_end_byte:
        if (update_mode == mode_bootloader)
            apply_bootloader_update();
        else if (update_mode == mode_kestorfix)
            check_crc(false);
        break;
    case apply_update:
        // The apply was taken; its result is still to come.
        current_bootloader_action = restart_device;
        // take_answer has just ended the wait, so it is armed again by hand without a new command.
        // in_flight still holds the apply, which lets the later result fit.
        awaiting_answer = true;
        tmr_answer->start();
        break;
    case check_comparing_crc:
        check_crc(true);
        break;
    default:
        qCDebug(lcFirmware) << "EMPTY ARR!!! current_bootloader_action=" << int(current_bootloader_action);
        break;
    }
}

void widget_update_fw::parse_single_bin_fw_data(const QByteArray &reply)
{
    // The reply must not be empty; update_bootloader has returned before this point if it is.
    const uint8_t head = uint8_t(reply.at(0));
    if (head == 0x00) {
        handle_empty_reply();
        return;
    }
    if (is_family(head, 0xD5, 0xDB, 0xB5)) {
        // A reset or apply answer has its status in byte 1. D4 answers repeat the operation there
        // and carry the status in byte 2.
        if (reply.size() >= 2 && reply.at(1) != 0) {
            command_refused(uint8_t(reply.at(1)));
            return;
        }
        clear_bootloader();
        return;
    }
    // The status of a D4 answer; a refused clear, header, block or end byte ends the update at that step.
    const int status = reply.size() >= 3 ? uint8_t(reply.at(2)) : 0;
    if (is_family(head, 0xD4, 0xDA, 0xB4)) {
        switch (current_bootloader_action) {
        case clear_update_area:
            if (status != 0) {
                command_refused(status);
                break;
            }
            add_text_log(update_mode == mode_bootloader ? tr("Запись заголовка бутлоадера")
                                                        : tr("Запись заголовка прошивки"));
            write_bootloader_header();
            break;
        case write_header:
            if (status != 0) {
                command_refused(status);
                break;
            }
            add_text_log(update_mode == mode_bootloader ? tr("Прошивка бутлоадера") : tr("Прошивка..."));
            write_bootloader_block();
            break;
        case write_block:
            if (status == 0) {
                handle_empty_reply();
                break;
            }
            // Status 0x80 from the NB-Fi module reports a skipped index and is not treated as a
            // refusal. The block is not sent again by itself: after the pause choose_start_update
            // runs anew and, for firmware, asks for the stored header, so the blocks already taken
            // can be kept.
            if (get_controller() != MC_NBFI_MODULE || status != 0x80) {
                command_refused(status);
                break;
            }
            {
                if (reply.size() >= 5)
                    qCDebug(lcFirmware) << "Error on write block firmware. Last index:"
                                        << qFromBigEndian<quint16>(reply.constData() + 3);
                add_text_log(tr("Пропущен индекс загрузки прошивки. Повтор прошивки..."), log_error);
                tmr_delayed_start->start();
            }
            break;
        case write_end_byte:
            if (status != 0)
                command_refused(status);
            else
                handle_empty_reply();
            break;
        case restart_device:
        case check_comparing_crc:
            // An answer without a status byte does not confirm the image, so it does not lead to
            // the restart.
            if (reply.size() < 3)
                break;
            if (reply.at(2) != 0) {
                image_refused(tr("Ошибка обновления. Код результата обновления: ") +
                              QString::number(uint8_t(reply.at(2))));
                break;
            }
            set_progress(100);
            reboot_meter();
            break;
        case request_need_index:
            resume_decision(reply);
            break;
        default:
            break;
        }
        return;
    }
    if (is_family(head, 0xD6, 0xDC, 0xB6)) {
        if (current_bootloader_action == request_stored_header)
            check_stored_header(reply);
        return;
    }
    if (is_family(head, 0xD8, 0xDE, 0xB8)) {
        // The result of the apply: the device installs the image only after its own check.
        if (reply.size() >= 2 && reply.at(1) != 0) {
            image_refused(tr("Ошибка применения обновления бутлоадера. Код результата: ") +
                          QString::number(uint8_t(reply.at(1))));
            return;
        }
        set_progress(100);
        current_bootloader_action = restart_device;
        // The update is closed before the disconnect is requested, so slot_disconnect does not
        // report it as interrupted.
        finished_successfully();
        add_text_log(tr("Применение бутлоадера, перезапуск устройства"));
        show_reconnect_box();
        emit signal_disconnect();
        return;
    }
    qCDebug(lcFirmware) << "Unknown data on write bootloader. data:" << reply.toHex();
}

// ---------------------------------------------------------------------------------------------- indexed protocol

soft_update widget_update_fw::create_header_kestorfix() const
{
    // A bootloader image has one fixed start address and a masked header CRC. The address of a
    // firmware image depends on the controller and on the meter's version, which therefore has to
    // be known before the header is built.
    if (update_mode == mode_bootloader)
        return make_soft_update(BOOTLOADER_START_ADDRESS, image, true);
    return make_soft_update(start_address_fw(get_controller(), version), image);
}

// Records the frame and the step before sending. The step decides how parse_single_bin_fw_data
// reads the answer, and the frame is what a reconnect sends again.
void widget_update_fw::send_indexed(const QByteArray &bytes, Current_Bootloader_Action action)
{
    last_command = bytes;
    current_bootloader_action = action;
    transmitting = true;
    send_data_to_device(bytes);
}

// Serves firmware as well as bootloaders: request_header comes here when no stored header allows
// an interrupted update to go on. The reset sent here is the first of the chain reset, clear,
// header, blocks and end byte, in which an answer triggers the next step.
void widget_update_fw::start_update_bootloader(const QString &path)
{
    load_fw_data_from_file(path);
    enable_buttons(false);
    block_index = 0;
    bootloader_address = 0;
    add_text_log(tr("Сброс индекса обновлений"));
    send_indexed(QByteArray(1, char(head_of(FW_CMD_MAIN_RESET_INDEX))), reset_update_index);
}

void widget_update_fw::clear_bootloader()
{
    // Numbering begins with the clear at index 1; the header takes 2 and the first data block 3.
    // resume_decision relies on this when it turns an index into a block number.
    index_bootloader = 1;
    add_text_log(tr("Очистка области для обновлений"));
    send_indexed(indexed_frame(head_of(FW_CMD_MAIN_FRAME), index_bootloader++, OP_CLEAR), clear_update_area);
}

void widget_update_fw::write_bootloader_header()
{
    const QByteArray header = soft_update_to_bytes(create_header_kestorfix());
    send_indexed(indexed_frame(head_of(FW_CMD_MAIN_FRAME), index_bootloader++, OP_HEADER, header), write_header);
}

void widget_update_fw::write_bootloader_block()
{
    const int size = block_size();
    // The product is formed in 64 bits, so the comparison with the image size cannot suffer from a
    // 32-bit overflow.
    const qint64 from = qint64(block_index) * size;
    if (from >= image.size())
        return;
    const QByteArray bytes =
        indexed_write(head_of(FW_CMD_MAIN_FRAME), index_bootloader++, bootloader_address, image.mid(int(from), size));
    // Address and block number move on before the frame is sent, so they describe the next block
    // when the answer comes. A repeat therefore uses the stored frame. The address grows by a full
    // block even after a shorter last one; the end byte sets its own address.
    bootloader_address += uint32_t(size);
    ++block_index;
    // With 1000 bytes in blocks of 100, the first block shows 98 / 11 + 1 = 9 and the tenth 980 /
    // 11 + 1 = 90. The value stays at 99 or below, so 100 is left for a confirmed update.
    set_progress(int(qint64(block_index) * 98 / (image.size() / size + 1) + 1));
    send_indexed(bytes, write_block);
}

void widget_update_fw::write_bootloader_end_byte()
{
    // The last byte of the image is written once more, as 0xFF, after the blocks. make_soft_update
    // leaves this byte out of the image CRC, so the write does not alter the checked range. The
    // address counts from the start of the image: 0x2000 bytes give 0x1FFF.
    bootloader_address = uint32_t(image.size()) - 1u;
    add_text_log(tr("Запись завершающего блока"));
    send_indexed(
        indexed_write(head_of(FW_CMD_MAIN_FRAME), index_bootloader++, bootloader_address, QByteArray(1, char(0xFF))),
        write_end_byte);
}

void widget_update_fw::check_crc(bool restart)
{
    const uint8_t head = head_of(FW_CMD_MAIN_FRAME);
    // The external module gets the check and the restart in one command. The other controllers are
    // checked first, so that a refused image can end the update before a restart is requested.
    if (restart || get_controller() == MC_EXTERNAL_MODULE) {
        add_text_log(tr("Проверка совпадения контрольной суммы и перезапуск устройства"));
        send_indexed(indexed_frame(head, index_bootloader++, OP_CHECK_RESTART), restart_device);
    } else {
        add_text_log(tr("Проверка совпадения контрольной суммы"));
        send_indexed(indexed_frame(head, index_bootloader++, OP_CHECK), check_comparing_crc);
    }
}

void widget_update_fw::apply_bootloader_update()
{
    add_text_log(tr("Применение обновления бутлоадера"));
    send_indexed(QByteArray(1, char(head_of(FW_CMD_MAIN_APPLY))), apply_update);
}

void widget_update_fw::request_last_need_index()
{
    send_indexed(last_index_query(head_of(FW_CMD_MAIN_FRAME)), request_need_index);
}

void widget_update_fw::request_header_by_address(uint32_t address)
{
    add_text_log(tr("Запрос заголовка"));
    send_indexed(read_header_request(head_of(FW_CMD_MAIN_READ_HEADER), address), request_stored_header);
}

void widget_update_fw::request_header()
{
    if (probe_addresses.empty()) {
        start_update_bootloader(file_queue.front());
        return;
    }
    request_header_by_address(probe_addresses.front());
}

void widget_update_fw::request_next_header()
{
    // The address just answered is dropped; an empty list then makes request_header start a full
    // write.
    if (!probe_addresses.empty())
        probe_addresses.pop_front();
    request_header();
}

void widget_update_fw::check_stored_header(const QByteArray &reply)
{
    // The stored header follows the first two bytes of the answer. An area filled with 0xFF or
    // with zeros counts as holding no header.
    const QByteArray stored = reply.mid(2);
    if (stored == QByteArray(SOFT_UPDATE_SIZE, char(0xFF)) || stored == QByteArray(SOFT_UPDATE_SIZE, '\0')) {
        add_text_log(tr("Заголовок отсутствует"));
        request_next_header();
        return;
    }
    soft_update header;
    // The comparison leaves out the reserved word. With resume_flag set a match is passed over,
    // because resume_decision has already found too little written to go on from, and asking again
    // would lead back to the same answer.
    if (soft_update_from_bytes(stored, header) && header == stored_header && !resume_flag) {
        probe_addresses.clear();
        add_text_log(tr("Запрос нужного индекса прошивки"));
        request_last_need_index();
        return;
    }
    request_next_header();
}

void widget_update_fw::resume_decision(const QByteArray &reply)
{
    if (reply.size() < 4) {
        add_text_log(tr("Не могу определить нужный индекс. Принят неизвестный пакет: ") + hex_lower(reply));
        return;
    }
    if (uint8_t(reply.at(1)) != 0x80 || uint8_t(reply.at(2)) != 0x80) {
        add_text_log(tr("Не могу определить нужный индекс."));
        return;
    }
    const uint32_t last = reply.size() >= 5 ? qFromBigEndian<quint16>(reply.constData() + 3) : 0;
    // An answer of four bytes carries no index, so last is 0 and the image is written from the
    // start.
    const uint32_t n = last + 1;
    index_bootloader = uint16_t(n);
    if (n > 3) {
        resume_flag = false;
        // Three is the index of the first data block. If 12 was the last index taken, n is 13 and
        // block_index 10: indexes 3 to 12 were blocks 0 to 9, and block 10 goes out next at ten
        // times the block size.
        block_index = n - 3;
        bootloader_address = (n - 3) * uint32_t(block_size());
        add_text_log(tr("Продолжение прошивки с нужного индекса"));
        qCDebug(lcFirmware) << "Begin firmwaring from index" << block_index;
        write_bootloader_block();
        return;
    }
    add_text_log(tr("Прошивка с начального индекса"));
    qCDebug(lcFirmware) << "Begin firmwaring from begin index";
    // No data block has been stored yet, so the file starts over. The flag makes the second pass
    // ignore the matching header and end in a full write instead of coming back here.
    resume_flag = true;
    choose_start_update();
}

void widget_update_fw::reboot_meter()
{
    qCDebug(lcFirmware) << "Reboot meter";
    const MicrocontrollerTypes c = get_controller();
    // On the indexed path the check sent to this module already included the restart, so no reboot
    // command follows.
    if (c == MC_EXTERNAL_MODULE) {
        finished_successfully();
        add_text_log(tr("Модуль прошит."));
        show_reconnect_box();
        emit signal_disconnect();
        return;
    }
    last_command = firmware_command_bytes(c == MC_METERING_CHIP ? FW_CMD_CHIP_REBOOT : FW_CMD_REBOOT);
    current_bootloader_action = restart_device;
    send_data_to_device(last_command);
    // The device restarts: whatever comes back is no longer an answer of the update.
    finished_successfully();
    add_text_log(tr("Применение прошивки, перезапуск устройства"));
    if (c == MC_NBFI_MODULE) {
        // Events are still handled during this wait, a late answer or a disconnect among them. The
        // update has been closed above, so they do not act on it.
        QEventLoop loop;
        QTimer::singleShot(nbfi_reboot_wait_ms, &loop, &QEventLoop::quit);
        loop.exec();
    }
    show_reconnect_box();
    emit signal_disconnect();
}

// Sends the stored frame unchanged, with the index it already had, so the numbering has no gap
// whether or not the device took the first copy.
void widget_update_fw::repeat_send()
{
    if (last_command.isEmpty())
        return;
    qCDebug(lcFirmware) << "repeat_send()."
                        << "bootloader kestorfix index=" << index_bootloader - 1;
    add_text_log(tr("Повторная отправка блока данных с помощью Kestorfix."));
    send_data_to_device(last_command);
}

// ---------------------------------------------------------------------------------------------- block mode

void widget_update_fw::start_fw(const QString &path)
{
    if (path.isEmpty() || !check_image_file(path, BLOCK_PROTOCOL_SIZE) || !load_fw_data_from_file(path))
        return;
    set_progress(0);
    // From here on the image includes its 20-byte header, so block numbers, the end of the
    // transfer and the progress count the header too.
    image = bin_to_wbin(image, start_address_fw(get_controller(), version));
    block_index = 0;
    last_command.clear();
    emit signal_disable_tab_kn(true, tab_position);
    last_command = firmware_command_bytes(FW_CMD_BLOCK_START);
    transmitting = true;
    enable_buttons(false);
    send_data_to_device(last_command);
}

void widget_update_fw::update_firmware(const QByteArray &reply)
{
    if (reply.isEmpty())
        return;
    qCDebug(lcFirmware) << "void widget_update_fw::update_firmware(const QByteArray&)"
                        << "recieved data:" << reply.toHex();
    if (reply.size() >= 10 && uint8_t(reply.at(0)) == 0xEE && reply.at(1) == 0) {
        const QString ver =
            (QString::number(uint8_t(reply.at(2)), 16) + QString::number(uint8_t(reply.at(5)), 16)).toUpper();
        QString dotted;
        for (int i = 0; i < ver.size(); ++i) {
            dotted += ver.at(i);
            if (i < 3 && i + 1 < ver.size())
                dotted += QLatin1Char('.');
        }
        const quint32 id = qFromBigEndian<quint32>(reply.constData() + 6);
        set_progress(0);
        add_text_log(tr("счетчик найден - ID:") + QString::number(id) + QStringLiteral("  VER:") + dotted);
    }
    file_fw_update_read_data(reply);
}

void widget_update_fw::send_block()
{
    // block_index is not advanced here; a zero result for the block does that. After a refusal or
    // a reconnect the same call therefore builds the same block again.
    const QByteArray packet = block_packet(image, block_index);
    last_command = packet;
    transmitting = true;
    qCDebug(lcFirmware) << "sending block:" << packet.toHex() << "block index=" << block_index
                        << "blocks count:" << image.size() / BLOCK_PROTOCOL_SIZE;
    send_via_vendor_channel(packet);
}

void widget_update_fw::send_verify()
{
    last_command = firmware_command_bytes(FW_CMD_BLOCK_VERIFY);
    transmitting = true;
    send_via_vendor_channel(last_command);
    // The bar stops at 99 until the device confirms the image.
    set_progress(99);
}

// Steps through the block protocol by the answer's second byte: 0x30 answers the start, 0x31 a
// block and 0x32 the verification. Byte 2 is the result, with 0 for success; an answer of two
// bytes counts as 0.
void widget_update_fw::file_fw_update_read_data(const QByteArray &reply)
{
    if (reply.size() < 2 || uint8_t(reply.at(0)) != 0xEF)
        return;
    if (image.size() < BLOCK_PROTOCOL_SIZE) {
        // Not an image of this update (a start refuses shorter files): the exchange ends, the tabs come back.
        end_with_error(tr("Файл прошивки не читается или пуст: ") + selected_path);
        return;
    }
    const uint8_t code = reply.size() > 2 ? uint8_t(reply.at(2)) : 0;
    // block_mode_resume tells from last_command whether the start or the verification is still
    // open, so an answered command must not stay there. The next send fills it again.
    last_command.clear();
    switch (uint8_t(reply.at(1))) {
    case 0x30:
        if (code != 0) {
            command_refused(code);
            break;
        }
        block_index = 0;
        block_refusals = 0;
        send_block();
        no_answer_count = 0;
        set_progress(1);
        break;
    case 0x31:
        if (code == 0) {
            ++block_index;
            block_refusals = 0;
        } else if (code == 1)
            add_text_log(tr("Несовпадение контрольной суммы"));
        else if (code == 3)
            add_text_log(tr("Отправленный блок данных больше ") + QString::number(BLOCK_PROTOCOL_SIZE));
        else
            add_text_log(tr("Неизвестная ошибка при отправке блока данных. Код: 0x") + QString::number(code, 16),
                         log_error);
        // A block is sent again after a refusal, but not for ever: the device that keeps refusing it ends the
        // update at that block.
        if (code != 0 && ++block_refusals >= block_refusals_max) {
            command_refused(code);
            break;
        }
        if (qint64(block_index) * BLOCK_PROTOCOL_SIZE < image.size()) {
            send_block();
            no_answer_count = 0;
            enable_buttons(false);
            set_progress(int(qint64(block_index) * 98 / (image.size() / BLOCK_PROTOCOL_SIZE + 1) + 1));
        } else {
            send_verify();
        }
        break;
    case 0x32: {
        if (code == 0) {
            set_progress(100);
            transmitting = false;
            remove_updates_folder();
            reboot_meter();
            emit signal_disable_tab_kn(false, tab_position);
            enable_buttons(true);
            break;
        }
        // Any result but 0 ends the update through image_refused, code 3 included, although its
        // text says that the version is already installed.
        QString text;
        switch (code) {
        case 1:
            text = tr("Ошибка чтения заголовка обновления");
            break;
        case 2:
            text = tr("Ошибка CRC заголовка. Повторите обновление");
            break;
        case 3:
            text = tr("Уже обновлено на текущую версию");
            break;
        case 4:
            text = tr("Ошибка CRC заголовка обновления. Повторите обновление");
            break;
        case 5:
            text = tr("Ошибка размера файла прошивки");
            break;
        default:
            text = tr("Ошибка обновления. код: 0x") + QString::number(code, 16);
            break;
        }
        image_refused(text);
        break;
    }
    default:
        break;
    }
}

void widget_update_fw::block_mode_resume()
{
    const QByteArray start = firmware_command_bytes(FW_CMD_BLOCK_START);
    const QByteArray verify = firmware_command_bytes(FW_CMD_BLOCK_VERIFY);
    // An unanswered start or verification is sent again as it was. In other cases block_index
    // still names the block without a confirmed result, so the transfer goes on from there.
    if (last_command == start || last_command == verify) {
        add_text_log(tr("Отправка ") + hex_lower(last_command));
        transmitting = true;
        send_via_vendor_channel(last_command);
        return;
    }
    if (qint64(block_index) * BLOCK_PROTOCOL_SIZE < image.size()) {
        send_block();
        add_text_log(tr("Прошивка..."));
        enable_buttons(false);
        set_progress(int(qint64(block_index) * 98 / (image.size() / BLOCK_PROTOCOL_SIZE + 1) + 1));
        return;
    }
    add_text_log(tr("Команда на верификацию"));
    send_verify();
}

// ---------------------------------------------------------------------------------------------- differential

int widget_update_fw::make_diff_flash_session(const QString &new_path, const QString &old_path)
{
    // The old packets go first, so a failure below leaves an empty list and not the packets of an
    // earlier update.
    clear_packets_for_end_to_diff_wirmwaring();
    QFile new_file(new_path);
    QFile old_file(old_path);
    if (!new_file.open(QIODevice::ReadOnly) || !old_file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray new_image = new_file.readAll();
    const QByteArray old_image = old_file.readAll();
    if (new_image.isEmpty() || old_image.isEmpty())
        return -1;
    diff_packets = make_diff_packets(new_image, old_image, start_address_fw(MC_MAIN, version), meter_number);
    // The total is kept apart because the list shrinks as packets are answered, and the progress
    // needs both numbers.
    packets_total = uint32_t(diff_packets.size());
    return 0;
}

void widget_update_fw::clear_packets_for_end_to_diff_wirmwaring()
{
    diff_packets.clear();
    packets_total = 0;
}

// Builds the packets and prepares the update without sending. first_packet_pending makes
// resume_after_reconnect send the first packet once proceed_firmwaring is called.
void widget_update_fw::update_fw_differencial(const QString &fname_old_fw, const QString &fname_new_fw,
                                              bool is_user_agreed)
{
    file_queue.clear();
    if (make_diff_flash_session(fname_new_fw, fname_old_fw) != 0 || diff_packets.empty()) {
        qCDebug(lcFirmware) << "Error on load differencial firmware!";
        add_text_log(tr("Ошибка при загрузке дифференциальной прошивки. Файлы: ") + fname_old_fw +
                         QStringLiteral(", ") + fname_new_fw,
                     log_error);
        return;
    }
    update_mode = mode_kestorfix;
    if (!is_user_agreed)
        log_update_requirement();
    enable_buttons(false);
    transmitting = true;
    awaiting_answer = false;
    first_packet_pending = true;
    differential = true;
    add_text_log(tr("Выбран файл из БД: ") + fname_old_fw);
    add_text_log(tr("Выбран файл из БД: ") + fname_new_fw);
    add_text_log(tr("Загрузка дифференцированного обновления прошивки с помощью Kestorfix"));
    // Both images are already turned into packets in memory, so the files are no longer needed.
    // The folder goes too if nothing else is left in it.
    QFile::remove(fname_old_fw);
    QFile::remove(fname_new_fw);
    QDir().rmdir(USPD_Helper::get_path_for_updates() + firmware_folder);
}

void widget_update_fw::start_differential_from_archive(const QString &path)
{
    add_text_log(tr("Загрузка дифференцированного обновления прошивки с помощью Kestorfix"));
    add_text_log(tr("Выбран файл: ") + path);
    differential = true;
    // The archive unpacks into a folder of its own that goes away with this function, whatever happens.
    QTemporaryDir unpack;
    int error = 0;
    if (!unpack.isValid() || !ZipController::extract_all_from_archive(QDir(unpack.path()), QFile(path), error) ||
        error != 0) {
        end_with_error(tr("Ошибка при распаковке *.2bin файла") + path);
        return;
    }
    // The images are expected in a folder named like the archive: for fw1.2bin they are looked for
    // in fw1.
    const QDir folder(QDir(unpack.path()).filePath(QFileInfo(path).completeBaseName()));
    const QFileInfoList files = folder.entryInfoList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    if (files.size() != 2) {
        qCDebug(lcFirmware) << "Wrong firmware files count:" << files.size();
        end_with_error(tr("Неверное количествой файлов прошивок в *.2bin-файле ") + path);
        return;
    }
    bool ok_first = false;
    bool ok_second = false;
    const Version_Communication_Soft v1 = version_from_image_name(files.at(0).fileName(), &ok_first);
    const Version_Communication_Soft v2 = version_from_image_name(files.at(1).fileName(), &ok_second);
    if (!ok_second) {
        qCDebug(lcFirmware) << "Unknown firmware versions in 2bin file!" << files.at(0).fileName()
                            << files.at(1).fileName();
        end_with_error(tr("Неизвестная версия прошивки в *.2bin-файле ") + path);
        return;
    }
    // The newer version is the target and the other the base that the meter must be running. With
    // equal versions, the first file by name counts as the new one.
    const bool first_is_new = !(v1 < v2);
    const QString new_path = files.at(first_is_new ? 0 : 1).absoluteFilePath();
    const QString old_path = files.at(first_is_new ? 1 : 0).absoluteFilePath();
    if (make_diff_flash_session(new_path, old_path) != 0 || diff_packets.empty()) {
        qCDebug(lcFirmware) << "Error on load differencial firmware!";
        end_with_error(tr("Ошибка при загрузке дифференциальной прошивки. Файлы: ") + old_path + QStringLiteral(", ") +
                       new_path);
        return;
    }
    enable_buttons(false);
    start_differencial_flashing_firmware();
}

void widget_update_fw::start_differencial_flashing_firmware()
{
    qCDebug(lcFirmware) << "Start differencial flashing firmware";
    first_packet_pending = false;
    send_differential_packet();
}

void widget_update_fw::send_differential_packet()
{
    // The packet stays at the front of the list until its answer is accepted, because
    // parse_differencial_fw_data reads the operation and the expected answer from it.
    if (diff_packets.empty())
        return;
    last_command = diff_packets.front().data;
    transmitting = true;
    // With 150 of 200 packets left, the bar shows 100 - 75 = 25. The lower limit of 1 keeps the
    // division defined when the total is 0.
    set_progress(int(100 - qint64(diff_packets.size()) * 100 / qMax<uint32_t>(packets_total, 1)));
    send_data_to_device(last_command);
    if (diff_packets.size() == 1) {
        // The check and restart, sent only after the check passed: the device restarts and answers nothing.
        finished_successfully();
        add_text_log(tr("Применение прошивки, перезапуск устройства"));
        show_reconnect_box();
        emit signal_disconnect();
    }
}

void widget_update_fw::proceed_differencial_flashing_firmware()
{
    if (diff_packets.empty()) {
        qCDebug(lcFirmware) << "Differencial firmwaring completed";
        set_progress(100);
        return;
    }
    // Nothing has been sent yet, so the front packet goes out and must not be removed as if it had
    // been answered.
    if (first_packet_pending) {
        first_packet_pending = false;
        emit signal_stop_keep_alive();
        send_differential_packet();
        return;
    }
    // The front packet has been answered and is dropped; the one behind it is sent next and
    // becomes the one that the next answer is read against.
    diff_packets.pop_front();
    if (diff_packets.empty()) {
        qCDebug(lcFirmware) << "Differencial firmwaring completed";
        set_progress(100);
        return;
    }
    send_differential_packet();
}

// Reads the answer to the front packet (take_answer has matched them); true when the update goes on.
bool widget_update_fw::parse_differencial_fw_data(const QByteArray &reply)
{
    // An answer without data has passed take_answer, so it acknowledges the packet, and the update
    // goes on.
    if (reply.isEmpty() || (reply.size() == 1 && reply.at(0) == 0) || diff_packets.empty())
        return true;
    const SEND_PACKET_model &packet = diff_packets.front();
    if (is_family(uint8_t(reply.at(0)), 0xD5, 0xDB, 0xB5)) {
        if (reply.size() >= 2 && reply.at(1) != 0) {
            command_refused(uint8_t(reply.at(1)));
            return false;
        }
        return true;
    }
    const uint8_t op = packet.data.size() >= 4 ? uint8_t(packet.data.at(3)) : 0;
    if (op == OP_RANGE) {
        // The range query answers with the CRC of the firmware the meter runs: patching another image than the
        // update's old one would leave a broken firmware behind.
        if (reply.size() == 4) {
            // All four bytes are compared with the answer worked out when the packets were built.
            // This length is handled before the status test below, because here byte 2 belongs to
            // the CRC and is not a status.
            if (reply == packet.expected_answer)
                return true;
            qCDebug(lcFirmware) << "Old firmware CRC differs:" << reply.toHex() << "expected"
                                << packet.expected_answer.toHex();
            image_refused(
                tr("Прошивка счетчика не совпадает с исходной прошивкой обновления. Обновление остановлено."));
            return false;
        }
        if (reply.size() >= 3 && reply.at(2) != 0) {
            command_refused(uint8_t(reply.at(2)));
            return false;
        }
        image_refused(tr("Не удалось проверить прошивку счетчика. Принят пакет: ") + hex_lower(reply));
        return false;
    }
    const int status = reply.size() >= 3 ? uint8_t(reply.at(2)) : 0;
    // A zero status, or an answer too short to carry one, lets the next packet go out.
    if (status == 0)
        return true;
    if (op == OP_CHECK || op == OP_CHECK_RESTART) {
        // The check refused the patched image: no check-and-restart follows.
        image_refused(tr("Ошибка обновления. Код результата обновления: ") + QString::number(status));
        return false;
    }
    command_refused(status);
    return false;
}
