/*
 * Displays four module values as text in frameless read-only lines. The lines are the only
 * storage, so the getters return exactly what is on screen. An unset address does not erase a
 * shown one, so addresses stay until new ones arrive or clear_all() empties them.
 */
#include "modules/ethernet_module_info.h"

#include "modules/external_module_codec.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

EthernetModuleInfo::EthernetModuleInfo(QWidget *parent) : QWidget(parent)
{
    QPalette pal;
    // Painting the text background in the window colour makes the fields look like labels. The
    // colour is read once, when the widget is built.
    pal.setColor(QPalette::Base, palette().color(QPalette::Window));
    auto make = [&] {
        auto *e = new QLineEdit(this);
        e->setReadOnly(true);
        e->setFrame(false);
        e->setPalette(pal);
        return e;
    };
    le_status = make();
    le_ip = make();
    le_gateway = make();
    le_mask = make();
    auto *form = new QFormLayout;
    form->addRow(tr("Статус соединения:"), le_status);
    form->addRow(QStringLiteral("IP:"), le_ip);
    form->addRow(QStringLiteral("Gateway:"), le_gateway);
    form->addRow(QStringLiteral("Mask:"), le_mask);
    auto *outer = new QVBoxLayout(this);
    outer->addLayout(form);
    outer->addStretch();
}

QString EthernetModuleInfo::connection_status() const
{
    return le_status->text();
}

QString EthernetModuleInfo::ip() const
{
    return le_ip->text();
}

QString EthernetModuleInfo::gateway() const
{
    return le_gateway->text();
}

QString EthernetModuleInfo::mask() const
{
    return le_mask->text();
}

void EthernetModuleInfo::set_connection_status(const QString &status)
{
    le_status->setText(status);
}

void EthernetModuleInfo::set_ip(const QString &ip)
{
    if (ip != no_ip)
        le_ip->setText(ip);
}

void EthernetModuleInfo::set_gateway(const QString &gateway)
{
    if (gateway != no_ip)
        le_gateway->setText(gateway);
}

void EthernetModuleInfo::set_mask(const QString &mask)
{
    if (mask != no_ip)
        le_mask->setText(mask);
}

void EthernetModuleInfo::clear_all()
{
    // Clearing goes straight to the lines, past the address check in the setters.
    for (QLineEdit *e : {le_status, le_ip, le_gateway, le_mask})
        e->clear();
}
