#pragma once
// Base of every settings panel of a plug-in communication module. The module page hands every value read from the
// meter to every panel; each panel takes what concerns it (the defaults here ignore it) and builds the record to
// write from its own fields.

#include "core/common_definitions.h"
#include "core/common_functions.h"
#include "core/common_types.h"
#include "core/meter_value_field.h"
#include "modules/external_module_settings.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QLayout;
class QLineEdit;
class QRegExpValidator;

// A list of a panel that shows a value read from the module. A value the list does not hold shows no item and the
// note beside the list, and is written back as the module's own until the engineer chooses an item.
class KeptList
{
public:
    // Ties the list to its note, a hidden child of `parent` named `note_name`. Call once, on the list in its place.
    void tie(QComboBox *box, QWidget *parent, const char *note_name);
    // Puts the note in the row under the list, in the form layout under `root` that holds the list.
    void place_note(QLayout *root) const;
    // The module's value: its item chosen, or none and the note.
    void show(int64_t module_value);
    // The value to write: the module's own while the list is not edited, else the chosen item's (0 with none).
    int64_t value() const;
    bool tied() const { return list != nullptr; }

private:
    QComboBox *list = nullptr;
    QLabel *note = nullptr;
    settings_ui::KeptValue kept;
};

class BaseExternalWgt : public QWidget
{
    Q_OBJECT
public:
    explicit BaseExternalWgt(QWidget *parent = nullptr);

    virtual void set_version_communication_soft(Version_Communication_Soft version);
    virtual Settings_External_Module get_2g_settings() const = 0;
    virtual EXTERNAL_MODULES type() const = 0;
    virtual void set_2g_settings(const Settings_External_Module &) {}
    virtual void set_2g_iot_settings(const Settings_External_Module &) {}
    virtual void set_choosed_network_type(Mobile_Network_Types_for_2G_NB_IoT) {}
    virtual void set_choosed_network_type_for_4g_2G_NBFi_SideSIM(Mobile_Network_Types_for_4G_2G_NBFi) {}
    virtual void set_choosed_network_type_for_4g_2G_NBFi_UpperSIM(Mobile_Network_Types_for_4G_2G_NBFi) {}
    virtual void set_active_SIM(SIM_Active) {}
    virtual void set_antenna_type(SIM_Antenna_type) {}
    virtual void set_SIM_auth_type_SideSIM(SIM_Authorization_Type) {}
    virtual void set_SIM_auth_type_UpperSIM(SIM_Authorization_Type) {}
    virtual void set_host_type(HostType) {}
    virtual void set_heartbeat_interval(unsigned short) {}
    virtual void set_work_mode_network(SIM7070_ChannelMode) {}
    virtual void set_work_mode_network(CH9121_ChannelMode) {}
    virtual void set_work_mode_network(ESP32_ChannelMode) {}
    virtual void set_connection_rate_short(unsigned char) {}
    virtual void set_UL_frequency(unsigned int) {}
    virtual unsigned char get_connection_rate_short() const { return 0; }
    virtual unsigned int get_UL_frequency() const { return 0; }
    virtual bool is_need_write_connection_rate_short_UL_frequency() const { return false; }
    virtual void enable_elements(bool) {}
    virtual void clear_data() {}
    virtual void actualize_enable_state_widgets() {}
    virtual void set_freq_range_country(FrequencyRangeCountry) {}
    virtual void set_checked_checkbox_NBFi_Gate() {}

    // The layout under `layout` that directly holds `widget`, or null.
    static QLayout *findParentLayout(QLayout *layout, QWidget *widget);
    // The value of the current item, 0 when none is chosen.
    static int combo_value(const QComboBox *combo);
    // Selects the item of the value; keeps the selection when no item carries it.
    static void select_value(QComboBox *combo, int value);

protected:
    void create_ip_validator();
    // Whether the stored firmware version is at least major.minor.
    bool version_at_least(int major, int minor) const;
    // An editable field, or a read-only one that looks like the panel's background.
    static void set_locked(QLineEdit *edit, bool locked);
    // The network choice of the 4G/2G modules: from 6.11 within major 6, not in 7.0 and 7.1, and from 7.2 on.
    bool network_choice_supported() const;
    static void set_row_visible(QLabel *label, QWidget *field, bool on);
    // A row label that the panel shows and hides with its field.
    QLabel *row_label(const QString &text, const char *name);

    Version_Communication_Soft version_communication_soft;
    QRegExpValidator *no_spaces_validator = nullptr;
    QRegExpValidator *ip_validator = nullptr;
};
