/*
 * Keeps a table of read-only fields, one row per counter and one column per kind of value, and
 * turns each raw number into text according to its column. The constructor builds a group box for
 * each counter and connects its button to that counter's signal; a click changes nothing on the
 * page by itself. The version text received from the meter decides whether the radio-frequency
 * group is visible.
 */
#include "settings/intervention_counter_wgt.h"

#include "settings/settings_codec.h"
#include "settings/settings_page_helpers.h"

#include <QDateTime>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

InterventionCounterWgt::InterventionCounterWgt(QWidget *parent) : QWidget(parent)
{
    // The captions follow the order of Field, because the same index picks the caption and the
    // line edit.
    const QStringList common{tr("Количество событий"), tr("Длительность последнего события"),
                             tr("Суммарная длительность событий"), tr("Время последнего события")};
    // The entries follow the order of Counter: the loop index becomes the first index of fields
    // and reset_buttons, so a swapped entry would put values under the wrong title.
    const struct
    {
        QString title;
        QStringList labels;
        void (InterventionCounterWgt::*signal)();
    } groups[CounterCount] = {
        {tr("Вскрытие крышки клеммника"), common, &InterventionCounterWgt::ResetCounterOpeningTerminalBlockCoverClicked},
        {tr("Вскрытие корпуса"), common, &InterventionCounterWgt::ResetCounterOpeningMeterBoxClicked},
        {tr("Воздействие магнитного поля"), common, &InterventionCounterWgt::ResetCounterMagFieldsClicked},
        {tr("Воздействие радиочастотного поля"),
         {tr("Количество срабатываний датчика радиочастотного поля"),
          tr("Длительность последнего воздействия радиочастотного поля"),
          tr("Суммарная длительность воздействия радиочастотного поля"),
          tr("Время последнего воздействия радиочастотного поля")},
         &InterventionCounterWgt::ResetCounterRadioFreqFieldsClicked},
    };

    auto *column = new QVBoxLayout;
    column->addWidget(settings_ui::title_label(tr("Счетчики вмешательств"), this));
    for (int c = 0; c < CounterCount; ++c) {
        auto *box = new QGroupBox(groups[c].title, this);
        auto *g = new QGridLayout(box);
        for (int f = 0; f < FieldCount; ++f) {
            g->addWidget(new QLabel(groups[c].labels.at(f), box), f, 0);
            fields[c][f] = new QLineEdit(box);
            fields[c][f]->setObjectName(QStringLiteral("field_%1_%2").arg(c).arg(f));
            fields[c][f]->setReadOnly(true);
            g->addWidget(fields[c][f], f, 1);
        }
        reset_buttons[c] = new QPushButton(tr("Сбросить"), box);
        reset_buttons[c]->setObjectName(QStringLiteral("btn_reset_%1").arg(c));
        g->addWidget(reset_buttons[c], 3, 2);
        g->setColumnStretch(3, 1);
        connect(reset_buttons[c], &QPushButton::clicked, this, groups[c].signal);
        column->addWidget(box);
        if (c == RadioFreqFields)
            radio_group = box;
    }
    column->addStretch();
    auto *h = new QHBoxLayout(this);
    h->addLayout(column);
    h->addStretch();
    // Has to come after the loop, which sets radio_group. It applies the default version, so the
    // group has a defined state before any version text arrives.
    apply_version();
}

void InterventionCounterWgt::set_value(Counter counter, Field field, unsigned int value)
{
    QString text;
    switch (field) {
    case EventCount:
        text = QString::number(value);
        break;
    case DurationLastEvent:
        text = settings_codec::last_event_duration_text(value);
        break;
    case TotalTimeEvents:
        text = settings_codec::total_duration_text(value);
        break;
    case TimeLastEvent:
        // Zero means no event yet: the text stays empty and blanks the field instead of showing a
        // date in 1970. Other values are seconds since the epoch in UTC, shown in local time.
        if (value != 0)
            text = QDateTime::fromSecsSinceEpoch(qint64(value), Qt::UTC)
                       .toLocalTime()
                       .toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
        break;
    // FieldCount lands here and returns before it could index past the end of the row.
    default:
        return;
    }
    fields[counter][field]->setText(text);
}

QString InterventionCounterWgt::text(Counter counter, Field field) const
{
    return fields[counter][field]->text();
}

void InterventionCounterWgt::clear_terminal_block_cover()
{
    // Blanks the time alone; the count and both durations keep their text. The three methods below
    // do the same for their counters.
    fields[TerminalBlockCover][TimeLastEvent]->clear();
}
void InterventionCounterWgt::clear_meter_box()
{
    fields[MeterBox][TimeLastEvent]->clear();
}
void InterventionCounterWgt::clear_mag_fields()
{
    fields[MagFields][TimeLastEvent]->clear();
}
void InterventionCounterWgt::clear_radio_freq_last_event()
{
    fields[RadioFreqFields][TimeLastEvent]->clear();
}

void InterventionCounterWgt::enable_reset_buttons(bool on)
{
    for (QPushButton *b : reset_buttons)
        b->setEnabled(on);
}

bool InterventionCounterWgt::radio_group_shown() const
{
    // isVisible would be false whenever the page itself is not on screen; isHidden reflects the
    // group's own setting.
    return !radio_group->isHidden();
}

void InterventionCounterWgt::set_version_communication_soft_raw(const QByteArray &version_text)
{
    const QList<QByteArray> parts = version_text.split('.');
    if (parts.size() >= 4) {
        version.major = int16_t(parts.at(2).toInt());
        version.minor = int16_t(parts.at(3).toInt());
    }
    apply_version();
}

void InterventionCounterWgt::apply_version()
{
    radio_group->setVisible(version >= Version_Communication_Soft{8, 0});
}
