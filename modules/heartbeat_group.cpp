/*
 * Shows one period in minutes either as a typed number or as a ticked box, where 0 means the box.
 * Ticking it empties and locks the field through the stateChanged slot, so the setters only move
 * the tick and fill in a number. Reading back checks the box first and the text second.
 */
#include "modules/heartbeat_group.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>

HeartbeatGroup::HeartbeatGroup(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("heartbeatBox"));
    // The label belongs to the parent, not to this group, so hiding the group alone would leave it
    // on screen; set_row_visible switches both.
    lbl_heartbeat = new QLabel(tr("Период отправки хартбита, минут: "), parent);
    lbl_heartbeat->setObjectName(QStringLiteral("lblHeartbeat"));
    edt_heartbeat = new QLineEdit(this);
    edt_heartbeat->setObjectName(QStringLiteral("edtHeartbeat"));
    // The validator limits typing only; setText in set_heartbeat_interval can show a longer
    // period, such as 1440.
    edt_heartbeat->setValidator(new QIntValidator(1, 999, edt_heartbeat));
    chk_default = new QCheckBox(tr("По умолчанию"), this);
    chk_default->setObjectName(QStringLiteral("chkHeartbeatDefault"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(edt_heartbeat);
    row->addWidget(chk_default);
    connect(chk_default, &QCheckBox::stateChanged, this, &HeartbeatGroup::chk_UseHeartbeatPeriodDefault_checked);
}

void HeartbeatGroup::chk_UseHeartbeatPeriodDefault_checked(int state)
{
    if (state == Qt::Checked) {
        edt_heartbeat->setEnabled(false);
        edt_heartbeat->clear();
    } else if (state == Qt::Unchecked) {
        edt_heartbeat->setEnabled(true);
    }
}

void HeartbeatGroup::set_heartbeat_interval(unsigned short minutes)
{
    if (minutes == 0) {
        chk_default->setChecked(true);
        return;
    }
    chk_default->setChecked(false);
    edt_heartbeat->setText(QString::number(minutes));
}

void HeartbeatGroup::show_record_value(std::optional<uint16_t> minutes)
{
    if (minutes)
        set_heartbeat_interval(*minutes);
    else
        chk_default->setChecked(true);
}

std::optional<uint16_t> HeartbeatGroup::record_value() const
{
    if (chk_default->isChecked())
        return uint16_t(0);
    bool ok = false;
    const uint minutes = edt_heartbeat->text().toUInt(&ok);
    // An empty field fails the conversion, and a typed 0 is refused because 0 in a record means
    // the default.
    if (ok && minutes != 0)
        return uint16_t(minutes);
    return std::nullopt;
}

void HeartbeatGroup::enable_heartbeat_interval(bool on)
{
    chk_default->setEnabled(on);
    // With the default ticked, the field stays locked even when the row is enabled.
    if (!chk_default->isChecked())
        edt_heartbeat->setEnabled(on);
}

void HeartbeatGroup::set_row_visible(bool on)
{
    lbl_heartbeat->setVisible(on);
    setVisible(on);
}

bool HeartbeatGroup::row_visible() const
{
    // isHidden looks at the group's own flag, so the answer holds even while the surrounding page
    // is not on screen.
    return !isHidden();
}
