/*
 * Presents one radio mode byte as a standard/special slider, a list of special modes and a gate
 * box that is visible only while the gate mode is selected. set_connection_mode spreads the byte
 * over these controls, and get_connection_mode folds them back into one. Slots on the slider and
 * the list keep the dependent controls in step, whether the change comes from code or from the
 * user. A separate pair of user-only signals clears the unknown-mode state. The buttons only emit
 * signals, so the receiver of a write reads the values here and can ask mode_chosen() first.
 */
#include "modules/widget_nbfi_settings_sinse_v64.h"

#include "core/meter_value_field.h"
#include "modules/external_module_codec.h"
#include "modules/module_widgets.h"
#include "modules/nbfi_gate_settings_wgt.h"
#include "modules/nbfi_radio_commands.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSlider>
#include <QStandardItemModel>

namespace {

// The text is translated on the first call and not during static initialisation, when no
// translator could be installed yet. It then keeps the language of that first call.
const QString &warning_nbfi_reset()
{
    static const QString text = QObject::tr(
        "Сброс настроек NB-Fi может привести к некорректной работе NB-Fi через дополнительный модуль.");
    return text;
}

// These row numbers follow the order of the addItem calls in the constructor: the additional
// module comes second (row 1) and the gate fifth (row 4). Inserting or moving an item means
// changing them too.
constexpr int gate_row = 4;
constexpr int additional_module_row = 1;

} // namespace

Widget_NBFI_Settings_sinse_v64::Widget_NBFI_Settings_sinse_v64(QWidget *parent) : QWidget(parent)
{
    auto *grid = new QGridLayout(this);
    grid->addWidget(bold_title(tr("Режим связи"), this), 0, 0, 1, 3);
    sld_mode = new QSlider(Qt::Horizontal, this);
    sld_mode->setObjectName(QStringLiteral("sldMode"));
    sld_mode->setRange(0, 1);
    sld_mode->setMaximumWidth(60);
    grid->addWidget(new QLabel(tr("Стандартный"), this), 1, 0);
    grid->addWidget(sld_mode, 1, 1);
    grid->addWidget(new QLabel(tr("Специальный"), this), 1, 2);
    mode_note = settings_ui::range_note(this, "note_mode");
    grid->addWidget(mode_note, 1, 3);
    cmb_modes = new QComboBox(this);
    cmb_modes->setObjectName(QStringLiteral("cmbModes"));
    cmb_modes->addItem(tr("Ускоренная связь"), int(nbfi_radio::MODE_HIGH_SPEED));
    cmb_modes->addItem(tr("NB-Fi через дополнительный модуль"), int(nbfi_radio::MODE_ADDITIONAL_MODULE));
    cmb_modes->addItem(tr("Постоянная близкая связь"), int(nbfi_radio::MODE_SHORT_RANGE_FOREVER));
    cmb_modes->addItem(tr("Отправка данных выключена"), int(nbfi_radio::MODE_SENDING_OFF));
    cmb_modes->addItem(tr("Связь через NB-Fi-шлюз"), int(nbfi_radio::MODE_NBFI_GATE));
    gate = new NBFiGateSettingsWgt(tr("Настройки связи через NB-Fi-шлюз"), tr("Скорость связи"),
                                   tr("Частота передачи UL"), this);
    gate->setCheckable(false);
    gate->setVisible(false);
    // The stretch below the list keeps it at the top of its cell when the gate box beside it makes
    // the row taller.
    auto *combo_column = new QVBoxLayout;
    combo_column->addWidget(cmb_modes);
    combo_column->addStretch();
    grid->addLayout(combo_column, 2, 2);
    grid->addWidget(gate, 2, 3);
    btn_write = new QPushButton(tr("Записать"), this);
    btn_write->setObjectName(QStringLiteral("btnWriteMode"));
    btn_reset = new QPushButton(tr("Сброс настроек NB-Fi"), this);
    lbl_warning = new QLabel(this);
    grid->addWidget(btn_write, 3, 0);
    grid->addWidget(btn_reset, 3, 1);
    grid->addWidget(lbl_warning, 3, 2, 1, 3);

    // Connected after the list is filled: adding the first item already changes the current index,
    // and the slot would run during construction.
    connect(cmb_modes, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &Widget_NBFI_Settings_sinse_v64::cmb_modes_changed);
    connect(sld_mode, &QSlider::valueChanged, this, &Widget_NBFI_Settings_sinse_v64::sld_value_changed);
    // A mode chosen by the engineer replaces the meter's unknown one.
    const auto chosen = [this] {
        mode_unknown = false;
        mode_note->hide();
    };
    // actionTriggered and activated follow the user's own actions, whereas setValue and
    // setCurrentIndex do not raise them. A mode read from the meter therefore cannot clear
    // mode_unknown by itself.
    connect(sld_mode, &QSlider::actionTriggered, this, chosen);
    connect(cmb_modes, QOverload<int>::of(&QComboBox::activated), this, chosen);
    // A gate rate or frequency the lists do not hold is noted by the gate box itself and written back as the meter
    // holds it: a read is not a failed write.
    connect(btn_write, &QPushButton::clicked, this, &Widget_NBFI_Settings_sinse_v64::sgnWrite);
    connect(btn_reset, &QPushButton::clicked, this, &Widget_NBFI_Settings_sinse_v64::sgnResetNBFiSettings);
    cmb_modes->setEnabled(false);
    set_version_communication_soft(version);
}

// Reads the list whatever the slider says: in the standard mode it still returns the special mode
// last selected there.
unsigned char Widget_NBFI_Settings_sinse_v64::selected_mode() const
{
    return static_cast<unsigned char>(cmb_modes->currentData().toUInt());
}

// A disabled item stays visible in the list but cannot be picked. Code can still make it current.
void Widget_NBFI_Settings_sinse_v64::set_row_enabled(int row, bool on)
{
    if (auto *model = qobject_cast<QStandardItemModel *>(cmb_modes->model()))
        if (QStandardItem *item = model->item(row))
            item->setEnabled(on);
}

// Called with the mode byte read from the meter. The standard modes and unknown bytes are both
// absent from the list and share the first branch; only the end of the method tells them apart.
void Widget_NBFI_Settings_sinse_v64::set_connection_mode(unsigned char mode)
{
    const int index = cmb_modes->findData(int(mode));
    if (index < 0) {
        sld_mode->setEnabled(true);
        // The slider moves before the list so that sld_value_changed still sees the old item.
        // Going from the gate mode to standard, it records the gate as previous_mode and disables
        // the box; selecting row 0 then hides the box and enables it again.
        sld_mode->setValue(0);
        cmb_modes->setCurrentIndex(0);
        cmb_modes->setEnabled(false);
        show_warning(false);
    } else {
        sld_mode->setValue(1);
        cmb_modes->setEnabled(true);
        cmb_modes->setCurrentIndex(index);
        const bool additional = mode == nbfi_radio::MODE_ADDITIONAL_MODULE;
        // While the additional module mode is active the slider is locked, so the mode cannot be
        // left from here. enable_btns_write_reset repeats this condition to keep the lock.
        sld_mode->setEnabled(!additional);
        show_warning(additional);
    }
    for (int row = 0; row < cmb_modes->count(); ++row)
        set_row_enabled(row, row != additional_module_row);
    const int selected = cmb_modes->currentIndex();
    // In a special mode only the row of the meter's current mode stays selectable. The row states
    // are set in this method alone; the slider and list slots do not update them.
    for (int row = 0; row < cmb_modes->count(); ++row)
        set_row_enabled(row, row == selected);
    // With the slider at standard, rows 0, 2, 3 and 4 become selectable. Row 1, the additional
    // module, stays closed, so that mode can be shown but not picked.
    if (sld_mode->value() == 0)
        for (int row = 0; row < cmb_modes->count(); ++row)
            set_row_enabled(row, row != additional_module_row);
    // A mode byte that is neither standard nor in the list is shown as standard only until a mode is chosen: a
    // write asks for one rather than switching the meter to the standard mode.
    mode_unknown = index < 0 && mode != nbfi_radio::MODE_STANDARD && mode != nbfi_radio::MODE_STANDARD_WRITTEN;
    mode_note->setText(settings_ui::out_of_range_text() + QStringLiteral(": ") + QString::number(mode));
    mode_note->setVisible(mode_unknown);
}

unsigned char Widget_NBFI_Settings_sinse_v64::get_connection_mode() const
{
    // With the slider at 0 the result is MODE_STANDARD even if the meter reported
    // MODE_STANDARD_WRITTEN or an unknown byte. The unknown case can be told apart only through
    // mode_chosen().
    return sld_mode->value() == 0 ? static_cast<unsigned char>(nbfi_radio::MODE_STANDARD) : selected_mode();
}

void Widget_NBFI_Settings_sinse_v64::cmb_modes_changed(int)
{
    set_visible_nbfi_gate_wgt(selected_mode() == nbfi_radio::MODE_NBFI_GATE);
}

void Widget_NBFI_Settings_sinse_v64::sld_value_changed(int value)
{
    // Stores the list's item at the moment the slider moves, even when the slider is leaving the
    // standard position. It is not updated when only the list changes.
    previous_mode = selected_mode();
    if (value == 1) {
        cmb_modes->setEnabled(true);
    } else {
        cmb_modes->setEnabled(false);
        if (selected_mode() == nbfi_radio::MODE_NBFI_GATE)
            gate->setEnabled(false);
    }
}

unsigned short Widget_NBFI_Settings_sinse_v64::get_connection_rate() const
{
    return gate->get_connection_rate();
}

void Widget_NBFI_Settings_sinse_v64::set_connection_rate(unsigned short code)
{
    gate->set_connection_rate(code);
}

unsigned int Widget_NBFI_Settings_sinse_v64::get_UL_frequency() const
{
    return gate->get_UL_frequency();
}

void Widget_NBFI_Settings_sinse_v64::set_UL_frequency(unsigned int hz)
{
    gate->set_UL_frequency(hz);
}

bool Widget_NBFI_Settings_sinse_v64::mode_chosen() const
{
    return !mode_unknown;
}

void Widget_NBFI_Settings_sinse_v64::set_freq_range_country(FrequencyRangeCountry plan)
{
    gate->set_FrequencyRangeCountry(plan);
}

void Widget_NBFI_Settings_sinse_v64::set_checked_checkbox_NBFi_Gate()
{
    gate->set_checked_checkbox();
}

void Widget_NBFI_Settings_sinse_v64::set_version_communication_soft(Version_Communication_Soft v)
{
    version = v;
    const bool gate_offered = module_codec::at_least(v, 6, 9);
    // Hiding the row only takes it out of the popup. The item stays in the model, so
    // set_connection_mode can still find and show a gate mode reported by the meter.
    if (auto *view = qobject_cast<QListView *>(cmb_modes->view()))
        view->setRowHidden(gate_row, !gate_offered);
}

void Widget_NBFI_Settings_sinse_v64::enable_btns_write_reset(bool on)
{
    // Enabling must not override the mode's own limits: with the slider at 0 the list stays
    // disabled even when `on` is true.
    cmb_modes->setEnabled(sld_mode->value() == 1 && on);
    sld_mode->setEnabled(on && selected_mode() != nbfi_radio::MODE_ADDITIONAL_MODULE);
    btn_write->setEnabled(on);
    btn_reset->setEnabled(on);
    enable_nbfi_gate_wgt(on);
}

void Widget_NBFI_Settings_sinse_v64::enable_nbfi_gate_wgt(bool on)
{
    // isVisibleTo tells whether the box would show once this widget is shown, so the test also
    // works while the whole page is hidden. A hidden box is left enabled, ready for its next
    // appearance.
    if (!gate->isVisibleTo(this)) {
        gate->setEnabled(true);
        return;
    }
    if (selected_mode() == nbfi_radio::MODE_NBFI_GATE)
        gate->setEnabled(on);
}

void Widget_NBFI_Settings_sinse_v64::set_visible_nbfi_gate_wgt(bool visible)
{
    gate->setVisible(visible);
    if (!visible)
        gate->setEnabled(true);
}

void Widget_NBFI_Settings_sinse_v64::show_warning(bool on)
{
    lbl_warning->setText(on ? warning_nbfi_reset() : QString());
}
