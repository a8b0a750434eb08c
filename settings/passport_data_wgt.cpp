/*
 * Implements two settings pages, one for rated currents and transformer ratios, the other for the
 * differential current and its limits. On both, a reading goes into a spin box and into the kept_
 * member beside it, and the getter asks that member which number to write, so a reading outside
 * the box's range is not replaced by the clamped one unless the user edits the field. The write
 * buttons only emit signals, and the receiver collects the numbers through the getters.
 */
#include "settings/passport_data_wgt.h"

#include "settings/settings_page_helpers.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

PassportDataWgt::PassportDataWgt(QWidget *parent) : QWidget(parent)
{
    currents_heading = settings_ui::title_label(tr("Токи"), this);
    nominal_label = new QLabel(tr("Номинальный ток (А)"), this);
    max_label = new QLabel(tr("Максимальный ток (А)"), this);
    nominal = settings_ui::read_only_edit(this, "nominal_current");
    max_current = settings_ui::spin_box(this, "max_current", 1, 120);
    btn_write_max = settings_ui::button(tr("Записать"), this, "btn_write_max");
    ratio_i = settings_ui::spin_box(this, "ratio_i", 1, 65000);
    ratio_u = settings_ui::spin_box(this, "ratio_u", 1, 65000);
    btn_write_ratios = settings_ui::button(tr("Записать"), this, "btn_write_ratios");
    // The assignments come before the follow calls, since follow has to act on the object that
    // stays in the member, the one that carries the note.
    kept_max = settings_ui::KeptValue(settings_ui::range_note(this, "note_max_current"));
    kept_ratio_i = settings_ui::KeptValue(settings_ui::range_note(this, "note_ratio_i"));
    kept_ratio_u = settings_ui::KeptValue(settings_ui::range_note(this, "note_ratio_u"));
    // QOverload picks the int version of valueChanged, which in Qt 5 also has a QString version.
    kept_max.follow(max_current, QOverload<int>::of(&QSpinBox::valueChanged));
    kept_ratio_i.follow(ratio_i, QOverload<int>::of(&QSpinBox::valueChanged));
    kept_ratio_u.follow(ratio_u, QOverload<int>::of(&QSpinBox::valueChanged));

    auto *g = new QGridLayout(this);
    g->addWidget(settings_ui::title_label(tr("Паспортные данные"), this), 0, 0);
    g->addWidget(currents_heading, 1, 0);
    g->addWidget(nominal_label, 2, 0);
    g->addWidget(nominal, 2, 1);
    g->addWidget(max_label, 3, 0);
    g->addWidget(max_current, 3, 1);
    // The note is found again by its object name, so this string must equal the one given to
    // range_note above; with a different name findChild returns null and the grid gets no note.
    g->addWidget(findChild<QLabel *>(QStringLiteral("note_max_current")), 3, 2);
    g->addWidget(btn_write_max, 4, 1);
    g->addWidget(settings_ui::title_label(tr("Коэффициенты трансформации"), this), 5, 0);
    g->addWidget(new QLabel(tr("Коэффициент трансформации по току"), this), 6, 0);
    g->addWidget(ratio_i, 6, 1);
    g->addWidget(findChild<QLabel *>(QStringLiteral("note_ratio_i")), 6, 2);
    g->addWidget(new QLabel(tr("Коэффициент трансформации по напряжению"), this), 7, 0);
    g->addWidget(ratio_u, 7, 1);
    g->addWidget(findChild<QLabel *>(QStringLiteral("note_ratio_u")), 7, 2);
    g->addWidget(btn_write_ratios, 8, 1);
    g->setColumnStretch(2, 1);
    // Row 12 lies below all the widgets and takes the spare height, which keeps the rows together
    // at the top.
    g->setRowStretch(12, 1);

    connect(btn_write_ratios, &QPushButton::clicked, this, &PassportDataWgt::write_coeff_transform);
    connect(btn_write_max, &QPushButton::clicked, this, &PassportDataWgt::write_max_current);
}

void PassportDataWgt::set_coeff_transform_i(unsigned short value)
{
    // The box clamps to 1..65000, so a reading of 0 shows as 1 and 65535 as 65000.
    ratio_i->setValue(value);
    // Runs after setValue for two reasons: it needs the clamped number the box ended up with, and
    // setValue may emit valueChanged, which kept_ratio_i follows, so the reading has to be
    // recorded last. For a reading of 0 it receives 0 and 1.
    kept_ratio_i.read(value, ratio_i->value());
}
void PassportDataWgt::set_coeff_transform_u(unsigned short value)
{
    ratio_u->setValue(value);
    kept_ratio_u.read(value, ratio_u->value());
}
unsigned short PassportDataWgt::get_coeff_transform_i() const
{
    // Both candidates fit the type: the reading came in as an unsigned short and the box stops at
    // 65000.
    return static_cast<unsigned short>(kept_ratio_i.value(ratio_i->value()));
}
unsigned short PassportDataWgt::get_coeff_transform_u() const
{
    return static_cast<unsigned short>(kept_ratio_u.value(ratio_u->value()));
}
void PassportDataWgt::set_nominal_current(unsigned short value)
{
    nominal->setText(QString::number(value));
}
void PassportDataWgt::set_max_current(int value)
{
    max_current->setValue(value);
    // Same order as for the ratios: a reading of 200 shows as 120, and both numbers are recorded.
    kept_max.read(value, max_current->value());
}
int PassportDataWgt::get_max_current() const
{
    return int(kept_max.value(max_current->value()));
}
void PassportDataWgt::enable_coeff_transform(bool on)
{
    // The ratios are greyed out as a whole, while the maximum current below turns read-only and
    // stays legible and selectable.
    ratio_i->setEnabled(on);
    ratio_u->setEnabled(on);
    btn_write_ratios->setEnabled(on);
}
void PassportDataWgt::enable_write_current_params(bool on)
{
    max_current->setReadOnly(!on);
    btn_write_max->setEnabled(on);
}
void PassportDataWgt::show_currents_params(bool on)
{
    // The members point to different widget classes, and a braced list in a range-for needs one
    // element type, hence the casts. The ratio rows are not in the list and remain visible.
    for (QWidget *w : {static_cast<QWidget *>(currents_heading), static_cast<QWidget *>(nominal_label),
                       static_cast<QWidget *>(nominal), static_cast<QWidget *>(max_label),
                       static_cast<QWidget *>(max_current), static_cast<QWidget *>(btn_write_max)})
        w->setVisible(on);
}

// The two limits share one write button and one signal, so the receiver needs both threshold
// getters to write a complete pair. The two current values are display only.
DifferentialCurrentParamsWgt::DifferentialCurrentParamsWgt(QWidget *parent) : QWidget(parent)
{
    current_ma = settings_ui::read_only_edit(this, "current_ma");
    current_percent = settings_ui::read_only_edit(this, "current_percent");
    threshold = settings_ui::spin_box(this, "threshold", 0, 100);
    threshold_time = settings_ui::spin_box(this, "threshold_time", 1, 3600);
    btn_write = settings_ui::button(tr("Записать"), this, "btn_write");

    auto *g = new QGridLayout(this);
    g->addWidget(settings_ui::title_label(tr("Дифференциальный ток"), this), 0, 0);
    g->addWidget(new QLabel(tr("Дифференциальный ток, текущее значение (мА)"), this), 1, 0);
    g->addWidget(current_ma, 1, 1);
    g->addWidget(
        new QLabel(tr("Дифференциальный ток, % от величины наибольшего тока. Текущее значение (%)"), this), 2, 0);
    g->addWidget(current_percent, 2, 1);
    g->addWidget(new QLabel(tr("Может принимать большие значения при малых величинах фазного тока"), this), 2, 2);
    g->addWidget(
        new QLabel(tr("Дифференциальный ток, % от величины наибольшего тока. Пороговое значение (%)"), this), 3, 0);
    g->addWidget(threshold, 3, 1);
    // keep_spin_box takes the kept member and the box together and returns the note for the grid,
    // so this page needs no separate follow calls or lookups by name.
    g->addWidget(settings_ui::keep_spin_box(kept_threshold, threshold, this, "note_threshold"), 3, 2);
    g->addWidget(new QLabel(tr("Дифференциальный ток, % от величины наибольшего тока. Пороговое значение по "
                               "времени (сек)"),
                            this),
                 4, 0);
    g->addWidget(threshold_time, 4, 1);
    g->addWidget(settings_ui::keep_spin_box(kept_threshold_time, threshold_time, this, "note_threshold_time"), 4, 2);
    g->addWidget(btn_write, 5, 1);
    g->setColumnStretch(2, 1);
    g->setRowStretch(6, 1);
    // The long captions and the note break into lines rather than widen the page.
    for (QLabel *label : findChildren<QLabel *>())
        label->setWordWrap(true);
    // Wrapped labels can shrink, so the caption column gets twice the stretch of the note column;
    // the field column has none and stays near its natural width. The wrapping loop above must
    // come after the last label is created, or that label would stay on one line.
    g->setColumnStretch(0, 2);

    connect(btn_write, &QPushButton::clicked, this, &DifferentialCurrentParamsWgt::write_diff_current_params);
}

void DifferentialCurrentParamsWgt::set_diff_current_curr_value(int value)
{
    current_ma->setText(QString::number(value));
}
void DifferentialCurrentParamsWgt::set_diff_current_percent_current(int value)
{
    current_percent->setText(QString::number(value));
}
void DifferentialCurrentParamsWgt::set_diff_current_percent_threshold(int value)
{
    // The reading goes to the box and to kept_threshold in one call, so the getter can return it
    // while the field is unedited.
    settings_ui::show_kept(threshold, kept_threshold, value);
}
void DifferentialCurrentParamsWgt::set_diff_current_percent_threshold_by_time(int seconds)
{
    settings_ui::show_kept(threshold_time, kept_threshold_time, seconds);
}
int DifferentialCurrentParamsWgt::get_diff_current_percent_threshold() const
{
    return int(kept_threshold.value(threshold->value()));
}
int DifferentialCurrentParamsWgt::get_diff_current_percent_threshold_by_time() const
{
    return int(kept_threshold_time.value(threshold_time->value()));
}
void DifferentialCurrentParamsWgt::enable_writing(bool on)
{
    // Only the user is locked out; the setters still update both boxes while writing is off.
    threshold->setReadOnly(!on);
    threshold_time->setReadOnly(!on);
    btn_write->setEnabled(on);
}
