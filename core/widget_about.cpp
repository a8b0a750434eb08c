/*
 * Shows a fixed-size modal window with the program's name, version and contact details. The
 * constructor has Ui_widget_about build the labels and the button, then completes the version text
 * and connects the button. OK and Escape both end in close(), which hides the window and deletes
 * it only if its creator set Qt::WA_DeleteOnClose.
 */
#include "core/widget_about.h"

#include "core/form_layout.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

const char kestor_app_version[] = "4.4.1";
const char kestor_build_date[] = "11.12.2025";
const char kestor_build_time[] = "14:59";

// Holds plain pointers to the controls; the widgets themselves belong to the window given to
// setupUi.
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

        labelName =
            add_form_label(verticalLayout, w, QStringLiteral("labelName"), QStringLiteral("Конфигуратор КЕСТОР"));
        // font() gives the label's current font, so only the weight changes and the family and
        // size stay.
        QFont bold = labelName->font();
        bold.setBold(true);
        labelName->setFont(bold);
        labelVersion = add_form_label(verticalLayout, w, QStringLiteral("labelVersion"), QStringLiteral("Версия: "));
        labelDeveloper =
            add_form_label(verticalLayout, w, QStringLiteral("labelDeveloper"), QStringLiteral("Разработчик: Tandor"));
        label_site = add_form_label(verticalLayout, w, QStringLiteral("label_site"),
                                    QStringLiteral("Сайт: <a href=\"http://localhost/\">http://localhost/</a>"));
        // The link opens in the browser on a click only with link interaction and external opening
        // both switched on.
        label_site->setTextFormat(Qt::RichText);
        label_site->setTextInteractionFlags(Qt::TextBrowserInteraction);
        label_site->setOpenExternalLinks(true);
        label_support_mail = add_form_label(verticalLayout, w, QStringLiteral("label_support_mail"),
                                            QStringLiteral("Техническая поддержка: support@localhost"));

        // The stretch takes the spare height, keeping the labels at the top and the button at the
        // bottom.
        verticalLayout->addStretch();
        btnOK = add_form_ok_button(verticalLayout, w, QStringLiteral("OK"));
    }
};

widget_about::widget_about(QWidget *parent) : QWidget(parent), ui(new Ui_widget_about)
{
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("О программе"));
    setWindowModality(Qt::ApplicationModal);
    setWindowFlags(Qt::Window | Qt::WindowCloseButtonHint);
    setFixedSize(450, 200);
    // setupUi leaves only the prefix in this label, so it must run first, and this must run once
    // or the version would be appended again.
    ui->labelVersion->setText(ui->labelVersion->text() + QLatin1String(kestor_app_version) + QLatin1Char(' ') +
                              QStringLiteral(" Build: ") + QLatin1String(kestor_build_date) + QLatin1Char(' ') +
                              QLatin1String(kestor_build_time));
    connect(ui->btnOK, &QPushButton::clicked, this, &QWidget::close);
}

widget_about::~widget_about()
{
    // Frees only the holder of the pointers; the QWidget destructor deletes the child widgets
    // afterwards.
    delete ui;
}

// Keys other than Escape end here, as the base handler is not called.
void widget_about::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        close();
}
