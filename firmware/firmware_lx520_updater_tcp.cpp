#include "firmware/firmware_lx520_updater_tcp.h"

#include "firmware/lx520_definitions.h"
#include "firmware/lx520_log.h"
#include "firmware/soft_update_struct.h"

#include <QEventLoop>
#include <QFile>
#include <QPointer>

namespace {
constexpr int REBOOT_WAIT_MS = 1000;
} // namespace

Firmware_LX520_Updater_TCP::Firmware_LX520_Updater_TCP(QObject *parent) : QObject(parent)
{
    answer_timer.setSingleShot(true);
    answer_timer.setInterval(DEFAULT_ANSWER_MS);
    connect(&answer_timer, &QTimer::timeout, this, &Firmware_LX520_Updater_TCP::answer_timeout);
}

void Firmware_LX520_Updater_TCP::set_update_fw(const QString &fname_wf, bool)
{
    path = fname_wf;
}

std::deque<QByteArray> Firmware_LX520_Updater_TCP::make_parts(const QByteArray &image)
{
    std::deque<QByteArray> result;
    for (int offset = 0; offset < image.size(); offset += PART_SIZE) {
        QByteArray part;
        part.append(char(offset >> 16)).append(char(offset >> 8)).append(char(offset));
        part.append(image.mid(offset, PART_SIZE));
        result.push_back(part);
    }
    return result;
}

void Firmware_LX520_Updater_TCP::start_update()
{
    ++generation;
    image.clear();
    parts.clear();
    parts_total = 0;
    running = false;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        image = file.read(MAX_IMAGE + 1);
    // An empty, unreadable or oversized file is refused before the adapter is asked anything.
    if (image.isEmpty() || image.size() > MAX_IMAGE) {
        image.clear();
        emit add_text_to_log_update(file_refused_text(path));
        emit firmwaring_complete(false, ERROR_NO_FILE);
        return;
    }
    parts = make_parts(image);
    parts_total = parts.size();
    running = true;
    send(TCP_MEMORY_INFO, QByteArray(), tr("Запрос информации о памяти."));
}

void Firmware_LX520_Updater_TCP::abort()
{
    // Once the image has been checked the adapter restarts and drops the link; the update has succeeded.
    if (running && step == TCP_REBOOT)
        return;
    ++generation;
    running = false;
    answer_timer.stop();
    parts.clear();
}

void Firmware_LX520_Updater_TCP::send(LX520_TCP_Requests cmd, const QByteArray &data, const QString &log_line)
{
    step = cmd;
    if (!log_line.isEmpty())
        emit add_text_to_log_update(log_line);
    if (cmd == TCP_REBOOT)
        answer_timer.stop();
    else
        answer_timer.start();
    emit send_data_to_zep(cmd, data);
}

void Firmware_LX520_Updater_TCP::finish(bool ok, int code)
{
    running = false;
    answer_timer.stop();
    emit firmwaring_complete(ok, code);
}

void Firmware_LX520_Updater_TCP::answer_timeout()
{
    if (!running)
        return;
    qCWarning(lcLx520) << "LX520 TCP update: no answer to request" << step;
    emit add_text_to_log_update(tr("Модем не ответил на запрос %1.").arg(step));
    finish(false, ERROR_NO_ANSWER);
}

void Firmware_LX520_Updater_TCP::slot_read_data_from_zep(const QByteArray &data)
{
    if (!running)
        return;
    answer_timer.stop();
    switch (step) {
    case TCP_MEMORY_INFO: {
        if (data.size() < LX520_MEMORY_INFO_SIZE) {
            emit add_text_to_log_update(tr("Неверный ответ на запрос информации о памяти."));
            finish(false, ERROR_BAD_ANSWER);
            return;
        }
        const auto *b = reinterpret_cast<const uint8_t *>(data.constData());
        start_address = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
        emit progress_bar_value_changed(1);
        send(TCP_RESET_UPDATE_INDEX, QByteArray(), tr("Сброс индекса обновлений."));
        break;
    }
    case TCP_RESET_UPDATE_INDEX:
        send(TCP_WRITE_HEADER, soft_update_to_bytes(make_soft_update(start_address, image)), tr("Запись заголовка."));
        break;
    case TCP_WRITE_HEADER:
        send(TCP_WRITE_BLOCK, parts.front(), tr("Прошивка..."));
        break;
    case TCP_WRITE_BLOCK:
        if (!parts.empty())
            parts.pop_front();
        emit progress_bar_value_changed(int((parts_total - parts.size()) * 100 / parts_total));
        if (parts.empty())
            send(TCP_CHECK_FIRMWARE, QByteArray(), tr("Проверка CRC после прошивки."));
        else
            send(TCP_WRITE_BLOCK, parts.front(), QString());
        break;
    case TCP_CHECK_FIRMWARE: {
        if (data.isEmpty()) {
            answer_timer.start();
            return;
        }
        const int code = static_cast<int8_t>(data.at(0));
        switch (code) {
        case 0: {
            send(TCP_REBOOT, QByteArray(), tr("Перезагрузка."));
            const unsigned started = generation;
            QPointer<Firmware_LX520_Updater_TCP> self(this);
            QEventLoop loop;
            QTimer::singleShot(REBOOT_WAIT_MS, &loop, &QEventLoop::quit);
            loop.exec();
            // The update may have been stopped or started again while waiting.
            if (!self || generation != started || !running)
                return;
            finish(true, 0);
            return;
        }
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
        finish(false, code);
        break;
    }
    default:
        break;
    }
}
