#pragma once
// The fields that the cellular module panels have in common (access point, server, SIM, authentication, antenna,
// NB-Fi exchange mode, 4G/2G network choice, heartbeat). A panel builds the ones it has; the others stay null and
// every operation here passes them over, so a panel states only its own rows and its own rules.

#include "modules/base_external_wgt.h"
#include "modules/external_module_settings.h"

#include <QComboBox>
#include <QIntValidator>
#include <QLineEdit>

class HeartbeatGroup;
class QFormLayout;
class QLayout;
class QValidator;
class QWidget;

// Port fields: digits only, 0 to 65535, so that a typed port always fits the record's 16 bits.
class PortValidator : public QIntValidator
{
public:
    explicit PortValidator(QObject *parent);
    State validate(QString &input, int &pos) const override;
};

struct CellularFields
{
    QLineEdit *apn = nullptr;
    QLineEdit *login = nullptr;
    QLineEdit *password = nullptr;
    QLineEdit *server = nullptr;
    QLineEdit *port = nullptr;
    QComboBox *nbfi_mode = nullptr;
    QComboBox *auth = nullptr;
    QComboBox *sim = nullptr;
    QComboBox *network_4g2g = nullptr;
    QComboBox *antenna = nullptr;
    HeartbeatGroup *heartbeat = nullptr;
    // The NB-Fi exchange mode and the network choice keep a module value their lists do not hold.
    KeptList kept_nbfi_mode;
    KeptList kept_network_4g2g;

    // Access point, login and password; the password echoes only while it is edited.
    void build_access_point(QWidget *owner, QValidator *no_spaces);
    void build_server(QWidget *owner, QValidator *no_spaces);
    void build_nbfi_mode(QWidget *owner);
    void build_auth(QWidget *owner);
    void build_sim(QWidget *owner);
    void build_network_4g2g(QWidget *owner);
    void build_antenna(QWidget *owner);
    void build_heartbeat(QWidget *owner);

    // The rows "APN", "Логин", "Пароль", and "Адрес", "Порт", appended to a panel's form.
    void add_access_point_rows(QFormLayout *form) const;
    void add_server_rows(QFormLayout *form) const;

    // Puts the values of the built fields into the record.
    void put_into(Settings_External_Module &s) const;
    // Access point, login and password as they are; the server address when not empty, the port when not 0; the
    // NB-Fi exchange mode by its byte (no mode chosen and the note for an unknown byte).
    void show(const Settings_External_Module &s);
    // The 4G/2G network choice of the module's flag byte: its item, or none and the note.
    void set_network_4g2g(Mobile_Network_Types_for_4G_2G_NBFi network);
    // The notes of the built lists, each under its list in the form under `root`.
    void place_notes(QLayout *root) const;
    // Empties the built text fields of the access point and server (not the heartbeat).
    void clear() const;
    // Selects the SIM of the value; no SIM is chosen when no item carries it.
    void set_active_SIM(SIM_Active sim) const;
    void enable_access_point(bool on) const;
    void enable_server(bool on) const;
};

// A port field with the port validator.
QLineEdit *make_port_edit(QWidget *owner, const char *name);
// A port text as a number, 0 when empty or not a number.
uint16_t port_from_text(const QString &text);
