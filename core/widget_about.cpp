#include "core/widget_about.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

const char kestor_app_version[] = "4.4.1";
const char kestor_build_date[] = "11.12.2025";
const char kestor_build_time[] = "14:59";

class Ui_widget_about
{
public:
    QVBoxLayout *verticalLayout = nullptr;
    QLabel *labelName = nullptr;
    QLabel *labelVersion = nullptr;
    QLabel *labelDeveloper = nullptr;
    QLabel *label_site = nullptr;
    QLabel *label_support_mail = nullptr;
    QPushButton *btnOK = nullptr;

    void setupUi(QWidget *w)
    {
        w->setObjectName(QStringLiteral("widget_about"));
        verticalLayout = new QVBoxLayout(w);

        labelName = new QLabel(QStringLiteral("Конфигуратор КЕСТОР"), w);
        labelName->setObjectName(QStringLiteral("labelName"));
        QFont bold = labelName->font();
        bold.setBold(true);
        labelName->setFont(bold);
        verticalLayout->addWidget(labelName);

        labelVersion = new QLabel(QStringLiteral("Версия: "), w);
        labelVersion->setObjectName(QStringLiteral("labelVersion"));
        verticalLayout->addWidget(labelVersion);

        labelDeveloper = new QLabel(QStringLiteral("Разработчик: Tandor"), w);
        labelDeveloper->setObjectName(QStringLiteral("labelDeveloper"));
        verticalLayout->addWidget(labelDeveloper);

        label_site = new QLabel(QStringLiteral("Сайт: <a href=\"http://localhost/\">http://localhost/</a>"), w);
        label_site->setObjectName(QStringLiteral("label_site"));
        label_site->setTextFormat(Qt::RichText);
        label_site->setTextInteractionFlags(Qt::TextBrowserInteraction);
        label_site->setOpenExternalLinks(true);
        verticalLayout->addWidget(label_site);

        label_support_mail = new QLabel(QStringLiteral("Техническая поддержка: support@localhost"), w);
        label_support_mail->setObjectName(QStringLiteral("label_support_mail"));
        verticalLayout->addWidget(label_support_mail);

        verticalLayout->addStretch();
        btnOK = new QPushButton(QStringLiteral("OK"), w);
        btnOK->setObjectName(QStringLiteral("btnOK"));
        verticalLayout->addWidget(btnOK, 0, Qt::AlignHCenter);
    }
};

widget_about::widget_about(QWidget *parent) : QWidget(parent), ui(new Ui_widget_about)
{
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("О программе"));
    setWindowModality(Qt::ApplicationModal);
    setWindowFlags(Qt::Window | Qt::WindowCloseButtonHint);
    setFixedSize(450, 200);
    ui->labelVersion->setText(ui->labelVersion->text() + QLatin1String(kestor_app_version) + QLatin1Char(' ') +
                              QStringLiteral(" Build: ") + QLatin1String(kestor_build_date) + QLatin1Char(' ') +
                              QLatin1String(kestor_build_time));
    connect(ui->btnOK, &QPushButton::clicked, this, &QWidget::close);
}

widget_about::~widget_about() { delete ui; }

void widget_about::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        close();
}
