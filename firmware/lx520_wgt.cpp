/*
 * Reads, writes and resets the adapter's settings and runs its firmware update, over a serial link
 * with AT commands or over TCP with binary frames, as use_tcp says. An exchange is a queue whose
 * head is the one request in flight: the answer is handled, the head removed and the next request
 * sent, until the empty queue ends the exchange. The flags queue_running, is_writing and
 * is_fw_updating tell which exchange is going on, and so who handles answers and timeouts. A
 * request given up leaves a debt in owed, which keeps its late answer from being taken for a later
 * request's. The version read from the adapter lengthens the running read and, through gate(),
 * decides which settings can be written. An update empties the queues, sends through the same
 * send_request and ends in firmwaring_complete.
 */
#include "firmware/lx520_wgt.h"

#include "connection/lx520_serial_connector.h"
#include "core/message_boxes.h"
#include "dlms/uspd_helper.h"
#include "firmware/lx520_fields_wgt.h"
#include "firmware/lx520_log.h"
#include "firmware/zep_info.h"
#include "firmware/zip_controller.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Characters that would end or split the value of an AT command.
const QString kAtBreakers = QStringLiteral("\",=\r\n");

// Takes out every quote and not just an outer pair, so it also works on a whole list such as
// "a","b".
QString quotes_removed(QString text)
{
    return text.remove(QLatin1Char('"'));
}

// The adapter's answer to a command it refused: its last line is "ERROR" (in place of "OK").
bool is_refusal(const QByteArray &answer)
{
    // ERROR must stand on a line of its own. A line that merely ends with the word, such as "X
    // ERROR", is no refusal.
    const QByteArray text = answer.trimmed();
    return text == "ERROR" || text.endsWith("\nERROR");
}

QByteArray quoted(const QString &text)
{
    // Nothing is escaped here, so a text must have passed write_allowed before it is put into a
    // command.
    return '"' + text.toUtf8() + '"';
}

// A code of a one-byte list read as a number: a number outside the byte becomes 255, which names no item.
template <typename Code> Code byte_code(qlonglong value)
{
    return Code(value < 0 || value > 0xFF ? 0xFF : value);
}
} // namespace

LX520Wgt::LX520Wgt(QWidget *parent) : QWidget(parent)
{
    qRegisterMetaType<FrequencyRangeCountry>("FrequencyRangeCountry");
    auto *layout = new QVBoxLayout(this);
    auto *buttons = new QHBoxLayout;
    create_buttons(buttons);

    // A single-shot timer that send_request restarts for each request, so the interval limits the
    // wait for one answer and not for the whole exchange.
    answer_timer = new QTimer(this);
    answer_timer->setSingleShot(true);
    answer_timer->setInterval(DEFAULT_ANSWER_MS);
    connect(answer_timer, &QTimer::timeout, this, &LX520Wgt::answer_missing);

    // The protocol and the tab share this one ledger. Debts of TCP requests are paid by the
    // protocol as frames arrive, those of serial requests by data_from_lx520_read.
    owed = new OwedAnswers(QStringLiteral("LX520"), DEFAULT_ANSWER_MS, this);
    protocol = new tcp_zep1::LX520_TCP_Protocol(this);
    protocol->set_owed_answers(owed);
    connect(protocol, &tcp_zep1::LX520_TCP_Protocol::send_to_tcp_lx520, this, &LX520Wgt::send_request);
    connect(protocol, &tcp_zep1::LX520_TCP_Protocol::device_info_recieved, this, &LX520Wgt::set_device_info);
    connect(protocol, &tcp_zep1::LX520_TCP_Protocol::sim_settings_recieved, this, &LX520Wgt::set_sim_settings);
    connect(protocol, &tcp_zep1::LX520_TCP_Protocol::nbfi_params_recieved, this, &LX520Wgt::set_nbfi_params);
    connect(protocol, &tcp_zep1::LX520_TCP_Protocol::zep_module_state_recieved, this,
            &LX520Wgt::set_zep_module_state);
    connect(protocol, &tcp_zep1::LX520_TCP_Protocol::progress_bar_value_changed, this, &LX520Wgt::progress_changed);
    connect(protocol, &tcp_zep1::LX520_TCP_Protocol::add_text_to_log_update, this,
            &LX520Wgt::add_text_to_log_update);
    connect(protocol, &tcp_zep1::LX520_TCP_Protocol::firmwaring_complete, this, &LX520Wgt::firmwaring_complete);
    connect(protocol, &tcp_zep1::LX520_TCP_Protocol::zep_number_recieved, this, &LX520Wgt::set_zep_number);
    connect(protocol, &tcp_zep1::LX520_TCP_Protocol::frequency_range_recieved, this, &LX520Wgt::set_frequency_range);
    connect(protocol, &tcp_zep1::LX520_TCP_Protocol::answer_complete, this, &LX520Wgt::tcp_answer_complete);

    connect(&updater, &Firmware_LX520_Updater::signal_write_data_to_tervo5, this,
            &LX520Wgt::write_data_to_lx520_on_update_fw_via_serial);
    connect(&updater, &Firmware_LX520_Updater::signal_progress_bar_value_changed, this, &LX520Wgt::progress_changed);
    connect(&updater, &Firmware_LX520_Updater::firmwaring_complete, this, &LX520Wgt::firmwaring_complete);
    connect(&updater, &Firmware_LX520_Updater::add_text_to_log_update, this, &LX520Wgt::add_text_to_log_update);

    lbl_version = new QLabel(this);
    lbl_plan = new QLabel(this);
    lbl_number = new QLabel(this);
    auto *labels = new QFormLayout;
    labels->addRow(tr("Версия прошивки:"), lbl_version);
    labels->addRow(tr("Частотный диапазон:"), lbl_plan);
    labels->addRow(tr("Заводской номер ЗЕП:"), lbl_number);

    fields_wgt = new LX520FieldsWgt(this);
    info = new ZEP_Info(this);
    auto *row = new QHBoxLayout;
    row->addWidget(fields_wgt);
    row->addWidget(info);
    row->addStretch();

    layout->addLayout(labels);
    layout->addLayout(row);
    layout->addLayout(buttons);
    layout->addStretch();

    // Images that an earlier run left unpacked must not be mistaken for freshly extracted ones.
    remove_zep_updates_folder();
}

LX520Wgt::~LX520Wgt() = default;

void LX520Wgt::set_answer_timeout_ms(int ms)
{
    // Two waits change together: the timer's for the request in flight and the ledger's for the
    // answer of an abandoned one.
    answer_timer->setInterval(ms);
    owed->set_wait_ms(ms);
}

int LX520Wgt::answer_timeout_ms() const
{
    return answer_timer->interval();
}

void LX520Wgt::send_request(const QByteArray &bytes)
{
    // The updaters watch the answers of an update themselves.
    if (is_fw_updating)
        answer_timer->stop();
    else
        answer_timer->start();
    // The timer is set before the emit. If the answer is delivered during the emit, it stops the
    // timer; started afterwards, the timer would run with nothing awaited.
    emit request_lx520_data(bytes);
}

void LX520Wgt::answer_missing()
{
    // During an update the updaters judge a missing answer, and with no exchange running there is
    // nothing to give up.
    if (is_fw_updating || !queue_running)
        return;
    // An answer kept back as possibly owed: no later one came, so it was this request's own.
    if (!use_tcp) {
        if (const std::optional<QByteArray> parked = owed->take_parked()) {
            // The queue moves on as if the answer had just arrived, so the exchange continues
            // without an error message.
            take_serial_answer(*parked);
            return;
        }
    }
    qCWarning(lcLx520) << "LX520: no answer within" << answer_timer->interval() << "ms, exchange ended";
    // The exchange is ended before the message is shown. A message box can run its own event loop,
    // and bytes or a disconnect arriving there must find the queue already empty.
    abandon_exchange();
    MessageBoxes::critical(this, tr("Модем ЗЕП-1"), tr("Модем не ответил на запрос. Обмен прерван."));
}

void LX520Wgt::abandon_exchange()
{
    answer_timer->stop();
    // Whatever comes later for the abandoned request is dropped: nothing is in flight any more. Over TCP the
    // answers do not name their request, so the protocol drops the next answer frame as the one owed.
    if (use_tcp && !tcp_queue.isEmpty())
        owed->owe();
    else if (!use_tcp && !request_queue.isEmpty())
        owed->owe(request_queue.first().second.trimmed());
    // An exchange still waiting for an earlier owed answer does not start.
    owed->cancel_hold();
    // The queues may be emptied only after the debt is recorded, because their heads tell whether
    // a request was in flight and, over the serial link, which command it was.
    request_queue.clear();
    tcp_queue.clear();
    // These flags describe the exchange being dropped. A reread_after_queue left set, for example,
    // would start an extra read at the end of the next exchange.
    is_writing = false;
    write_failed = false;
    refused_blocks.clear();
    reread_after_queue = false;
    read_by_button = false;
    set_queue_running(false);
}

LX520Wgt::Stopped LX520Wgt::stop_exchange()
{
    // An update is ended by its updater, which knows how far it got, and not by abandon_exchange.
    if (is_fw_updating) {
        stop_update();
        return Stopped::Update;
    }
    if (!queue_running)
        return Stopped::Nothing;
    // Kept in a local, because abandon_exchange clears is_writing before the result is returned.
    const bool writing = is_writing;
    qCInfo(lcLx520) << "LX520" << (writing ? "write" : "read") << "stopped by the engineer";
    abandon_exchange();
    return writing ? Stopped::Write : Stopped::Read;
}

// Returns true when the start was put off; the caller must then not start the exchange itself, as
// the callback will. False means that the caller goes ahead at once.
bool LX520Wgt::wait_out_owed_answer(std::function<void()> start)
{
    // Serial answers repeat their command, so a late one can be told apart when it arrives and the
    // next exchange need not wait.
    if (!use_tcp) {
        owed->not_waited();
        return false;
    }
    // The callback runs after this function has returned, so it holds its own copy of start. Its
    // argument tells whether all owed answers came in or the wait ran out.
    const bool held = owed->hold([this, start](bool all_in) {
        if (all_in) {
            start();
            return;
        }
        // The abandoned request's answer never came: only a new link is sure not to deliver it later.
        qCWarning(lcLx520) << "LX520: the answer of an abandoned request never came, link closed";
        owed->clear();
        set_queue_running(false);
        MessageBoxes::critical(this, tr("Модем ЗЕП-1"),
                               tr("Модем не ответил на прерванный запрос. Соединение закрыто: подключитесь к модему "
                                  "заново."));
        emit disconnect_from_lx520();
    });
    if (!held)
        return false;
    qCDebug(lcLx520) << "LX520: waiting for the answer of the abandoned request before the next exchange";
    // The queues are still empty, but the exchange counts as running: the buttons stay locked, and
    // stop_exchange can cancel the wait through abandon_exchange.
    set_queue_running(true);
    return true;
}

void LX520Wgt::create_buttons(QLayout *layout)
{
    btn_write = new QPushButton(tr("Записать"), this);
    btn_reset = new QPushButton(tr("Сброс настроек"), this);
    btn_read = new QPushButton(tr("Считать"), this);
    connect(btn_write, &QPushButton::clicked, this, &LX520Wgt::btn_write_clicked);
    connect(btn_reset, &QPushButton::clicked, this, &LX520Wgt::btn_reset_to_default_clicked);
    // The button is connected straight to read_lx520_info, which uses sender() to tell a click
    // from a read started by the program.
    connect(btn_read, &QPushButton::clicked, this, &LX520Wgt::read_lx520_info);
    layout->addWidget(btn_write);
    layout->addWidget(btn_reset);
    layout->addWidget(btn_read);
    // The cast is not checked at run time, so the layout passed in must be a QHBoxLayout, as it is
    // in the constructor.
    static_cast<QHBoxLayout *>(layout)->addStretch();
}

QString LX520Wgt::version_text() const
{
    return lbl_version->text();
}

QString LX520Wgt::frequency_plan_text() const
{
    return lbl_plan->text();
}

QString LX520Wgt::zep_number_text() const
{
    return lbl_number->text();
}

QString LX520Wgt::zep_updates_folder_path()
{
    // The folder is named after the archive up to its first dot: "a.dat" gives "a".
    return USPD_Helper::get_path_for_updates() + ZEP_UPDATES_FILE_NAME.section(QLatin1Char('.'), 0, 0);
}

void LX520Wgt::set_suggest_firmware_if_exist(bool on)
{
    suggest_fw = on;
}

void LX520Wgt::set_use_tcp_connection(bool tcp)
{
    use_tcp = tcp;
    // A reset is sent only as a serial command, so over TCP its button stays off.
    // set_queue_running repeats the condition, and the two must agree.
    btn_reset->setEnabled(!tcp && !queue_running);
}

void LX520Wgt::set_queue_running(bool running)
{
    queue_running = running;
    btn_read->setEnabled(!running);
    btn_write->setEnabled(!running);
    btn_reset->setEnabled(!running && !use_tcp);
}

bool LX520Wgt::gate(int minor) const
{
    // True from version 1.minor on; with a major of 2 or more the minor no longer counts. gate(75)
    // accepts 1.75 and 2.0 and refuses 1.74. The answer is meaningful only after the version has
    // been read.
    return version.major >= 2 || (version.major == 1 && version.minor >= minor);
}

void LX520Wgt::clear()
{
    lbl_version->clear();
    lbl_plan->clear();
    lbl_number->clear();
    fields_wgt->clear_data();
    info->reset_all_params();
    emit clear_fw_update_log();
}

// --- connection -------------------------------------------------------------------------------------------------

void LX520Wgt::lx520_connected()
{
    qCDebug(lcLx520) << "LX520 connected";
    is_connected = true;
    // Nothing sent on an earlier link can be answered on this one, so both the debts and a partly
    // received frame are forgotten.
    owed->clear();
    protocol->reset_reader();
}

void LX520Wgt::connection_closing()
{
    // Only marks the coming disconnect as intended. lx520_disconnected takes the mark and clears
    // it.
    link_closing = true;
}

void LX520Wgt::stop_update()
{
    if (!is_fw_updating)
        return;
    qCInfo(lcLx520) << "LX520 firmware update stopped by the engineer";
    // is_fw_updating stays set here. It is cleared in firmwaring_complete, to which both updaters
    // are connected.
    if (use_tcp)
        protocol->get_updater().stop();
    else
        updater.stop();
}

void LX520Wgt::lx520_disconnected()
{
    qCDebug(lcLx520) << "LX520 disconnected";
    // "Closed on purpose" belongs to this disconnect only.
    const bool closed = link_closing;
    link_closing = false;
    is_writing = false;
    fw_check_pending = true;
    // Cleared before the updater hears of the loss: firmwaring_complete looks at this flag and
    // would otherwise ask for a disconnect of a link that is already gone.
    is_connected = false;
    answer_timer->stop();
    owed->clear();
    if (is_fw_updating) {
        // The updater ends the update: the adapter restarting after the reboot request is the success over TCP;
        // otherwise the update was interrupted (firmwaring_complete shows which).
        if (use_tcp)
            protocol->link_lost(closed);
        else
            updater.link_lost(closed);
        // Still set only if the updater did not end the update through firmwaring_complete. The
        // tab then reports the interruption itself, so that the listeners of
        // ZEP_firmwaring_start_stop are released.
        if (is_fw_updating) {
            is_fw_updating = false;
            emit add_text_to_log_update(closed ? tr("Соединение с модемом закрыто, прошивка прервана.")
                                               : tr("Связь с модемом потеряна, прошивка прервана."));
            emit ZEP_firmwaring_start_stop(false);
        }
    }
    protocol->reset_reader();
    request_queue.clear();
    tcp_queue.clear();
    set_queue_running(false);
    clear();
    remove_zep_updates_folder();
}

// --- serial queue -----------------------------------------------------------------------------------------------

QByteArray LX520Wgt::read_request(RequestsLX520 row) const
{
    const QByteArray &text = umapRequestsLX520.at(row);
    // An entry that already has its line end is a complete command and is sent as it stands. Any
    // other is made a query: an entry "AT+X=" becomes "AT+X=?" and the line end.
    return text.endsWith(rn) ? text : text + '?' + rn;
}

void LX520Wgt::append_read(RequestsLX520 row)
{
    request_queue.append({row, read_request(row)});
}

void LX520Wgt::read_lx520_info()
{
    // Asked before any waiting, because sender() names the button only while the slot is being
    // called, not in the delayed callback.
    const bool by_button = qobject_cast<QPushButton *>(sender()) != nullptr;
    if (wait_out_owed_answer([this, by_button] {
            start_read();
            read_by_button = by_button;
        }))
        return;
    start_read();
    read_by_button = by_button;
}

void LX520Wgt::start_read()
{
    set_queue_running(true);
    is_writing = false;
    if (use_tcp) {
        // The device information comes first because its answer holds the version, which can
        // append two more requests while this queue is still running.
        tcp_queue = {TCP_DEVICE_INFO, TCP_SIM1_SETTINGS, TCP_SIM2_SETTINGS, TCP_PARAMETERS, TCP_MODULE_STATE};
        read_info_tcp();
        return;
    }
    request_queue.clear();
    // These rows are asked whatever the version. The others are appended by set_current_version
    // once read_user_9 has been answered.
    for (RequestsLX520 row : {RequestsLX520::lx_at, RequestsLX520::read_user_9, RequestsLX520::user_0,
                              RequestsLX520::user_1, RequestsLX520::user_2, RequestsLX520::user_3,
                              RequestsLX520::user_7, RequestsLX520::user_4, RequestsLX520::user_5})
        append_read(row);
    read_info();
}

void LX520Wgt::log_lx520(const QByteArray &bytes, const QString &label) const
{
    // Commands and answers can hold logins and passwords, so the bytes pass through masked_secrets
    // before they are logged.
    qCDebug(lcLx520).noquote() << QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"))
                               << label << ":" << QString::fromUtf8(LX520SerialConnector::masked_secrets(bytes));
}

// Sends the head but leaves it in the queue, where it marks the request in flight until
// read_next_info removes it. It serves reads, writes, the reset and update pieces alike.
void LX520Wgt::read_info()
{
    if (request_queue.isEmpty())
        return;
    const QByteArray bytes = request_queue.first().second;
    log_lx520(bytes, QStringLiteral("Send to LX-520:"));
    send_request(bytes);
}

void LX520Wgt::data_from_lx520_read(const QByteArray &data)
{
    // Over TCP an owed answer must get through even when the queue is empty, because it is the
    // protocol that pays the debt.
    if (use_tcp) {
        // With nothing in flight and nothing owed the bytes are dropped.
        if (tcp_queue.isEmpty() && !is_fw_updating && owed->empty())
            return;
        // Each complete answer frame reaches tcp_answer_complete, which moves the queue on.
        protocol->data_from_tcp_lx_520_recieved(data);
        return;
    }
    if (request_queue.isEmpty() && owed->empty())
        return;
    // With an update piece at the head, the bytes go to the updater as they come, past the ledger
    // and the queue handling. The head stays where it is.
    if (!request_queue.isEmpty() && request_queue.first().first == RequestsLX520::user_10) {
        log_lx520(data, QStringLiteral("Recieved data from LX-520:"));
        updater.slot_read_data_tervo5(data);
        return;
    }
    // Trimmed like the received lines below, so that line ends play no part in the comparison.
    const QByteArray sent = request_queue.isEmpty() ? QByteArray() : request_queue.first().second.trimmed();
    // An answer repeats its command first. A write's echo holds the value as the adapter took it.
    const auto echoes_sent = [&sent](const QByteArray &line) {
        if (sent.isEmpty())
            return false;
        if (line == sent)
            return true;
        // A write is matched up to its "=": after sending "AT+X=05" the line "AT+X=5" still
        // counts. A query "AT+X=?" must match whole, because its beginning would also fit the echo
        // of a write to the same setting.
        const int eq = sent.indexOf('=');
        return eq >= 0 && sent.mid(eq + 1) != "?" && line.startsWith(sent.left(eq + 1));
    };
    // Lines in front of the echo (a line the adapter sends on its own, "+CREG: 1") are not part of the answer.
    QByteArray answer = data;
    QByteArray echo;
    int offset = 0;
    // offset counts raw bytes, each line with its line feed, so the cut falls exactly on the echo.
    // A leading "+CREG: 1" with its carriage return and line feed moves it to 10.
    for (const QByteArray &line : data.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        // The first line that repeats either the request in flight or an owed one is the echo.
        // Without such a line, echo stays empty and the answer is the whole data.
        if (!trimmed.isEmpty() && (echoes_sent(trimmed) || owed->owes(trimmed))) {
            echo = trimmed;
            if (offset > 0) {
                log_lx520(data.left(offset), QStringLiteral("Lines before the echo of the command dropped:"));
                answer = data.mid(offset);
            }
            break;
        }
        offset += line.size() + 1;
    }
    // A command the adapter refused may be answered "ERROR" alone, without its echo: with no answer owed, it is the
    // answer of the request in flight.
    if (echo.isEmpty() && !request_queue.isEmpty() && owed->empty() && is_refusal(answer)) {
        // The ledger has nothing to sort here, so the refusal is handled at once and the exchange
        // does not run into the timeout.
        take_serial_answer(answer);
        return;
    }
    // The last argument tells whether the echo belongs to the request in flight, so that the
    // ledger can weigh it against the debts.
    switch (owed->sort(answer, echo, echoes_sent(echo))) {
    case OwedAnswers::Verdict::Take:
        take_serial_answer(answer);
        return;
    case OwedAnswers::Verdict::Owed:
        log_lx520(answer, QStringLiteral("Late answer to an abandoned request dropped:"));
        return;
    // The ledger keeps this answer and the timer goes on running. If nothing better comes,
    // answer_missing takes it back with take_parked.
    case OwedAnswers::Verdict::Parked:
        return;
    case OwedAnswers::Verdict::Ignore:
        log_lx520(data, QStringLiteral("Answer not for the request in flight ignored:"));
        return;
    }
}

void LX520Wgt::take_serial_answer(const QByteArray &data)
{
    if (request_queue.isEmpty())
        return;
    const RequestsLX520 row = request_queue.first().first;
    log_lx520(data, QStringLiteral("Recieved data from LX-520:"));
    answer_timer->stop();
    // Handled before the queue moves on, because a version answer appends rows. In the other
    // order, a version row standing last would end the exchange without them.
    handle_serial_reply(row, data);
    read_next_info();
}

void LX520Wgt::handle_serial_reply(RequestsLX520 row, const QByteArray &data)
{
    const int zero = data.indexOf('\0');
    const QString text = QString::fromUtf8(zero < 0 ? data : data.left(zero));
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    // A read brings its value on the second line, whereas the acknowledgement of a write repeats
    // the command with the value on the first. For these rows the echoed value goes into the
    // fields, so they show what the adapter took. The comparison with 11 depends on the numeric
    // order of RequestsLX520.
    const bool echo_value = is_writing && (int(row) <= 11 || row == RequestsLX520::user_17 ||
                                           row == RequestsLX520::user_16 || row == RequestsLX520::user_13);
    if (is_writing) {
        // An acknowledgement repeats the command that was sent.
        const QString head = QString::fromLatin1(umapRequestsLX520.at(row)).trimmed();
        // One acknowledgement without its echo or its OK marks the whole write as failed. The
        // remaining commands are still sent, and end_of_write reports at the end.
        if (!lines.value(0).startsWith(head) || !lines.contains(QStringLiteral("OK")))
            write_failed = true;
    }
    // A refused command carries no value.
    if (is_refusal(data)) {
        qCWarning(lcLx520) << "LX520: the adapter refused" << umapRequestsLX520.at(row).trimmed();
        return;
    }
    // A value needs at least an echo line and one more line after it.
    if (lines.size() < 2)
        return;
    QString value;
    if (echo_value) {
        if (!lines.at(0).contains(QLatin1Char('=')))
            return;
        // Sections count from 0, so "AT+X=5" gives "5". The value ends at a second "=", which is
        // one reason why write_allowed refuses that character.
        value = lines.at(0).section(QLatin1Char('='), 1, 1);
    } else {
        value = lines.at(1);
    }
    switch (row) {
    case RequestsLX520::user_0:
        fields_wgt->set_APN_SideSIM(quotes_removed(value));
        break;
    case RequestsLX520::user_20:
        fields_wgt->set_APN_UpperSIM(quotes_removed(value));
        break;
    case RequestsLX520::user_1:
    case RequestsLX520::user_21: {
        // Login and password are separated by the comma alone once the quotes are gone, so a comma
        // inside either would shift the other. write_allowed keeps commas out of what is written.
        const QStringList pieces = quotes_removed(value).split(QLatin1Char(','));
        if (pieces.size() < 2)
            break;
        if (row == RequestsLX520::user_1) {
            fields_wgt->set_login_SideSIM(pieces.at(0));
            fields_wgt->set_password_SideSIM(pieces.at(1));
        } else {
            fields_wgt->set_login_UpperSIM(pieces.at(0));
            fields_wgt->set_password_UpperSIM(pieces.at(1));
        }
        break;
    }
    case RequestsLX520::user_2: {
        const QStringList pieces = value.split(QLatin1Char(','));
        if (pieces.size() < 2)
            break;
        fields_wgt->set_url(quotes_removed(pieces.at(0)));
        fields_wgt->set_port(pieces.at(1));
        break;
    }
    case RequestsLX520::user_3:
        // toUInt gives 0 for text that is not a number. A number above 255 goes through byte_code
        // and names no item.
        fields_wgt->set_SIM_auth_type_SideSIM(byte_code<SIM_Authorization_Type>(value.toUInt()));
        break;
    case RequestsLX520::user_23:
        fields_wgt->set_SIM_auth_type_UpperSIM(byte_code<SIM_Authorization_Type>(value.toUInt()));
        break;
    case RequestsLX520::user_4:
        // The adapter numbers the networks in its own way: zep_network_type translates what is
        // read, and zep_network_code what is written.
        fields_wgt->set_choosed_network_type_for_4g_2G_NBFi_SideSIM(
            Mobile_Network_Types_for_4G_2G_NBFi(zep_network_type(int(value.toUInt()))));
        break;
    case RequestsLX520::user_24:
        fields_wgt->set_choosed_network_type_for_4g_2G_NBFi_UpperSIM(
            Mobile_Network_Types_for_4G_2G_NBFi(zep_network_type(int(value.toUInt()))));
        break;
    case RequestsLX520::user_7:
        fields_wgt->set_active_SIM(byte_code<SIM_Active>(value.toInt()));
        break;
    case RequestsLX520::user_5:
        fields_wgt->set_heartbeat_interval(static_cast<unsigned short>(value.toUInt()));
        break;
    case RequestsLX520::user_17:
        fields_wgt->set_local_port_tcp_server(static_cast<unsigned short>(value.toUInt()));
        break;
    case RequestsLX520::user_16:
        fields_wgt->set_rs485_baudrate(value.toInt());
        break;
    case RequestsLX520::user_13:
        fields_wgt->set_zep_work_mode(value.toInt());
        break;
    case RequestsLX520::read_user_9:
        lbl_version->setText(value);
        set_current_version(value);
        enable_update_fw_button();
        break;
    case RequestsLX520::read_user_12: {
        const QStringList pieces = value.split(QLatin1Char(','));
        if (pieces.size() < 4)
            break;
        // The serial answer starts with the signal level, whereas the TCP answer has it third. The
        // two branches must not share one order.
        info->set_rssi(pieces.at(0));
        info->set_iccid(pieces.at(1));
        info->set_imei(pieces.at(2));
        info->set_ip(pieces.at(3));
        break;
    }
    case RequestsLX520::read_user_14: {
        const auto code = static_cast<unsigned char>(value.toUInt());
        // A code missing from the map leaves the range shown before.
        if (mapFreqRange.contains(code))
            set_frequency_range(mapFreqRange.value(code));
        break;
    }
    case RequestsLX520::read_user_11:
        set_zep_number(value.toUInt());
        break;
    case RequestsLX520::user_18: {
        const QStringList pieces = value.split(QLatin1Char(','));
        if (pieces.size() < 2)
            break;
        fields_wgt->set_bitrate_code(pieces.at(0).toInt());
        fields_wgt->set_frequency(pieces.at(1).toUInt());
        break;
    }
    default:
        break;
    }
}

void LX520Wgt::read_next_info()
{
    if (!request_queue.isEmpty())
        request_queue.removeFirst();
    if (!request_queue.isEmpty()) {
        read_info();
        return;
    }
    // The flags are taken and cleared before the calls below, which show messages. A message box
    // can run its own event loop, and the state must by then describe a finished exchange.
    const bool was_writing = is_writing;
    read_by_button = false;
    is_writing = false;
    set_queue_running(false);
    if (was_writing)
        end_of_write();
    else
        check_update_zep_firmware();
    // Set by the reset, after which the fields no longer match the adapter. The link is checked
    // because it may have gone while a message was open, and the flag is cleared first so that the
    // new read does not start another.
    if (reread_after_queue && is_connected) {
        reread_after_queue = false;
        read_lx520_info();
    }
}

void LX520Wgt::set_current_version(const QString &text)
{
    // The version is the third word, with one letter in front: in "A B v1.75" the word is "v1.75",
    // mid(1) drops the "v", and the result is major 1, minor 75. Parts after a second dot are
    // ignored. A text of another shape leaves the earlier version in force.
    const QStringList words = text.split(QLatin1Char(' '));
    if (words.size() < 3)
        return;
    const QStringList parts = words.at(2).split(QLatin1Char('.'));
    if (parts.size() < 2)
        return;
    version.major = static_cast<int16_t>(parts.at(0).mid(1).toInt());
    version.minor = static_cast<int16_t>(parts.at(1).toInt());
    fields_wgt->set_version_communication_soft(version);
    // The major version also serves as the type by which check_update_zep_firmware looks for an
    // image.
    zep_type = version.major;
    // This runs while the version request is still the head of the queue, so the requests appended
    // here belong to the same exchange.
    if (use_tcp) {
        if (gate(75))
            tcp_queue << TCP_FREQUENCY_RANGE << TCP_ZEP_NUMBER;
        return;
    }
    // The groups add up: version 1.70 gets these four rows, and 1.75 gets these and the seven
    // below.
    if (gate(65)) {
        for (RequestsLX520 row : {RequestsLX520::user_16, RequestsLX520::user_17, RequestsLX520::user_13,
                                  RequestsLX520::read_user_12})
            append_read(row);
    }
    if (gate(75)) {
        for (RequestsLX520 row : {RequestsLX520::user_20, RequestsLX520::user_21, RequestsLX520::user_23,
                                  RequestsLX520::user_24, RequestsLX520::read_user_14, RequestsLX520::read_user_11,
                                  RequestsLX520::user_18})
            append_read(row);
    }
}

void LX520Wgt::enable_update_fw_button()
{
    // The update button is offered from version 1.60 on.
    emit sgn_enable_update_fw_button(gate(60));
}

void LX520Wgt::set_zep_number(uint32_t number)
{
    lbl_number->setText(QString::number(number));
}

void LX520Wgt::set_frequency_range(FrequencyRangeCountry range)
{
    // A range without a text leaves the label unchanged but is still handed to the fields.
    const auto it = FreqRangeCountryStrMap.find(range);
    if (it != FreqRangeCountryStrMap.end())
        lbl_plan->setText(it->second);
    fields_wgt->set_FrequencyRangeCountry(range);
}

// --- writing ----------------------------------------------------------------------------------------------------

bool LX520Wgt::write_allowed(const Settings_External_Module &sim1, const Settings_External_Module *sim2)
{
    // The interval is optional, and no value means that the field holds nothing usable. Checking
    // it here lets btn_write_clicked dereference it later.
    if (!sim1.heartbeat_interval) {
        MessageBoxes::critical(this, tr("Ошибка"),
                               tr("Период отправки хартбита должен быть числом от 1 до 999 или \"По умолчанию\"."));
        return false;
    }
    // In a TCP frame the texts are closed by zero bytes, so the separators of AT commands have no
    // special meaning there.
    if (use_tcp)
        return true;
    QList<QPair<QString, QString>> texts = {{tr("APN"), sim1.apn},
                                            {tr("Логин"), sim1.login},
                                            {tr("Пароль"), sim1.password},
                                            {tr("Адрес"), sim1.server}};
    // The pointer is null when the version has no commands for the second SIM. Its texts would not
    // be sent, so they must not block the write either.
    if (sim2)
        texts << qMakePair(tr("APN") + QStringLiteral(" SIM2"), sim2->apn)
              << qMakePair(tr("Логин") + QStringLiteral(" SIM2"), sim2->login)
              << qMakePair(tr("Пароль") + QStringLiteral(" SIM2"), sim2->password);
    for (const auto &field : texts) {
        for (QChar c : field.second) {
            if (kAtBreakers.contains(c)) {
                MessageBoxes::critical(this, tr("Ошибка"),
                                       tr("Поле \"%1\" содержит недопустимый символ: кавычку, запятую, \"=\" или "
                                          "перевод строки.")
                                           .arg(field.first));
                return false;
            }
        }
    }
    return true;
}

void LX520Wgt::btn_write_clicked()
{
    if (use_tcp) {
        if (!gate(75)) {
            MessageBoxes::critical(this, tr("Ошибка"),
                                   tr("Запись настроек через TCP-соединение возможна только для прошивок начиная с "
                                      "1.75 и позднее."));
            return;
        }
        // The second SIM is not passed, since over TCP only the interval is checked.
        if (!write_allowed(fields_wgt->get_2g_settings(), nullptr))
            return;
        // True means that the write is already arranged for later; starting it here as well would
        // run it twice.
        if (!wait_out_owed_answer([this] { start_write_tcp(); }))
            start_write_tcp();
        return;
    }
    const Settings_External_Module sim1 = fields_wgt->get_2g_settings();
    const Settings_External_Module sim2 = fields_wgt->get_settings_sim2();
    if (!write_allowed(sim1, gate(75) ? &sim2 : nullptr))
        return;
    // From here on the write is fixed: all commands are built at once from the present fields, and
    // values echoed during the write cannot change those still to be sent.
    is_writing = true;
    write_failed = false;
    refused_blocks.clear();
    set_queue_running(true);
    request_queue.clear();
    // For rows whose table entry lacks only its value: "AT+X=" and 5 give "AT+X=5" with the line
    // end.
    auto add = [this](RequestsLX520 row, const QByteArray &value) {
        request_queue.append({row, umapRequestsLX520.at(row) + value + rn});
    };
    add(RequestsLX520::user_0, quoted(sim1.apn));
    add(RequestsLX520::user_1, quoted(sim1.login) + ',' + quoted(sim1.password));
    add(RequestsLX520::user_2, quoted(sim1.server) + ',' + QByteArray::number(sim1.port));
    add(RequestsLX520::user_3, QByteArray::number(int(sim1.auth_type)));
    add(RequestsLX520::user_7, QByteArray::number(int(sim1.active_sim)));
    add(RequestsLX520::user_4, QByteArray::number(zep_network_code(sim1.network_type_4g_2g)));
    // The interval is known to be present, because write_allowed has returned false without it.
    add(RequestsLX520::user_5, QByteArray::number(*sim1.heartbeat_interval));
    if (gate(65)) {
        add(RequestsLX520::user_16, QByteArray::number(fields_wgt->get_rs485_baudrate()));
        add(RequestsLX520::user_17, QByteArray::number(fields_wgt->get_local_port_tcp_server()));
        add(RequestsLX520::user_13, QByteArray::number(fields_wgt->get_zep_work_mode()));
    }
    // This command takes no value and is sent exactly as it stands in the table, so it does not go
    // through add.
    request_queue.append({RequestsLX520::user_6_on, umapRequestsLX520.at(RequestsLX520::user_6_on)});
    if (gate(75)) {
        add(RequestsLX520::user_20, quoted(sim2.apn));
        add(RequestsLX520::user_21, quoted(sim2.login) + ',' + quoted(sim2.password));
        add(RequestsLX520::user_23, QByteArray::number(int(sim2.auth_type)));
        add(RequestsLX520::user_24, QByteArray::number(zep_network_code(sim2.network_type_4g_2g)));
        add(RequestsLX520::user_18, QByteArray::number(fields_wgt->get_bitrate_code()) + ',' +
                                        QByteArray::number(fields_wgt->get_frequency()));
    }
    // read_info sends whatever is at the head. What makes this a write is the is_writing flag,
    // which changes how the answers are handled.
    read_info();
}

void LX520Wgt::start_write_tcp()
{
    is_writing = true;
    write_failed = false;
    refused_blocks.clear();
    set_queue_running(true);
    // The queue holds only the codes. Each block is built from the fields when its turn comes,
    // after the answer to the one before.
    tcp_queue = {TCP_SIM1_SETTINGS, TCP_SIM2_SETTINGS, TCP_PARAMETERS};
    write_parameters_via_tcp();
}

QString LX520Wgt::tcp_refusal_text(LX520_TCP_Requests block, bool crc_ok, int result)
{
    QString name;
    switch (block) {
    case TCP_SIM1_SETTINGS:
        name = tr("настройки SIM1");
        break;
    case TCP_SIM2_SETTINGS:
        name = tr("настройки SIM2");
        break;
    default:
        name = tr("параметры работы");
        break;
    }
    // With a wrong CRC the result code was not read from the frame, so the text speaks of a
    // damaged answer and shows no code.
    return crc_ok ? tr("Модем отказал: %1. Код ответа: %2").arg(name).arg(result)
                  : tr("Ответ на запись (%1) поврежден.").arg(name);
}

void LX520Wgt::end_of_write()
{
    if (write_failed) {
        QString text = tr("Запись параметров не выполнена: модем не подтвердил часть параметров.");
        // Only TCP writes name their refused blocks; after a serial write the list is empty and
        // the general sentence stands alone.
        for (const QString &refusal : refused_blocks)
            text += QLatin1Char('\n') + refusal;
        MessageBoxes::critical(this, tr("Запись параметров"), text);
    } else {
        MessageBoxes::information(this, tr("Запись параметров"), tr("Запись параметров завершена успешно."));
    }
    write_failed = false;
    refused_blocks.clear();
}

void LX520Wgt::btn_reset_to_default_clicked()
{
    if (use_tcp)
        return;
    set_queue_running(true);
    // The reset does not count as a write, so it ends without a write report. The new values come
    // from the read that follows.
    is_writing = false;
    request_queue.clear();
    request_queue.append({RequestsLX520::user_6_off, umapRequestsLX520.at(RequestsLX520::user_6_off)});
    // Set before sending, because an answer delivered during the call below would already look at
    // it.
    reread_after_queue = true;
    read_info();
}

// --- TCP --------------------------------------------------------------------------------------------------------

void LX520Wgt::read_info_tcp()
{
    if (!tcp_queue.isEmpty())
        protocol->request_info_tcp(tcp_queue.first(), {});
}

void LX520Wgt::tcp_answer_complete(bool crc_ok, int result)
{
    // The answers of an update are judged by the updater, and the tab's queue is empty then.
    if (is_fw_updating || !use_tcp)
        return;
    answer_timer->stop();
    if (is_writing) {
        if (!crc_ok || result != 0) {
            write_failed = true;
            // The head is still the block just answered, because write_next_data_tcp removes it
            // afterwards. A refused block does not stop the others: each failure is noted, and
            // end_of_write lists them together.
            if (!tcp_queue.isEmpty())
                refused_blocks << tcp_refusal_text(tcp_queue.first(), crc_ok, result);
        }
        write_next_data_tcp();
    } else {
        read_next_info_tcp();
    }
}

void LX520Wgt::read_next_info_tcp()
{
    // With an empty queue the answer belongs to no request of the tab, and removeFirst must not be
    // called.
    if (!is_connected || tcp_queue.isEmpty())
        return;
    tcp_queue.removeFirst();
    if (!tcp_queue.isEmpty()) {
        read_info_tcp();
        return;
    }
    set_queue_running(false);
    // A read started by the program stops offering an update once the check has run, since the
    // check clears fw_check_pending. A read by the button offers it each time, and a disconnect or
    // a finished update sets the flag again.
    if (read_by_button || (!fw_update_over_tcp && fw_check_pending))
        check_update_zep_firmware();
    read_by_button = false;
}

void LX520Wgt::write_parameters_via_tcp()
{
    if (tcp_queue.isEmpty())
        return;
    const LX520_TCP_Requests head = tcp_queue.first();
    // Read again for each block, so the values are those on screen when the block is sent.
    const Settings_External_Module sim1 = fields_wgt->get_2g_settings();
    switch (head) {
    case TCP_SIM1_SETTINGS:
    case TCP_SIM2_SETTINGS: {
        const Settings_External_Module sim = head == TCP_SIM1_SETTINGS ? sim1 : fields_wgt->get_settings_sim2();
        protocol->request_info_tcp(head, tcp_zep1::sim_block(sim.auth_type, sim.network_type_4g_2g, sim.apn.toUtf8(),
                                                             sim.login.toUtf8(), sim.password.toUtf8()));
        break;
    }
    case TCP_PARAMETERS: {
        NBFi_Parameters params;
        params.active_sim = sim1.active_sim;
        // The fields are read anew after write_allowed looked at them, so a missing interval has
        // to be allowed for here; it goes out as 0.
        params.heartbeat_interval = sim1.heartbeat_interval.value_or(0);
        params.port = sim1.port;
        params.work_mode = fields_wgt->get_zep_work_mode();
        params.rs485_baudrate = fields_wgt->get_rs485_baudrate();
        // params.bitrate is left alone, because parameters_block sends only the code.
        params.bitrate_code = uint8_t(fields_wgt->get_bitrate_code());
        params.frequency = fields_wgt->get_frequency();
        params.local_port_tcp_server = fields_wgt->get_local_port_tcp_server();
        protocol->request_info_tcp(head, tcp_zep1::parameters_block(params, sim1.server.toUtf8()));
        break;
    }
    default:
        break;
    }
}

void LX520Wgt::write_next_data_tcp()
{
    if (!tcp_queue.isEmpty())
        tcp_queue.removeFirst();
    if (!tcp_queue.isEmpty()) {
        write_parameters_via_tcp();
        return;
    }
    set_queue_running(false);
    if (is_writing)
        end_of_write();
    is_writing = false;
    if (reread_after_queue) {
        reread_after_queue = false;
        read_lx520_info();
    }
}

void LX520Wgt::set_device_info(const tcp_zep1::CDeviceInfo &dev_info)
{
    // The description holds only bytes 0x20 to 0x7D, so Latin-1 reads it unchanged. It then goes
    // the way of the serial version line: label, version, update button.
    const QString text = QString::fromLatin1(dev_info.description.c_str());
    lbl_version->setText(text);
    set_current_version(text);
    enable_update_fw_button();
}

void LX520Wgt::set_sim_settings(LX520_TCP_Requests sim, const QString &apn, const QString &login,
                                const QString &password, int auth_type, int network_type)
{
    // The network type was already translated by the protocol's decode, so it is only cast here,
    // unlike in the serial replies.
    fields_wgt->set_sim_settings(sim, apn, login, password, byte_code<SIM_Authorization_Type>(auth_type),
                                 Mobile_Network_Types_for_4G_2G_NBFi(network_type));
}

void LX520Wgt::set_nbfi_params(const NBFi_Parameters &params)
{
    fields_wgt->set_url(params.url);
    fields_wgt->set_port(QString::number(params.port));
    fields_wgt->set_active_SIM(byte_code<SIM_Active>(params.active_sim));
    fields_wgt->set_local_port_tcp_server(params.local_port_tcp_server);
    fields_wgt->set_rs485_baudrate(params.rs485_baudrate);
    fields_wgt->set_heartbeat_interval(params.heartbeat_interval);
    fields_wgt->set_zep_work_mode(params.work_mode);
    fields_wgt->set_frequency(params.frequency);
    // The fields get the code itself; the rate derived from it is not handed on.
    fields_wgt->set_bitrate_code(params.bitrate_code);
}

void LX520Wgt::set_zep_module_state(const ZEP_Module_State &state)
{
    info->set_rssi(state.rssi);
    info->set_iccid(state.iccid);
    info->set_imei(state.imei);
    info->set_ip(state.ip);
}

// --- firmware ---------------------------------------------------------------------------------------------------

void LX520Wgt::remove_zep_updates_folder()
{
    QDir folder(zep_updates_folder_path());
    if (!folder.exists())
        return;
    // Hidden and system files are listed as well, because rmdir removes only an empty folder. A
    // subfolder would keep the folder in place.
    for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System))
        QFile::remove(folder.absolutePath() + QDir::separator() + name);
    QDir().rmdir(folder.absolutePath());
}

void LX520Wgt::check_update_zep_firmware()
{
    if (!suggest_fw)
        return;
    // Cleared before the archive is opened, so a damaged archive is not reported again by later
    // automatic TCP reads on the same link.
    fw_check_pending = false;
    const QString updates = USPD_Helper::get_path_for_updates();
    // The archive entry is chosen by the beginning of its name: "zep" and then the text for the
    // adapter's type.
    const QString prefix = QStringLiteral("zep") + zep_type_to_str(ZEP_Types(zep_type), QStringLiteral("_"),
                                                                     QLatin1Char('_'));
    int error = 0;
    QString entry;
    const QFile archive(updates + ZEP_UPDATES_FILE_NAME);
    if (!ZipController::extract_archive_by_begin_file_name(QDir(updates), prefix, archive, error, entry)) {
        // A negative error is a damaged archive and is shown to the engineer. Any other failure is
        // treated as having no image and is only logged.
        if (error < 0)
            MessageBoxes::warning(this, tr("Ошибка файла прошивок"),
                                  tr("Файл с прошивкой поврежден. ") + tr("Код ошибки: ") + QString::number(error));
        else
            qCDebug(lcLx520) << "File zep_updates.dat not found!";
        return;
    }
    const QDir folder(zep_updates_folder_path());
    QString path;
    for (const QString &name : folder.entryList(QDir::Files, QDir::NoSort)) {
        const QStringList pieces = name.split(QLatin1Char('_'));
        // The type must be the second piece of a name with at least five: "zep_1_80_a_b" fits type
        // 1. The first fitting file is taken, and the listing is not sorted.
        if (pieces.size() >= 5 && pieces.at(1).toInt() == zep_type) {
            path = folder.absolutePath() + QDir::separator() + name;
            break;
        }
    }
    if (path.isEmpty())
        return;
    // Starts at the last "zep" of the path, because the folder's name may contain the word too.
    // From "zep_1_80_a_b" the pieces "1" and "80" are the image's version.
    const QStringList pieces = path.mid(path.lastIndexOf(QStringLiteral("zep"))).split(QLatin1Char('_'));
    if (pieces.size() < 3)
        return;
    const Version_Communication_Soft image = meter_version_from_str(pieces.at(1), pieces.at(2));
    // The minor decides only between equal majors: 2.1 is newer than 1.90, and 1.80 is not newer
    // than 1.80.
    const bool newer = version.major < image.major || (version.major == image.major && version.minor < image.minor);
    if (!newer) {
        qCDebug(lcLx520) << "No updates for ZEP";
        remove_zep_updates_folder();
        return;
    }
    const QString text = tr("Доступна новая прошивка ЗЕП версии %1").arg(meter_firmware_version_to_str(image)) +
                         tr(". Текущая версия: %1").arg(meter_firmware_version_to_str(version)) + tr(". Обновить?");
    const auto answer = MessageBoxes::question(nullptr, tr("Обновление прошивки ЗЕП"), text,
                                               QMessageBox::Yes | QMessageBox::No);
    if (answer == QMessageBox::Yes) {
        // Keeps read_next_info_tcp from offering an update by itself while this one is under way;
        // firmwaring_complete clears it.
        fw_update_over_tcp = use_tcp;
        emit start_zep_fw_update_on_user_answer(path);
        // The unpacked image stays on disk here, because the update needs it. lx520_disconnected
        // removes the folder later.
        update_fw_file_choosed(path);
    } else {
        remove_zep_updates_folder();
    }
}

void LX520Wgt::update_fw_file_choosed(const QString &file_path)
{
    if (!file_path.isEmpty())
        start_update_fw(file_path);
}

bool LX520Wgt::firmware_file_acceptable(const QString &path) const
{
    // The two updaters have limits of their own, so the same file may be accepted on one link and
    // refused on the other.
    const qint64 limit = use_tcp ? Firmware_LX520_Updater_TCP::MAX_IMAGE : Firmware_LX520_Updater::MAX_IMAGE;
    const QFileInfo info(path);
    QFile file(path);
    // Reading one byte finds a file that exists but cannot be read, which its size would not show.
    // An empty file is refused, and one of exactly the limit is accepted.
    return info.isFile() && info.size() > 0 && info.size() <= limit && file.open(QIODevice::ReadOnly) &&
           !file.read(1).isEmpty();
}

void LX520Wgt::start_update_fw(QStringView path)
{
    // A file that cannot be sent is refused here, before the adapter is asked anything or the link is dropped.
    if (!firmware_file_acceptable(path.toString())) {
        const QString text = file_refused_text(path.toString());
        qCWarning(lcLx520) << "LX520 firmware file refused:" << path;
        emit add_text_to_log_update(text);
        MessageBoxes::critical(nullptr, tr("Прошивка ЗЕП-1"), text);
        return;
    }
    // path is only a view of the caller's string, which may be gone when the callback runs, so the
    // callback holds its own QString.
    const QString file = path.toString();
    // After the wait the whole function runs again, the file check included, since the file may
    // have changed meanwhile.
    if (wait_out_owed_answer([this, file] { start_update_fw(file); }))
        return;
    answer_timer->stop();
    // Must be set before the updater sends anything: send_request looks at it to leave the answer
    // timer off, and tcp_answer_complete to keep out of the update.
    is_fw_updating = true;
    // An earlier request to close must not make a link lost during this update look intended.
    link_closing = false;
    emit ZEP_firmwaring_start_stop(true);
    request_queue.clear();
    tcp_queue.clear();
    set_queue_running(false);
    if (use_tcp) {
        // The file is handed over before the start in both branches, so that the updater knows its
        // image when it begins.
        protocol->set_update_fw(path.toString());
        protocol->start_update();
    } else {
        updater.set_update_fw(path.toString(), true);
        updater.start_update();
    }
}

void LX520Wgt::write_data_to_lx520_on_update_fw_via_serial(const QByteArray &data)
{
    // The queue holds just the latest piece. Its user_10 head is what routes the answer to the
    // updater, and the next piece replaces it instead of read_next_info removing it.
    request_queue.clear();
    request_queue.append({RequestsLX520::user_10, umapRequestsLX520.at(RequestsLX520::user_10) + data + rn});
    read_info();
}

void LX520Wgt::firmwaring_complete(bool ok, int error_code)
{
    qCDebug(lcLx520) << "Firmwaring complete. Result:" << ok;
    // Cleared first, because the disconnect requested below leads to lx520_disconnected, which
    // must not take this finished update for an interrupted one.
    is_fw_updating = false;
    answer_timer->stop();
    const QString reason = use_tcp ? protocol->get_updater().failure_text() : updater.failure_text();
    if (error_code == lx520_update::STOPPED) {
        // Stopped by the engineer before the image was applied: the adapter goes on with its old image and the
        // link stays. Over TCP the answer of the update request in flight is owed; over the serial link an update
        // answer names its command and no read or write takes it.
        if (use_tcp)
            owed->owe();
        request_queue.clear();
    } else {
        request_queue.clear();
        if (is_connected)
            emit disconnect_from_lx520();
    }
    emit ZEP_firmwaring_start_stop(false);
    // Together with the next line this lets the first TCP read after the update check for a newer
    // image again.
    fw_update_over_tcp = false;
    fw_check_pending = true;
    const QString title = tr("Прошивка ЗЕП-1");
    if (ok) {
        MessageBoxes::information(nullptr, title, tr("Прошивка произведена успешно. Переподключите устройство."));
    } else if (error_code == lx520_update::NOT_CONFIRMED) {
        // The outcome is open here, so it is shown as a warning with the updater's reason, and not
        // as a failure with a code.
        MessageBoxes::warning(nullptr, title,
                              tr("Результат прошивки не подтвержден модемом. Переподключите устройство и проверьте "
                                 "версию прошивки.") +
                                  QLatin1Char('\n') + reason);
    } else if (error_code == lx520_update::INTERRUPTED) {
        MessageBoxes::critical(nullptr, title, reason);
    } else if (error_code == lx520_update::STOPPED || error_code == lx520_update::CLOSED) {
        // The engineer's own end is no fault.
        MessageBoxes::information(nullptr, title, reason);
    } else {
        // The error code is shown only for the endings not named above. The updater's reason
        // follows on its own line when there is one.
        QString text = tr("Прошивка не удалась. Код ошибки: ") + QString::number(error_code);
        if (!reason.isEmpty())
            text += QLatin1Char('\n') + reason;
        MessageBoxes::critical(nullptr, title, text);
    }
}
