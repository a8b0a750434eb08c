/*
 * Keeps a column of read-only lines, each holding its label and value in one string. A setter
 * rebuilds the whole string from the label, so repeated calls replace the value instead of adding
 * to it, and a reset writes the label alone. Which lines are visible is handled apart from their
 * text.
 */
#include "modules/mobile_operator_info.h"

#include <QLineEdit>
#include <QPalette>
#include <QVBoxLayout>

MobileOperatorInfo::MobileOperatorInfo(QWidget *parent) : QWidget(parent)
{
    // The lines must exist before the loop below puts them in the layout; the order of that loop
    // is the order on screen.
    create_lineedits();
    main_layout = new QVBoxLayout(this);
    for (QLineEdit *line : {le_connection_status, le_ip, le_iccid, le_phone_number, le_rssi, le_imei,
                            le_current_network, le_current_operator})
        main_layout->addWidget(line);
}

void MobileOperatorInfo::create_lineedits()
{
    // The lines read as plain text on the box's background, yet their text can be selected and copied.
    QPalette pal;
    // A line edit paints its background with the Base colour, so Base takes the window colour to
    // blend in.
    pal.setColor(QPalette::Base, palette().color(QPalette::Window));
    auto make = [&](const QString &label) {
        auto *line = new QLineEdit(label, this);
        line->setReadOnly(true);
        line->setFrame(false);
        line->setPalette(pal);
        return line;
    };
    le_connection_status = make(label_connection_status());
    le_ip = make(label_ip());
    le_iccid = make(label_iccid());
    le_phone_number = make(label_phone_number());
    le_rssi = make(label_rssi());
    le_imei = make(label_imei());
    le_current_network = make(label_current_network());
    le_current_operator = make(label_current_operator());
}

void MobileOperatorInfo::set_connection_status(const QString &status)
{
    // Only this line ends with a full stop, added here, so callers pass the status without one.
    le_connection_status->setText(label_connection_status() + status + QLatin1Char('.'));
}

void MobileOperatorInfo::set_ip(const QString &ip)
{
    le_ip->setText(label_ip() + ip);
}

void MobileOperatorInfo::set_iccid(const QString &iccid)
{
    le_iccid->setText(label_iccid() + iccid);
}

void MobileOperatorInfo::set_phone_number(const QString &phone)
{
    le_phone_number->setText(label_phone_number() + phone);
}

void MobileOperatorInfo::set_rssi(const QString &rssi)
{
    // With "-71" the line reads "RSSI: -71"; an empty string leaves the bare label.
    le_rssi->setText(label_rssi() + rssi);
}

void MobileOperatorInfo::set_imei(const QString &imei)
{
    le_imei->setText(label_imei() + imei);
}

void MobileOperatorInfo::set_current_network(const QString &network)
{
    le_current_network->setText(label_current_network() + network);
}

void MobileOperatorInfo::set_current_operator(const QString &op)
{
    le_current_operator->setText(label_current_operator() + op);
}

void MobileOperatorInfo::reset_all_params()
{
    // The label is written directly because set_connection_status with an empty text would still
    // leave a full stop.
    le_connection_status->setText(label_connection_status());
    le_ip->setText(label_ip());
    le_iccid->setText(label_iccid());
    le_phone_number->setText(label_phone_number());
    le_rssi->setText(label_rssi());
    le_imei->setText(label_imei());
    le_current_network->setText(label_current_network());
    le_current_operator->setText(label_current_operator());
}

void MobileOperatorInfo::show_connection_status_only(bool only)
{
    // Passing false shows the phone number line too, even if set_visible_phone_number hid it
    // before, so a caller that wants it hidden must call that method afterwards.
    for (QLineEdit *line :
         {le_ip, le_iccid, le_phone_number, le_rssi, le_imei, le_current_network, le_current_operator})
        line->setVisible(!only);
}

void MobileOperatorInfo::set_visible_phone_number(bool visible)
{
    le_phone_number->setVisible(visible);
}
