#pragma once
// Read-only status box of an Ethernet or Wi-Fi module: connection status, IP, gateway and mask.

#include <QWidget>

class QLineEdit;

class EthernetModuleInfo : public QWidget
{
    Q_OBJECT
public:
    explicit EthernetModuleInfo(QWidget *parent = nullptr);

    QString connection_status() const;
    QString ip() const;
    QString gateway() const;
    QString mask() const;

public slots:
    void set_connection_status(const QString &status);
    // An address equal to "0.0.0.0" leaves the line as it is.
    void set_ip(const QString &ip);
    void set_gateway(const QString &gateway);
    void set_mask(const QString &mask);
    void clear_all();

private:
    QLineEdit *le_status = nullptr;
    QLineEdit *le_ip = nullptr;
    QLineEdit *le_gateway = nullptr;
    QLineEdit *le_mask = nullptr;
};
