#pragma once

#include <QGroupBox>

class QComboBox;
class QLineEdit;
class QRegExpValidator;

// Settings of one SIM card of the LX520 adapter: APN, login, password, authentication type (0 PAP, 1 CHAP, 2 NONE)
// and network type (0 AUTO, 16 GSM, 32 LTE).
class SIM_Settings : public QGroupBox
{
    Q_OBJECT
public:
    SIM_Settings(const QString &title, QWidget *parent);

    void set_sim_name(const QString &name);
    void set_APN(const QString &text);
    void set_login(const QString &text);
    void set_password(const QString &text);
    QString get_APN() const;
    QString get_login() const;
    QString get_password() const;
    // Selects the item of that value; a value without an item keeps the selection.
    void set_choosed_network_type_for_4g_2G_NBFi(int network_type);
    void set_SIM_auth_type(int auth_type);
    int get_choosed_network_type_for_4g_2G_NBFi() const;
    int get_SIM_auth_type() const;
    // Empties the three texts; the lists keep their selection.
    void clear_data();

private:
    void create_lineedits();
    void create_comboboxes();

    QRegExpValidator *validator = nullptr;
    QLineEdit *le_apn = nullptr;
    QLineEdit *le_login = nullptr;
    QLineEdit *le_password = nullptr;
    QComboBox *cmb_network = nullptr;
    QComboBox *cmb_auth = nullptr;
};
