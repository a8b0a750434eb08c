#pragma once
// Fields of the settings pages whose widgets cannot show every value the meter holds (a range, a list, a coarser
// unit): the meter's value is shown with a note, and a field the engineer did not edit is never rewritten with
// another value.

#include "core/message_boxes.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QObject>
#include <QSpinBox>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace settings_ui {

// The note beside a field whose widgets cannot show the meter's value.
inline QString out_of_range_text()
{
    return QObject::tr("значение счетчика вне диапазона поля");
}

// A list that does not hold the meter's value (`meter_text`, as the note gives it) shows no choice and the note;
// choosing an item hides the note.
inline void show_no_choice(QComboBox *box, QLabel *note, const QString &meter_text)
{
    box->setCurrentIndex(-1);
    note->setText(out_of_range_text() + QStringLiteral(": ") + meter_text);
    note->show();
    QObject::connect(box, QOverload<int>::of(&QComboBox::activated), note, &QLabel::hide, Qt::UniqueConnection);
}

// Chooses the item of the meter's value, or shows no choice and the note when the list does not hold it.
inline void select_or_note(QComboBox *box, int value, QLabel *note)
{
    const int index = box->findData(value);
    if (index < 0) {
        show_no_choice(box, note, QString::number(value));
        return;
    }
    box->setCurrentIndex(index);
    note->hide();
}

// A list shows no choice (it does not hold the meter's value): the engineer is asked to choose, nothing is written.
inline void ask_for_a_choice(QWidget *parent, const QString &field)
{
    MessageBoxes::warning(parent, field,
                          QObject::tr("Значение счетчика не входит в список. Выберите значение, затем запишите."));
}

// A hidden note label, red, shown by KeptValue when the meter's value does not fit its field.
inline QLabel *range_note(QWidget *parent, const char *name)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setStyleSheet(QStringLiteral("color: red;"));
    label->hide();
    return label;
}

// The meter's value behind a field whose widgets cannot show every value (a range, a list, a coarser unit): what
// they show is kept beside what the meter holds, and as long as the engineer has not touched them a write gives back
// the meter's value. A field the engineer did not edit is thus never rewritten with another value; once edited (even
// back to the value first shown) it writes what it shows, until the meter's value is read again.
//
// follow() ties the field to its widgets' change signals; call it on the field in its place (it keeps `this`).
// Changes the page makes itself before read() are not edits: read() starts afresh.
template <class T> class BasicKeptValue
{
public:
    explicit BasicKeptValue(QLabel *note = nullptr) : note(note) {}

    // The widgets were set from the meter's value and now give back `shown`.
    void read(T meter_value, T shown_value)
    {
        known = true;
        edited = false;
        meter = meter_value;
        shown = shown_value;
        if (note) {
            note->setText(out_of_range_text() + QStringLiteral(": ") + QString::number(meter_value));
            note->setVisible(!same(meter_value, shown_value));
        }
    }
    // Every change `signal` of `widget` reports is an edit of the field.
    template <class Widget, class Signal> void follow(Widget *widget, Signal signal)
    {
        QObject::connect(widget, signal, widget, [this] { edit(); });
    }
    // The engineer changed the widgets: from now on the field writes what they show, and the note goes.
    void edit()
    {
        edited = true;
        if (note)
            note->hide();
    }
    // The value to write for what the widgets give now.
    T value(T now) const { return kept(now) ? meter : now; }
    // The widgets still show what they were set to from the meter's value (not edited since).
    bool unedited(T now) const { return kept(now); }
    // The widgets do not show the meter's value (and were not edited since).
    bool differs(T now) const { return kept(now) && !same(meter, shown); }
    void forget()
    {
        known = false;
        if (note)
            note->hide();
    }

private:
    bool kept(T now) const { return known && !edited && same(now, shown); }
    // A real number scaled from the meter's integer (through a float, maybe) need not be the box's own double to the
    // last bit; the boxes show six decimals at most.
    static bool same(T a, T b)
    {
        if constexpr (std::is_floating_point_v<T>)
            return std::abs(a - b) <= 1e-6 * std::max({T(1), std::abs(a), std::abs(b)});
        else
            return a == b;
    }

    QLabel *note = nullptr;
    bool known = false;
    bool edited = false;
    T meter = 0;
    T shown = 0;
};

// A whole number (most fields), and a real number (fields in engineering units that the meter counts in steps of
// its own).
using KeptValue = BasicKeptValue<int64_t>;
using KeptReal = BasicKeptValue<double>;

// Ties `kept` to a field's widget: a hidden note named `note_name` for it (returned, for the page's layout), and every
// `changed` signal of the widget an edit.
template <class T, class Widget, class Signal>
QLabel *keep_field(BasicKeptValue<T> &kept, Widget *box, Signal changed, QWidget *parent, const char *note_name)
{
    QLabel *note = range_note(parent, note_name);
    kept = BasicKeptValue<T>(note);
    kept.follow(box, changed);
    return note;
}

// The same for a spin box, a box of real numbers and a list (item data).
inline QLabel *keep_spin_box(KeptValue &kept, QSpinBox *box, QWidget *parent, const char *note_name)
{
    return keep_field(kept, box, QOverload<int>::of(&QSpinBox::valueChanged), parent, note_name);
}

// Shows the meter's value in a spin box, as near as its range allows, and keeps it in `kept`.
inline void show_kept(QSpinBox *box, KeptValue &kept, int64_t meter_value)
{
    box->setValue(int(qBound<int64_t>(box->minimum(), meter_value, box->maximum())));
    kept.read(meter_value, box->value());
}

inline QLabel *keep_spin_box(KeptReal &kept, QDoubleSpinBox *box, QWidget *parent, const char *note_name)
{
    return keep_field(kept, box, QOverload<double>::of(&QDoubleSpinBox::valueChanged), parent, note_name);
}

inline void show_kept(QDoubleSpinBox *box, KeptReal &kept, double meter_value)
{
    box->setValue(meter_value); // the box keeps it within its range, to its decimals
    kept.read(meter_value, box->value());
}

inline QLabel *keep_list(KeptValue &kept, QComboBox *box, QWidget *parent, const char *note_name)
{
    return keep_field(kept, box, QOverload<int>::of(&QComboBox::currentIndexChanged), parent, note_name);
}

// The value a list shows: its item's data, or -1 with no item chosen.
inline int64_t list_value(const QComboBox *box)
{
    return box->currentIndex() < 0 ? -1 : box->currentData().toLongLong();
}

// Chooses the meter's value in a list (none when the list does not hold it) and keeps it in `kept`.
inline void show_kept(QComboBox *box, KeptValue &kept, int64_t meter_value)
{
    const bool fits = meter_value >= std::numeric_limits<int>::min() && meter_value <= std::numeric_limits<int>::max();
    box->setCurrentIndex(fits ? box->findData(int(meter_value)) : -1);
    kept.read(meter_value, list_value(box));
}

} // namespace settings_ui
