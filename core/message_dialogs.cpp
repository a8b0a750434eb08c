#include "core/message_dialogs.h"

#include "core/form_layout.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kPointSize = 10;

// Text label with the font of point size 10, a stretch, the button, a stretch.
void build_simple_dialog(QDialog *dialog, const QString &text, const QString &button_text)
{
    dialog->setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    dialog->setWindowTitle(QStringLiteral("Внимание"));
    auto *layout = new QVBoxLayout(dialog);
    add_form_label(layout, dialog, QString(), text, Qt::Alignment(), kPointSize);
    auto *row = new QHBoxLayout();
    auto *button = new QPushButton(button_text, dialog);
    button->setObjectName(QStringLiteral("btnOK"));
    row->addStretch();
    row->addWidget(button);
    row->addStretch();
    layout->addLayout(row);
    QObject::connect(button, &QPushButton::clicked, dialog, &QDialog::close);
}

// Names and sizes the dialog of a form and gives it its column of widgets.
QVBoxLayout *begin_form(QDialog *dialog, const QString &name, int width, int height, const QString &title)
{
    dialog->setObjectName(name);
    dialog->resize(width, height);
    dialog->setWindowTitle(title);
    return new QVBoxLayout(dialog);
}

} // namespace

// ---------------------------------------------------------------------------------------------- forms

class Ui_Dialog_error_pass
{
public:
    QVBoxLayout *verticalLayout = nullptr;
    QLabel *label = nullptr;
    QPushButton *btnOK = nullptr;

    void setupUi(QDialog *dialog)
    {
        verticalLayout = begin_form(dialog, QStringLiteral("Dialog_error_pass"), 295, 81, QStringLiteral("Dialog"));
        label = add_form_label(verticalLayout, dialog, QStringLiteral("label"),
                               QStringLiteral("Внимание! Некорректный пароль!"), Qt::AlignHCenter, kPointSize);
        btnOK = add_form_ok_button(verticalLayout, dialog, QStringLiteral("Ок"));
        QMetaObject::connectSlotsByName(dialog);
    }
};

class Ui_Dialog_error_sn
{
public:
    QVBoxLayout *verticalLayout = nullptr;
    QLabel *label = nullptr;
    QLabel *label_2 = nullptr;
    QPushButton *btnOK = nullptr;

    void setupUi(QDialog *dialog)
    {
        verticalLayout = begin_form(dialog, QStringLiteral("Dialog_error_sn"), 289, 96, QStringLiteral("Dialog"));
        label = add_form_label(verticalLayout, dialog, QStringLiteral("label"),
                               QStringLiteral("ВНИМАНИЕ! Серийный номер счётчика"), Qt::AlignHCenter);
        label_2 = add_form_label(verticalLayout, dialog, QStringLiteral("label_2"),
                                 QStringLiteral("не соответствует номеру при инициализации"), Qt::AlignHCenter);
        btnOK = add_form_ok_button(verticalLayout, dialog, QStringLiteral("Ок"));
        QMetaObject::connectSlotsByName(dialog);
    }
};

class Ui_Dialog_disconnect
{
public:
    QVBoxLayout *verticalLayout = nullptr;
    QLabel *label = nullptr;
    QLabel *label_2 = nullptr;
    QLabel *label_3 = nullptr;
    QPushButton *btnOK = nullptr;

    void setupUi(QDialog *dialog)
    {
        verticalLayout = begin_form(dialog, QStringLiteral("Dialog_disconnect"), 671, 135, QStringLiteral("Нет связи"));
        label = add_form_label(verticalLayout, dialog, QStringLiteral("label"),
                               QStringLiteral("Нет связи. В зависимости от вида подключения проверьте все параметры"),
                               Qt::AlignHCenter, kPointSize);
        label_2 = add_form_label(
            verticalLayout, dialog, QStringLiteral("label_2"),
            QStringLiteral(" подключения к счётчику (соединительный кабель, оптоголовку, настройки и т.п.)"),
            Qt::AlignCenter, kPointSize);
        // "нажмитe" ends in a Latin e and "Cоединение" begins with a Latin C, as the program has always shown them.
        label_3 = add_form_label(verticalLayout, dialog, QStringLiteral("label_3"),
                                 QStringLiteral(" и нажмитe кнопку Cоединение!"), Qt::AlignHCenter, kPointSize);
        label_3->setAutoFillBackground(true);
        btnOK = add_form_ok_button(verticalLayout, dialog, QStringLiteral("OK"));
        QMetaObject::connectSlotsByName(dialog);
    }
};

// ---------------------------------------------------------------------------------------------- dialogs

Dialog_error_pass::Dialog_error_pass(QWidget *parent) : QDialog(parent), ui(new Ui_Dialog_error_pass)
{
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("Внимание"));
}

Dialog_error_pass::~Dialog_error_pass()
{
    delete ui;
}

void Dialog_error_pass::on_btnOK_clicked()
{
    close();
}

Dialog_error_length_pass::Dialog_error_length_pass(QWidget *parent) : QDialog(parent)
{
    build_simple_dialog(this, QStringLiteral("Парль не должен быть пустым и должен быть не более 16 символов."),
                        QStringLiteral("OK"));
}

Dialog_error_service_pass::Dialog_error_service_pass(QWidget *parent) : QDialog(parent)
{
    build_simple_dialog(this, QStringLiteral("Внимание! Некорректный сервисный пароль!"), QStringLiteral("OK"));
}

Dialog_disconnect::Dialog_disconnect(QWidget *parent) : QDialog(parent), ui(new Ui_Dialog_disconnect)
{
    ui->setupUi(this);
}

Dialog_disconnect::~Dialog_disconnect()
{
    delete ui;
}

void Dialog_disconnect::on_btnOK_clicked()
{
    close();
}

Dialog_error_sn::Dialog_error_sn(QWidget *parent) : QDialog(parent), ui(new Ui_Dialog_error_sn)
{
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("Внимание"));
}

Dialog_error_sn::~Dialog_error_sn()
{
    delete ui;
}

void Dialog_error_sn::on_btnOK_clicked()
{
    close();
}
