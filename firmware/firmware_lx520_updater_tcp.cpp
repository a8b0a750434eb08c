/*
 * Uploads a firmware image as a chain of requests, with one request in flight at a time.
 * set_update_fw must give the path before start_update, which loads the file, cuts it into parts
 * and sends the first request. From then on answer() drives the chain: it reads `step` to know
 * what was asked, handles the reply and calls send() for the next request. A refusal, a timeout, a
 * stop or a lost link leads to finish(), the one place where a run is closed and reported. After
 * the reboot request control passes from answer() to link_lost() and reboot_timer.
 */
#include "firmware/firmware_lx520_updater_tcp.h"

#include "firmware/lx520_definitions.h"
#include "firmware/lx520_log.h"
#include "firmware/soft_update_struct.h"

#include <QFile>

Firmware_LX520_Updater_TCP::Firmware_LX520_Updater_TCP(QObject *parent) : QObject(parent)
{
    // Both timers are single-shot and are started by send(), so each interval bounds one wait and
    // not the whole update.
    answer_timer.setSingleShot(true);
    answer_timer.setInterval(DEFAULT_ANSWER_MS);
    connect(&answer_timer, &QTimer::timeout, this, &Firmware_LX520_Updater_TCP::answer_timeout);
    reboot_timer.setSingleShot(true);
    reboot_timer.setInterval(DEFAULT_REBOOT_WAIT_MS);
    connect(&reboot_timer, &QTimer::timeout, this, &Firmware_LX520_Updater_TCP::reboot_not_seen);
}

void Firmware_LX520_Updater_TCP::set_update_fw(const QString &fname_wf, bool)
{
    path = fname_wf;
}

// Splits the image into pieces that each start with their own offset, high byte first. An image of
// 130 bytes gives offsets 0, 64 and 128, and the last part carries 2 data bytes because mid()
// stops at the end. An empty image gives an empty queue.
std::deque<QByteArray> Firmware_LX520_Updater_TCP::make_parts(const QByteArray &image)
{
    std::deque<QByteArray> result;
    for (int offset = 0; offset < image.size(); offset += PART_SIZE) {
        QByteArray part;
        // char() keeps the low byte of each shift, so offset 0x012340 becomes 01 23 40. The size
        // limit in start_update keeps offsets within these three bytes.
        part.append(char(offset >> 16)).append(char(offset >> 8)).append(char(offset));
        part.append(image.mid(offset, PART_SIZE));
        result.push_back(part);
    }
    return result;
}

void Firmware_LX520_Updater_TCP::start_update()
{
    answer_timer.stop();
    reboot_timer.stop();
    failure.clear();
    image.clear();
    parts.clear();
    parts_total = 0;
    running = false;
    QFile file(path);
    // Reading one byte more than the limit is enough to recognise an oversized file without
    // loading all of it. If the open fails, the image stays empty and is refused by the same test.
    if (file.open(QIODevice::ReadOnly))
        image = file.read(MAX_IMAGE + 1);
    // An empty, unreadable or oversized file is refused before the adapter is asked anything.
    if (image.isEmpty() || image.size() > MAX_IMAGE) {
        image.clear();
        finish(false, ERROR_NO_FILE, file_refused_text(path));
        return;
    }
    parts = make_parts(image);
    // The total is kept apart because `parts` shrinks as answers arrive, while progress and
    // step_name() need the original number.
    parts_total = parts.size();
    // Must be set before send(): answer() drops everything while `running` is false, even a reply
    // delivered from inside the signal.
    running = true;
    send(TCP_MEMORY_INFO, QByteArray(), tr("Запрос информации о памяти."));
}

void Firmware_LX520_Updater_TCP::link_lost(bool closed)
{
    if (!running)
        return;
    const QString end = closed ? tr("Соединение с модемом закрыто") : tr("Связь с модемом потеряна");
    // The same event means opposite things depending on `step`, so the reboot case has to be
    // tested before the unconfirmed one, which also matches TCP_REBOOT when the link was closed on
    // purpose.
    if (step == TCP_REBOOT && !closed) {
        // The adapter restarts on the reboot request and drops the link.
        finish(true, 0);
    } else if (step == TCP_REBOOT || step == TCP_CHECK_FIRMWARE) {
        finish(false, lx520_update::NOT_CONFIRMED,
               end + tr(" во время проверки прошивки: результат не подтвержден."));
    } else {
        finish(false, closed ? lx520_update::CLOSED : lx520_update::INTERRUPTED,
               end + tr(", прошивка прервана (шаг: %1). Модем продолжает работать на прежней прошивке.")
                         .arg(step_name()));
    }
    // Emptied only after the failure text is built, since step_name() derives the part number from
    // what is left in the queue.
    parts.clear();
}

void Firmware_LX520_Updater_TCP::stop()
{
    if (!running)
        return;
    if (step == TCP_REBOOT || step == TCP_CHECK_FIRMWARE)
        finish(false, lx520_update::NOT_CONFIRMED,
               tr("Прошивка остановлена во время проверки прошивки: результат не подтвержден."));
    else
        finish(false, lx520_update::STOPPED,
               tr("Прошивка остановлена (шаг: %1). Модем продолжает работать на прежней прошивке.").arg(step_name()));
    parts.clear();
}

QString Firmware_LX520_Updater_TCP::step_name() const
{
    switch (step) {
    case TCP_MEMORY_INFO:
        return tr("запрос информации о памяти");
    case TCP_RESET_UPDATE_INDEX:
        return tr("сброс индекса обновлений");
    case TCP_WRITE_HEADER:
        return tr("запись заголовка");
    case TCP_WRITE_BLOCK:
        // The part in flight stays in the queue until it is accepted, hence the plus one: with 10
        // parts in total and 7 left, this is part 4.
        return tr("запись части %1 из %2").arg(parts_total - parts.size() + 1).arg(parts_total);
    case TCP_CHECK_FIRMWARE:
        return tr("проверка CRC после прошивки");
    case TCP_REBOOT:
        return tr("перезагрузка");
    default:
        return QString();
    }
}

void Firmware_LX520_Updater_TCP::reboot_not_seen()
{
    if (!running || step != TCP_REBOOT)
        return;
    qCWarning(lcLx520) << "LX520 TCP update: the adapter did not restart after the reboot request";
    finish(false, lx520_update::NOT_CONFIRMED,
           tr("Модем не перезагрузился после команды перезагрузки: новая прошивка не подтверждена."));
}

// Records the step and starts the right timer before emitting the request. A receiver may answer
// directly from the signal, and answer() must then find the new step and a timer it can stop.
void Firmware_LX520_Updater_TCP::send(LX520_TCP_Requests cmd, const QByteArray &data, const QString &log_line)
{
    step = cmd;
    if (!log_line.isEmpty())
        emit add_text_to_log_update(log_line);
    // The reboot request gets its own wait, because no answer to it is expected.
    if (cmd == TCP_REBOOT) {
        answer_timer.stop();
        reboot_timer.start();
    } else {
        answer_timer.start();
    }
    emit send_data_to_zep(cmd, data);
}

// State is settled before any signal goes out, so a slot on firmwaring_complete already sees
// is_running() false and the final failure_text(). A success clears the text whatever `reason`
// holds.
void Firmware_LX520_Updater_TCP::finish(bool ok, int code, const QString &reason)
{
    running = false;
    answer_timer.stop();
    reboot_timer.stop();
    failure = ok ? QString() : reason;
    if (!failure.isEmpty())
        emit add_text_to_log_update(failure);
    emit firmwaring_complete(ok, code);
}

void Firmware_LX520_Updater_TCP::answer_timeout()
{
    if (!running)
        return;
    qCWarning(lcLx520) << "LX520 TCP update: no answer to request" << step;
    finish(false, ERROR_NO_ANSWER, tr("Модем не ответил на запрос %1 (%2).").arg(step).arg(step_name()));
}

// Data arriving here has no result code of its own and is handled as accepted (0).
void Firmware_LX520_Updater_TCP::slot_read_data_from_zep(const QByteArray &data)
{
    answer(0, data);
}

// Handles the reply to the current step and sends the next request. Replies after the reboot
// request are ignored, so they cannot decide the outcome.
void Firmware_LX520_Updater_TCP::answer(int result, const QByteArray &data)
{
    if (!running || step == TCP_REBOOT)
        return;
    answer_timer.stop();
    if (result != 0) {
        finish(false, result, tr("Модем отказал: %1. Код ответа: %2").arg(step_name()).arg(result));
        return;
    }
    switch (step) {
    case TCP_MEMORY_INFO: {
        if (data.size() < LX520_MEMORY_INFO_SIZE) {
            finish(false, ERROR_BAD_ANSWER, tr("Неверный ответ на запрос информации о памяти."));
            return;
        }
        const auto *b = reinterpret_cast<const uint8_t *>(data.constData());
        // The first four bytes are the address, high byte first: 00 01 20 00 gives 0x00012000.
        // Reading them as unsigned keeps bytes above 0x7F from being sign-extended.
        start_address = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
        emit progress_bar_value_changed(1);
        send(TCP_RESET_UPDATE_INDEX, QByteArray(), tr("Сброс индекса обновлений."));
        break;
    }
    case TCP_RESET_UPDATE_INDEX:
        // The header needs the address taken from the memory information, so that step has to come
        // first.
        send(TCP_WRITE_HEADER, soft_update_to_bytes(make_soft_update(start_address, image)), tr("Запись заголовка."));
        break;
    case TCP_WRITE_HEADER:
        // The queue has at least one part here, because start_update refuses an empty image.
        send(TCP_WRITE_BLOCK, parts.front(), tr("Прошивка..."));
        break;
    case TCP_WRITE_BLOCK:
        if (!parts.empty())
            parts.pop_front();
        // Counted after the accepted part is removed: with 200 parts and 150 left this gives 25
        // percent.
        emit progress_bar_value_changed(int((parts_total - parts.size()) * 100 / parts_total));
        if (parts.empty())
            send(TCP_CHECK_FIRMWARE, QByteArray(), tr("Проверка CRC после прошивки."));
        else
            send(TCP_WRITE_BLOCK, parts.front(), QString());
        break;
    case TCP_CHECK_FIRMWARE: {
        // An empty reply carries no verdict, so the step stays as it is and a full new waiting
        // time begins.
        if (data.isEmpty()) {
            answer_timer.start();
            return;
        }
        // The verdict is read as a signed byte, so 0xFF is reported as -1.
        const int code = static_cast<int8_t>(data.at(0));
        // Only code 0 goes on to the reboot and returns. The other codes add a log line and then
        // fall out to finish(), which passes the code on as the error code.
        switch (code) {
        case 0:
            // Success is reported when the adapter restarts (link_lost); see reboot_not_seen otherwise.
            send(TCP_REBOOT, QByteArray(), tr("Перезагрузка."));
            return;
        case 2:
            emit add_text_to_log_update(QStringLiteral("UPDATE_CRC_STRUCT_ERROR"));
            break;
        case 3:
            emit add_text_to_log_update(QStringLiteral("UPDATE_APP_IS_ACTUAL"));
            break;
        case 4:
            emit add_text_to_log_update(QStringLiteral("UPDATE_CRC_ERROR"));
            break;
        case 5:
            emit add_text_to_log_update(QStringLiteral("UPDATE_END_ADDR_ERROR"));
            break;
        default:
            emit add_text_to_log_update(tr("Код ответа не распознан. Код:") + QString::number(code));
            break;
        }
        finish(false, code, tr("Модем отказал: проверка CRC после прошивки. Код ответа: %1").arg(code));
        break;
    }
    default:
        break;
    }
}
