/*
 * Writes a firmware image to an LX520 adapter over its command channel, one command at a time.
 * Every step records the answer it waits for and sends its command by signal; the matching answer,
 * handed in through slot_read_data_tervo5, starts the next step. The order is memory information,
 * index reset, clearing, header, data blocks, last byte, CRC check and apply. The file has to be
 * set with set_update_fw before start_update. Success, refusal, timeout, lost link and stop all
 * end in finish, which reports the outcome once.
 */
#include "firmware/firmware_lx520_updater.h"

#include "firmware/firmware_commands.h"
#include "firmware/firmware_packets.h"
#include "firmware/lx520_definitions.h"
#include "firmware/lx520_log.h"
#include "firmware/soft_update_struct.h"
#include "firmware/to_std_out.h"
#include "server/at_command_tables.h"

#include <QFile>

namespace {
// Steps whose answer is awaited.
enum Action : int
{
    AWAIT_RESET = 0,
    AWAIT_CLEAR = 1,
    AWAIT_HEADER = 2,
    AWAIT_WRITE = 3,
    AWAIT_END_BYTE = 4,
    AWAIT_APPLY = 5,
    // No answer is awaited in this state: every branch of take_answer drops what arrives.
    APPLIED = 6,
    AWAIT_MEMORY = 7,
    AWAIT_CHECK = 8
};

// Texts of the commands used, from the firmware command table: memory information, reset of the update index,
// indexed operation and apply of controller 0.
QByteArray command_text(int row)
{
    // at() throws when the table has no such row, so the row numbers used below must stay in step
    // with the FirmwareCommands values.
    return umapFirmwareCommands.at(FirmwareCommands(row));
}
QByteArray cmd_memory_info()
{
    return command_text(8);
}
QByteArray cmd_reset_index()
{
    return command_text(4);
}
QByteArray cmd_operation()
{
    return command_text(6);
}
QByteArray cmd_apply()
{
    return command_text(5);
}

// Packs a 21-bit offset into three bytes, its top five bits sharing the first byte with the
// operation. Offset 0x012345 gives OP_WRITE + 0x01, then 0x23 and 0x45. The mask 0x1F keeps the
// offset out of the upper three bits, by which operation_awaited recognises a write.
QByteArray write_op(uint32_t offset)
{
    QByteArray op;
    op.append(char(fw_packets::OP_WRITE + ((offset >> 16) & 0x1F))).append(char(offset >> 8)).append(char(offset));
    return op;
}
} // namespace

Firmware_LX520_Updater::Firmware_LX520_Updater(QObject *parent) : QObject(parent)
{
    // Single shot, as each command sent starts the wait anew and one timeout ends the update.
    answer_timer.setSingleShot(true);
    answer_timer.setInterval(DEFAULT_ANSWER_MS);
    connect(&answer_timer, &QTimer::timeout, this, &Firmware_LX520_Updater::answer_timeout);
}

void Firmware_LX520_Updater::set_update_fw(const QString &path, bool is_kestorfix)
{
    current_path = path;
    if (is_kestorfix)
        update_kind = KESTORFIX;
}

bool Firmware_LX520_Updater::load_fw_data_from_file()
{
    image.clear();
    QFile file(current_path);
    // One byte more than the limit is requested, so an oversized file shows itself by its length
    // without being read whole. It is then dropped, which leaves an empty image as the one sign of
    // failure.
    if (file.open(QIODevice::ReadOnly))
        image = file.read(MAX_IMAGE + 1);
    if (image.size() > MAX_IMAGE)
        image.clear();
    return !image.isEmpty();
}

void Firmware_LX520_Updater::start_update()
{
    answer_timer.stop();
    image.clear();
    last_command.clear();
    failure.clear();
    running = false;
    // Until the memory information is asked for, no answer is awaited: one left over from an earlier update is not
    // taken for this one.
    current_bootloader_action = AWAIT_MEMORY;
    to_std_out(QStringLiteral("Load update via Kestorfix"));
    to_std_out(QStringLiteral("Choosed firmware file:") + current_path);
    // An empty, unreadable or oversized file is refused before the adapter is asked anything.
    if (!load_fw_data_from_file()) {
        refuse_file();
        return;
    }
    running = true;
    request_memory_information();
}

void Firmware_LX520_Updater::refuse_file()
{
    finish(false, ERROR_NO_FILE, file_refused_text(current_path));
}

// The step decides what can be said about the adapter. Before the apply command the old firmware
// is still in use; after it the outcome is unknown, so the result is NOT_CONFIRMED whether the
// link was closed or lost.
void Firmware_LX520_Updater::link_lost(bool closed)
{
    if (!running)
        return;
    if (current_bootloader_action == AWAIT_APPLY)
        finish(false, lx520_update::NOT_CONFIRMED,
               (closed ? tr("Соединение с модемом закрыто") : tr("Связь с модемом потеряна")) +
                   tr(" после команды применения прошивки: модем не подтвердил, что прошивка применена."));
    else if (closed)
        finish(false, lx520_update::CLOSED,
               tr("Соединение с модемом закрыто, прошивка прервана (шаг: %1). Модем продолжает работать на прежней "
                  "прошивке.")
                   .arg(step_name()));
    else
        finish(false, lx520_update::INTERRUPTED,
               tr("Связь с модемом потеряна, прошивка прервана (шаг: %1). Модем продолжает работать на прежней "
                  "прошивке.")
                   .arg(step_name()));
}

void Firmware_LX520_Updater::stop()
{
    // Without a running update there is nothing to report, which also prevents a second completion
    // signal for one that has already ended.
    if (!running)
        return;
    if (current_bootloader_action == AWAIT_APPLY)
        finish(false, lx520_update::NOT_CONFIRMED,
               tr("Прошивка остановлена после команды применения прошивки: модем не подтвердил, что прошивка "
                  "применена."));
    else
        finish(false, lx520_update::STOPPED,
               tr("Прошивка остановлена (шаг: %1). Модем продолжает работать на прежней прошивке.").arg(step_name()));
}

QString Firmware_LX520_Updater::step_name() const
{
    switch (current_bootloader_action) {
    case AWAIT_MEMORY:
        return tr("запрос информации о памяти");
    case AWAIT_RESET:
        return tr("сброс индекса обновлений");
    case AWAIT_CLEAR:
        return tr("очистка области для обновлений");
    case AWAIT_HEADER:
        return tr("запись заголовка");
    case AWAIT_WRITE:
        // Both counters were moved on when the block was sent. Subtracting BLOCK_SIZE gives back
        // the address of the block in flight, and the counter already reads as a number from 1:
        // the first block is shown as block 1 at address 0.
        return tr("запись блока %1 по адресу %2").arg(block_counter).arg(bootloader_address - BLOCK_SIZE);
    case AWAIT_END_BYTE:
        return tr("запись последнего байта");
    case AWAIT_CHECK:
        return tr("проверка CRC после прошивки");
    case AWAIT_APPLY:
        return tr("применение прошивки");
    default:
        return QString();
    }
}

bool Firmware_LX520_Updater::operation_awaited(uint8_t op) const
{
    switch (current_bootloader_action) {
    case AWAIT_CLEAR:
        return op == fw_packets::OP_CLEAR;
    case AWAIT_HEADER:
        return op == fw_packets::OP_HEADER;
    case AWAIT_WRITE:
    case AWAIT_END_BYTE:
        // The low five bits of a write operation belong to the offset and differ from block to
        // block, so only the upper three are compared.
        return (op & 0xE0) == fw_packets::OP_WRITE;
    case AWAIT_CHECK:
        return op == fw_packets::OP_CHECK;
    default:
        return false;
    }
}

// The refused step is still the current one here, so step_name can name it in the reason. The
// adapter's code is passed on as the result of the update.
void Firmware_LX520_Updater::refused(int code)
{
    const QString reason = tr("Модем отказал: %1. Код ответа: %2").arg(step_name()).arg(code);
    to_std_out(QStringLiteral("Update command refused, code ") + QString::number(code));
    finish(false, code, reason);
}

// The timer and the stored command are set before the signal goes out, because a directly
// connected receiver runs inside emit and could deliver the answer at once. For the same reason
// the callers update their step, index and counters before calling this.
void Firmware_LX520_Updater::send(const QByteArray &payload)
{
    sending = true;
    last_command = payload;
    answer_timer.start();
    emit signal_write_data_to_tervo5(payload);
}

// Builds an indexed operation as hex text: the command, the running index as two bytes with the
// high one first, then the operation. With index 1 the text begins "D40001".
QByteArray Firmware_LX520_Updater::d4(const QByteArray &operation) const
{
    QByteArray bytes;
    bytes.append(char(index_bootloader >> 8)).append(char(index_bootloader)).append(operation);
    return cmd_operation() + bytes.toHex();
}

void Firmware_LX520_Updater::request_memory_information()
{
    emit add_text_to_log_update(tr("Запрос информации о памяти."));
    send(cmd_memory_info());
}

void Firmware_LX520_Updater::start_update_bootloader()
{
    // The file is read again here, so the header and all blocks come from this one reading, even
    // if the file has changed since start_update.
    if (!load_fw_data_from_file()) {
        refuse_file();
        return;
    }
    block_counter = 0;
    bootloader_address = 0;
    current_bootloader_action = AWAIT_RESET;
    emit add_text_to_log_update(tr("Сброс индекса обновлений."));
    to_std_out(QStringLiteral("Reset index of bootloader update"));
    send(cmd_reset_index());
}

void Firmware_LX520_Updater::clear_bootloader()
{
    // The index restarts at 1 after the reset and grows by one with every indexed operation:
    // clearing carries 1, the header 2 and the first block 3.
    index_bootloader = 1;
    current_bootloader_action = AWAIT_CLEAR;
    emit add_text_to_log_update(tr("Очистка области для обновлений."));
    to_std_out(QStringLiteral("Clear bootloader..."));
    const QByteArray payload = d4(QByteArray(1, char(fw_packets::OP_CLEAR)));
    ++index_bootloader;
    send(payload);
}

void Firmware_LX520_Updater::write_bootloader_header()
{
    current_bootloader_action = AWAIT_HEADER;
    emit add_text_to_log_update(tr("Запись заголовка."));
    to_std_out(QStringLiteral("Writing bootloader header..."));
    // The header is made from the whole image and the start address, which is known only after the
    // answer to the memory information.
    const QByteArray header = soft_update_to_bytes(make_soft_update(start_address, image));
    const QByteArray payload = d4(QByteArray(1, char(fw_packets::OP_HEADER)) + header);
    ++index_bootloader;
    send(payload);
}

void Firmware_LX520_Updater::write_bootloader_block()
{
    const int offset = int(block_counter) * BLOCK_SIZE;
    // Past the end of the image nothing is sent and the step stays as it is.
    if (offset >= image.size())
        return;
    current_bootloader_action = AWAIT_WRITE;
    // The last piece may be shorter than BLOCK_SIZE and is sent without padding.
    const QByteArray piece = image.mid(offset, BLOCK_SIZE);
    to_std_out(QStringLiteral("Write bootloader block. index_bootloader=%1 block index=%2 bootloader_address%3 "
                              "block size:%4 wbin size=%5")
                   .arg(index_bootloader)
                   .arg(block_counter)
                   .arg(bootloader_address)
                   .arg(piece.size())
                   .arg(image.size()));
    const QByteArray payload = d4(write_op(uint32_t(offset)) + piece);
    ++index_bootloader;
    // During the block steps this address serves the log and step_name; the offset that is sent
    // comes from block_counter.
    bootloader_address += BLOCK_SIZE;
    ++block_counter;
    // Maps the blocks to at most 99 percent, leaving 100 for the CRC result. With ten full blocks
    // and a partial one the divisor is 11: the first block gives 98 / 11 + 1 = 9 and the eleventh
    // gives 99.
    print_progress(int(block_counter) * 98 / (image.size() / BLOCK_SIZE + 1) + 1);
    send(payload);
}

// Sends a single 0xFF as a write of its own to the offset of the last image byte, which is 999 for
// an image of 1000 bytes. The last data block has already covered that offset, so this step must
// come after all blocks.
void Firmware_LX520_Updater::write_bootloader_end_byte()
{
    current_bootloader_action = AWAIT_END_BYTE;
    bootloader_address = uint32_t(image.size() - 1);
    to_std_out(QStringLiteral("write_bootloader_end_byte(). bootloader_address") + QString::number(bootloader_address));
    const QByteArray payload = d4(write_op(bootloader_address) + QByteArray(1, char(0xFF)));
    ++index_bootloader;
    send(payload);
}

void Firmware_LX520_Updater::check_crc()
{
    current_bootloader_action = AWAIT_CHECK;
    emit add_text_to_log_update(tr("Проверка CRC после прошивки."));
    to_std_out(QStringLiteral("Check CRC after wirmwaring..."));
    const QByteArray payload = d4(QByteArray(1, char(fw_packets::OP_CHECK)));
    ++index_bootloader;
    send(payload);
}

void Firmware_LX520_Updater::apply_bootloader_update()
{
    // From here on a timeout, a stop or a lost link is reported as not confirmed, since the
    // adapter may already have acted on the command.
    current_bootloader_action = AWAIT_APPLY;
    emit add_text_to_log_update(tr("Применение прошивки."));
    to_std_out(QStringLiteral("Apply bootloader update"));
    send(cmd_apply());
}

void Firmware_LX520_Updater::print_progress(int percent)
{
    to_std_out(QStringLiteral("Progress: ") + QString::number(percent) + QLatin1Char('%'));
    emit signal_progress_bar_value_changed(percent);
}

// The state is settled before the signal, so a receiver may start the next update from within it.
// Callers must therefore do nothing with the update after this returns.
void Firmware_LX520_Updater::finish(bool ok, int code, const QString &reason)
{
    running = false;
    answer_timer.stop();
    failure = ok ? QString() : reason;
    if (!failure.isEmpty())
        emit add_text_to_log_update(failure);
    emit firmwaring_complete(ok, code);
}

void Firmware_LX520_Updater::answer_timeout()
{
    if (!running)
        return;
    // A block command is long, so only its first 16 hex digits are logged: the command, the index
    // and the start of the operation.
    qCWarning(lcLx520) << "LX520 serial update: no answer to" << last_command.left(16);
    if (current_bootloader_action == AWAIT_APPLY)
        finish(false, lx520_update::NOT_CONFIRMED,
               tr("Модем не ответил на команду применения прошивки: модем не подтвердил, что прошивка применена."));
    else
        finish(false, ERROR_NO_ANSWER, tr("Модем не ответил на команду обновления (%1).").arg(step_name()));
}

void Firmware_LX520_Updater::slot_read_data_tervo5(const QByteArray &reply)
{
    // Data that arrives while no update is running is ignored, including late answers after a stop
    // or timeout.
    if (!sending || !running)
        return;
    // Empty data is no answer, so the timer runs on.
    if (reply.isEmpty()) {
        to_std_out(QStringLiteral("Empty data!"));
        return;
    }
    update_bootloader(reply);
}

void Firmware_LX520_Updater::update_bootloader(const QByteArray &reply)
{
    // Only the text before the first zero byte is examined; the full reply is kept for the log.
    const int nul = reply.indexOf('\0');
    const QString text = QString::fromUtf8(nul < 0 ? reply : reply.left(nul));
    const QString marker = QString::fromLatin1(umapRequestsLX520.at(RequestsLX520::user_10));
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    bool has_marker = false;
    // Several answers may arrive together, the late answer of an abandoned command first: the first answer to the
    // command in flight is taken, in order of arrival.
    for (const QString &line : lines) {
        if (!line.contains(marker))
            continue;
        has_marker = true;
        // The value is what stands between the first and second "=". Once a line is taken the rest
        // of the reply is left alone, because the next command may already be in flight and a
        // leftover line could be mistaken for its answer.
        if (take_answer(line.section(QLatin1Char('='), 1, 1), reply))
            return;
    }
    // "ERROR" has to be a line by itself, and it counts only when no line carries the marker.
    if (!has_marker && lines.contains(QStringLiteral("ERROR"))) {
        // The adapter refused the command as a whole.
        refused(lx520_update::ERROR_REFUSED);
        return;
    }
    if (!has_marker)
        to_std_out(QStringLiteral("Unknown data on write bootloader. data:") + QString::fromLatin1(reply.toHex()));
}

// Returns true when the line answered the command in flight, even if that ended the update, and
// false when the next line should be tried.
bool Firmware_LX520_Updater::take_answer(const QString &value, const QByteArray &reply)
{
    bool ok = false;
    // The first two hex digits repeat the command: "D500" is an answer to the index reset with
    // status 0.
    const int code = value.left(2).toInt(&ok, 16);
    if (!ok || value.size() < 2) {
        to_std_out(QStringLiteral("Unknown data on write bootloader. data:") + QString::fromLatin1(reply.toHex()) +
                   QStringLiteral(" d0:") + value.left(2));
        return false;
    }
    const QByteArray bytes = QByteArray::fromHex(value.toLatin1());
    auto not_awaited = [&] {
        // An answer to another command than the one in flight (left over from an abandoned one) moves nothing.
        to_std_out(QStringLiteral("Answer not awaited, dropped: ") + value.left(16));
    };
    // A nonzero status byte at `at` is the adapter's refusal of the step, which ends the update.
    auto step_refused = [&](int at) {
        // A missing status byte counts as acceptance: "D5" alone moves on, while "D503" ends the
        // update with code 3.
        if (bytes.size() <= at || bytes.at(at) == 0)
            return false;
        refused(uint8_t(bytes.at(at)));
        return true;
    };
    switch (code) {
    case 0xDA: {
        if (current_bootloader_action != AWAIT_MEMORY) {
            not_awaited();
            return false;
        }
        // The timer is stopped only once the answer is known to match, so dropped answers do not
        // extend the wait for the right one.
        answer_timer.stop();
        // Four hex digits, the command and one more byte, are skipped before the memory data
        // begins.
        const QByteArray words = QByteArray::fromHex(value.toLatin1().mid(4));
        if (words.size() < LX520_MEMORY_INFO_SIZE) {
            finish(false, ERROR_BAD_ANSWER, tr("Неверный ответ на запрос информации о памяти."));
            return true;
        }
        const auto *b = reinterpret_cast<const uint8_t *>(words.constData());
        // The first four bytes form the start address, high byte first: 00 01 20 00 gives
        // 0x00012000. The casts make the shifts unsigned, as a shift by 24 could otherwise reach
        // the sign bit of an int.
        start_address = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
        print_progress(1);
        start_update_bootloader();
        return true;
    }
    case 0xD5:
        if (current_bootloader_action != AWAIT_RESET) {
            not_awaited();
            return false;
        }
        answer_timer.stop();
        if (step_refused(1))
            return true;
        clear_bootloader();
        return true;
    case 0xD4: {
        // The operation byte names the operation answered; a bare "D4" acknowledges the one in flight.
        const bool d4_step = current_bootloader_action == AWAIT_CLEAR || current_bootloader_action == AWAIT_HEADER ||
                             current_bootloader_action == AWAIT_WRITE || current_bootloader_action == AWAIT_END_BYTE ||
                             current_bootloader_action == AWAIT_CHECK;
        if (!d4_step || (bytes.size() >= 2 && !operation_awaited(uint8_t(bytes.at(1))))) {
            not_awaited();
            return false;
        }
        // The check is handled apart because its third byte is the result of the CRC comparison
        // and gets its own error text. An answer without that byte leaves the timer running, so a
        // result that never comes still ends in a timeout.
        if (current_bootloader_action == AWAIT_CHECK) {
            if (bytes.size() < 3)
                return false; // the result is still to come
            answer_timer.stop();
            result(value);
            return true;
        }
        answer_timer.stop();
        // In these answers byte 1 is the operation, so the status follows at byte 2; the answers
        // to reset and apply carry it at byte 1.
        if (step_refused(2))
            return true;
        switch (current_bootloader_action) {
        case AWAIT_CLEAR:
            write_bootloader_header();
            return true;
        case AWAIT_HEADER:
            emit add_text_to_log_update(tr("Прошивка..."));
            to_std_out(QStringLiteral("Bootloader firmwaring..."));
            write_bootloader_block();
            return true;
        case AWAIT_WRITE:
            // The counter already includes the acknowledged block, so the product is the offset of
            // the next one. For an image of two and a half blocks, counts 1 and 2 send another
            // block and count 3 goes on to the last byte.
            if (int(block_counter) * BLOCK_SIZE < image.size())
                write_bootloader_block();
            else
                write_bootloader_end_byte();
            return true;
        case AWAIT_END_BYTE:
            check_crc();
            return true;
        default:
            return true;
        }
    }
    case 0xD8:
        if (current_bootloader_action != AWAIT_APPLY) {
            not_awaited();
            return false;
        }
        answer_timer.stop();
        if (step_refused(1))
            return true;
        // The step moves on first, so a repeated apply answer no longer matches an awaited step.
        current_bootloader_action = APPLIED;
        emit add_text_to_log_update(tr("Применение прошивки. Перезагрузка."));
        to_std_out(QStringLiteral("Apply bootloader. Reboot meter"));
        emit signal_disconnect();
        finish(true, 0);
        return true;
    default:
        to_std_out(QStringLiteral("Unknown data on write bootloader. data:") + QString::fromLatin1(reply.toHex()) +
                   QStringLiteral(" d0:") + QString::number(code, 16));
        return false;
    }
}

void Firmware_LX520_Updater::result(const QString &value)
{
    print_progress(100);
    const QByteArray bytes = QByteArray::fromHex(value.toLatin1());
    // take_answer has made sure that the third byte exists. It is read as signed for the result
    // code and as unsigned for the texts: 0xFF is reported as -1 and shown as 255.
    const int code = static_cast<int8_t>(bytes.at(2));
    if (code == 0) {
        // Success only once the adapter acknowledges the apply.
        apply_bootloader_update();
        return;
    }
    const QString number = QString::number(static_cast<uint8_t>(bytes.at(2)));
    to_std_out(QStringLiteral("Error update. Result update code: ") + number);
    emit add_text_to_log_update(tr("Ошибка обновления. Код обновления: ") + number);
    finish(false, code, tr("Модем отказал: проверка CRC после прошивки. Код ответа: %1").arg(number));
}
