/*
 * Builds small message dialogs in code, each with one or more labels above a single button that
 * closes it. Two builders do the work: one connects the button directly, the other names the
 * widgets and lets Qt connect the click to a slot by name. The Ui_ classes only pass texts and
 * sizes to the second builder, and the dialog constructors call them and, where needed, set the
 * final title.
 */
#include "core/message_dialogs.h"

#include "core/form_layout.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <initializer_list>

namespace {

constexpr int kPointSize = 10;

// Text label with the font of point size 10, a stretch, the button, a stretch.
void build_simple_dialog(QDialog *dialog, const QString &text, const QString &button_text)
{
    // Replaces the whole set of flags, so Qt::Dialog has to be repeated here for the widget to
    // stay a window of its own.
    dialog->setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    dialog->setWindowTitle(QStringLiteral("Внимание"));
    auto *layout = new QVBoxLayout(dialog);
    add_form_label(layout, dialog, QString(), text, Qt::Alignment(), kPointSize);
    // Created without a parent; addLayout() below hands it over to the dialog's layout.
    auto *row = new QHBoxLayout();
    auto *button = new QPushButton(button_text, dialog);
    button->setObjectName(QStringLiteral("btnOK"));
    row->addStretch();
    row->addWidget(button);
    row->addStretch();
    layout->addLayout(row);
    // Closing a shown dialog this way rejects it, so its result carries no information.
    QObject::connect(button, &QPushButton::clicked, dialog, &QDialog::close);
}

// One label of a form: object name, text, alignment, font size (0 keeps the default) and whether the label fills
// its background.
struct FormLabel
{
    // Turned into a QString as Latin-1, so keep to plain ASCII names.
    const char *name;
    QString text;
    Qt::Alignment align;
    int point_size;
    // Left out in most entries; the default then leaves the label's background as it is.
    bool filled = false;
};

// Names, sizes and titles the dialog, then puts the labels and the button "btnOK" below each other; a click on the
// button reaches the dialog's on_btnOK_clicked.
void build_form(QDialog *dialog, const QString &name, QSize size, const QString &title,
                std::initializer_list<FormLabel> labels, const QString &button_text)
{
    dialog->setObjectName(name);
    dialog->resize(size);
    dialog->setWindowTitle(title);
    auto *layout = new QVBoxLayout(dialog);
    for (const FormLabel &label : labels) {
        QLabel *widget =
            add_form_label(layout, dialog, QLatin1String(label.name), label.text, label.align, label.point_size);
        if (label.filled)
            widget->setAutoFillBackground(true);
    }
    add_form_ok_button(layout, dialog, button_text);
    // Must come after the widgets exist and have their names, since it looks for children that
    // match slots named on_<object>_<signal>. It also needs the dialog's own class, so the builder
    // is called from the body of that class's constructor.
    QMetaObject::connectSlotsByName(dialog);
}

} // namespace

// ---------------------------------------------------------------------------------------------- forms

class Ui_Dialog_error_pass
{
public:
    void setupUi(QDialog *dialog)
    {
        // The title "Dialog" does not last: the constructor of Dialog_error_pass replaces it.
        build_form(dialog, QStringLiteral("Dialog_error_pass"), QSize(295, 81), QStringLiteral("Dialog"),
                   {{"label", QStringLiteral("Внимание! Некорректный пароль!"), Qt::AlignHCenter, kPointSize}},
                   QStringLiteral("Ок"));
    }
};

class Ui_Dialog_error_sn
{
public:
    void setupUi(QDialog *dialog)
    {
        // One sentence runs across both labels, so a change of wording has to consider the two
        // together.
        build_form(dialog, QStringLiteral("Dialog_error_sn"), QSize(289, 96), QStringLiteral("Dialog"),
                   {{"label", QStringLiteral("ВНИМАНИЕ! Серийный номер счётчика"), Qt::AlignHCenter, 0},
                    {"label_2", QStringLiteral("не соответствует номеру при инициализации"), Qt::AlignHCenter, 0}},
                   QStringLiteral("Ок"));
    }
};

// The sentence is split over three labels, and the last is the only one with a filled background.
// The title given here is final, as Dialog_disconnect sets no other.
class Ui_Dialog_disconnect
{
public:
    void setupUi(QDialog *dialog)
    {
        // "нажмитe" ends in a Latin e and "Cоединение" begins with a Latin C, as the program has always shown them.
        build_form(dialog, QStringLiteral("Dialog_disconnect"), QSize(671, 135), QStringLiteral("Нет связи"),
                   {{"label", QStringLiteral("Нет связи. В зависимости от вида подключения проверьте все параметры"),
                     Qt::AlignHCenter, kPointSize},
                    {"label_2",
                     QStringLiteral(" подключения к счётчику (соединительный кабель, оптоголовку, настройки и т.п.)"),
                     Qt::AlignCenter, kPointSize},
                    {"label_3", QStringLiteral(" и нажмитe кнопку Cоединение!"), Qt::AlignHCenter, kPointSize, true}},
                   QStringLiteral("OK"));
    }
};

// ---------------------------------------------------------------------------------------------- dialogs

Dialog_error_pass::Dialog_error_pass(QWidget *parent) : QDialog(parent), ui(new Ui_Dialog_error_pass)
{
    ui->setupUi(this);
    // Has to follow setupUi(), which sets a title of its own.
    setWindowTitle(QStringLiteral("Внимание"));
}

Dialog_error_pass::~Dialog_error_pass()
{
    // Frees only the helper object. The labels and the button are children of the dialog and go
    // with it.
    delete ui;
}

// Found by name through connectSlotsByName(). Renaming the slot or the button "btnOK" still
// compiles, but the click then does nothing.
void Dialog_error_pass::on_btnOK_clicked()
{
    close();
}

// Needs neither a Ui_ class nor a slot, because build_simple_dialog connects the button straight
// to close().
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
    // Replaces the "Dialog" title from setupUi(), so it cannot move above that call.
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
