/*
 * Builds the kind 10 panel by appending its own rows to the form inherited from the 4G/2G NB-Fi
 * panel. The connection type combo box drives the lock on the server address and port: a change of
 * its index goes through cmb_connection_type_changed to enable_widgets_by_host_type. The overrides
 * that read, load, enable or clear the panel call the base version first and then deal with the
 * added widgets.
 */
#include "modules/external_module_kestor_2g4g_wgt.h"

#include "modules/external_module_codec.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

ExternalModuleKestor2G4GWgt::ExternalModuleKestor2G4GWgt(QWidget *parent) : ExternalModule4G_2G_NBFiWgt(parent)
{
    cmb_connection_type = new QComboBox(this);
    // Each item carries its HostType number as data, so selecting and reading go by value and do
    // not depend on row order or on the translated text.
    cmb_connection_type->setObjectName(QStringLiteral("cmbConnectionType"));
    for (auto it = mapHost_types.cbegin(); it != mapHost_types.cend(); ++it)
        cmb_connection_type->addItem(it.value(), int(it.key()));
    edt_local_port = make_port_edit(this, "edtLocalPort");
    edt_module_firmware = new QLineEdit(this);
    edt_module_firmware->setObjectName(QStringLiteral("edtModuleFirmware"));
    edt_module_firmware->setReadOnly(true);
    lbl_module_firmware = row_label(tr("Версия прошивки модуля"), "lblModuleFirmware");

    // The rows go to the end of the form that holds the port.
    if (auto *form = qobject_cast<QFormLayout *>(findParentLayout(layout(), fields.port))) {
        form->addRow(tr("Тип соединения"), cmb_connection_type);
        form->addRow(tr("Локальный порт"), edt_local_port);
        form->addRow(lbl_module_firmware, edt_module_firmware);
    }

    connect(cmb_connection_type, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ExternalModuleKestor2G4GWgt::cmb_connection_type_changed);
    // The first item became current while the list was being filled, before the connection
    // existed, so the lock for the initial type has to be applied by hand.
    cmb_connection_type_changed(cmb_connection_type->currentIndex());
}

Settings_External_Module ExternalModuleKestor2G4GWgt::get_2g_settings() const
{
    Settings_External_Module s = ExternalModule4G_2G_NBFiWgt::get_2g_settings();
    s.host_type = get_connection_type();
    s.local_port = port_from_text(edt_local_port->text());
    return s;
}

void ExternalModuleKestor2G4GWgt::set_2g_settings(const Settings_External_Module &s)
{
    ExternalModule4G_2G_NBFiWgt::set_2g_settings(s);
    // A local port of 0 counts as not given and leaves the field as it is. The host type in s is
    // not read here; it arrives through set_host_type from the flag byte.
    if (s.local_port != 0)
        edt_local_port->setText(QString::number(s.local_port));
}

void ExternalModuleKestor2G4GWgt::set_version_communication_soft(Version_Communication_Soft version)
{
    ExternalModule4G_2G_NBFiWgt::set_version_communication_soft(version);
    // Must follow the base call: version_at_least is given only the wanted minimum, so the panel
    // has to hold the new version by then.
    show_module_firmware_widgets_depend_on_fw_version();
}

void ExternalModuleKestor2G4GWgt::set_host_type(HostType host)
{
    select_value(cmb_connection_type, int(host));
}

void ExternalModuleKestor2G4GWgt::enable_elements(bool on)
{
    ExternalModule4G_2G_NBFiWgt::enable_elements(on);
    cmb_connection_type->setEnabled(on);
    // Settles the server fields after the base call, which knows nothing of the connection type:
    // they open only when the panel is on and the module is a client.
    enable_Address_Port_elements(on && get_connection_type() == HOST_CLIENT);
    edt_local_port->setEnabled(on);
}

void ExternalModuleKestor2G4GWgt::clear_data()
{
    ExternalModule4G_2G_NBFiWgt::clear_data();
    edt_local_port->clear();
}

HostType ExternalModuleKestor2G4GWgt::get_connection_type() const
{
    return HostType(combo_value(cmb_connection_type));
}

void ExternalModuleKestor2G4GWgt::set_module_firmware_version(const QString &text)
{
    if (text == QString::fromLatin1(KESTOR_GVR_4G2G_ERROR))
        edt_module_firmware->setText(tr("Модуль не отвечает или отсутствует."));
    else
        edt_module_firmware->setText(text);
}

void ExternalModuleKestor2G4GWgt::enable_widgets_by_host_type(HostType host)
{
    if (host == HOST_CLIENT)
        enable_Address_Port_elements(true);
    else if (host == HOST_SERVER)
        enable_Address_Port_elements(false);
}

void ExternalModuleKestor2G4GWgt::show_module_firmware_widgets_depend_on_fw_version()
{
    // The row depends on the communication firmware passed to set_version_communication_soft, not
    // on the module version it displays: 8.1 hides it, 8.2 shows it.
    set_row_visible(lbl_module_firmware, edt_module_firmware, version_at_least(8, 2));
}

void ExternalModuleKestor2G4GWgt::cmb_connection_type_changed(int)
{
    enable_widgets_by_host_type(get_connection_type());
}
