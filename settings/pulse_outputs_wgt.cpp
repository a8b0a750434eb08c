/*
 * Shows and edits the pulse-output settings in one of two editors, chosen by phase, build and
 * firmware version. In an answer, bytes 2 and 3 hold the kinds or modes of the two outputs, and
 * bytes 4 to 7 two 16-bit numbers, low byte first. On a write click the editor checks that both
 * lists have a choice, builds the command through settings_codec and emits it. The page passes on
 * both editors' signals as its own. Its phase, build and version must be set before
 * show_need_widget, because most of its forwarding methods go by the editor on show.
 */
#include "settings/pulse_outputs_wgt.h"

#include "settings/settings_codec.h"
#include "settings/settings_page_helpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Item data of the optocoupler entry that is added or removed according to the meter.
const int kind_discrete_output2 = 32;

// The validator limits typing to digits and accepts an empty field. It belongs to the edit and is
// deleted with it. Text put in by setText is not checked by it.
QLineEdit *digits_edit(QWidget *parent, const char *name)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
    return e;
}

// Each entry carries its protocol value as item data, so code must compare data and not positions:
// in opto_kind the value 129 sits at index 2.
QComboBox *kind_box(QWidget *parent, const char *name, const QList<QPair<QString, int>> &items)
{
    auto *b = new QComboBox(parent);
    b->setObjectName(QLatin1String(name));
    for (const auto &i : items)
        b->addItem(i.first, i.second);
    return b;
}

// An unsigned decimal field: empty gives 0, only the low 16 bits are sent.
uint16_t field_number(const QLineEdit *e)
{
    // So 65535 is sent unchanged, while 70000 becomes 4464. Digits too many for 64 bits fail to
    // convert and give 0.
    return uint16_t(e->text().toULongLong() & 0xFFFF);
}

// Low byte first: 0x10 0x27 gives 0x2710, or 10000. The casts to uint8_t keep bytes from 0x80 up
// from being sign-extended into the high half. The caller must make sure that i + 1 is inside the
// array.
uint16_t le16(const QByteArray &b, int i)
{
    return uint16_t(uint8_t(b.at(i)) | (uint8_t(b.at(i + 1)) << 8));
}

} // namespace

// ============================================================================================== older editor

Widget_Settings_Pulse_Outputs::Widget_Settings_Pulse_Outputs(QWidget *parent) : QWidget(parent)
{
    led_number = digits_edit(this, "led_number");
    opto_number = digits_edit(this, "opto_number");
    led_kind = kind_box(this, "led_kind", {{tr("Активная"), 0}, {tr("Реактивная"), 1}});
    opto_kind = kind_box(this, "opto_kind", {{tr("Активная"), 0}, {tr("Реактивная"), 1}, {tr("Часы"), 129}});
    btn_read = settings_ui::button(tr("Считать"), this, "btn_read");
    btn_write = settings_ui::button(tr("Записать"), this, "btn_write");

    auto *v = new QVBoxLayout(this);
    v->addWidget(settings_ui::title_label(tr("Настройки импульсных выходов"), this));
    auto *row1 = new QHBoxLayout;
    row1->addWidget(new QLabel(tr("Светодиод"), this));
    row1->addWidget(led_number);
    row1->addWidget(led_kind);
    led_note = settings_ui::range_note(this, "note_led_kind");
    row1->addWidget(led_note);
    row1->addWidget(btn_read);
    row1->addWidget(btn_write);
    row1->addStretch();
    auto *row2 = new QHBoxLayout;
    row2->addWidget(new QLabel(tr("Оптопара"), this));
    row2->addWidget(opto_number);
    row2->addWidget(opto_kind);
    opto_note = settings_ui::range_note(this, "note_opto_kind");
    row2->addWidget(opto_note);
    row2->addStretch();
    v->addLayout(row1);
    v->addLayout(row2);
    v->addStretch();

    connect(btn_read, &QPushButton::clicked, this, &Widget_Settings_Pulse_Outputs::signal_read_data);
    connect(btn_write, &QPushButton::clicked, this, &Widget_Settings_Pulse_Outputs::btnWriteClicked);
}

// Decides whether the optocoupler list offers the second discrete output. Call it before showing
// an answer, because a kind can be selected only while its entry exists.
void Widget_Settings_Pulse_Outputs::set_version_communication_soft_raw(const QByteArray &version_text)
{
    // The text a.b.c.d: phase type a, build b, communication firmware c.d.
    const QList<QByteArray> parts = version_text.split('.');
    Version_Communication_Soft v;
    if (parts.size() == 4) {
        v.major = int16_t(parts.at(2).toInt());
        v.minor = int16_t(parts.at(3).toInt());
    }
    const Meter_Phase_Build_Types t = meter_build_type_from_byte_array(version_text);
    // Three conditions together: firmware from 6.9 on, a three-phase meter and a build of type 1,
    // 2 or 3.
    const bool wanted = v >= Version_Communication_Soft{6, 9} && t.meter_type == METER_TYPE_3PH &&
                        (t.build_type == BUILD_TYPE_1 || t.build_type == BUILD_TYPE_2 || t.build_type == BUILD_TYPE_3);
    // Looking the entry up first makes repeated calls harmless: it is not added twice, and it goes
    // away when another meter no longer has it. Removing the selected entry makes the combo box
    // move its selection.
    const int index = opto_kind->findData(kind_discrete_output2);
    if (wanted && index < 0)
        opto_kind->addItem(tr("Дискр. выход №2"), kind_discrete_output2);
    else if (!wanted && index >= 0)
        opto_kind->removeItem(index);
}

void Widget_Settings_Pulse_Outputs::set_impulse_outputs_parameters(const QByteArray &answer)
{
    // The last byte used is number 7. A shorter answer is ignored as a whole and the fields keep
    // what they showed.
    if (answer.size() < 8)
        return;
    set_ADE_Pulse0_Energy_type(uint8_t(answer.at(2)));
    set_ADE_Pulse1_Energy_type(uint8_t(answer.at(3)));
    set_LED_impulse(le16(answer, 4));
    set_Opto_impulse(le16(answer, 6));
}

// Passes the values in the order in which the answer holds them: both kinds, then both numbers. It
// does not check the lists itself; a list without a choice would give kind 0, the same as active
// energy, so btnWriteClicked checks first.
QByteArray Widget_Settings_Pulse_Outputs::command() const
{
    return settings_codec::pulse_outputs_command(uint8_t(get_ADE_Pulse0_Energy_type()),
                                                 uint8_t(get_ADE_Pulse1_Energy_type()), field_number(led_number),
                                                 field_number(opto_number));
}

void Widget_Settings_Pulse_Outputs::btnWriteClicked()
{
    // A list has no choice after the meter reported a kind it does not know. The user is asked to
    // pick one and nothing is emitted, so an unknown kind is not silently replaced by 0.
    if (led_kind->currentIndex() < 0 || opto_kind->currentIndex() < 0) {
        settings_ui::ask_for_a_choice(this, tr("Настройки импульсных выходов"));
        return;
    }
    emit signal_write_data_(command());
}

void Widget_Settings_Pulse_Outputs::set_LED_impulse(unsigned value)
{
    led_number->setText(QString::number(value));
}
void Widget_Settings_Pulse_Outputs::set_Opto_impulse(unsigned value)
{
    opto_number->setText(QString::number(value));
}
void Widget_Settings_Pulse_Outputs::clear_LED_impulse()
{
    led_number->clear();
}
void Widget_Settings_Pulse_Outputs::clear_Opto_impulse()
{
    opto_number->clear();
}
// The value is the kind byte and not a list position. The note beside the list goes along for
// values without an entry.
void Widget_Settings_Pulse_Outputs::set_ADE_Pulse0_Energy_type(unsigned value)
{
    settings_ui::select_or_note(led_kind, int(value), led_note);
}
void Widget_Settings_Pulse_Outputs::set_ADE_Pulse1_Energy_type(unsigned value)
{
    settings_ui::select_or_note(opto_kind, int(value), opto_note);
}
// Returns the item data of the current entry. The result is 0 both for active energy and for no
// choice, so the index has to be tested where that matters.
int Widget_Settings_Pulse_Outputs::get_ADE_Pulse0_Energy_type() const
{
    return led_kind->currentData().toInt();
}
int Widget_Settings_Pulse_Outputs::get_ADE_Pulse1_Energy_type() const
{
    return opto_kind->currentData().toInt();
}
void Widget_Settings_Pulse_Outputs::set_LED_Opto_impulse_readonly(bool read_only)
{
    led_number->setReadOnly(read_only);
    opto_number->setReadOnly(read_only);
}
void Widget_Settings_Pulse_Outputs::enable_comboboxes_LED_Opto(bool on)
{
    led_kind->setEnabled(on);
    opto_kind->setEnabled(on);
}
void Widget_Settings_Pulse_Outputs::enable_button_read(bool on)
{
    btn_read->setEnabled(on);
}
void Widget_Settings_Pulse_Outputs::enable_button_write(bool on)
{
    btn_write->setEnabled(on);
}

// ============================================================================================== 6.9 editor

Widget_Settings_Pulse_Outputs69::Widget_Settings_Pulse_Outputs69(QWidget *parent) : QWidget(parent)
{
    // The one-second pulse, mode 128, is offered for output 1 only. None of these modes uses bit
    // 4, which leaves it free for the inversion.
    output1 = kind_box(this, "output1", {{tr("Активная"), 0}, {tr("Реактивная"), 1}, {tr("Импульс 1 сек"), 128}});
    output2 = kind_box(this, "output2", {{tr("Активная"), 0}, {tr("Реактивная"), 1}});
    inv1 = new QCheckBox(tr("Инв"), this);
    inv1->setObjectName(QStringLiteral("inv1"));
    inv2 = new QCheckBox(tr("Инв"), this);
    inv2->setObjectName(QStringLiteral("inv2"));
    frequency = digits_edit(this, "frequency");
    btn_read = settings_ui::button(tr("Считать"), this, "btn_read");
    btn_write = settings_ui::button(tr("Записать"), this, "btn_write");

    auto *v = new QVBoxLayout(this);
    v->addWidget(settings_ui::title_label(tr("Настройки импульсных выходов"), this));
    auto *g = new QGridLayout;
    g->addWidget(new QLabel(tr("Выход 1 (светодиод, оптопара)"), this), 0, 0);
    g->addWidget(output1, 0, 1);
    g->addWidget(inv1, 0, 2);
    g->addWidget(btn_read, 0, 3);
    g->addWidget(btn_write, 0, 4);
    g->addWidget(new QLabel(tr("Выход 2 (светодиод)"), this), 1, 0);
    g->addWidget(output2, 1, 1);
    g->addWidget(inv2, 1, 2);
    note1 = settings_ui::range_note(this, "note_output1");
    note2 = settings_ui::range_note(this, "note_output2");
    g->addWidget(note1, 0, 5);
    g->addWidget(note2, 1, 5);
    g->addWidget(new QLabel(tr("Частота импульсов"), this), 2, 0);
    g->addWidget(frequency, 2, 1);
    // The notes' column takes the spare width, so the controls stay together at the left.
    g->setColumnStretch(5, 1);
    v->addLayout(g);
    v->addStretch();

    connect(btn_read, &QPushButton::clicked, this, &Widget_Settings_Pulse_Outputs69::signal_read_data);
    connect(btn_write, &QPushButton::clicked, this, &Widget_Settings_Pulse_Outputs69::btnWriteClicked);
}

void Widget_Settings_Pulse_Outputs69::set_impulse_outputs_parameters(const QByteArray &answer)
{
    if (answer.size() < 8)
        return;
    const uint8_t b2 = uint8_t(answer.at(2));
    const uint8_t b3 = uint8_t(answer.at(3));
    // Bit 4 is the inversion; the rest is the mode. A mode with bits the lists do not know leaves its list without a
    // choice, noted, so that the write asks for one rather than dropping those bits.
    set_inv_output1((b2 & 0x10) != 0);
    // 0x90 turns the inversion on and selects 128, and 0x11 turns it on and selects 1. 0x02 is a
    // mode without an entry.
    set_cmb_output1((b2 & 0x80) ? 128 : (b2 & ~0x10u));
    set_inv_output2((b3 & 0x10) != 0);
    set_cmb_output2(b3 & ~0x10u);
    // One number serves both outputs here, so it is taken from bytes 4 and 5, and bytes 6 and 7
    // are not looked at.
    set_frequency(le16(answer, 4));
}

QByteArray Widget_Settings_Pulse_Outputs69::command() const
{
    const uint16_t f = field_number(frequency);
    // Adding 16 sets bit 4, since the modes 0, 1 and 128 leave it clear: 128 with inversion gives
    // 144, or 0x90. This reverses the split made in set_impulse_outputs_parameters.
    return settings_codec::pulse_outputs_command(uint8_t(get_ADE_Pulse0_Energy_type() + (inv1->isChecked() ? 16 : 0)),
                                                 uint8_t(get_ADE_Pulse1_Energy_type() + (inv2->isChecked() ? 16 : 0)),
                                                 f, f);
}

void Widget_Settings_Pulse_Outputs69::btnWriteClicked()
{
    // Without this check a missing choice would go out as mode 0, because currentData is then
    // empty and converts to 0.
    if (output1->currentIndex() < 0 || output2->currentIndex() < 0) {
        settings_ui::ask_for_a_choice(this, tr("Настройки импульсных выходов"));
        return;
    }
    emit signal_write_data_(command());
}

// Expects the mode with the inversion bit already taken out. A value of 17 matches no entry, while
// 1 does.
void Widget_Settings_Pulse_Outputs69::set_cmb_output1(unsigned mode)
{
    settings_ui::select_or_note(output1, int(mode), note1);
}
void Widget_Settings_Pulse_Outputs69::set_cmb_output2(unsigned mode)
{
    settings_ui::select_or_note(output2, int(mode), note2);
}
void Widget_Settings_Pulse_Outputs69::set_inv_output1(bool on)
{
    inv1->setChecked(on);
}
void Widget_Settings_Pulse_Outputs69::set_inv_output2(bool on)
{
    inv2->setChecked(on);
}
void Widget_Settings_Pulse_Outputs69::set_frequency(unsigned value)
{
    frequency->setText(QString::number(value));
}
void Widget_Settings_Pulse_Outputs69::clear_frequency()
{
    frequency->clear();
}
int Widget_Settings_Pulse_Outputs69::get_ADE_Pulse0_Energy_type() const
{
    return output1->currentData().toInt();
}
int Widget_Settings_Pulse_Outputs69::get_ADE_Pulse1_Energy_type() const
{
    return output2->currentData().toInt();
}
void Widget_Settings_Pulse_Outputs69::set_frequency_readonly(bool read_only)
{
    frequency->setReadOnly(read_only);
}
void Widget_Settings_Pulse_Outputs69::enable_output1_2_widgets(bool on)
{
    output1->setEnabled(on);
    output2->setEnabled(on);
    inv1->setEnabled(on);
    inv2->setEnabled(on);
}
void Widget_Settings_Pulse_Outputs69::enable_button_read(bool on)
{
    btn_read->setEnabled(on);
}
void Widget_Settings_Pulse_Outputs69::enable_button_write(bool on)
{
    btn_write->setEnabled(on);
}

// ============================================================================================== the page

MainWgt_Settings_Pulse_Outputs::MainWgt_Settings_Pulse_Outputs(QWidget *parent) : QWidget(parent)
{
    stack = new QStackedWidget(this);
    older = new Widget_Settings_Pulse_Outputs(stack);
    newer = new Widget_Settings_Pulse_Outputs69(stack);
    // The first page added becomes the current one, so the older editor is on show until
    // show_need_widget decides otherwise.
    stack->addWidget(older);
    stack->addWidget(newer);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(stack);
    using Page = MainWgt_Settings_Pulse_Outputs;
    // Signals are joined to signals, so a listener on the page hears either editor without knowing
    // which one is in use.
    connect(older, &Widget_Settings_Pulse_Outputs::signal_read_data, this, &Page::signal_read_data);
    connect(older, &Widget_Settings_Pulse_Outputs::signal_write_data_, this, &Page::signal_write_data_);
    connect(newer, &Widget_Settings_Pulse_Outputs69::signal_read_data, this, &Page::signal_read_data);
    connect(newer, &Widget_Settings_Pulse_Outputs69::signal_write_data_, this, &Page::signal_write_data_);
}

bool MainWgt_Settings_Pulse_Outputs::needs_newer_editor() const
{
    // All three must hold: a single-phase meter, build 3 or 9, and firmware 6.9 or later. A
    // three-phase meter of build 3 therefore gets the older editor whatever its firmware.
    return phase_build.meter_type == METER_TYPE_1PH &&
           (phase_build.build_type == BUILD_TYPE_3 || phase_build.build_type == BUILD_TYPE_9) &&
           version_fw >= Version_Communication_Soft{6, 9};
}

// The setters for phase, build and version only store their values. This call makes the change
// visible, so it belongs after them.
void MainWgt_Settings_Pulse_Outputs::show_need_widget()
{
    stack->setCurrentWidget(needs_newer_editor() ? static_cast<QWidget *>(newer) : static_cast<QWidget *>(older));
}

bool MainWgt_Settings_Pulse_Outputs::newer_editor_shown() const
{
    return stack->currentWidget() == newer;
}

// Goes to the older editor alone, whose optocoupler list depends on it. It does not touch
// version_fw, so the parsed version has to be set separately.
void MainWgt_Settings_Pulse_Outputs::set_version_communication_soft_raw(const QByteArray &version_text)
{
    older->set_version_communication_soft_raw(version_text);
}

void MainWgt_Settings_Pulse_Outputs::set_impulse_outputs_parameters(const QByteArray &answer)
{
    // Chosen by what the meter needs and not by what is on show, so the answer reaches the right
    // editor even before show_need_widget. The methods below go by the visible editor.
    if (needs_newer_editor())
        newer->set_impulse_outputs_parameters(answer);
    else
        older->set_impulse_outputs_parameters(answer);
}

void MainWgt_Settings_Pulse_Outputs::set_LED_Opto_impulse_readonly(bool read_only)
{
    if (newer_editor_shown())
        newer->set_frequency_readonly(read_only);
    else
        older->set_LED_Opto_impulse_readonly(read_only);
}
void MainWgt_Settings_Pulse_Outputs::enable_comboboxes_LED_Opto(bool on)
{
    // Does nothing while the 6.9 editor is on show; enable_output1_2_widgets is its counterpart
    // there. A caller may call both and only the fitting one acts.
    if (!newer_editor_shown())
        older->enable_comboboxes_LED_Opto(on);
}
void MainWgt_Settings_Pulse_Outputs::enable_output1_2_widgets(bool on)
{
    if (newer_editor_shown())
        newer->enable_output1_2_widgets(on);
}
void MainWgt_Settings_Pulse_Outputs::enable_button_read(bool on)
{
    if (newer_editor_shown())
        newer->enable_button_read(on);
    else
        older->enable_button_read(on);
}
void MainWgt_Settings_Pulse_Outputs::enable_button_write(bool on)
{
    // The editor this meter does not use never writes.
    newer->enable_button_write(on && newer_editor_shown());
    // Both buttons are set on every call. After show_need_widget switches editors this must be
    // called again, or the buttons keep the state that suited the earlier one.
    older->enable_button_write(on && !newer_editor_shown());
}
void MainWgt_Settings_Pulse_Outputs::clear_LED_impulse()
{
    // The LED number of the older editor corresponds to the single frequency of the 6.9 editor.
    if (newer_editor_shown())
        newer->clear_frequency();
    else
        older->clear_LED_impulse();
}
void MainWgt_Settings_Pulse_Outputs::clear_Opto_impulse()
{
    // The 6.9 editor has no second number, so there is nothing to clear in it.
    if (!newer_editor_shown())
        older->clear_Opto_impulse();
}
void MainWgt_Settings_Pulse_Outputs::set_LED_impulse(unsigned value)
{
    if (newer_editor_shown())
        newer->set_frequency(value);
    else
        older->set_LED_impulse(value);
}
void MainWgt_Settings_Pulse_Outputs::set_Opto_impulse(unsigned value)
{
    // Ignored for the 6.9 editor, where the frequency comes through set_LED_impulse.
    if (!newer_editor_shown())
        older->set_Opto_impulse(value);
}
void MainWgt_Settings_Pulse_Outputs::set_ADE_Pulse0_Energy_type(unsigned value)
{
    // The value is handed on without splitting off the inversion, so the 6.9 editor needs a bare
    // mode here. Only set_impulse_outputs_parameters takes a whole byte apart.
    if (newer_editor_shown())
        newer->set_cmb_output1(value);
    else
        older->set_ADE_Pulse0_Energy_type(value);
}
void MainWgt_Settings_Pulse_Outputs::set_ADE_Pulse1_Energy_type(unsigned value)
{
    if (newer_editor_shown())
        newer->set_cmb_output2(value);
    else
        older->set_ADE_Pulse1_Energy_type(value);
}
