/*
 * Builds the page's widgets and turns their state into commands that leave as signals. Values read
 * from the meter come in through the setters, many of which only forward to one of two child
 * pages, one per firmware generation, that both exist for the page's whole life. Antenna, period,
 * sending state and factory reset each leave as a single command, while a change of mode or speed
 * fills one shared queue whose head is emitted and whose next entry waits for
 * write_next_param_speed. Firmware version decides what is shown, and link type decides whether
 * the mode can be written, so both are expected before enable_buttons.
 */
#include "modules/widget_nbfi_settings.h"

#include "core/meter_value_field.h"
#include "modules/module_widgets.h"
#include "modules/modules_log.h"
#include "modules/external_module_codec.h"
#include "modules/nbfi_radio_commands.h"
#include "modules/widget_nbfi_settings_before_v64.h"
#include "modules/widget_nbfi_settings_sinse_v64.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

Widget_NBFi_Settings::Widget_NBFi_Settings(QWidget *parent) : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);

    auto *antenna = new QGridLayout;
    sld_antenna = new QSlider(Qt::Horizontal, this);
    sld_antenna->setObjectName(QStringLiteral("sldAntenna"));
    // Two positions only: 0 is the internal antenna and 1 the external one, matching the labels on
    // either side and the test in btnWriteAntennaTypeClicked.
    sld_antenna->setRange(0, 1);
    sld_antenna->setMaximumWidth(60);
    btn_antenna = new QPushButton(tr("Записать"), this);
    btn_antenna->setObjectName(QStringLiteral("btnWriteAntenna"));
    antenna->addWidget(bold_title(tr("Выбор антенны"), this), 0, 0, 1, 4);
    antenna->addWidget(new QLabel(tr("Внутренняя антенна"), this), 1, 0);
    antenna->addWidget(sld_antenna, 1, 1);
    antenna->addWidget(new QLabel(tr("Внешняя антенна"), this), 1, 2);
    antenna->addWidget(btn_antenna, 1, 3);
    outer->addLayout(antenna);

    auto *period = new QGridLayout;
    spn_period = new QSpinBox(this);
    spn_period->setObjectName(QStringLiteral("spnPeriod"));
    // Zero cannot be entered here; the checkbox beside it stands for a period of 0, both when
    // reading and when writing.
    spn_period->setRange(5, 32000);
    spn_period->setSuffix(tr(" сек"));
    chk_no_near = new QCheckBox(tr("Запретить переход на близкую связь"), this);
    chk_no_near->setObjectName(QStringLiteral("chkNoNearConnection"));
    btn_period = new QPushButton(tr("Записать"), this);
    btn_period->setObjectName(QStringLiteral("btnWritePeriod"));
    period->addWidget(bold_title(tr("Периодичность перехода на близкую связь"), this), 0, 0, 1, 3);
    period->addWidget(spn_period, 1, 0);
    period->addWidget(chk_no_near, 1, 1);
    period->addWidget(btn_period, 1, 2);
    QLabel *period_note = settings_ui::range_note(this, "note_period");
    period->addWidget(period_note, 1, 3);
    // The kept value has to be tied to its note label before it starts following the two widgets,
    // because this assignment replaces the whole object.
    kept_period = settings_ui::KeptValue(period_note);
    kept_period.follow(spn_period, QOverload<int>::of(&QSpinBox::valueChanged));
    kept_period.follow(chk_no_near, &QCheckBox::toggled);
    outer->addLayout(period);

    stack_versions = new QStackedWidget(this);
    before_v64 = new Widget_NBFI_Settings_before_v64(stack_versions);
    sinse_v64 = new Widget_NBFI_Settings_sinse_v64(stack_versions);
    stack_versions->addWidget(before_v64);
    stack_versions->addWidget(sinse_v64);
    outer->addWidget(stack_versions);

    // This row and the display row are widgets rather than bare layouts, so that one setVisible
    // call hides everything in them when the firmware is too old.
    rs485_row = new QWidget(this);
    auto *rs485 = new QHBoxLayout(rs485_row);
    chk_rs485 = new QCheckBox(tr("Трансляция пакетов через RS-485"), rs485_row);
    chk_rs485->setObjectName(QStringLiteral("chkTranslationRS485"));
    btn_rs485 = new QPushButton(tr("Записать"), rs485_row);
    btn_rs485->setObjectName(QStringLiteral("btnWriteTranslationRS485"));
    rs485->addWidget(chk_rs485);
    rs485->addWidget(btn_rs485);
    rs485->addStretch();
    outer->addWidget(rs485_row);

    display_row = new QWidget(this);
    auto *display = new QHBoxLayout(display_row);
    chk_fix_display = new QCheckBox(tr("Зафиксировать номер выносного дисплея"), display_row);
    chk_fix_display->setObjectName(QStringLiteral("chkFixNumberDisplay"));
    edt_display = new QLineEdit(display_row);
    edt_display->setObjectName(QStringLiteral("edtFixNumberDisplay"));
    // Digits only, no sign, separators or leading zero; the range is checked before a write.
    edt_display->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[1-9][0-9]{0,9}")), edt_display));
    btn_display = new QPushButton(tr("Записать"), display_row);
    btn_display->setObjectName(QStringLiteral("btnWriteFixNumberDisplay"));
    display->addWidget(chk_fix_display);
    display->addWidget(edt_display);
    display->addWidget(btn_display);
    display->addStretch();
    outer->addWidget(display_row);

    lbl_link_note = bold_title(tr("Для данного типа связи изменение режима NB-Fi не доступно"), this);
    lbl_link_note->setVisible(false);
    outer->addWidget(lbl_link_note);
    outer->addStretch();

    connect(btn_antenna, &QPushButton::clicked, this, &Widget_NBFi_Settings::btnWriteAntennaTypeClicked);
    connect(btn_period, &QPushButton::clicked, this, &Widget_NBFi_Settings::btnWritePeriodSwitchNearConnectionClicked);
    // The button's enabled state doubles as the record of whether period writing is allowed.
    // Without that test, unticking the box while writing is off would open the spin box for
    // editing. The display number's handler below works the same way, with the tick enabling the
    // field instead of disabling it.
    connect(chk_no_near, &QCheckBox::toggled, this,
            [this](bool on) { spn_period->setEnabled(!on && btn_period->isEnabled()); });
    // The RS-485, display number and external display signals carry no command: the receiver
    // fetches the value through the matching getter.
    connect(btn_rs485, &QPushButton::clicked, this, &Widget_NBFi_Settings::sgnWriteTranslationPacketsViaRS385);
    connect(btn_display, &QPushButton::clicked, this, &Widget_NBFi_Settings::sgnWriteFixNumberDisplay);
    connect(chk_fix_display, &QCheckBox::toggled, this,
            [this](bool on) { edt_display->setEnabled(on && btn_display->isEnabled()); });
    connect(before_v64, &Widget_NBFI_Settings_before_v64::sgnWriteSendingDataToNBFi, this,
            &Widget_NBFi_Settings::write_sending_data_to_nbfi_state);
    connect(before_v64, &Widget_NBFI_Settings_before_v64::sgnWriteHighSpeedParams, this,
            &Widget_NBFi_Settings::write_connection_mode_param);
    connect(before_v64, &Widget_NBFI_Settings_before_v64::sgnWriteFreqExtDisplay, this,
            &Widget_NBFi_Settings::sgnWriteFreqExtDisplay);
    connect(sinse_v64, &Widget_NBFI_Settings_sinse_v64::sgnWrite, this,
            &Widget_NBFi_Settings::write_connection_mode_param_v64);
    connect(sinse_v64, &Widget_NBFI_Settings_sinse_v64::sgnResetNBFiSettings, this,
            &Widget_NBFi_Settings::reset_nbfi_settings_v64);

    // Comes last because it touches both child pages and both version-dependent rows, which must
    // already exist.
    set_version_communication_soft(version_fw);
    enable_sld_antenna_chooser(false);
}

bool Widget_NBFi_Settings::version_at_least(int major, int minor) const
{
    return module_codec::at_least(version_fw, major, minor);
}

// Changes only the note and the lock flag. Controls already enabled stay so until enable_buttons
// runs again and looks at the note.
void Widget_NBFi_Settings::set_connection_type(CONNECTION_TYPE type)
{
    connection_type = type;
    mode_locked_by_link = type == NBFIV4_TYPE2 || type == NBFI_SERVER || type == NBFIV5;
    lbl_link_note->setVisible(mode_locked_by_link);
}

// Both child pages get the version, even the one not shown. For example, 6.4 shows the newer page
// with neither extra row, 7.5 adds the RS-485 row, and 7.7 adds the display number row as well.
void Widget_NBFi_Settings::set_version_communication_soft(Version_Communication_Soft version)
{
    version_fw = version;
    before_v64->set_version_communication_soft(version);
    sinse_v64->set_version_communication_soft(version);
    // The cast gives both branches a common type; pointers to two unrelated page classes would not
    // compile in one conditional expression.
    stack_versions->setCurrentWidget(version_at_least(6, 4) ? static_cast<QWidget *>(sinse_v64) : before_v64);
    rs485_row->setVisible(version_at_least(7, 3));
    display_row->setVisible(version_at_least(7, 7));
}

void Widget_NBFi_Settings::set_freq_range_country(FrequencyRangeCountry plan)
{
    sinse_v64->set_freq_range_country(plan);
}

void Widget_NBFi_Settings::set_antenna_type(int type)
{
    sld_antenna->setValue(type);
}

// Zero ticks the box and leaves the spin box at its earlier number. Any other value is clamped by
// the spin box to 5..32000, so 40000 shows as 32000, and kept_period is given both the real and
// the shown number.
void Widget_NBFi_Settings::set_period_switch_to_near_connection(unsigned short seconds)
{
    if (seconds == 0) {
        chk_no_near->setChecked(true);
        kept_period.forget();
        return;
    }
    chk_no_near->setChecked(false);
    spn_period->setValue(seconds);
    // Must follow the two widget changes: kept_period follows their signals, and it needs the
    // number the spin box settled on.
    kept_period.read(seconds, spn_period->value());
}

void Widget_NBFi_Settings::set_sending_to_nbfi_state(int state)
{
    before_v64->set_sending_to_nbfi_state(state);
}

void Widget_NBFi_Settings::set_connection_speed(unsigned char speed)
{
    before_v64->set_connection_speed(speed);
}

void Widget_NBFi_Settings::set_frequency_external_display(unsigned short value)
{
    before_v64->set_frequency_external_display(value);
}

void Widget_NBFi_Settings::set_connection_mode_v64(unsigned char mode)
{
    sinse_v64->set_connection_mode(mode);
}

void Widget_NBFi_Settings::set_connection_rate(unsigned short code)
{
    sinse_v64->set_connection_rate(code);
}

void Widget_NBFi_Settings::set_UL_frequency(unsigned int hz)
{
    sinse_v64->set_UL_frequency(hz);
}

void Widget_NBFi_Settings::set_translation_packets_via_RS385(bool on)
{
    chk_rs485->setChecked(on);
}

// The text is cut at the first zero byte, so "12345" padded with zeros shows as 12345. A number of
// "0" clears the box, the same form get_fix_number_display returns for an unticked box.
void Widget_NBFi_Settings::set_fix_number_display(const QByteArray &number)
{
    chk_fix_display->setChecked(number != "0");
    const int zero = number.indexOf('\0');
    edt_display->setText(QString::fromLatin1(zero >= 0 ? number.left(zero) : number));
}

void Widget_NBFi_Settings::set_checked_checkbox_NBFi_Gate()
{
    sinse_v64->set_checked_checkbox_NBFi_Gate();
}

unsigned char Widget_NBFi_Settings::get_connection_type_v64() const
{
    return sinse_v64->get_connection_mode();
}

unsigned char Widget_NBFi_Settings::get_previous_connection_type_v64() const
{
    return sinse_v64->get_previous_connection_mode();
}

unsigned short Widget_NBFi_Settings::get_frequency_external_display() const
{
    return before_v64->get_frequency_external_display();
}

bool Widget_NBFi_Settings::get_translation_packets_via_RS385() const
{
    return chk_rs485->isChecked();
}

// Returns the typed text without checking it, so fix_number_display_acceptable has to be asked
// before the result is sent.
QByteArray Widget_NBFi_Settings::get_fix_number_display() const
{
    return chk_fix_display->isChecked() ? edt_display->text().toLocal8Bit() : QByteArray("0");
}

// The field's validator limits the digits but not the size, and it lets an empty field stand.
// 3000000000 passes the pattern and is refused by the limit; parsing as a 64-bit number keeps any
// ten digits from overflowing before the comparison.
bool Widget_NBFi_Settings::fix_number_display_acceptable() const
{
    if (!chk_fix_display->isChecked())
        return true;
    const QString text = edt_display->text();
    static const QRegularExpression digits(QStringLiteral("^[1-9][0-9]{0,9}$"));
    return digits.match(text).hasMatch() && text.toLongLong() <= 2147483647LL;
}

void Widget_NBFi_Settings::enable_buttons(bool on)
{
    buttons_enabled = on;
    enable_sld_antenna_chooser(on);
    enable_writing_NBFiState_PeriodSwitch(on);
    enable_combo_freq_external_display(on);
    // isVisibleTo asks whether the note would show if this page were shown. Plain isVisible would
    // be false while the page sits on a hidden tab, and the mode lock would be missed.
    if (!lbl_link_note->isVisibleTo(this)) {
        enable_writing_high_speed_state(on);
        enable_writing_connection_mode_reset_v64(on);
    } else {
        enable_writing_connection_mode_reset_v64(false);
    }
    enable_writing_translate_via_rs485(on);
    enable_fix_number_display(on);
}

void Widget_NBFi_Settings::enable_sld_antenna_chooser(bool on)
{
    sld_antenna->setEnabled(on);
    sld_antenna->setTracking(on);
    btn_antenna->setEnabled(on);
}

// The spin box needs both permission to write and an unticked box, the same rule the toggle
// handler in the constructor applies.
void Widget_NBFi_Settings::enable_writing_NBFiState_PeriodSwitch(bool on)
{
    before_v64->enable_sending(on);
    chk_no_near->setEnabled(on);
    spn_period->setEnabled(on && !chk_no_near->isChecked());
    btn_period->setEnabled(on);
}

void Widget_NBFi_Settings::enable_writing_high_speed_state(bool on)
{
    before_v64->enable_speed(on);
}

void Widget_NBFi_Settings::enable_combo_freq_external_display(bool on)
{
    before_v64->enable_external_display(on);
}

void Widget_NBFi_Settings::enable_writing_connection_mode_reset_v64(bool on)
{
    sinse_v64->enable_btns_write_reset(on);
}

// The version is tested here as well as for visibility, so a blanket enable cannot turn these
// controls on below 7.3. A new version affects their enabled state only at the next call.
void Widget_NBFi_Settings::enable_writing_translate_via_rs485(bool on)
{
    const bool enabled = on && version_at_least(7, 3);
    chk_rs485->setEnabled(enabled);
    btn_rs485->setEnabled(enabled);
}

void Widget_NBFi_Settings::enable_fix_number_display(bool on)
{
    chk_fix_display->setEnabled(on);
    btn_display->setEnabled(on);
    edt_display->setEnabled(on && chk_fix_display->isChecked());
}

// The identifier and the command bytes come from the same flag, so the two always name the same
// antenna.
void Widget_NBFi_Settings::btnWriteAntennaTypeClicked()
{
    const bool external = sld_antenna->value() == 1;
    emit signal_write_antenna_type(external ? switch_to_external_antenna : switch_to_internal_antenna,
                                   nbfi_radio::antenna_command(external));
}

// A ticked box sends 0. Otherwise kept_period decides what the spin box's number stands for, so
// that a period outside 5..32000 can be written back as it was read. The cast fits, since the
// setter takes the period as an unsigned short.
void Widget_NBFi_Settings::btnWritePeriodSwitchNearConnectionClicked()
{
    const uint16_t seconds = chk_no_near->isChecked() ? 0 : uint16_t(kept_period.value(spn_period->value()));
    emit signal_write_period_switch_near_connection(nbfi_radio::period_switch_command(seconds));
}

// State 1 selects the command that switches sending off; any other state selects the one that
// switches it on.
void Widget_NBFi_Settings::write_sending_data_to_nbfi_state()
{
    const bool off = before_v64->get_sending_to_nbfi_state() == 1;
    const Info_Requesting_Data id = off ? switchOff_sending_NBFi : switchOn_sending_NBFi;
    emit signal_write_sendingDataToNBFiState(id, nbfi_radio::row(id));
}

void Widget_NBFi_Settings::request_sending_data_to_nbfi_state()
{
    emit signal_request_sendingDataToNBFiState(nbfi_radio::row(request_sending_NBFi_state));
}

// Emits the front command without removing it, so mode_write_pending stays true and the command is
// still counted until its acknowledgement arrives.
void Widget_NBFi_Settings::emit_head()
{
    if (!write_queue.empty())
        emit signal_write_connection_mode_param(write_queue.front().first, write_queue.front().second);
}

// Queues two commands, the fixed-rate flag first and then the speed switch, both for the same
// choice. The first leaves at once; the first acknowledgement sends the second, and the next one
// empties the queue and makes write_next_param_speed return false.
void Widget_NBFi_Settings::write_connection_mode_param()
{
    write_queue.clear();
    const bool high = before_v64->get_connection_speed() == 1;
    const Info_Requesting_Data ids[2] = {
        high ? set_NBFI_FLG_FIXED_BAUD_RATE_no_change_high_speed : set_NBFI_FLG_FIXED_BAUD_RATE_no_change_standart_speed,
        high ? switch_to_high_speed_mode : switch_to_standart_speed};
    for (Info_Requesting_Data id : ids)
        write_queue.emplace_back(id, nbfi_radio::row(id));
    emit_head();
}

// With no mode chosen the user is asked for one and the method returns before the queue is
// touched. Otherwise leftovers of an earlier write are dropped, and the list depends on mode,
// version and gate values.
void Widget_NBFi_Settings::write_connection_mode_param_v64()
{
    if (!sinse_v64->mode_chosen()) {
        settings_ui::ask_for_a_choice(this, tr("Режим связи"));
        return;
    }
    write_queue.clear();
    nbfi_radio::GateValues gate;
    gate.rate_code = sinse_v64->get_connection_rate();
    gate.ul_frequency = sinse_v64->get_UL_frequency();
    // These are the flags last handed to set_nbfi_speed_flags, or 0 if none were, so they should
    // be read from the meter before this write.
    gate.flags = nbfi_flags;
    for (const auto &c : nbfi_radio::mode_commands(get_connection_type_v64(), version_fw, gate))
        write_queue.push_back(c);
    qCDebug(lcModules) << "NB-Fi mode write:" << int(get_connection_type_v64()) << "commands" << write_queue.size();
    emit_head();
}

// False means either that nothing was pending or that the last command has just been acknowledged;
// in both cases nothing is emitted. With three commands queued, the calls return true, true,
// false.
bool Widget_NBFi_Settings::write_next_param_speed()
{
    if (write_queue.empty())
        return false;
    write_queue.pop_front();
    if (write_queue.empty())
        return false;
    emit_head();
    return true;
}

// Goes out beside the queue: a mode write under way is neither cleared nor advanced by it.
void Widget_NBFi_Settings::reset_nbfi_settings_v64()
{
    emit signal_reset_nbfi_settings_to_factory(nbfi_radio::row(reset_to_factory_defaults_v64));
}

// Dropping the queue keeps commands meant for one meter from continuing after the next connection.
// Apart from the RS-485 tick, the widgets keep what they last showed.
void Widget_NBFi_Settings::disconnected_from_meter()
{
    write_queue.clear();
    chk_rs485->setChecked(false);
}
