/*
 * Turns grouped tables of codes into tick boxes, and ticks back into ordered code lists.
 * Construction fills two parallel tables, boxes and codes, and later methods rely on one group and
 * index meaning the same entry in both. A list enters through set_data, which also records its
 * order, and group_data reads the ticks out along that order. Select-all and the code boxes act on
 * each other through stateChanged, so a connection is dropped for a moment where one side must
 * change quietly. The subclasses pick the code table and pass the clicks on under their own signal
 * names.
 */
#include "display_list_editor.h"

#include <algorithm>

#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

// The order of the calls matters: set_fonts and lay_out walk over buttons and boxes that the two
// create steps must have made.
DisplayListEditor::DisplayListEditor(const QString &title, const std::vector<DisplayCodeGroup> &groups,
                                     bool buttons_left, const char *context, QWidget *parent)
    : QGroupBox(parent)
{
    setTitle(title);
    create_buttons();
    create_checkboxes(groups, context);
    set_fonts();
    lay_out(buttons_left);
}

void DisplayListEditor::create_buttons()
{
    btn_read = new QPushButton(tr("Считать"), this);
    btn_write = new QPushButton(tr("Записать"), this);
    connect(btn_read, &QPushButton::clicked, this, &DisplayListEditor::btnReadClicked);
    connect(btn_write, &QPushButton::clicked, this, &DisplayListEditor::btnWriteClicked);
}

void DisplayListEditor::create_checkboxes(const std::vector<DisplayCodeGroup> &groups, const char *context)
{
    ch_select_all = new QCheckBox(tr("Выбрать все"), this);
    connect(ch_select_all, &QCheckBox::stateChanged, this, &DisplayListEditor::ch_select_all_state_changed);
    for (const DisplayCodeGroup &group : groups) {
        boxes.emplace_back();
        codes.emplace_back();
        for (const DisplayCode &code : group.codes) {
            // The caption is looked up in the context passed by the subclass, its own class name,
            // whereas the tr() texts here belong to the base class. Renaming a subclass without
            // its string would lose the translations.
            boxes.back().push_back(new QCheckBox(QCoreApplication::translate(context, code.caption), this));
            codes.back().push_back(code.obis);
        }
    }
    connect_all_checkboxes();
}

// set_data pairs this with disconnect_all_checkboxes. The unique connection keeps a repeated call
// from making one click run the slot twice.
void DisplayListEditor::connect_all_checkboxes()
{
    for (const auto &group : boxes)
        for (QCheckBox *box : group)
            connect(box, &QCheckBox::stateChanged, this, &DisplayListEditor::check_box_state_changed,
                    Qt::UniqueConnection);
}

void DisplayListEditor::disconnect_all_checkboxes()
{
    for (const auto &group : boxes)
        for (QCheckBox *box : group)
            disconnect(box, &QCheckBox::stateChanged, this, &DisplayListEditor::check_box_state_changed);
}

void DisplayListEditor::set_fonts()
{
    setStyleSheet(QStringLiteral("QGroupBox { font-weight: bold; font-size: 11pt; } "));
    QFont font = btn_read->font();
    font.setPointSize(10);
    btn_read->setFont(font);
    btn_write->setFont(font);
    ch_select_all->setFont(font);
    for (const auto &group : boxes)
        for (QCheckBox *box : group)
            box->setFont(font);
}

void DisplayListEditor::lay_out(bool buttons_left)
{
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btn_read);
    buttons->addWidget(btn_write);
    // The stretch takes the spare width, so the buttons stay at the left; without it they share
    // the whole row.
    if (buttons_left)
        buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(ch_select_all);
    layout->addSpacing(10);
    for (size_t g = 0; g < boxes.size(); ++g) {
        for (QCheckBox *box : boxes[g])
            layout->addWidget(box);
        // The gap goes between groups only, so a single-group list gets none.
        if (g + 1 < boxes.size())
            layout->addSpacing(20);
    }
    layout->addStretch();
}

void DisplayListEditor::set_data(const QList<QVariant> &list)
{
    // Only the code boxes are silenced. The select-all box stays connected, which does no harm
    // here because its slot just sets boxes that are silent.
    disconnect_all_checkboxes();
    clear_all_checkboxes();
    // Count ticked boxes, not matching entries: a list naming one code twice must not pass for a full one.
    int box_count = 0;
    for (size_t g = 0; g < boxes.size(); ++g)
        for (size_t i = 0; i < boxes[g].size(); ++i) {
            ++box_count;
            const QString text = get_string_OBIS_from_OBIS(codes[g][i]);
            for (const QVariant &entry : list)
                if (entry == QVariant(text)) {
                    boxes[g][i]->setChecked(true);
                    break;
                }
        }
    int ticked = 0;
    for (const auto &group : boxes)
        for (QCheckBox *box : group)
            ticked += box->isChecked() ? 1 : 0;
    // Ticking select-all runs check_all_checkboxes(true), which finds the boxes ticked already and
    // changes nothing. The count test keeps an editor without boxes from showing select-all
    // ticked.
    if (ticked == box_count && box_count > 0)
        ch_select_all->setChecked(true);
    // The meter shows its list in this order: a write of the same codes keeps it.
    set_order.clear();
    // Entries matching no box are dropped and repeats are kept once, at their first place. With
    // boxes A, B, C, the list B, A, B gives the order B, A.
    for (const QVariant &entry : list)
        for (size_t g = 0; g < boxes.size(); ++g)
            for (size_t i = 0; i < boxes[g].size(); ++i)
                if (entry == QVariant(get_string_OBIS_from_OBIS(codes[g][i])) &&
                    std::find(set_order.begin(), set_order.end(), codes[g][i]) == set_order.end())
                    set_order.push_back(codes[g][i]);
    connect_all_checkboxes();
}

// Both steps are needed: a select-all box that is already unticked sends no signal, so it would
// leave single ticks standing. Called outside set_data, this emits check_box_changed for each box
// that loses its tick, and set_order stays as it was.
void DisplayListEditor::clear_all_checkboxes()
{
    ch_select_all->setChecked(false);
    check_all_checkboxes(false);
}

void DisplayListEditor::enable_btn_read(bool on)
{
    btn_read->setEnabled(on);
}

void DisplayListEditor::enable_btn_write(bool on)
{
    btn_write->setEnabled(on);
    enable_checkboxes(on);
}

void DisplayListEditor::enable_checkboxes(bool on)
{
    ch_select_all->setEnabled(on);
    for (const auto &group : boxes)
        for (QCheckBox *box : group)
            box->setEnabled(on);
}

void DisplayListEditor::check_all_checkboxes(bool on)
{
    for (const auto &group : boxes)
        for (QCheckBox *box : group)
            box->setChecked(on);
}

// A group number outside the table gives an empty list. Since clicks leave set_order alone, a code
// that is unticked and ticked again returns to its old place.
std::vector<OBIS> DisplayListEditor::group_data(int group) const
{
    std::vector<OBIS> out;
    if (group < 0 || size_t(group) >= boxes.size())
        return out;
    const auto &group_boxes = boxes[size_t(group)];
    const auto &group_codes = codes[size_t(group)];
    // set_order mixes the codes of different groups, so a code not found in this group counts as
    // not ticked here.
    const auto ticked = [&](const OBIS &code) {
        const auto at = std::find(group_codes.begin(), group_codes.end(), code);
        return at != group_codes.end() && group_boxes[size_t(at - group_codes.begin())]->isChecked();
    };
    for (const OBIS &code : set_order)
        if (ticked(code))
            out.push_back(code);
    // Adds what was ticked since the last list. With set_order B, A and C ticked later, the result
    // is B, A, C.
    for (size_t i = 0; i < group_boxes.size(); ++i)
        if (group_boxes[i]->isChecked() && std::find(out.begin(), out.end(), group_codes[i]) == out.end())
            out.push_back(group_codes[i]);
    return out;
}

// Groups follow one another in table order, so the order of the last list survives within a group
// but not across groups.
std::vector<OBIS> DisplayListEditor::all_data() const
{
    std::vector<OBIS> out;
    for (size_t g = 0; g < boxes.size(); ++g) {
        const std::vector<OBIS> part = group_data(int(g));
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

void DisplayListEditor::btnReadClicked()
{
    emit read_clicked();
}

void DisplayListEditor::btnWriteClicked()
{
    emit write_clicked();
}

// Each box that really changes reports through its own slot, so one click here can emit
// check_box_changed many times.
void DisplayListEditor::ch_select_all_state_changed(int state)
{
    if (state == Qt::Unchecked)
        check_all_checkboxes(false);
    else if (state == Qt::Checked)
        check_all_checkboxes(true);
}

void DisplayListEditor::check_box_state_changed(int state)
{
    auto *box = qobject_cast<QCheckBox *>(sender());
    if (box == nullptr || box == ch_select_all)
        return;
    emit check_box_changed();
    if (state == Qt::Unchecked) {
        // One unticked box means the selection is no longer complete, so select-all must go off.
        // Left connected, its slot would then clear the other boxes too. Ticking the last open box
        // does not turn select-all on; only a click or set_data does.
        disconnect(ch_select_all, &QCheckBox::stateChanged, this, &DisplayListEditor::ch_select_all_state_changed);
        ch_select_all->setChecked(false);
        connect(ch_select_all, &QCheckBox::stateChanged, this, &DisplayListEditor::ch_select_all_state_changed);
    }
}

namespace {
// Wraps the flat automatic list as one group, so the base class needs no special case and all_data
// keeps the order of the last list set.
const std::vector<DisplayCodeGroup> auto_groups(bool three_phase)
{
    return {DisplayCodeGroup{display_codes::auto_codes(three_phase)}};
}
} // namespace

// Connecting signal to signal forwards the base clicks without a slot between them.
DisplayDataAutoWgt_1f::DisplayDataAutoWgt_1f(QWidget *parent)
    : DisplayListEditor(tr("Дисплей автопереключение"), auto_groups(false), true, "DisplayDataAutoWgt_1f", parent)
{
    connect(this, &DisplayListEditor::read_clicked, this, &DisplayDataAutoWgt_1f::read_display_auto);
    connect(this, &DisplayListEditor::write_clicked, this, &DisplayDataAutoWgt_1f::write_display_auto);
}

DisplayDataAutoWgt_3f::DisplayDataAutoWgt_3f(QWidget *parent)
    : DisplayListEditor(tr("Дисплей автопереключение"), auto_groups(true), false, "DisplayDataAutoWgt_3f", parent)
{
    connect(this, &DisplayListEditor::read_clicked, this, &DisplayDataAutoWgt_3f::read_display_auto);
    connect(this, &DisplayListEditor::write_clicked, this, &DisplayDataAutoWgt_3f::write_display_auto);
}

// The single-phase table has no per-phase group, so date and time is group 3 here but group 4 in
// the three-phase editor. The getters in the header depend on these positions.
DisplayDataManualWgt_1f::DisplayDataManualWgt_1f(QWidget *parent)
    : DisplayListEditor(tr("Дисплей вручную"), display_codes::manual_groups(false), true, "DisplayDataManualWgt_1f",
                        parent)
{
    connect(this, &DisplayListEditor::read_clicked, this, &DisplayDataManualWgt_1f::read_display_manual);
    connect(this, &DisplayListEditor::write_clicked, this, &DisplayDataManualWgt_1f::write_display_manual);
}

DisplayDataManualWgt_3f::DisplayDataManualWgt_3f(QWidget *parent)
    : DisplayListEditor(tr("Дисплей вручную"), display_codes::manual_groups(true), false, "DisplayDataManualWgt_3f",
                        parent)
{
    connect(this, &DisplayListEditor::read_clicked, this, &DisplayDataManualWgt_3f::read_display_manual);
    connect(this, &DisplayListEditor::write_clicked, this, &DisplayDataManualWgt_3f::write_display_manual);
}
