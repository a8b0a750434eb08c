#include "modules/base_external_wgt.h"

#include "modules/external_module_codec.h"

#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QRegExpValidator>

BaseExternalWgt::BaseExternalWgt(QWidget *parent) : QWidget(parent)
{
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
    const QColor base = locked && edit->parentWidget() ? edit->parentWidget()->palette().color(QPalette::Window)
                                                        : QColor(255, 255, 255);
    pal.setColor(QPalette::Base, base);
    edit->setPalette(pal);
}

QLayout *BaseExternalWgt::findParentLayout(QLayout *layout, QWidget *widget)
{
    if (!layout)
        return nullptr;
    for (int i = 0; QLayoutItem *item = layout->itemAt(i); ++i) {
        if (item->widget() == widget)
            return layout;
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
