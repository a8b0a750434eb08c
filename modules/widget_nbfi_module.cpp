/*
 * Settings page of an NB-Fi module that reads and writes its parameters one command at a time. A
 * read or a write fills a queue, start_queue sends its head, and each accepted answer is decoded
 * if it belongs to a read, after which send_next_request removes the head and sends the next one.
 * The head stays queued while its answer is awaited, because it tells what the answer means.
 * Values last read are kept beside the controls, so a write sends only what differs and then
 * restarts the module. Answers to abandoned commands are tracked by `owed` so that they are not
 * taken for later ones.
 */
#include "modules/widget_nbfi_module.h"

#include "core/message_boxes.h"
#include "core/owed_answers.h"
#include "modules/modules_log.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QtMath>

#include <algorithm>
#include <vector>

namespace {

// The cloud NB-Fi service delivers a downlink and its answer within minutes at worst.
constexpr int default_answer_timeout_ms = 180000;
// First byte of a refusal; the byte after it is compared with the second byte of the command in
// flight.
constexpr uint8_t refusal_head = 0xF5;

// Accepts the heads ED, EE and EF. The cast matters because a signed char would make these values
// negative and the range test would fail.
bool is_module_answer(const QByteArray &answer)
{
    if (answer.isEmpty())
        return false;
    const uint8_t head = uint8_t(answer.at(0));
    return head >= 0xED && head <= 0xEF;
}

} // namespace

// Builds the controls first, then the layout, and makes the connections last, so that filling the
// lists does not call the slots.
NBFiModuleWgt::NBFiModuleWgt(QWidget *parent) : QWidget(parent)
{
    lbl_number = new QLabel(this);
    lbl_firmware = new QLabel(this);

    // Item data carries the module's code in each list, and the rest of the page goes by that data
    // and not by the item's position.
    cmb_work_mode = new QComboBox(this);
    cmb_work_mode->addItem(tr("Прозрачный"), int(WORK_MODE_TRANSPARENT));
    cmb_work_mode->addItem(QStringLiteral("Tervo5"), int(WORK_MODE_TERVO5));

    edt_password = new QLineEdit(this);
    edt_password->setToolTip(tr("Пароль высокого уровня."));
    // The meter's high-level password is shown only while it is being edited.
    edt_password->setEchoMode(QLineEdit::PasswordEchoOnEdit);

    spn_address = new QSpinBox(this);
    spn_address->setRange(0, 65535);

    cmb_stop_bits = new QComboBox(this);
    cmb_stop_bits->addItem(QStringLiteral("1"), int(RS485_STOP_ONE));
    cmb_stop_bits->addItem(QStringLiteral("1.5"), int(RS485_STOP_ONE_HALF));
    cmb_stop_bits->addItem(QStringLiteral("2"), int(RS485_STOP_TWO));

    // Even and Space are listed ahead of Odd and Mark, so positions differ from codes: Even is
    // item 1 with code 2. Using the index as the code would set the wrong parity.
    cmb_parity = new QComboBox(this);
    cmb_parity->addItem(QStringLiteral("NoParity"), int(RS485_PARITY_NONE));
    cmb_parity->addItem(QStringLiteral("EvenParity"), int(RS485_PARITY_EVEN));
    cmb_parity->addItem(QStringLiteral("OddParity"), int(RS485_PARITY_ODD));
    cmb_parity->addItem(QStringLiteral("SpaceParity"), int(RS485_PARITY_SPACE));
    cmb_parity->addItem(QStringLiteral("MarkParity"), int(RS485_PARITY_MARK));

    // Exactly the rates the module has codes for, item data the code; 9600 baud is chosen at start.
    cmb_speed = new QComboBox(this);
    // An unordered map has no fixed order, so the pairs are sorted; with the rate first in the
    // pair, the list runs from 300 to 115200.
    std::vector<std::pair<unsigned, int>> rates;
    for (const auto &row : baudrates)
        rates.emplace_back(row.second, int(row.first));
    std::sort(rates.begin(), rates.end());
    for (const auto &rate : rates)
        cmb_speed->addItem(QString::number(rate.first), rate.second);
    cmb_speed->setCurrentIndex(cmb_speed->findData(int(RS485_BAUD_9600)));

    spn_retries = new QSpinBox(this);
    spn_retries->setRange(0, nbfi_module::retries_max);

    cmb_read_type = new QComboBox(this);
    cmb_read_type->addItem(tr("Построчно"), int(READ_PROFILE_BY_ROW));
    cmb_read_type->addItem(tr("За период"), int(READ_PROFILE_BY_PERIOD));

    chk_sync_clock = new QCheckBox(tr("Синхронизировать время ПУ по NBFi"), this);
    btn_read = new QPushButton(tr("Считать"), this);
    btn_write = new QPushButton(tr("Записать"), this);

    // Each control here may meet a value from the module that it cannot show. Its note label is
    // paired with it so that the row loop below can place the note beside it.
    const std::pair<QWidget *, QLabel *> notes[] = {
        {cmb_stop_bits, settings_ui::keep_list(kept_stop_bits, cmb_stop_bits, this, "note_stop_bits")},
        {cmb_parity, settings_ui::keep_list(kept_parity, cmb_parity, this, "note_parity")},
        {cmb_speed, settings_ui::keep_list(kept_speed, cmb_speed, this, "note_speed")},
        {spn_retries, settings_ui::keep_spin_box(kept_retries, spn_retries, this, "note_retries")},
    };

    auto *grid = new QGridLayout;
    const std::pair<QString, QWidget *> rows[] = {
        {tr("Номер модуля:"), lbl_number},
        {tr("Версия прошивки:"), lbl_firmware},
        {tr("Режим работы модуля:"), cmb_work_mode},
        {tr("Пароль для подключения к ПУ:"), edt_password},
        {tr("Адрес для подключения к ПУ:"), spn_address},
        {tr("Настройка RS-485: Стоп биты:"), cmb_stop_bits},
        {tr("Четность:"), cmb_parity},
        {tr("Скорость:"), cmb_speed},
        {tr("Количество повторных попыток отправки суточного профиля:"), spn_retries},
        {tr("Способ чтения табличных данных:"), cmb_read_type},
    };
    int row = 0;
    for (const auto &r : rows) {
        grid->addWidget(new QLabel(r.first, this), row, 0);
        grid->addWidget(r.second, row, 1);
        // Only four controls have a note; in the other rows the third column stays empty.
        for (const auto &note : notes)
            if (note.first == r.second)
                grid->addWidget(note.second, row, 2);
        ++row;
    }
    grid->addWidget(chk_sync_clock, row++, 0, 1, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btn_read);
    buttons->addWidget(btn_write);
    buttons->addStretch();
    grid->addLayout(buttons, row, 0, 1, 2);
    auto *outer = new QVBoxLayout(this);
    outer->addLayout(grid);
    outer->addStretch();

    const std::pair<QWidget *, const char *> names[] = {
        {lbl_number, "lblNumber"},         {lbl_firmware, "lblFirmware"},   {cmb_work_mode, "cmbWorkMode"},
        {edt_password, "edtPassword"},     {spn_address, "spnAddress"},     {cmb_stop_bits, "cmbStopBits"},
        {cmb_parity, "cmbParity"},         {cmb_speed, "cmbSpeed"},         {spn_retries, "spnRetries"},
        {cmb_read_type, "cmbReadType"},    {chk_sync_clock, "chkSyncClock"}, {btn_read, "btnRead"},
        {btn_write, "btnWrite"}};
    for (const auto &n : names)
        n.first->setObjectName(QLatin1String(n.second));

    // The timer limits the wait for the command in flight, while `owed` has its own wait for
    // answers to abandoned commands; both start from the same default.
    answer_timer = new QTimer(this);
    answer_timer->setSingleShot(true);
    answer_timer->setInterval(default_answer_timeout_ms);
    connect(answer_timer, &QTimer::timeout, this, &NBFiModuleWgt::answer_timed_out);
    owed = new OwedAnswers(QStringLiteral("NB-Fi module"), default_answer_timeout_ms, this);

    connect(btn_read, &QPushButton::clicked, this, &NBFiModuleWgt::read_all);
    connect(btn_write, &QPushButton::clicked, this, &NBFiModuleWgt::write_all);
    connect(cmb_work_mode, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &NBFiModuleWgt::work_mode_changed);
    // Called by hand because the first item was selected before the connection was made, so no
    // signal has set the password and address fields to match it.
    work_mode_changed(cmb_work_mode->currentIndex());
}

// Changes both waits together, so that an abandoned command is given as long to answer as a live
// one.
void NBFiModuleWgt::set_answer_timeout_ms(int ms)
{
    answer_timer->setInterval(ms);
    owed->set_wait_ms(ms);
}

int NBFiModuleWgt::answer_timeout_ms() const
{
    return answer_timer->interval();
}

// The index argument is not used; the mode comes from the item data. Password and address can be
// edited only in Tervo5 mode, which is also the only mode in which write_all sends them.
void NBFiModuleWgt::work_mode_changed(int)
{
    const bool tervo5 = cmb_work_mode->currentData().toInt() == WORK_MODE_TERVO5;
    edt_password->setEnabled(tervo5);
    spn_address->setEnabled(tervo5);
}

void NBFiModuleWgt::read_all()
{
    // Kept as well as shown, because start_queue may replace the text with a waiting notice and
    // puts this one back once the owed answers are in.
    exchange_text = tr("Считывание...");
    emit set_text_info(exchange_text);
    emit signal_disable_tab(true, 0);
    queue.clear();
    // The bare table rows serve as reads, which is how is_write later tells them from writes.
    for (NBFi_Module_Requests r : {NBFI_MODULE_INFO, NBFI_MODULE_WORK_MODE, NBFI_MODULE_METER_PASSWORD,
                                   NBFI_MODULE_METER_ADDRESS, NBFI_MODULE_RS485, NBFI_MODULE_FLAGS,
                                   NBFI_MODULE_DAY_PROFILE_RETRIES})
        queue.emplace_back(r, nbfi_module::command(r));
    start_queue();
}

// Takes the encoded bytes, since the module's field is 16 bytes and not 16 letters. With UTF-8 as
// the local encoding, nine Cyrillic letters take 18 bytes and are refused.
bool NBFiModuleWgt::password_is_valid(const QByteArray &encoded)
{
    if (encoded.isEmpty()) {
        MessageBoxes::critical(this, tr("Пустой пароль"), tr("Пароль не может быть пустым."));
        return false;
    }
    if (encoded.size() > nbfi_module::password_size) {
        MessageBoxes::critical(this, tr("Пароль слишком длинный."), tr("Пароль не может быть больше 16 символов."));
        return false;
    }
    return true;
}

// Queues a command for each setting that differs from the value last read, then sends the queue.
// With no difference nothing is sent, and neither the success message nor the restart is armed.
void NBFiModuleWgt::write_all()
{
    qCDebug(lcModules) << "Write all parameters";
    queue.clear();
    exchange_text = tr("Запись настроек...");
    emit set_text_info(exchange_text);

    const int work_mode = cmb_work_mode->currentData().toInt();
    // One encoding both ways: the password is checked, sent and compared in the bytes the module holds.
    const QByteArray password = edt_password->text().toLocal8Bit();
    // Checked even when the password has not changed, and before anything is queued, so a bad
    // password stops the whole write.
    if (work_mode == WORK_MODE_TERVO5 && !password_is_valid(password))
        return;
    if (work_mode != read_work_mode)
        queue.emplace_back(NBFI_MODULE_WORK_MODE, nbfi_module::write_work_mode(WorkModes(work_mode)));
    if (work_mode == WORK_MODE_TERVO5) {
        if (password != read_password)
            queue.emplace_back(NBFI_MODULE_METER_PASSWORD, nbfi_module::write_password(password));
        if (spn_address->value() != read_address)
            queue.emplace_back(NBFI_MODULE_METER_ADDRESS, nbfi_module::write_address(uint16_t(spn_address->value())));
    }
    // A line setting the module holds and the lists do not is given back while its list is not edited; the module
    // takes the listed codes only, so the three go out together only once every list shows an item.
    const int speed = int(kept_speed.value(settings_ui::list_value(cmb_speed)));
    const int parity = int(kept_parity.value(settings_ui::list_value(cmb_parity)));
    const int stop_bits = int(kept_stop_bits.value(settings_ui::list_value(cmb_stop_bits)));
    // One command carries all three codes, so a change in any of them writes the other two again.
    if (speed != read_speed_code || parity != read_parity || stop_bits != read_stop_bits) {
        if (cmb_speed->currentIndex() < 0 || cmb_parity->currentIndex() < 0 || cmb_stop_bits->currentIndex() < 0) {
            // Drops the commands queued above as well, so that the module is not left with half of
            // the settings written.
            queue.clear();
            settings_ui::ask_for_a_choice(this, tr("Настройка RS-485"));
            return;
        }
        queue.emplace_back(NBFI_MODULE_RS485, nbfi_module::write_rs485(speed, parity, stop_bits));
    }
    const int sync = chk_sync_clock->isChecked() ? 1 : 0;
    const int read_type = cmb_read_type->currentData().toInt();
    // Both settings share one flags byte, so a change in either sends both: synchronisation on
    // with reading by row goes out as 0x01.
    if (sync != read_sync_clock || read_type != read_read_type)
        queue.emplace_back(NBFI_MODULE_FLAGS, nbfi_module::write_flags(sync, ReadProfileGenericType(read_type)));
    const int64_t retries = kept_retries.value(spn_retries->value());
    if (retries != read_retries)
        queue.emplace_back(NBFI_MODULE_DAY_PROFILE_RETRIES, nbfi_module::write_retries(uint8_t(retries)));
    if (queue.empty())
        return;
    // Armed only once there is something to send. send_next_request acts on both flags when the
    // queue runs out, and end_with_failure clears them.
    show_success_at_end = true;
    reboot_at_end = true;
    start_queue();
}

// Begins an exchange with whatever the caller has queued. It first settles what the previous
// exchange left behind, then sends the head at once or after the owed answers have come or their
// wait is over.
void NBFiModuleWgt::start_queue()
{
    refused_reads.clear();
    progress = 0;
    // Seven reads give steps of 14 that add up to 98, and six writes give steps of 17 that add up
    // to 102; send_next_request caps the sum at 100 and reports 100 at the end.
    progress_step = queue.empty() ? 30 : qRound(100.0 / double(queue.size()));
    emit progress_changed(progress);
    if (queue.empty())
        return;
    emit signal_disable_tab(true, 0);
    if (in_flight) {
        // The command still out (a restart the engineer did not wait for) is given up: its answer is owed.
        qCDebug(lcModules) << "NB-Fi module: a new exchange replaces the command in flight";
        answer_timer->stop();
        in_flight = false;
        owed->owe();
    }
    owed->cancel_hold();
    // One command on the link at a time: an answer still owed would otherwise be taken for this exchange's.
    const bool held = owed->hold([this](bool all_in) {
        if (!all_in)
            qCDebug(lcModules) << "NB-Fi module: the owed answer did not come, going on";
        // Runs later, when the queue may have been emptied or a command may already be out.
        // Without the test send_head would take the front of an empty queue or put a second
        // command on the link.
        if (queue.empty() || in_flight)
            return;
        if (all_in)
            emit set_text_info(exchange_text);
        send_head();
    });
    if (held) {
        qCDebug(lcModules) << "NB-Fi module: waiting for the answer owed to an abandoned command";
        emit set_text_info(tr("Ожидание ответа модуля на прежнюю команду..."));
        return;
    }
    send_head();
}

// Needs a queue that is not empty. The flag and the timer are set before the signal, because a
// directly connected receiver could deliver the answer before emit returns, and data_recieved
// takes nothing as an answer while in_flight is false.
void NBFiModuleWgt::send_head()
{
    in_flight = true;
    answer_timer->start();
    emit send_data(queue.front().second);
}

QString NBFiModuleWgt::what(const Request &request)
{
    QString name;
    switch (request.first) {
    case NBFI_MODULE_INFO:
        name = tr("номер и версия прошивки модуля");
        break;
    case NBFI_MODULE_METER_PASSWORD:
        name = tr("пароль для подключения к ПУ");
        break;
    case NBFI_MODULE_METER_ADDRESS:
        name = tr("адрес для подключения к ПУ");
        break;
    case NBFI_MODULE_RS485:
        name = tr("настройка RS-485");
        break;
    case NBFI_MODULE_WORK_MODE:
        name = tr("режим работы модуля");
        break;
    case NBFI_MODULE_FLAGS:
        name = tr("синхронизация времени ПУ и способ чтения табличных данных");
        break;
    case NBFI_MODULE_REBOOT:
        // Returns without a prefix, since a restart is neither a read nor a write of a setting.
        return tr("перезагрузка модуля");
    case NBFI_MODULE_DAY_PROFILE_RETRIES:
        name = tr("количество повторных попыток отправки суточного профиля");
        break;
    }
    return (is_write(request.second) ? tr("запись: ") : tr("чтение: ")) + name;
}

// A write has a payload after the command bytes and so equals no table row: EF 89 is a read, EF 89
// 01 a write. The restart command is a table row itself and gives false, so callers that care test
// for it separately.
bool NBFiModuleWgt::is_write(const QByteArray &sent)
{
    for (const auto &row : NBFiModuleRequests)
        if (row.second == sent)
            return false;
    return true;
}

void NBFiModuleWgt::data_recieved(const QByteArray &answer)
{
    if (answer.isEmpty())
        return;
    // A refusal needs its second byte for the comparison below; a lone F5 is dropped by the next
    // test.
    const bool refusal = uint8_t(answer.at(0)) == refusal_head && answer.size() > 1;
    // Other side links share this signal: only the module's answers (led by ED, EE or EF, or its refusal F5) count.
    if (!refusal && !is_module_answer(answer))
        return;
    // An answer owed to a command given up is dropped; with none in flight nothing else is taken.
    bool fits = in_flight;
    // A refusal must name the command in flight: F5 89 fits EF 89 01, while F5 8B does not and is
    // left for `owed` to sort out as not fitting.
    if (fits && refusal && !queue.empty())
        fits = answer.at(1) == queue.front().second.at(1);
    switch (owed->sort(answer, QByteArray(), fits)) {
    case OwedAnswers::Verdict::Take:
        take_answer(answer);
        return;
    case OwedAnswers::Verdict::Owed:
        qCDebug(lcModules) << "NB-Fi module: late answer to an abandoned command dropped" << answer.toHex(' ');
        return;
    // A parked answer is not lost: if no other arrives before the timer runs out, answer_timed_out
    // takes it.
    case OwedAnswers::Verdict::Parked:
    case OwedAnswers::Verdict::Ignore:
        return;
    }
}

// Handles an answer accepted for the command in flight, either straight from data_recieved or from
// the parked one after a timeout. The answer must not be empty, as its first byte is read without
// a test.
void NBFiModuleWgt::take_answer(const QByteArray &answer)
{
    if (queue.empty()) {
        // The queue was emptied under the command in flight (a write with nothing to send): its answer ends it.
        answer_timer->stop();
        in_flight = false;
        return;
    }
    // A copy and not a reference, because refused() may clear the queue and still needs the
    // request for its message.
    const Request head = queue.front();
    if (uint8_t(answer.at(0)) == refusal_head && answer.size() > 1) {
        refused(head);
        return;
    }
    // Taken as the answer to the command in flight; the module does not always repeat the command's second byte.
    answer_timer->stop();
    in_flight = false;
    // The answer to a write only confirms it and its content is not looked at. Values in the read_
    // fields therefore change on reads alone.
    if (!is_write(head.second))
        decode(head.first, answer);
    send_next_request();
}

void NBFiModuleWgt::refused(const Request &head)
{
    // The module refuses the command: after a write or a restart nothing more is sent, nothing is reported as done
    // and the module is not restarted; a refused read leaves its field as it was and the read goes on.
    qCWarning(lcModules) << "NB-Fi module refused request" << int(head.first);
    answer_timer->stop();
    // Cleared before end_with_failure, which would otherwise count an answer as owed although the
    // refusal was that answer.
    in_flight = false;
    // The restart is named explicitly because is_write gives false for it.
    if (head.first == NBFI_MODULE_REBOOT || is_write(head.second)) {
        end_with_failure(tr("Модуль отклонил команду"));
        MessageBoxes::critical(this, tr("Ошибка записи"),
                               tr("Модуль не принял команду (%1). Обмен прерван.").arg(what(head)));
        return;
    }
    // Collected rather than shown at once, so that the read ends with a single message listing all
    // refused items.
    refused_reads << what(head);
    send_next_request();
}

void NBFiModuleWgt::answer_timed_out()
{
    if (!in_flight)
        return;
    // An answer kept back as possibly owed: no later one came, so it was this command's own.
    if (const std::optional<QByteArray> parked = owed->take_parked()) {
        take_answer(*parked);
        return;
    }
    // The queue was emptied while the command was out, so there is no request to report; its
    // answer is only noted as owed.
    if (queue.empty()) {
        in_flight = false;
        owed->owe();
        return;
    }
    // Copied before end_with_failure clears the queue, since the message still names the request.
    const Request head = queue.front();
    qCWarning(lcModules) << "NB-Fi module: no answer to request" << int(head.first);
    end_with_failure(tr("Нет ответа от модуля"));
    MessageBoxes::critical(this, tr("Нет ответа от модуля"),
                           tr("Модуль не ответил на команду (%1). Обмен прерван.").arg(what(head)));
}

// A value without an item changes neither the list nor `stored`, so write_all goes on comparing
// with the last value that had an item.
void NBFiModuleWgt::select_data(QComboBox *box, int value, int &stored)
{
    const int index = box->findData(value);
    if (index < 0)
        return;
    box->setCurrentIndex(index);
    stored = value;
}

// Unlike select_data, stores the value even when the list has no item for it, so that an unedited
// unknown setting compares as unchanged in write_all.
void NBFiModuleWgt::show_kept(QComboBox *box, settings_ui::KeptValue &kept, int value, int &stored)
{
    settings_ui::show_kept(box, kept, value);
    stored = value;
}

// Puts the answer to a read into the controls and into the read_ fields that write_all compares
// with. Where the decoder's result is tested, an answer that is too short leaves both as they
// were.
void NBFiModuleWgt::decode(NBFi_Module_Requests request, const QByteArray &answer)
{
    switch (request) {
    case NBFI_MODULE_INFO: {
        nbfi_module::ModuleInfo info;
        if (nbfi_module::module_info_from_answer(answer, info)) {
            lbl_firmware->setText(QString::number(info.major) + QLatin1Char('.') + QString::number(info.minor));
            lbl_number->setText(QString::number(info.number));
        }
        break;
    }
    case NBFI_MODULE_METER_PASSWORD:
        // The raw bytes are kept for comparison, and the field shows them decoded with the same
        // local encoding that write_all uses to encode.
        read_password = nbfi_module::password_from_answer(answer);
        edt_password->setText(QString::fromLocal8Bit(read_password));
        break;
    case NBFI_MODULE_METER_ADDRESS: {
        uint16_t address = 0;
        if (nbfi_module::address_from_answer(answer, address)) {
            spn_address->setValue(address);
            read_address = address;
        }
        break;
    }
    case NBFI_MODULE_RS485: {
        nbfi_module::Rs485 rs;
        nbfi_module::rs485_from_answer(answer, rs);
        show_kept(cmb_speed, kept_speed, rs.speed_code, read_speed_code);
        show_kept(cmb_parity, kept_parity, rs.parity, read_parity);
        show_kept(cmb_stop_bits, kept_stop_bits, rs.stop_bits, read_stop_bits);
        break;
    }
    case NBFI_MODULE_WORK_MODE: {
        WorkModes mode = WORK_MODE_TRANSPARENT;
        if (nbfi_module::work_mode_from_answer(answer, mode))
            select_data(cmb_work_mode, mode, read_work_mode);
        break;
    }
    case NBFI_MODULE_FLAGS: {
        bool sync = false;
        ReadProfileGenericType type = READ_PROFILE_BY_ROW;
        if (nbfi_module::flags_from_answer(answer, sync, type)) {
            chk_sync_clock->setChecked(sync);
            read_sync_clock = sync ? 1 : 0;
            select_data(cmb_read_type, type, read_read_type);
        }
        break;
    }
    case NBFI_MODULE_DAY_PROFILE_RETRIES: {
        uint8_t count = 0;
        if (nbfi_module::retries_from_answer(answer, count)) {
            settings_ui::show_kept(spn_retries, kept_retries, count);
            read_retries = count;
        }
        break;
    }
    // The answer to a restart carries no setting; it arrives here because is_write does not count
    // the restart as a write.
    case NBFI_MODULE_REBOOT:
        break;
    }
}

// Removes the finished head and sends the next command, or closes the exchange once the queue is
// empty: it unlocks the tab, reports refused reads, then confirms a write and starts the restart.
void NBFiModuleWgt::send_next_request()
{
    if (!queue.empty())
        queue.pop_front();
    progress += progress_step;
    emit progress_changed(std::min(progress, 100));
    if (!queue.empty()) {
        send_head();
        return;
    }
    answer_timer->stop();
    emit signal_disable_tab(false, 0);
    emit set_text_info(tr("Готов"));
    emit progress_changed(100);
    if (!refused_reads.isEmpty()) {
        const QString refused_list = refused_reads.join(QStringLiteral("; "));
        refused_reads.clear();
        MessageBoxes::warning(this, tr("Чтение настроек"), tr("Модуль не выдал: %1.").arg(refused_list));
    }
    if (show_success_at_end) {
        show_success_at_end = false;
        MessageBoxes::information(this, tr("Запсиь настроек"), tr("Запись настроек произведена успешно."));
    }
    // The flag is cleared first because the restart is an exchange of its own that ends here
    // again; left set, it would restart the module over and over.
    if (reboot_at_end) {
        reboot_at_end = false;
        reboot_module();
    }
}

// Ends an exchange early and returns the page to idle. Clearing the two end flags keeps a failed
// write from being reported as done, or followed by a restart, when a later exchange finishes.
void NBFiModuleWgt::end_with_failure(const QString &status)
{
    if (in_flight) {
        // The module may still answer the command given up: that answer is owed to it and dropped when it comes.
        in_flight = false;
        owed->owe();
    }
    answer_timer->stop();
    owed->cancel_hold();
    queue.clear();
    refused_reads.clear();
    show_success_at_end = false;
    reboot_at_end = false;
    emit signal_disable_tab(false, 0);
    emit set_text_info(status);
    emit progress_changed(0);
}

// Replaces the queue with the single restart command, which runs through the same path as the
// other commands and has the same timeout.
void NBFiModuleWgt::reboot_module()
{
    qCDebug(lcModules) << "Reboot module...";
    queue.clear();
    queue.emplace_back(NBFI_MODULE_REBOOT, nbfi_module::command(NBFI_MODULE_REBOOT));
    start_queue();
    // start_queue has just locked the tab; it is unlocked at once so that the engineer need not
    // wait for the restart to be answered. An exchange begun meanwhile gives the restart up in
    // start_queue.
    emit signal_disable_tab(false, 0);
}

// Resets the exchange without a message and without touching the tab lock or the progress. Of the
// settings shown, only the number, the firmware version and the password are wiped.
void NBFiModuleWgt::module_disconnected()
{
    // Nothing is owed by a link that is gone.
    answer_timer->stop();
    owed->clear();
    in_flight = false;
    refused_reads.clear();
    queue.clear();
    show_success_at_end = false;
    reboot_at_end = false;
    lbl_number->clear();
    lbl_firmware->clear();
    edt_password->clear();
    // Cleared along with the field, so that a password typed afterwards differs from the stored
    // one and is sent in Tervo5 mode.
    read_password.clear();
}
