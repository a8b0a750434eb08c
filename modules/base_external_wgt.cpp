/*
 * Gives the panels shared input validators, firmware checks against one stored version, and combo
 * box and layout helpers, and implements the list that remembers a module value it has no item
 * for. The version checks are meaningful only after set_version_communication_soft(). For a kept
 * list tie() comes first, since the other calls use the list and note it stores, and place_note()
 * needs the list to be in a form already.
 */
#include "modules/base_external_wgt.h"

#include "modules/external_module_codec.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QRegExpValidator>

BaseExternalWgt::BaseExternalWgt(QWidget *parent) : QWidget(parent)
{
    // The pattern also matches empty text, so a field can be left blank. The panel owns the
    // validator, which lets several fields share it.
    no_spaces_validator = new QRegExpValidator(QRegExp(QStringLiteral("[\\S]{0,}")), this);
    create_ip_validator();
}

void BaseExternalWgt::set_version_communication_soft(Version_Communication_Soft version)
{
    version_communication_soft = version;
}

void BaseExternalWgt::create_ip_validator()
{
    ip_validator = new QRegExpValidator(QRegExp(module_codec::ipv4_pattern()), this);
}

bool BaseExternalWgt::version_at_least(int major, int minor) const
{
    return module_codec::at_least(version_communication_soft, major, minor);
}

void BaseExternalWgt::set_locked(QLineEdit *edit, bool locked)
{
    edit->setReadOnly(locked);
    QPalette pal = edit->palette();
    // A field that is locked but has no parent has no background to copy and stays white.
    const QColor base = locked && edit->parentWidget() ? edit->parentWidget()->palette().color(QPalette::Window)
                                                        : QColor(255, 255, 255);
    pal.setColor(QPalette::Base, base);
    edit->setPalette(pal);
}

QLayout *BaseExternalWgt::findParentLayout(QLayout *layout, QWidget *widget)
{
    if (!layout)
        return nullptr;
    // itemAt() returns null past the last item, which ends the loop.
    for (int i = 0; QLayoutItem *item = layout->itemAt(i); ++i) {
        if (item->widget() == widget)
            return layout;
        // For widget and spacer items layout() is null, and the check at the top turns that into
        // "not found". Layouts installed on child widgets are not searched.
        if (QLayout *found = findParentLayout(item->layout(), widget))
            return found;
    }
    return nullptr;
}

bool BaseExternalWgt::network_choice_supported() const
{
    return module_codec::network_choice_supported(version_communication_soft);
}

int BaseExternalWgt::combo_value(const QComboBox *combo)
{
    // The caller cannot tell "nothing chosen" from an item whose value is 0.
    return combo->currentIndex() >= 0 ? combo->currentData().toInt() : 0;
}

void BaseExternalWgt::select_value(QComboBox *combo, int value)
{
    const int i = combo->findData(value);
    if (i >= 0)
        combo->setCurrentIndex(i);
}

void BaseExternalWgt::set_row_visible(QLabel *label, QWidget *field, bool on)
{
    label->setVisible(on);
    field->setVisible(on);
}

QLabel *BaseExternalWgt::row_label(const QString &text, const char *name)
{
    auto *l = new QLabel(text, this);
    l->setObjectName(QLatin1String(name));
    return l;
}

void KeptList::tie(QComboBox *box, QWidget *parent, const char *note_name)
{
    list = box;
    note = settings_ui::keep_list(kept, box, parent, note_name);
}

void KeptList::place_note(QLayout *root) const
{
    // The cast also yields null when the list was not found or sits in another kind of layout; the
    // note is then left unplaced.
    auto *form = qobject_cast<QFormLayout *>(BaseExternalWgt::findParentLayout(root, list));
    if (!form)
        return;
    int row = -1;
    QFormLayout::ItemRole role;
    form->getWidgetPosition(list, &row, &role);
    // With the list in row 3 the note becomes row 4 and the later rows move down by one.
    form->insertRow(row + 1, note);
}

void KeptList::show(int64_t module_value)
{
    settings_ui::show_kept(list, kept, module_value);
}

int64_t KeptList::value() const
{
    // Negative results become 0, because callers narrow the value: -1 cast to an 8-bit field would
    // be written as 255.
    return std::max<int64_t>(0, kept.value(settings_ui::list_value(list)));
}
