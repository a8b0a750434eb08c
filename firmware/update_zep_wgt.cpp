/*
 * Shows a read-only log and a button that asks for a firmware file and passes its path on through
 * fw_file_choosed. No transfer happens here: the slots let other code write to the log and switch
 * the button.
 */
#include "firmware/update_zep_wgt.h"

#include "core/message_boxes.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextEdit>
#include <QTime>
#include <QVBoxLayout>

UpdateZEPWgt::UpdateZEPWgt(QWidget *parent) : QWidget(parent)
{
    log = new QTextEdit(this);
    log->setReadOnly(true);
    btn_update = new QPushButton(tr("Обновить прошивку"), this);
    connect(btn_update, &QPushButton::clicked, this, &UpdateZEPWgt::btn_update_fw_clicked);
    // The row has no parent until addLayout hands it to the vertical layout, which then owns it.
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(btn_update);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(log);
    layout->addLayout(row);
}

bool UpdateZEPWgt::is_update_fw_button_enabled() const
{
    return btn_update->isEnabled();
}

QString UpdateZEPWgt::log_text() const
{
    return log->toPlainText();
}

void UpdateZEPWgt::clear_log()
{
    log->clear();
}

void UpdateZEPWgt::add_text_log(const QString &text)
{
    log->append(QTime::currentTime().toString(QStringLiteral("hh:mm:ss")) + QLatin1Char(' ') + text);
}

void UpdateZEPWgt::enable_update_fw_button(bool enabled)
{
    btn_update->setEnabled(enabled);
}

void UpdateZEPWgt::btn_update_fw_clicked()
{
    const QString path = MessageBoxes::open_file_name(nullptr, tr("Выбор прошивки роутера"),
                                                      QCoreApplication::applicationDirPath(),
                                                      QStringLiteral("fw (*.bin)"));
    // An empty path means that no file was chosen: nothing is logged and no signal goes out.
    if (path.isEmpty())
        return;
    add_text_log(tr("Выбран файл: ") + path);
    emit fw_file_choosed(path);
}
