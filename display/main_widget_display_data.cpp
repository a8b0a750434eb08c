#include "main_widget_display_data.h"

#include <QVBoxLayout>

namespace {
// Passes the editors' signals on unchanged and lays them out, the automatic list above the manual one (side by side
// they are wider than the page has room for on a 1366-pixel screen).
template <class Container, class AutoEditor, class ManualEditor>
void wire_and_lay_out(Container *c, AutoEditor *a, ManualEditor *m)
{
    QObject::connect(a, &AutoEditor::read_display_auto, c, &Container::read_display_auto);
    QObject::connect(m, &ManualEditor::read_display_manual, c, &Container::read_display_manual);
    QObject::connect(a, &AutoEditor::write_display_auto, c, &Container::write_display_auto);
    QObject::connect(m, &ManualEditor::write_display_manual, c, &Container::write_display_manual);
    QObject::connect(a, &DisplayListEditor::check_box_changed, c, &Container::check_box_changed);
    QObject::connect(m, &DisplayListEditor::check_box_changed, c, &Container::check_box_changed);
    auto *layout = new QVBoxLayout(c);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(a, 0);
    layout->addWidget(m, 0);
}
} // namespace

MainWidgetDisplayData_1f::MainWidgetDisplayData_1f(QWidget *parent) : QWidget(parent)
{
    create_widgets();
}

void MainWidgetDisplayData_1f::create_widgets()
{
    auto_wgt = new DisplayDataAutoWgt_1f(this);
    manual_wgt = new DisplayDataManualWgt_1f(this);
    wire_and_lay_out(this, auto_wgt, manual_wgt);
}

MainWidgetDisplayData_3f::MainWidgetDisplayData_3f(QWidget *parent) : QWidget(parent)
{
    create_widgets();
}

void MainWidgetDisplayData_3f::create_widgets()
{
    auto_wgt = new DisplayDataAutoWgt_3f(this);
    manual_wgt = new DisplayDataManualWgt_3f(this);
    wire_and_lay_out(this, auto_wgt, manual_wgt);
}
