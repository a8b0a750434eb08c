/*
 * Lays out three settings in one grid: data sending, connection speed and external display
 * frequency, with a write button for each. The setters show what the meter holds, and the getters
 * read the controls back. A button click writes nothing itself: it emits a signal, and the
 * receiver fetches the value through the matching getter. The speed and display clicks first check
 * that a real choice is on show and otherwise ask for one. The firmware version decides whether
 * the display row is visible and whether the speed controls can be enabled, so it has to be set
 * before enable_speed can take effect.
 */
#include "modules/widget_nbfi_settings_before_v64.h"

#include "modules/module_widgets.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

namespace {

// A two-position switch: 0 is the left end and 1 the right, so the captions placed on either side
// of it give the values their meaning.
QSlider *switch_slider(QWidget *parent)
{
    auto *s = new QSlider(Qt::Horizontal, parent);
    s->setRange(0, 1);
    s->setMaximumWidth(60);
    return s;
}

} // namespace

Widget_NBFI_Settings_before_v64::Widget_NBFI_Settings_before_v64(QWidget *parent) : QWidget(parent)
{
    auto *grid = new QGridLayout(this);
    sld_sending = switch_slider(this);
    sld_sending->setObjectName(QStringLiteral("sldSending"));
    btn_sending = new QPushButton(tr("Записать"), this);
    btn_sending->setObjectName(QStringLiteral("btnWriteSending"));
    grid->addWidget(bold_title(tr("Передача данных на сервер NB-Fi"), this), 0, 0, 1, 4);
    auto *on = new QLabel(tr("Включена"), this);
    on->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(on, 1, 0);
    grid->addWidget(sld_sending, 1, 1);
    grid->addWidget(new QLabel(tr("Выключена"), this), 1, 2);
    grid->addWidget(btn_sending, 1, 3);

    sld_speed = switch_slider(this);
    sld_speed->setObjectName(QStringLiteral("sldSpeed"));
    btn_speed = new QPushButton(tr("Записать"), this);
    btn_speed->setObjectName(QStringLiteral("btnWriteSpeed"));
    // The speed controls start disabled, and enable_speed opens them only for a version that has
    // the choice.
    sld_speed->setEnabled(false);
    btn_speed->setEnabled(false);
    grid->addWidget(bold_title(tr("Ускоренный режим связи"), this), 2, 0, 1, 4);
    grid->addWidget(new QLabel(tr("Стандартный скоростной режим"), this), 3, 0);
    grid->addWidget(sld_speed, 3, 1);
    grid->addWidget(new QLabel(tr("Ускоренный режим"), this), 3, 2);
    grid->addWidget(btn_speed, 3, 3);
    QLabel *speed_note = settings_ui::keep_field(kept_speed, sld_speed, &QSlider::valueChanged, this, "note_speed");
    grid->addWidget(speed_note, 4, 0, 1, 4);

    ext_display_row = new QWidget(this);
    auto *row = new QGridLayout(ext_display_row);
    cmb_ext_display = new QComboBox(ext_display_row);
    cmb_ext_display->setObjectName(QStringLiteral("cmbExtDisplayFrequency"));
    cmb_ext_display->addItem(tr("Авто"), 0);
    // The item data, not the caption, is what get_frequency_external_display returns: choosing
    // "433" yields 0xCF5E (53086) and "Авто" yields 0.
    cmb_ext_display->addItem(QStringLiteral("433"), 0xCF5E);
    btn_ext_display = new QPushButton(tr("Записать"), ext_display_row);
    btn_ext_display->setObjectName(QStringLiteral("btnWriteExtDisplayFrequency"));
    row->addWidget(bold_title(tr("Частота работы с внешним дисплеем"), ext_display_row), 0, 0, 1, 3);
    row->addWidget(new QLabel(tr("Частота"), ext_display_row), 1, 0);
    row->addWidget(cmb_ext_display, 1, 1);
    row->addWidget(btn_ext_display, 1, 2);
    ext_display_note = settings_ui::range_note(ext_display_row, "note_ext_display");
    row->addWidget(ext_display_note, 2, 0, 1, 3);
    grid->addWidget(ext_display_row, 5, 0, 1, 4);
    ext_display_row->setVisible(false);

    connect(btn_sending, &QPushButton::clicked, this, &Widget_NBFI_Settings_before_v64::sgnWriteSendingDataToNBFi);
    connect(btn_speed, &QPushButton::clicked, this, &Widget_NBFI_Settings_before_v64::write_speed_clicked);
    connect(btn_ext_display, &QPushButton::clicked, this,
            &Widget_NBFI_Settings_before_v64::write_external_display_clicked);
}

void Widget_NBFI_Settings_before_v64::set_version_communication_soft(Version_Communication_Soft v)
{
    version = v;
    const int16_t major = int16_t(v.major);
    const int16_t minor = int16_t(v.minor);
    // Versions are compared within major 5 only: 5.11 shows the row, while 5.10 and 6.0 hide it.
    ext_display_row->setVisible(major == 5 && minor >= 11);
}

void Widget_NBFI_Settings_before_v64::set_sending_to_nbfi_state(int state)
{
    sld_sending->setValue(state);
}

int Widget_NBFI_Settings_before_v64::get_sending_to_nbfi_state() const
{
    return sld_sending->value();
}

void Widget_NBFI_Settings_before_v64::set_connection_speed(unsigned char speed)
{
    // The switch has to move before kept_speed.read, because shown_speed() is derived from its
    // position. Byte 10 moves it to 1, so read gets 10 and 10; byte 7 leaves it where it was, so
    // read gets 7 and, with the switch at 0, 2.
    if (speed == 2)
        sld_speed->setValue(0);
    else if (speed == 10)
        sld_speed->setValue(1);
    kept_speed.read(speed, shown_speed());
}

int64_t Widget_NBFI_Settings_before_v64::shown_speed() const
{
    return sld_speed->value() == 1 ? 10 : 2;
}

// The meter takes the two speeds only: a speed the switch does not show is not written over unasked.
void Widget_NBFI_Settings_before_v64::write_speed_clicked()
{
    if (kept_speed.differs(shown_speed()))
        settings_ui::ask_for_a_choice(this, tr("Ускоренный режим связи"));
    else
        emit sgnWriteHighSpeedParams();
}

void Widget_NBFI_Settings_before_v64::write_external_display_clicked()
{
    // The index is -1 when no item is selected. The getter would then return 0, the same number as
    // "Авто", so the case has to be caught before the signal goes out.
    if (cmb_ext_display->currentIndex() < 0)
        settings_ui::ask_for_a_choice(this, tr("Частота работы с внешним дисплеем"));
    else
        emit sgnWriteFreqExtDisplay();
}

int Widget_NBFI_Settings_before_v64::get_connection_speed() const
{
    // Returns the switch position, 0 or 1, and not the speed byte 2 or 10 that
    // set_connection_speed takes.
    return sld_speed->value();
}

void Widget_NBFI_Settings_before_v64::set_frequency_external_display(unsigned short value)
{
    settings_ui::select_or_note(cmb_ext_display, int(value), ext_display_note);
}

unsigned short Widget_NBFI_Settings_before_v64::get_frequency_external_display() const
{
    return static_cast<unsigned short>(cmb_ext_display->currentData().toUInt());
}

void Widget_NBFI_Settings_before_v64::enable_sending(bool on)
{
    sld_sending->setEnabled(on);
    btn_sending->setEnabled(on);
}

// Relies on the version stored by set_version_communication_soft. For a version without the choice
// the call leaves both controls as they are, whichever way `on` points.
void Widget_NBFI_Settings_before_v64::enable_speed(bool on)
{
    const int16_t major = int16_t(version.major);
    const int16_t minor = int16_t(version.minor);
    // Only firmware from 5.9 up to 6.0 has a speed choice.
    if (!(major == 5 && minor >= 9))
        return;
    sld_speed->setEnabled(on);
    btn_speed->setEnabled(on);
}

void Widget_NBFI_Settings_before_v64::enable_external_display(bool on)
{
    cmb_ext_display->setEnabled(on);
    btn_ext_display->setEnabled(on);
}
