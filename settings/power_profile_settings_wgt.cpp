/*
 * Builds the load-profile page from an interval box, a checkable group for the sending period and
 * a group of seven check boxes for a bit mask. Values from the meter enter through setters and are
 * read back through getters when one of the write signals arrives; those signals carry no data.
 * Two encodings need care: an unchecked period group stands for a period of 0, and a checked box
 * stands for a cleared mask bit. The page starts with writing disabled, and the list group is
 * shown or hidden once the firmware version is set.
 */
#include "settings/power_profile_settings_wgt.h"

#include "settings/settings_page_helpers.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

PeriodSendProfileGrb::PeriodSendProfileGrb(QWidget *parent) : QGroupBox(parent)
{
    setTitle(tr("Период отправки профиля мгновенных значений, сек"));
    setCheckable(true);
    period = new QSpinBox(this);
    period->setObjectName(QStringLiteral("period"));
    // The range starts at 1, so 0 cannot be held in the box. "No sending" is carried by the
    // group's check mark instead.
    period->setRange(1, 65535);
    period->setMinimumWidth(100);
    auto *l = new QHBoxLayout(this);
    l->addWidget(period);
    connect(this, &QGroupBox::toggled, this, &PeriodSendProfileGrb::checked_group_box);
}

// With 0 the box clamps to 1 and the group is unchecked, so the getter still returns 0. With 30
// the box shows 30 and the group is checked.
void PeriodSendProfileGrb::set_period_send_instance_profile(int seconds)
{
    period->setValue(seconds);
    set_checkbox_send_power_profile(seconds != 0);
}

void PeriodSendProfileGrb::set_checkbox_send_power_profile(bool on)
{
    // Signals are held back so that toggled does not reach checked_group_box, which would take the
    // focus and clear the number just set. The previous blocking state is put back afterwards.
    const bool blocked = blockSignals(true);
    setChecked(on);
    blockSignals(blocked);
    // Done by hand because the slot that normally does it has been silenced.
    period->setEnabled(on);
}

int PeriodSendProfileGrb::get_period_send_instance_profile() const
{
    if (!isChecked())
        return 0;
    // Checking the group leaves the field empty until something is typed. An empty field is turned
    // into the minimum, so a checked group reports at least 1 and cannot be mistaken for the
    // unchecked 0.
    if (period->text().isEmpty() || period->cleanText().isEmpty())
        period->setValue(period->minimum());
    return period->value();
}

// The argument means read-only: true locks the field, although the name speaks of editable.
void PeriodSendProfileGrb::set_editable_spinbox_period_send_profile(bool read_only)
{
    period->setReadOnly(read_only);
}

// Runs when the user toggles the group. Switching it on empties the field and moves the focus
// there, ready for a new number.
void PeriodSendProfileGrb::checked_group_box(bool on)
{
    period->setEnabled(on);
    if (on) {
        period->setFocus();
        period->clear();
    }
}

ListSendDataTervo5Grb::ListSendDataTervo5Grb(QWidget *parent) : QGroupBox(parent)
{
    setTitle(tr("Перечень отправляемых параметров в настроенный интервал профиля нагрузки"));
    const QString texts[7] = {QStringLiteral("A+"),
                              QStringLiteral("A-"),
                              QStringLiteral("R+"),
                              QStringLiteral("R-"),
                              QStringLiteral("Pmax"),
                              tr("Отправлять только действующий тариф"),
                              tr("Отправлять только не нулевые значения")};
    // The index of a box is also its bit number in the mask, so the order of texts must not change
    // without the mask.
    for (int i = 0; i < 7; ++i) {
        boxes[i] = new QCheckBox(texts[i], this);
        boxes[i]->setObjectName(QStringLiteral("bit_%1").arg(i));
    }
    auto *button = new QPushButton(tr("Записать"), this);
    button->setObjectName(QStringLiteral("btn_write_list"));
    auto *g = new QGridLayout(this);
    for (int i = 0; i < 5; ++i)
        g->addWidget(boxes[i], i, 0);
    g->addWidget(boxes[5], 0, 1);
    g->addWidget(boxes[6], 1, 1);
    g->addWidget(button, 5, 0);
    connect(button, &QPushButton::clicked, this, &ListSendDataTervo5Grb::write_list_send_data_tervo5);
}

// The mask is inverted: a checked box clears its bit and an unchecked one sets it.
void ListSendDataTervo5Grb::set_flags(unsigned &mask, quint16 bit, const QCheckBox *box) const
{
    if (box->isChecked())
        mask &= ~(1u << bit);
    else
        mask |= 1u << bit;
}

void ListSendDataTervo5Grb::set_checkbox_state(unsigned mask, quint16 bit, QCheckBox *box)
{
    box->setChecked((mask & (1u << bit)) == 0);
}

unsigned ListSendDataTervo5Grb::get_list_send_data_tervo5() const
{
    // Starts from the bits without a box, then fills in bits 0 to 6. With other_bits 0x180 and
    // only A+ checked the result is 0x1FE.
    unsigned mask = other_bits;
    for (quint16 i = 0; i < 7; ++i)
        set_flags(mask, i, boxes[i]);
    return mask;
}

void ListSendDataTervo5Grb::set_list_send_data_tervo5(unsigned mask)
{
    for (quint16 i = 0; i < 7; ++i)
        set_checkbox_state(mask, i, boxes[i]);
    // Keeps everything above bit 6. A mask of 0x1FE checks only A+, since bit 0 alone is clear,
    // and leaves 0x180 here.
    other_bits = mask & ~0x7Fu;
}

PowerProfileSettingsWgt::PowerProfileSettingsWgt(QWidget *parent) : QWidget(parent)
{
    auto *title = settings_ui::title_label(tr("Настройка профиля нагрузки"), this);
    auto *label = new QLabel(tr("Интервал профиля нагрузки, мин"), this);
    btn_write_interval = new QPushButton(tr("Записать"), this);
    btn_write_interval->setObjectName(QStringLiteral("btn_write_interval"));
    interval = new QSpinBox(this);
    interval->setObjectName(QStringLiteral("interval"));
    interval->setRange(1, 60);
    interval->setMinimumWidth(100);
    kept_interval = settings_ui::KeptValue(settings_ui::range_note(this, "note_interval"));
    // Follows the box's changes, including those made by setValue, which is why
    // set_power_profile_seconds calls read after it.
    kept_interval.follow(interval, QOverload<int>::of(&QSpinBox::valueChanged));
    period_group = new PeriodSendProfileGrb(this);
    btn_write_period = new QPushButton(tr("Записать"), this);
    btn_write_period->setObjectName(QStringLiteral("btn_write_period"));
    list_group = new ListSendDataTervo5Grb(this);

    auto *v = new QVBoxLayout(this);
    v->addWidget(title);
    auto *g = new QGridLayout;
    g->addWidget(label, 0, 0);
    g->addWidget(interval, 0, 1);
    g->addWidget(btn_write_interval, 0, 2);
    // The note is looked up by the name given to range_note above, so both strings have to match.
    g->addWidget(findChild<QLabel *>(QStringLiteral("note_interval")), 0, 3);
    g->addWidget(period_group, 1, 0, 1, 2);
    g->addWidget(btn_write_period, 1, 2);
    g->setColumnStretch(5, 1);
    v->addLayout(g);
    auto *row = new QHBoxLayout;
    row->addWidget(list_group);
    row->addStretch();
    v->addLayout(row);
    v->addStretch();

    connect(btn_write_interval, &QPushButton::clicked, this, &PowerProfileSettingsWgt::sgn_write_power_profile);
    connect(btn_write_period, &QPushButton::clicked, this, &PowerProfileSettingsWgt::sgn_write_send_interval);
    connect(period_group, &PeriodSendProfileGrb::sgn_write_send_interval, this,
            &PowerProfileSettingsWgt::sgn_write_send_interval);
    connect(list_group, &ListSendDataTervo5Grb::write_list_send_data_tervo5, this,
            &PowerProfileSettingsWgt::sgn_write_list_data_tervo5);
    // Nothing can be written until the owner calls this with true.
    enable_btn_write(false);
}

void PowerProfileSettingsWgt::set_time_power_profile(int minutes)
{
    interval->setValue(minutes);
}

int PowerProfileSettingsWgt::get_power_profile_time() const
{
    return interval->value();
}

void PowerProfileSettingsWgt::set_power_profile_seconds(unsigned seconds)
{
    interval->setValue(int(qMin(seconds / 60, 65535u)));
    // Gets the meter's value together with what the box really shows after rounding and clamping.
    // For 90 seconds the box shows 1 and the pair is 90 and 60; for 7200 it stops at 60 and the
    // pair is 7200 and 3600.
    kept_interval.read(seconds, interval->value() * 60);
}

unsigned PowerProfileSettingsWgt::get_power_profile_seconds() const
{
    return unsigned(kept_interval.value(interval->value() * 60));
}

bool PowerProfileSettingsWgt::list_send_data_supported(Version_Communication_Soft v)
{
    // So 6.10 and 7.0 give false, while 6.11, 7.1 and 8.0 give true.
    return (v.major == 6 && v.minor > 10) || (v.major == 7 && v.minor != 0) || v.major > 7;
}

void PowerProfileSettingsWgt::set_ver_com_soft(Version_Communication_Soft version)
{
    version_fw = version;
    show_list_send_data_depend_on_version();
}

void PowerProfileSettingsWgt::show_list_send_data_depend_on_version()
{
    list_group->setVisible(list_send_data_supported(version_fw));
}

// The two number fields become read-only, whereas the list group is disabled as a whole, its own
// write button included.
void PowerProfileSettingsWgt::enable_btn_write(bool on)
{
    btn_write_interval->setEnabled(on);
    btn_write_period->setEnabled(on);
    list_group->setEnabled(on);
    interval->setReadOnly(!on);
    period_group->set_editable_spinbox_period_send_profile(!on);
}

// Leaves btn_write_period as it is, because that button sits outside the group.
void PowerProfileSettingsWgt::enable_wgt_period_send_profile(bool on)
{
    period_group->setEnabled(on);
}

// True means read-only. The next enable_btn_write call overrides this, since both set the same
// property.
void PowerProfileSettingsWgt::set_editable_spinbox_power_profile(bool read_only)
{
    interval->setReadOnly(read_only);
}
