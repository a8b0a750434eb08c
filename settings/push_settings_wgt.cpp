/*
 * Builds two settings pages and moves values between their widgets and callers. Setters load what
 * the meter reported, getters hand back what to write, and the write buttons only emit signals, so
 * the actual exchange is left to whoever is connected. The push page keeps the meter's port text
 * next to the spin box, because the box can't show each text a meter may hold. The event page maps
 * ten check boxes to the low bits of a 16-bit filter.
 */
#include "settings/push_settings_wgt.h"

#include "core/common_definitions.h"
#include "settings/settings_page_helpers.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <limits>

PushSettingsWgt::PushSettingsWgt(QWidget *parent) : QWidget(parent)
{
    auto *title = settings_ui::title_label(tr("Настройки Push-уведомлений"), this);
    ip = new QLineEdit(this);
    ip->setObjectName(QStringLiteral("ip"));
    // The mask keeps its three dots in the text, so a blank field reads back as "..." and not as
    // an empty string.
    ip->setInputMask(QStringLiteral("000.000.000.000"));
    port = new QSpinBox(this);
    port->setObjectName(QStringLiteral("port"));
    port->setRange(1, 65535);
    btn_write = new QPushButton(tr("Записать"), this);
    btn_write->setObjectName(QStringLiteral("btn_write"));
    btn_send_push = new QPushButton(tr("Послать Push1"), this);
    btn_send_push->setObjectName(QStringLiteral("btn_send_push"));
    // btn_send_push_clicked() reads this property back and passes it on as the argument of
    // send_push.
    btn_send_push->setProperty("type", 1);
    btn_send_push->hide();

    auto *v = new QVBoxLayout(this);
    auto *g = new QGridLayout;
    g->addWidget(title, 0, 0);
    g->addWidget(new QLabel(tr("IP-адрес сервера"), this), 1, 0);
    g->addWidget(ip, 1, 1);
    g->addWidget(new QLabel(tr("Порт сервера"), this), 2, 0);
    g->addWidget(port, 2, 1);
    port_note = settings_ui::keep_spin_box(kept_port, port, this, "note_port");
    g->addWidget(port_note, 2, 2);
    g->addWidget(btn_write, 3, 0);
    g->addWidget(btn_send_push, 4, 0);
    // Column 3 holds no widget; it takes the spare width so that the fields stay together on the
    // left.
    g->setColumnStretch(3, 1);
    v->addLayout(g);
    v->addStretch();

    connect(btn_write, &QPushButton::clicked, this, &PushSettingsWgt::write_push_settings);
    connect(btn_send_push, &QPushButton::clicked, this, &PushSettingsWgt::btn_send_push_clicked);
}

void PushSettingsWgt::push1_set_ip(QStringView text)
{
    ip->setText(text.toString());
}
void PushSettingsWgt::push1_set_port(quint16 value)
{
    // Goes through the text form so that kept_port, meter_port and the note change together.
    push1_set_port_text(QString::number(value));
}
void PushSettingsWgt::push1_set_port_text(const QString &text)
{
    bool ok = false;
    // The upper limit matters because the value is passed on as int64_t: a larger number would
    // turn negative in the cast.
    const qulonglong n = text.toULongLong(&ok);
    // A text that is no number stands as -1, a value the box never shows.
    const bool number = ok && n <= qulonglong(std::numeric_limits<int64_t>::max());
    settings_ui::show_kept(port, kept_port, number ? int64_t(n) : -1);
    meter_port = text;
    port_note->setText(settings_ui::out_of_range_text() + QStringLiteral(": ") + text);
}
QString PushSettingsWgt::get_ip() const
{
    return ip->text();
}
int PushSettingsWgt::get_port() const
{
    return port->value();
}
QString PushSettingsWgt::port_text_to_write() const
{
    // With "70000" from the meter and an unedited box, "70000" is written back unchanged; once the
    // user enters 4059, "4059" is written. get_port() gives the box value alone.
    return kept_port.unedited(port->value()) ? meter_port : QString::number(port->value());
}
void PushSettingsWgt::enable_widgets(bool on)
{
    ip->setEnabled(on);
    port->setEnabled(on);
    btn_write->setEnabled(on);
}
void PushSettingsWgt::btn_send_push_clicked()
{
    emit send_push(quint8(btn_send_push->property("type").toUInt()));
}

SendEventsFilterWgt::SendEventsFilterWgt(QWidget *parent) : QWidget(parent)
{
    btn_write = new QPushButton(tr("Записать"), this);
    btn_write->setObjectName(QStringLiteral("btn_write"));
    // The position in this array is the bit number in the filter: strU is bit 0, str_quality bit
    // 9. Reordering the texts would change what a stored filter means.
    const QString texts[10] = {strU,   strI,       str_rele,        str_prog,   str_ext,
                               str_comm, str_access, str_diagnostics, str_tg_pow, str_quality};
    auto *v = new QVBoxLayout(this);
    auto *g = new QGridLayout;
    g->addWidget(settings_ui::title_label(tr("Настройка отправки событий"), this), 0, 0);
    for (int i = 0; i < 10; ++i) {
        boxes[i] = new QCheckBox(texts[i], this);
        boxes[i]->setObjectName(QStringLiteral("bit_%1").arg(i));
        // Five boxes to a column below the title: box 7 lands in row 3, column 1.
        g->addWidget(boxes[i], 1 + i % 5, i / 5);
    }
    g->setColumnStretch(2, 1);
    v->addLayout(g);
    auto *row = new QHBoxLayout;
    row->addWidget(btn_write);
    row->addStretch();
    v->addLayout(row);
    v->addStretch();
    connect(btn_write, &QPushButton::clicked, this, &SendEventsFilterWgt::sgn_write_send_events_filter);
}

void SendEventsFilterWgt::set_send_events_filter(quint16 filter)
{
    for (int i = 0; i < 10; ++i)
        boxes[i]->setChecked((filter & (1u << i)) != 0);
}

quint16 SendEventsFilterWgt::get_send_events_filter() const
{
    // Starts from bit 10, so boxes 0 and 2 give 0x0405. Bits 11 to 15 of a filter that was loaded
    // are not carried over.
    quint16 filter = 0x0400;
    for (int i = 0; i < 10; ++i)
        if (boxes[i]->isChecked())
            filter |= quint16(1u << i);
    return filter;
}

void SendEventsFilterWgt::enable_btn_write(bool on)
{
    btn_write->setEnabled(on);
}
