/*
 * Adapts the inherited information box to this adapter by putting a heading first and hiding the
 * four fields it does not show.
 */
#include "firmware/zep_info.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

ZEP_Info::ZEP_Info(QWidget *parent) : MobileOperatorInfo(parent)
{
    main_layout->insertWidget(0, new QLabel(QObject::tr("Информация о подключении"), this));
    main_layout->addStretch();
    le_connection_status->hide();
    le_phone_number->hide();
    le_current_network->hide();
    le_current_operator->hide();
    setMinimumWidth(220);
}
