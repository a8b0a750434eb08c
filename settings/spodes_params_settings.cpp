/*
 * Shows and collects a meter's RS-485 address and speed, password-lock limits and answer delay,
 * and on a second page asks before a reboot. Setters put the meter's values into the widgets, and
 * getters give back the values to write; in between, the kept values stand in for what a widget's
 * range or list cannot show. Neither page talks to the meter: a button ends in a signal, and the
 * owner does the exchange. The meter number has to be set before the automatic address is shown,
 * since the shown address is computed from it.
 */
#include "settings/spodes_params_settings.h"

#include "core/common_functions.h"
#include "core/message_boxes.h"
#include "settings/settings_page_helpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

SPODES_Params_Settings::SPODES_Params_Settings(QWidget *parent) : QWidget(parent)
{
    // The range starts at 16, so the automatic codes 0 and 1 cannot be entered here; the check box
    // stands for them.
    address = settings_ui::spin_box(this, "address", 16, 16381);
    auto_address = new QCheckBox(tr("Автоматически"), this);
    auto_address->setObjectName(QStringLiteral("auto_address"));
    baud = new QComboBox(this);
    baud->setObjectName(QStringLiteral("baud"));
    const char *rates[] = {"300", "600", "1200", "2400", "4800", "9600", "19200", "38400"};
    // The item data is the code and equals the PortSpeed number: "9600" carries 5. The setter and
    // getter work with this code, not with the text.
    for (int code = 0; code < 8; ++code)
        baud->addItem(QLatin1String(rates[code]), code);
    attempts_label = new QLabel(tr("Количество неверных попыток ввода пароля:"), this);
    attempts = settings_ui::spin_box(this, "attempts", 1, 255);
    ban_label = new QLabel(tr("Длительность блокировки (сек):"), this);
    ban_time = settings_ui::spin_box(this, "ban_time", 1, 32400);
    ban_time->setToolTip(tr("Максимум 32400 сек (9 часов)."));
    // The notes of these two fields have no member. They are fetched below with findChild() when
    // the grid is filled, so the object names must stay the same in both places.
    kept_attempts = settings_ui::KeptValue(settings_ui::range_note(this, "note_attempts"));
    kept_ban_time = settings_ui::KeptValue(settings_ui::range_note(this, "note_ban_time"));
    kept_attempts.follow(attempts, QOverload<int>::of(&QSpinBox::valueChanged));
    kept_ban_time.follow(ban_time, QOverload<int>::of(&QSpinBox::valueChanged));
    delay_label = new QLabel(tr("Задержка ответного пакета:"), this);
    delay = settings_ui::spin_box(this, "delay", 0, 255);
    delay->setSuffix(tr(" мс"));
    btn_write = new QPushButton(tr("Записать"), this);
    btn_write->setObjectName(QStringLiteral("btn_write"));

    auto *g = new QGridLayout(this);
    g->addWidget(settings_ui::title_label(tr("Параметры СПОДЭС"), this), 0, 0);
    g->addWidget(new QLabel(tr("Адрес RS-485 СПОДЭС"), this), 1, 0);
    g->addWidget(address, 1, 1);
    g->addWidget(auto_address, 1, 2);
    g->addWidget(settings_ui::keep_spin_box(kept_address, address, this, "note_address"), 1, 3);
    g->addWidget(new QLabel(tr("Скорость RS-485"), this), 2, 0);
    g->addWidget(baud, 2, 1);
    g->addWidget(settings_ui::keep_list(kept_baud, baud, this, "note_baud"), 2, 2, 1, 2);
    g->addWidget(attempts_label, 3, 0);
    g->addWidget(attempts, 3, 1);
    g->addWidget(findChild<QLabel *>(QStringLiteral("note_attempts")), 3, 2);
    g->addWidget(ban_label, 4, 0);
    g->addWidget(ban_time, 4, 1);
    g->addWidget(findChild<QLabel *>(QStringLiteral("note_ban_time")), 4, 2);
    g->addWidget(delay_label, 5, 0);
    g->addWidget(delay, 5, 1);
    g->addWidget(btn_write, 6, 0);
    g->setColumnStretch(3, 1);
    g->setRowStretch(7, 1);

    connect(auto_address, &QCheckBox::stateChanged, this, &SPODES_Params_Settings::chkAutoAddress_SPODES_changed);
    connect(btn_write, &QPushButton::clicked, this, &SPODES_Params_Settings::write_SPODES_params);
}

void SPODES_Params_Settings::set_baudrate_rs485(PortSpeed code)
{
    settings_ui::show_kept(baud, kept_baud, int(code));
}

// Counterpart of set_baudrate_rs485(): both work on the one baud list and exchange its codes.
int SPODES_Params_Settings::get_baud_opto() const
{
    return int(kept_baud.value(settings_ui::list_value(baud)));
}

// Uses the meter number as last set, which is 0 until one is known.
unsigned int SPODES_Params_Settings::calc_address() const
{
    return calc_address_from_meter_number(meter_number);
}

void SPODES_Params_Settings::set_spodes_address(unsigned short a)
{
    // The address is set here as well as in the check box's slot, because stateChanged is not
    // emitted when the box was already checked; without this line a new meter number would leave
    // the old address on show.
    if (a == 0 || a == 1) {
        auto_address->setChecked(true);
        address->setValue(int(calc_address()));
        // Drops an address kept from an earlier read, so that it does not come back once the box
        // is unchecked.
        kept_address.forget();
    } else {
        auto_address->setChecked(false);
        settings_ui::show_kept(address, kept_address, a);
    }
}

// Unchecking leaves the computed address in the field as a starting value for the edit.
void SPODES_Params_Settings::chkAutoAddress_SPODES_changed(int state)
{
    if (state == Qt::Unchecked) {
        address->setEnabled(true);
    } else if (state == Qt::Checked) {
        address->setEnabled(false);
        address->setValue(int(calc_address()));
    }
}

// The automatic mode is written as 1 even if the meter reported 0; the computed address is for
// display.
unsigned short SPODES_Params_Settings::get_SPODES_address() const
{
    return auto_address->isChecked() ? 1 : static_cast<unsigned short>(kept_address.value(address->value()));
}

// The spin box limits the count to 1..255, so a count of 300 shows as 255. It is set before the
// count is recorded, because setting it emits valueChanged, which kept_attempts follows.
void SPODES_Params_Settings::set_attepts_count(unsigned short count)
{
    attempts->setValue(count);
    kept_attempts.read(count, attempts->value());
}
unsigned short SPODES_Params_Settings::get_attepts_count() const
{
    return static_cast<unsigned short>(kept_attempts.value(attempts->value()));
}
void SPODES_Params_Settings::set_ban_time(unsigned int seconds)
{
    // The limit is applied while the number is still unsigned: 40000 shows as 32400, whereas a
    // very large value cast first would turn negative and show as 1.
    ban_time->setValue(int(qMin<unsigned>(seconds, 32400)));
    kept_ban_time.read(seconds, ban_time->value());
}
unsigned int SPODES_Params_Settings::get_ban_time() const
{
    return unsigned(kept_ban_time.value(ban_time->value()));
}
void SPODES_Params_Settings::set_answer_packet_delay(unsigned char ms)
{
    // The field covers the whole range of an unsigned char, so no kept value is needed.
    delay->setValue(ms);
}
unsigned char SPODES_Params_Settings::get_answer_packet_delay() const
{
    return static_cast<unsigned char>(delay->value());
}

void SPODES_Params_Settings::enable_edit_params(bool on)
{
    for (QWidget *w : {static_cast<QWidget *>(auto_address), static_cast<QWidget *>(baud),
                       static_cast<QWidget *>(attempts), static_cast<QWidget *>(ban_time),
                       static_cast<QWidget *>(delay), static_cast<QWidget *>(btn_write)})
        w->setEnabled(on);
    // The address field depends on the check box too. The slot opens it in manual mode, and in
    // automatic mode keeps it closed and computes the address anew.
    if (on)
        chkAutoAddress_SPODES_changed(auto_address->checkState());
    else
        address->setEnabled(false);
}

void SPODES_Params_Settings::enable_writing(bool on)
{
    btn_write->setEnabled(on);
}

// Hiding changes nothing in the values: get_attepts_count() and get_ban_time() still answer for
// the hidden fields.
void SPODES_Params_Settings::set_visible_login_attempts_count_ban_time(bool on)
{
    attempts_label->setVisible(on);
    attempts->setVisible(on);
    ban_label->setVisible(on);
    ban_time->setVisible(on);
}

void SPODES_Params_Settings::set_visible_answer_packet_delay_widgets(bool on)
{
    delay_label->setVisible(on);
    delay->setVisible(on);
}

MeterRebooterWgt::MeterRebooterWgt(QWidget *parent) : QWidget(parent)
{
    auto *button = new QPushButton(tr("Перезагрузить ПУ"), this);
    button->setObjectName(QStringLiteral("btn_reboot"));
    auto *v = new QVBoxLayout(this);
    v->addWidget(settings_ui::title_label(tr("Перезагрузка ПУ"), this));
    auto *row = new QHBoxLayout;
    row->addWidget(button);
    row->addStretch();
    v->addLayout(row);
    v->addStretch();
    connect(button, &QPushButton::clicked, this, &MeterRebooterWgt::btnRebootClicked);
}

void MeterRebooterWgt::btnRebootClicked()
{
    // Cancel is given as the default button, so that a stray Enter does not restart the meter.
    const auto answer = MessageBoxes::question(
        nullptr, tr("Перезагрузка ПУ"),
        tr("Будет осуществлена перезагрузка ПУ.\nПерезапуск счетчика займет около 15 секунд.\nВы уверены?"),
        QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel);
    if (answer == QMessageBox::Ok)
        emit reboot_meter();
}
