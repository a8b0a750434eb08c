/*
 * Builds the load control page and moves values between its fields and the rest of the program.
 * Values read from the meter enter through the setters and are read back through the getters when
 * a write is due; the buttons emit signals, and the limiter buttons alone attach a ready command.
 * The firmware version picks captions and visibility, so it should be set before the values whose
 * wording depends on it. Limiter and cause fields pair a spin box with a kept value, and both must
 * be addressed by the same index.
 */
#include "control/widget_control_power.h"

#include "control/control_log.h"
#include "control/relay_modes.h"
#include "control/schedulers_wgt.h"
#include "core/meter_value_field.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

const QString red_style = QStringLiteral("QLabel { background-color : #ffa2a4; }");
const QString green_style = QStringLiteral("QLabel { background-color : #55ff7f; }");

// The texts are plain source strings because the table is built before any translator is
// consulted; build_causes passes them through tr() when it makes the labels.
struct Cause
{
    const char *title;
    const char *threshold_label;
    int threshold_max;
};

// Row order fixes the numbering of the cause fields: row c owns indexes c * 3 to c * 3 + 2, as
// threshold, time to disable, time to enable. Row 3, the current unbalance, therefore owns 9, 10
// and 11. Moving a row means moving its entries in signals_of, in the accessor list and in the id
// order that cause_box relies on.
const Cause cause_rows[5] = {
    {"Ток для отключения", "Активный порог (А)", 100},
    {"Напряжения для отключения", "Активный порог (В)", 400},
    {"Воздействия магнитного поля для отключения", "Активный порог (мТл)", 200},
    {"Разбаланс токов для отключения", "Активный порог (мА)", 5000},
    {"Превышение температуры для отключения", "Активный порог (С)", 120},
};

// Limits in seconds shared by both delays of each cause. Unlike a threshold, a delay cannot be set
// to 0 in its box.
constexpr int cause_time_min = 1;
constexpr int cause_time_max = 3600;

} // namespace

// Builds a seven-byte command: a fixed three-byte head, the attribute, a fixed byte, then the
// value with its high byte first. For attribute 6 and value 3600, which is 0x0E10, the last four
// bytes are 06 12 0E 10.
QByteArray Widget_Control_Power::limiter_set_command(uint8_t attribute, uint16_t value)
{
    QByteArray command = QByteArray::fromHex("ED9100");
    command.append(char(attribute));
    command.append(char(0x12));
    command.append(char(value >> 8));
    command.append(char(value & 0xFF));
    return command;
}

Widget_Control_Power::Widget_Control_Power(QWidget *parent) : QWidget(parent)
{
    auto *header = new QLabel(tr("Управление нагрузкой"), this);
    QFont bold = header->font();
    bold.setBold(true);
    bold.setPointSize(10);
    header->setFont(bold);

    status = new QLabel(this);
    status->setObjectName(QStringLiteral("lbl_relay_status"));
    QFont normal = status->font();
    normal.setPointSize(10);
    status->setFont(normal);
    // The wording depends on early(), so this first text is chosen by the initial version_fw,
    // before any meter has been identified.
    set_relay_status(RELAY_READY_FOR_RECONNECTION);
    btn_disable = new QPushButton(tr("Отключить реле"), this);
    btn_disable->setObjectName(QStringLiteral("btn_disable_relay"));
    btn_enable = new QPushButton(QStringLiteral("Включить реле"), this);
    btn_enable->setObjectName(QStringLiteral("btn_enable_relay"));
    connect(btn_disable, &QPushButton::clicked, this, &Widget_Control_Power::signal_disable_relay);
    connect(btn_enable, &QPushButton::clicked, this, &Widget_Control_Power::signal_enable_relay);
    auto *relay_row = new QHBoxLayout;
    relay_row->addWidget(btn_disable);
    relay_row->addWidget(status);
    relay_row->addWidget(btn_enable);
    relay_row->addStretch();

    modes_group = build_modes();
    limiter_group = build_limiter();
    causes_group = build_causes();
    schedulers_box = new SchedulersWgt(this);
    connect(schedulers_box, &SchedulersWgt::sgnWriteShedulers, this, &Widget_Control_Power::sgn_write_shedulers);
    // The voltage limits over the relay timers: side by side they are wider than the page.
    auto *causes_row = new QVBoxLayout;
    causes_row->addWidget(causes_group, 0, Qt::AlignLeft);
    causes_row->addWidget(schedulers_box, 0, Qt::AlignLeft);

    terminal_group = new QGroupBox(tr("Настройки отключения реле по вскрытию корпуса/клеммной колодки"), this);
    terminal_block = new QComboBox(terminal_group);
    terminal_block->setObjectName(QStringLiteral("cmb_terminal_block"));
    // Each item carries its setting as unsigned data, and the setter and getter go by that data
    // rather than by row. Items can be reordered or renamed freely, but the stored type should
    // stay in step with the findData call in set_terminal_block_param.
    terminal_block->addItem(tr("Функция отключена"), unsigned(TERMINAL_BLOCK_OFF));
    terminal_block->addItem(tr("По вскрытию только клеммной колодки"), unsigned(TERMINAL_BLOCK_COVER_ONLY));
    terminal_block->addItem(tr("По вскрытию только корпуса"), unsigned(TERMINAL_BLOCK_CASE_ONLY));
    terminal_block->addItem(tr("По вскрытию корпуса или клеммной колодки"), unsigned(TERMINAL_BLOCK_CASE_OR_COVER));
    terminal_block->addItem(tr("По вскрытию корпуса и клеммной колодки"), unsigned(TERMINAL_BLOCK_CASE_AND_COVER));
    auto *terminal_write = new QPushButton(tr("Записать"), terminal_group);
    terminal_write->setObjectName(QStringLiteral("btn_write_terminal_block"));
    connect(terminal_write, &QPushButton::clicked, this, &Widget_Control_Power::WriteTerminalBlockparams);
    terminal_note = settings_ui::range_note(terminal_group, "note_terminal_block");
    auto *terminal_layout = new QHBoxLayout(terminal_group);
    terminal_layout->addWidget(terminal_block);
    terminal_layout->addWidget(terminal_write);
    terminal_layout->addWidget(terminal_note);
    terminal_layout->addStretch();

    counter_label = new QLabel(tr("Количество срабатываний реле"), this);
    counter = new QLineEdit(this);
    counter->setReadOnly(true);
    counter->setAlignment(Qt::AlignRight);
    auto *counter_row = new QHBoxLayout;
    counter_row->addWidget(counter_label);
    counter_row->addWidget(counter);
    counter_row->addStretch();

    chain_label = new QLabel(tr("Цепь контроля положения реле"), this);
    chain_relay = new QComboBox(this);
    chain_relay->addItem(tr("С инверсией"), int(CHAIN_RELAY_INVERSION));
    chain_relay->addItem(tr("Без инверсии"), int(CHAIN_RELAY_NO_INVERSION));
    chain_relay->setObjectName(QStringLiteral("chain_relay"));
    chain_note = settings_ui::range_note(this, "note_chain_relay");
    btn_chain_relay = new QPushButton(tr("Записать"), this);
    btn_chain_relay->setObjectName(QStringLiteral("btn_write_chain_relay"));
    connect(btn_chain_relay, &QPushButton::clicked, this, &Widget_Control_Power::sgn_write_chain_relay_control);
    auto *chain_row = new QHBoxLayout;
    chain_row->addWidget(chain_label);
    chain_row->addWidget(chain_relay);
    chain_row->addWidget(btn_chain_relay);
    chain_row->addWidget(chain_note);
    chain_row->addStretch();

    // The rows above were made without a parent; adding them to this layout gives them an owner,
    // so a row left out here would neither be shown nor be freed with the page.
    auto *v = new QVBoxLayout(this);
    v->addWidget(header);
    v->addLayout(relay_row);
    v->addWidget(modes_group);
    v->addWidget(limiter_group);
    v->addLayout(causes_row);
    v->addWidget(terminal_group);
    v->addLayout(counter_row);
    v->addLayout(chain_row);
    v->addStretch();

    // Runs last because it uses the mode buttons, mode_note, description and btn_enable, all of
    // which must exist by now. It gives the page a chosen mode and a matching description before
    // anything is read.
    set_work_mode(7);
}

// Creates the full set of mode buttons once; later version changes rename, show or hide them but
// do not rebuild them. The button's id in the group is its index here, and it is also the key into
// the caption tables.
QGroupBox *Widget_Control_Power::build_modes()
{
    auto *group = new QGroupBox(tr("Режим работы электросчетчика"), this);
    modes = new QButtonGroup(group);
    modes->setExclusive(true);
    auto *left = new QVBoxLayout;
    for (int id = 0; id < relay_modes::button_count; ++id) {
        // Basic modes start with the early captions and the extended ones take theirs from the
        // latest table. The chained value() calls yield an empty caption for a missing entry
        // instead of failing.
        const QMap<int, QStringList> &table =
            id < relay_modes::basic_count ? relay_modes::mode_captions_early() : relay_modes::mode_captions_latest();
        auto *button = new QRadioButton(table.value(id).value(0), group);
        button->setObjectName(QStringLiteral("rb_mode_%1").arg(id));
        modes->addButton(button, id);
        left->addWidget(button);
    }
    btn_write_mode = new QPushButton(tr("Записать режим работы"), group);
    btn_write_mode->setObjectName(QStringLiteral("btn_write_relay_mode"));
    connect(btn_write_mode, &QPushButton::clicked, this, &Widget_Control_Power::signal_write_relay_work_mode);
    mode_note = settings_ui::range_note(group, "note_relay_mode");
    left->addWidget(mode_note);
    left->addWidget(btn_write_mode);
    // idClicked fires when the user clicks, not when setChecked is called. That is why
    // set_work_mode has to update the description and hide the note itself.
    connect(modes, &QButtonGroup::idClicked, this, &Widget_Control_Power::rb_modes_clicked);
    connect(modes, &QButtonGroup::idClicked, mode_note, &QLabel::hide);

    description = new QTextEdit(group);
    description->setReadOnly(true);
    QPalette palette = description->palette();
    // Painting the text area in the window colour makes the read-only description look like part
    // of the page rather than an input field.
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    description->setPalette(palette);
    // The description of the chosen mode under the modes, so that the group is no wider than the longest mode.
    auto *h = new QVBoxLayout(group);
    h->addLayout(left);
    h->addWidget(description);
    return group;
}

// Builds the three limiter rows from one table. A row's position also selects its entry in
// kept_limiter, which the setters and getters address by constant: 0 for the power, 1 for the
// measuring period and 2 for the time to enable.
QGroupBox *Widget_Control_Power::build_limiter()
{
    auto *group = new QGroupBox(tr("Настройки ограничения мощности"), this);
    auto *grid = new QGridLayout(group);
    struct Row
    {
        const char *label;
        int maximum;
        const char *note;
        uint8_t attribute;
        Info_Requesting_Data id;
    };
    const Row rows[3] = {
        {"Максимальная мощность, Ватт:", 65535, "(максимум 65535 Ватт)", 3, write_max_power},
        {"Период измерения потребляемой мощности, секунд:", 3600, "(максимум 3600 секунд)", 6, write_period_calc_power},
        {"Время до включения, секунд:", 3600, "(максимум 3600 секунд)", 7, write_time_for_enable},
    };
    // Addresses of the member pointers, in the same order as rows, so that the loop can fill the
    // members the accessors use later.
    QSpinBox **boxes[3] = {&max_power, &period_calc_power, &time_for_enable};
    for (int r = 0; r < 3; ++r) {
        auto *box = new QSpinBox(group);
        box->setObjectName(QStringLiteral("limiter_%1").arg(rows[r].attribute));
        box->setRange(0, rows[r].maximum);
        *boxes[r] = box;
        // Points into a member array, so the address stays valid for the click handler below,
        // which must see the value kept at the time of the click and not the one present while the
        // page is built.
        settings_ui::KeptValue *kept = &kept_limiter[r];
        const QByteArray note_name = "note_limiter_" + QByteArray::number(rows[r].attribute);
        QLabel *kept_note = settings_ui::keep_spin_box(*kept, box, group, note_name.constData());
        auto *write = new QPushButton(tr("Записать"), group);
        write->setObjectName(QStringLiteral("btn_write_limiter_%1").arg(rows[r].attribute));
        limiter_buttons.append(write);
        const uint8_t attribute = rows[r].attribute;
        const Info_Requesting_Data id = rows[r].id;
        // The attribute and id are captured by copy because rows ends with this function. The
        // number sent is whatever the kept value resolves to for the current box content, the same
        // rule as in the getters, and it is cut to 16 bits to fit the command.
        connect(write, &QPushButton::clicked, this, [this, box, kept, attribute, id] {
            emit signal_write_data_(id, limiter_set_command(attribute, uint16_t(kept->value(box->value()))));
        });
        grid->addWidget(new QLabel(tr(rows[r].label), group), r, 0);
        grid->addWidget(box, r, 1);
        grid->addWidget(write, r, 2);
        grid->addWidget(new QLabel(tr(rows[r].note), group), r, 3);
        grid->addWidget(kept_note, r, 4);
    }
    grid->setColumnStretch(5, 1);
    return group;
}

QGroupBox *Widget_Control_Power::build_causes()
{
    auto *group = new QGroupBox(tr("Настройки ограничения напряжения"), this);
    using S = void (Widget_Control_Power::*)();
    // Indexed by c * 3 + r, like causes and kept_causes. For c = 2 and r = 1 the index is 7, the
    // magnetic field's time to disable. An entry out of place would make a button request the
    // write of a different field.
    const S signals_of[15] = {
        &Widget_Control_Power::WriteCurrent_active_threshold,
        &Widget_Control_Power::WriteCurrent_active_time_to_disable,
        &Widget_Control_Power::WriteCurrent_active_time_to_enable,
        &Widget_Control_Power::WriteVoltage_active_threshold,
        &Widget_Control_Power::WriteVoltage_time_to_disable,
        &Widget_Control_Power::WriteVoltage_time_to_enable,
        &Widget_Control_Power::WriteMagnetic_active_threshold,
        &Widget_Control_Power::WriteMagnetic_time_to_disable,
        &Widget_Control_Power::WriteMagnetic_time_to_enable,
        &Widget_Control_Power::WriteUnbalance_current_active_threshold,
        &Widget_Control_Power::WriteUnbalance_current_time_to_disable,
        &Widget_Control_Power::WriteUnbalance_current_time_to_enable,
        &Widget_Control_Power::WriteTemperature_active_threshold,
        &Widget_Control_Power::WriteTemperature_time_to_disable,
        &Widget_Control_Power::WriteTemperature_time_to_enable,
    };
    auto *v = new QVBoxLayout(group);
    for (int c = 0; c < 5; ++c) {
        auto *frame = new QFrame(group);
        frame->setFrameShape(QFrame::Box);
        auto *grid = new QGridLayout(frame);
        auto *title = new QLabel(tr(cause_rows[c].title), frame);
        title->setAlignment(Qt::AlignCenter);
        grid->addWidget(title, 0, 0, 1, 3);
        const char *labels[3] = {cause_rows[c].threshold_label, "Время до отключения (сек)",
                                 "Время до включения (сек)"};
        for (int r = 0; r < 3; ++r) {
            auto *box = new QSpinBox(frame);
            // Row 0 is the threshold, with its own maximum and 0 allowed; the other two rows are
            // delays and share one range.
            if (r == 0)
                box->setRange(0, cause_rows[c].threshold_max);
            else
                box->setRange(cause_time_min, cause_time_max);
            // The same index names the box, the button and the note and picks the kept value, so
            // one number ties together all parts of a field.
            causes[c * 3 + r] = box;
            box->setObjectName(QStringLiteral("cause_%1").arg(c * 3 + r));
            auto *write = new QPushButton(tr("Записать"), frame);
            write->setObjectName(QStringLiteral("btn_write_cause_%1").arg(c * 3 + r));
            connect(write, &QPushButton::clicked, this, signals_of[c * 3 + r]);
            grid->addWidget(new QLabel(tr(labels[r]), frame), r + 1, 0);
            grid->addWidget(box, r + 1, 1);
            grid->addWidget(write, r + 1, 2);
            const QByteArray note_name = "note_cause_" + QByteArray::number(c * 3 + r);
            grid->addWidget(settings_ui::keep_spin_box(kept_causes[c * 3 + r], box, frame, note_name.constData()),
                            r + 1, 3);
        }
        v->addWidget(frame);
    }
    return group;
}

// ---- versions ----

bool Widget_Control_Power::early() const
{
    return relay_modes::early_rule(version_fw);
}

void Widget_Control_Power::set_meter_fw_version(const Version_Communication_Soft &version)
{
    // Stored first, because the two calls that follow read version_fw. Whether the timers can be
    // used is decided in enable_buttons, so a new version affects that at its next call.
    version_fw = version;
    set_names_for_radiobuttons();
    set_visible_widgets_depend_on_fw_ver();
    schedulers_box->set_ver_comm_soft(version);
}

void Widget_Control_Power::set_names_for_radiobuttons()
{
    const bool extended = relay_modes::extended_offered(version_fw);
    const QMap<int, QStringList> &table =
        early() ? relay_modes::mode_captions_early() : relay_modes::mode_captions_latest();
    for (int id = 0; id < relay_modes::button_count; ++id) {
        // Skips the extended buttons when the version does not offer them. They keep the captions
        // given in build_modes, which come from the latest table, so nothing is lost if a later
        // meter does offer them.
        if (id >= relay_modes::basic_count && (early() || !extended))
            continue;
        modes->button(id)->setText(table.value(id).value(0));
    }
}

void Widget_Control_Power::set_visible_widgets_depend_on_fw_ver()
{
    // The operation counter is shown from version 6.9 on, with that version included.
    const bool counter_on = version_fw >= Version_Communication_Soft{6, 9};
    counter_label->setVisible(counter_on);
    counter->setVisible(counter_on);
    const bool extended = relay_modes::extended_offered(version_fw);
    // Buttons below first_extended are left alone here, so they stay visible for any version.
    for (int id = relay_modes::first_extended; id < relay_modes::button_count; ++id)
        modes->button(id)->setVisible(extended);
    const bool chain_on = version_fw >= Version_Communication_Soft{7, 8};
    chain_label->setVisible(chain_on);
    chain_relay->setVisible(chain_on);
    btn_chain_relay->setVisible(chain_on);
}

void Widget_Control_Power::set_version_spodes(Version_Communication_Soft version)
{
    version_spodes = version;
    // A major number of 0 hides both the voltage limits and the cover settings. This version is
    // separate from version_fw, and neither setter updates the other's widgets.
    const bool on = version.major > 0;
    causes_group->setVisible(on);
    terminal_group->setVisible(on);
}

// ---- relay ----

void Widget_Control_Power::set_relay_status(unsigned state)
{
    // A state outside the three listed leaves the previous text and colour in place.
    switch (state) {
    case RELAY_DISCONNECTED:
        status->setText(QStringLiteral("Реле ОТКЛЮЧЕНО"));
        status->setStyleSheet(red_style);
        break;
    case RELAY_CONNECTED:
        status->setText(QStringLiteral("Реле ВКЛЮЧЕНО"));
        status->setStyleSheet(green_style);
        break;
    case RELAY_READY_FOR_RECONNECTION:
        // Early versions get the plain "off" wording, while others also learn that manual
        // switching on is permitted. Both use the red style, since the relay is open either way.
        status->setText(early() ? QStringLiteral("Реле ОТКЛЮЧЕНО")
                                : QStringLiteral("Реле ОТКЛЮЧЕНО (разрешено ручное включение)"));
        status->setStyleSheet(red_style);
        break;
    default:
        break;
    }
}

// Shows the second entry of the mode's captions, the first being the button text. It serves as the
// click handler and is also called by set_work_mode. An id absent from the table in force gives
// "Unknown".
void Widget_Control_Power::rb_modes_clicked(int id)
{
    const QMap<int, QStringList> &table =
        early() ? relay_modes::mode_captions_early() : relay_modes::mode_captions_latest();
    description->setPlainText(table.contains(id) ? table.value(id).value(1) : QStringLiteral("Unknown"));
}

void Widget_Control_Power::set_work_mode(unsigned char mode)
{
    // The extended modes are 129 to 134 on the meter and buttons 8 to 13 here.
    const int id = relay_modes::button_of_mode_value(mode);
    // A negative id means the meter's value has no button. It is tested before the lookup because
    // QButtonGroup uses negative ids for its own purposes, -1 being its answer for no button.
    if (QAbstractButton *button = id >= 0 ? modes->button(id) : nullptr) {
        button->setChecked(true);
        rb_modes_clicked(id);
        mode_note->hide();
    } else {
        // A mode the page does not know: no button stays chosen, so that a write asks for one.
        qCDebug(lcControl) << "No button for the relay control mode" << mode;
        // An exclusive group does not let its checked button be unchecked, so exclusivity is
        // lifted for the moment of the change and then restored. Without that the old mode would
        // stay chosen and could be written back by mistake.
        if (QAbstractButton *checked = modes->checkedButton()) {
            modes->setExclusive(false);
            checked->setChecked(false);
            modes->setExclusive(true);
        }
        mode_note->setText(settings_ui::out_of_range_text() + QStringLiteral(": ") + QString::number(mode));
        mode_note->show();
    }
    // Runs after either branch, once the checked button is final. With none checked the id is -1
    // and the button gets the general caption.
    rename_button_for_enable();
}

// Gives the button id, not the meter's value: an extended mode comes back as 8 to 13 and has to be
// converted before it is sent. The result is -1 when nothing is chosen, so callers must check for
// that before writing.
int Widget_Control_Power::get_relay_work_mode() const
{
    return modes->checkedId();
}

void Widget_Control_Power::rename_button_for_enable()
{
    // Early versions keep the caption that btn_enable already has.
    if (early())
        return;
    // The caption tells whether the button switches the relay on or merely permits it. Mode 0, the
    // extended modes and no choice at all share the general caption. Clicking a radio button does
    // not lead here, so an unwritten choice does not rename the button.
    switch (get_relay_work_mode()) {
    case 2:
    case 4:
    case 7:
        btn_enable->setText(QStringLiteral("Включить"));
        break;
    case 1:
    case 3:
    case 5:
    case 6:
        btn_enable->setText(QStringLiteral("Разрешить включение"));
        break;
    default:
        btn_enable->setText(QStringLiteral("Включить реле"));
        break;
    }
}

// ---- limiter and causes ----

void Widget_Control_Power::set_max_power(int value)
{
    // Setter and getter must use the same kept_limiter entry as the row in build_limiter;
    // otherwise the value written would differ from the one shown.
    settings_ui::show_kept(max_power, kept_limiter[0], value);
}
void Widget_Control_Power::set_period_calc_power(int value)
{
    settings_ui::show_kept(period_calc_power, kept_limiter[1], value);
}
void Widget_Control_Power::set_time_for_enable(int value)
{
    settings_ui::show_kept(time_for_enable, kept_limiter[2], value);
}
int Widget_Control_Power::get_max_power() const
{
    // Passes the box content through the kept value, so a reading the box could not show is not
    // replaced by the box's own limit.
    return int(kept_limiter[0].value(max_power->value()));
}
int Widget_Control_Power::get_period_calc_power() const
{
    return int(kept_limiter[1].value(period_calc_power->value()));
}
int Widget_Control_Power::get_time_for_enable() const
{
    return int(kept_limiter[2].value(time_for_enable->value()));
}

// Generates one setter and getter pair for a cause field, both bound to the same index in causes
// and kept_causes. The name is pasted after set_ and get_, so it must match the declarations in
// the class.
#define KESTOR_CAUSE_ACCESSORS(name, index)                                                                            \
    void Widget_Control_Power::set_##name(int value)                                                                   \
    {                                                                                                                  \
        settings_ui::show_kept(causes[index], kept_causes[index], value);                                              \
    }                                                                                                                  \
    int Widget_Control_Power::get_##name() const                                                                       \
    {                                                                                                                  \
        return int(kept_causes[index].value(causes[index]->value()));                                                  \
    }
// The index is the cause row times 3 plus the field's place in the row. The voltage time to enable
// is row 1, place 2, which gives 5.
KESTOR_CAUSE_ACCESSORS(current_active_threshold, 0)
KESTOR_CAUSE_ACCESSORS(current_time_to_disable, 1)
KESTOR_CAUSE_ACCESSORS(current_time_to_enable, 2)
KESTOR_CAUSE_ACCESSORS(voltage_active_threshold, 3)
KESTOR_CAUSE_ACCESSORS(voltage_time_to_disable, 4)
KESTOR_CAUSE_ACCESSORS(voltage_time_to_enable, 5)
KESTOR_CAUSE_ACCESSORS(magnetic_active_threshold, 6)
KESTOR_CAUSE_ACCESSORS(magnetic_time_to_disable, 7)
KESTOR_CAUSE_ACCESSORS(magnetic_time_to_enable, 8)
KESTOR_CAUSE_ACCESSORS(unbalance_current_active_threshold, 9)
KESTOR_CAUSE_ACCESSORS(unbalance_current_time_to_disable, 10)
KESTOR_CAUSE_ACCESSORS(unbalance_current_time_to_enable, 11)
KESTOR_CAUSE_ACCESSORS(temperature_active_threshold, 12)
KESTOR_CAUSE_ACCESSORS(temperature_time_to_disable, 13)
KESTOR_CAUSE_ACCESSORS(temperature_time_to_enable, 14)
#undef KESTOR_CAUSE_ACCESSORS

QSpinBox *Widget_Control_Power::cause_box(Info_Requesting_Data id) const
{
    // Turns the id into an index by its distance from the first cause id, so the 15 ids must be
    // consecutive and in the order of the accessors above. An id four after the first selects
    // index 4, the voltage time to disable.
    const int index = int(id) - int(current_active_threshold);
    // An id from outside the block gives a null pointer, which the caller has to check.
    return index >= 0 && index < 15 ? causes[index] : nullptr;
}

void Widget_Control_Power::show_cause(Info_Requesting_Data id, int64_t value)
{
    const int index = int(id) - int(current_active_threshold);
    // Ids that belong to other settings are ignored, leaving all fields as they were.
    if (index >= 0 && index < 15)
        settings_ui::show_kept(causes[index], kept_causes[index], value);
}

int64_t Widget_Control_Power::cause_value(Info_Requesting_Data id) const
{
    const int index = int(id) - int(current_active_threshold);
    // The 0 returned for a foreign id looks the same as a real threshold of 0; cause_box tells the
    // two apart.
    return index >= 0 && index < 15 ? kept_causes[index].value(causes[index]->value()) : 0;
}

void Widget_Control_Power::set_terminal_block_param(TerminalBlockDisableRelaySettings value)
{
    // findData gives -1 for a value not in the list, which clears the selection and makes
    // terminal_block_chosen return false.
    terminal_block->setCurrentIndex(terminal_block->findData(unsigned(value)));
    terminal_note->hide();
}

void Widget_Control_Power::set_terminal_block_unknown(unsigned first, unsigned second)
{
    // Takes the two raw numbers for display as they are: 3 and 1 become "3 / 1".
    settings_ui::show_no_choice(terminal_block, terminal_note, QStringLiteral("%1 / %2").arg(first).arg(second));
}

bool Widget_Control_Power::terminal_block_chosen() const
{
    return terminal_block->currentIndex() >= 0;
}

TerminalBlockDisableRelaySettings Widget_Control_Power::get_terminal_block_param() const
{
    // With nothing chosen the data is empty and converts to 0, which cannot be told from a real
    // setting of 0. Ask terminal_block_chosen first.
    return TerminalBlockDisableRelaySettings(terminal_block->currentData().toUInt());
}

void Widget_Control_Power::set_chain_relay_control(ChainRelayControl value)
{
    settings_ui::select_or_note(chain_relay, int(value), chain_note);
}

bool Widget_Control_Power::chain_relay_chosen() const
{
    return chain_relay->currentIndex() >= 0;
}

uint8_t Widget_Control_Power::get_chain_relay_control() const
{
    // An empty selection also converts to 0 here, so chain_relay_chosen must be checked before the
    // result is used.
    return uint8_t(chain_relay->currentData().toInt());
}

void Widget_Control_Power::set_relay_operation_count(unsigned short count)
{
    counter->setText(QString::number(count));
}

void Widget_Control_Power::set_scheduler(const SchedulerSettings &record)
{
    schedulers_box->set_scheduler(record);
}

std::vector<SchedulerSettings> Widget_Control_Power::get_schedulers()
{
    return schedulers_box->get_schedulers();
}

// ---- enabling ----

void Widget_Control_Power::enable_buttons(bool on)
{
    // Sets the page as a whole for on or off, without regard to the chosen mode. Call
    // enable_btns_control_relay afterwards where the mode should restrict the disable button.
    buttons_enabled = on;
    btn_disable->setEnabled(on);
    btn_enable->setEnabled(on);
    btn_write_mode->setEnabled(on);
    for (QSpinBox *box : {max_power, period_calc_power, time_for_enable})
        box->setEnabled(on);
    for (QPushButton *b : qAsConst(limiter_buttons))
        b->setEnabled(on);
    // In Qt a child is usable only if its group is enabled too, so the single fields enabled above
    // depend on these calls as well.
    modes_group->setEnabled(on);
    limiter_group->setEnabled(on);
    causes_group->setEnabled(on);
    terminal_group->setEnabled(on);
    chain_relay->setEnabled(on);
    btn_chain_relay->setEnabled(on);
    // The timers have an extra condition, version 7.3 or later, so the version must be set before
    // this call for them to become usable.
    schedulers_box->setEnabled(on && version_fw >= Version_Communication_Soft{7, 3});
}

void Widget_Control_Power::enable_btns_control_relay()
{
    if (early())
        return;
    // In mode 0 the relay cannot be switched off from the page. An empty choice gives -1 and
    // leaves the button enabled.
    btn_disable->setEnabled(get_relay_work_mode() != 0);
}

void Widget_Control_Power::clear_values()
{
    // Empties the counter; the other fields keep their last values.
    counter->clear();
}

// ---- read by tests ----

QString Widget_Control_Power::status_text() const
{
    return status->text();
}
QString Widget_Control_Power::description_text() const
{
    return description->toPlainText();
}
QString Widget_Control_Power::enable_button_text() const
{
    return btn_enable->text();
}
QString Widget_Control_Power::mode_button_text(int id) const
{
    // The id must belong to an existing button, since the lookup result is used without a null
    // test.
    return modes->button(id)->text();
}
bool Widget_Control_Power::mode_button_shown(int id) const
{
    // isHidden reports the widget's own flag, while isVisible would also be false whenever the
    // page itself is not on screen. The same holds for the checks below.
    return !modes->button(id)->isHidden();
}
bool Widget_Control_Power::counter_shown() const
{
    return !counter->isHidden();
}
bool Widget_Control_Power::chain_relay_shown() const
{
    return !chain_relay->isHidden();
}
bool Widget_Control_Power::voltage_limits_shown() const
{
    return !causes_group->isHidden();
}
