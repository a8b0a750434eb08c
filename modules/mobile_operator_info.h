#pragma once
// Read-only status box of a cellular module: connection status, IP, ICCID, phone number, RSSI, IMEI, network and
// operator, one "label value" line each. Callers pass finished texts; the box formats nothing.

#include <QWidget>

class QLineEdit;
class QVBoxLayout;

class MobileOperatorInfo : public QWidget
{
    Q_OBJECT
public:
    explicit MobileOperatorInfo(QWidget *parent = nullptr);

    void set_connection_status(const QString &status);
    void set_ip(const QString &ip);
    void set_iccid(const QString &iccid);
    void set_phone_number(const QString &phone);
    void set_rssi(const QString &rssi);
    void set_imei(const QString &imei);
    void set_current_network(const QString &network);
    void set_current_operator(const QString &op);

    // Every line back to its bare label; hidden lines stay hidden.
    void reset_all_params();
    // Hides (true) or shows (false) every line but the connection status.
    void show_connection_status_only(bool only);
    void set_visible_phone_number(bool visible);

protected:
    // Reached directly by boxes derived from this one (the LX520 modem box hides some of them).
    QLineEdit *le_connection_status = nullptr;
    QLineEdit *le_ip = nullptr;
    QLineEdit *le_iccid = nullptr;
    QLineEdit *le_phone_number = nullptr;
    QLineEdit *le_rssi = nullptr;
    QLineEdit *le_imei = nullptr;
    QLineEdit *le_current_network = nullptr;
    QLineEdit *le_current_operator = nullptr;
    QVBoxLayout *main_layout = nullptr;

private:
    void create_lineedits();
    QString label_connection_status() const { return tr("Статус соединения: "); }
    QString label_ip() const { return tr("IP: "); }
    QString label_iccid() const { return tr("ICCID: "); }
    QString label_phone_number() const { return tr("Телефон: "); }
    QString label_rssi() const { return tr("RSSI: "); }
    QString label_imei() const { return tr("IMEI: "); }
    QString label_current_network() const { return tr("Текущая сеть: "); }
    QString label_current_operator() const { return tr("Оператор: "); }
};
