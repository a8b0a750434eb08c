#include "display_presets_wgt.h"

#include "core/common_definitions.h"
#include "core/message_boxes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTextStream>
#include <QVBoxLayout>

namespace {
const QString file_prefix = QStringLiteral(".xml");
} // namespace

DisplayPresetsWgt::DisplayPresetsWgt(QWidget *parent) : QWidget(parent), folder(default_presets_folder())
{
    setWindowTitle(tr("Пресеты работы дисплея"));
    create_presets_folder();
    create_labels();
    create_preset_list_widget();
    create_buttons();
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btn_add);
    buttons->addWidget(btn_update);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(list);
    layout->addLayout(buttons);
    layout->addWidget(btn_write_all);
    layout->addStretch(1);
}

QString DisplayPresetsWgt::default_presets_folder()
{
    return QCoreApplication::applicationDirPath() + QDir::separator() + meter_display_presets_folder;
}

void DisplayPresetsWgt::set_presets_folder(const QString &f)
{
    folder = f;
    create_presets_folder();
}

void DisplayPresetsWgt::create_presets_folder()
{
    QDir dir(folder);
    if (!dir.exists())
        dir.mkdir(folder);
}

void DisplayPresetsWgt::create_labels()
{
    title = new QLabel(tr("Пресеты"), this);
    title->setStyleSheet(QStringLiteral("QLabel { font-weight: bold; font-size: 11pt; } "));
}

void DisplayPresetsWgt::create_preset_list_widget()
{
    list = new QListWidget(this);
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list, &QListWidget::itemClicked, this, &DisplayPresetsWgt::preset_item_clicked);
    connect(list, &QListWidget::customContextMenuRequested, this, &DisplayPresetsWgt::slotCustomMenuRequested);
}

void DisplayPresetsWgt::create_buttons()
{
    btn_add = new QPushButton(QStringLiteral("+"), this);
    btn_add->setToolTip(tr("Добавить новый пресет"));
    btn_update = new QPushButton(tr("Обновить пресет"), this);
    btn_update->setEnabled(false);
    btn_write_all = new QPushButton(tr("Записать все"), this);
    connect(btn_add, &QPushButton::clicked, this, &DisplayPresetsWgt::need_preset_data);
    connect(btn_update, &QPushButton::clicked, this, &DisplayPresetsWgt::update_current_preset);
    connect(btn_write_all, &QPushButton::clicked, this, &DisplayPresetsWgt::write_all);
}

void DisplayPresetsWgt::set_meter_type(Meter_type type)
{
    meter_type = type;
    list->clear();
    load_presets_list();
}

QString DisplayPresetsWgt::path_in_folder(const QString &file_name) const
{
    const QString base = QDir(folder).absolutePath();
    const QString path = QDir::cleanPath(base + QLatin1Char('/') + file_name);
    if (QFileInfo(path).absolutePath() != base)
        return QString();
    return path;
}

void DisplayPresetsWgt::load_presets_list()
{
    const QDir dir(folder);
    const QStringList names =
        dir.entryList(QStringList{QLatin1Char('*') + file_prefix}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QString &name : names) {
        QFile file(dir.absoluteFilePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QDomDocument doc;
        const QDomNodeList params =
            doc.setContent(&file) ? doc.documentElement().elementsByTagName("meter_params") : QDomNodeList();
        if (params.isEmpty()) {
            MessageBoxes::warning(nullptr, tr("Ошибка"), tr("Файл пресета \"%1\" повреждён и пропущен.").arg(name));
            continue;
        }
        const QString type_text = params.at(0).toElement().attribute("meter_type");
        if (string_meter_type_to_type(type_text) != meter_type)
            continue;
        list->addItem(name.left(name.size() - file_prefix.size()));
    }
}

DisplayPresetData DisplayPresetsWgt::load_preset_by_name(const QString &file_name) const
{
    const QString path = path_in_folder(file_name);
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    QDomDocument doc;
    if (!doc.setContent(&file))
        return {};
    const QDomNodeList autos = doc.documentElement().elementsByTagName("checked_obises_auto");
    const QDomNodeList manuals = doc.documentElement().elementsByTagName("checked_obises_manual");
    if (autos.isEmpty() || manuals.isEmpty())
        return {};
    DisplayPresetData data;
    data.insert("auto", get_obis_checkboxes_from_preset(autos.at(0).toElement()));
    data.insert("manual", get_obis_checkboxes_from_preset(manuals.at(0).toElement()));
    return data;
}

QList<QVariant> DisplayPresetsWgt::get_obis_checkboxes_from_preset(const QDomElement &element)
{
    QList<QVariant> out;
    for (QDomElement e = element.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        out.append(QVariant(e.text()));
    return out;
}

bool DisplayPresetsWgt::compare_preset_from_file_and_current_data(const DisplayPresetData &data,
                                                                  const QString &file_name) const
{
    return load_preset_by_name(file_name) == data;
}

void DisplayPresetsWgt::set_bold_item(QListWidgetItem *item, bool bold)
{
    if (item == nullptr)
        return;
    QFont font = item->font();
    font.setWeight(bold ? 75 : 50);
    item->setFont(font);
}

void DisplayPresetsWgt::set_bold_for_equal_items(const DisplayPresetData &data)
{
    for (int row = 0; row < list->count(); ++row) {
        QListWidgetItem *item = list->item(row);
        set_bold_item(item, compare_preset_from_file_and_current_data(data, item->text() + file_prefix));
    }
}

void DisplayPresetsWgt::set_bold_for_equal_items(QListWidgetItem *item)
{
    if (item != nullptr)
        set_bold_for_equal_items(load_preset_by_name(item->text() + file_prefix));
}

void DisplayPresetsWgt::preset_item_clicked(QListWidgetItem *item)
{
    list->setCurrentItem(item);
    apply_preset();
    set_bold_for_equal_items(item);
    btn_update->setEnabled(false);
}

void DisplayPresetsWgt::apply_preset()
{
    QListWidgetItem *item = list->currentItem();
    if (item == nullptr)
        return;
    emit apply_preset_data(load_preset_by_name(item->text() + file_prefix));
}

void DisplayPresetsWgt::check_equal_preset()
{
    remark_requested = true;
    update_allowed = false;
    emit need_preset_data();
}

void DisplayPresetsWgt::any_checkbox_changed()
{
    remark_requested = true;
    emit need_preset_data();
}

void DisplayPresetsWgt::update_current_preset()
{
    update_requested = true;
    emit need_preset_data();
}

void DisplayPresetsWgt::set_data_preset(const TypedDisplayPresetData &typed)
{
    const DisplayPresetData data = typed.isEmpty() ? DisplayPresetData() : typed.first();
    if (remark_requested) {
        remark_requested = false;
        if (QListWidgetItem *item = list->currentItem()) {
            const bool equal = compare_preset_from_file_and_current_data(data, item->text() + file_prefix);
            set_bold_item(item, equal);
            btn_update->setEnabled(!equal && update_allowed);
        }
        update_allowed = true;
        set_bold_for_equal_items(data);
        return;
    }
    if (update_requested) {
        update_requested = false;
        if (!check_data_for_minimum_count(typed)) {
            show_count_message();
            return;
        }
        QListWidgetItem *item = list->currentItem();
        if (item == nullptr)
            return;
        if (!create_xml(typed, path_in_folder(item->text() + file_prefix))) {
            MessageBoxes::critical(nullptr, tr("Ошибка"), tr("Не удалось записать пресет \"%1\".").arg(item->text()));
            return;
        }
        btn_update->setEnabled(false);
        set_bold_for_equal_items(item);
        return;
    }
    add_preset(typed);
}

void DisplayPresetsWgt::show_count_message()
{
    MessageBoxes::information(nullptr, tr("Ошибка числа параметров"),
                              tr("Содержимое пресета должно содержать минимум 2 параметра для каждого типа "
                                 "переключения."));
}

bool DisplayPresetsWgt::is_acceptable_name(const QString &name)
{
    if (name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.contains(QStringLiteral("..")) || name.startsWith(QLatin1Char('.')))
        return false;
    for (const QChar c : name)
        if (c.category() == QChar::Other_Control)
            return false;
    return true;
}

void DisplayPresetsWgt::add_preset(const TypedDisplayPresetData &typed)
{
    if (!check_data_for_minimum_count(typed)) {
        show_count_message();
        return;
    }
    QString path;
    QString row;
    for (;;) {
        name_dialog.findChild<QLineEdit *>()->clear();
        if (MessageBoxes::exec(&name_dialog) != QDialog::Accepted)
            return;
        const QString name = name_dialog.get_preset_name();
        if (name.isEmpty()) {
            MessageBoxes::critical(nullptr, tr("Ошибка"), tr("Имя не должно быть пустым."));
            continue;
        }
        if (name.contains(QLatin1Char('*'))) {
            MessageBoxes::critical(nullptr, tr("Ошибка"), tr("Имя не должно содержать символ \"*\"."));
            continue;
        }
        row = meter_type_to_string(meter_type) + QLatin1Char('_') + name;
        path = path_in_folder(row + file_prefix);
        if (!is_acceptable_name(name) || path.isEmpty()) {
            MessageBoxes::critical(nullptr, tr("Ошибка"),
                                   tr("Имя не должно содержать символы \"/\", \"\\\", \"..\", управляющие символы и "
                                      "начинаться с точки."));
            continue;
        }
        break;
    }
    if (!create_xml(typed, path)) {
        MessageBoxes::critical(nullptr, tr("Ошибка"), tr("Не удалось записать пресет \"%1\".").arg(row));
        return;
    }
    if (!list->findItems(row, Qt::MatchExactly).isEmpty())
        return;
    auto *item = new QListWidgetItem(row, list);
    list->setCurrentItem(item);
    set_bold_item(item, true);
    set_bold_for_equal_items(item);
}

bool DisplayPresetsWgt::check_data_for_minimum_count(const TypedDisplayPresetData &typed)
{
    if (typed.isEmpty())
        return false;
    const DisplayPresetData &data = typed.first();
    return data.value("auto").toList().size() >= 2 && data.value("manual").toList().size() >= 2;
}

QDomDocument DisplayPresetsWgt::preset_document(const TypedDisplayPresetData &typed)
{
    if (typed.isEmpty())
        return QDomDocument();
    QDomDocument doc(QDomImplementation().createDocumentType("display_preset", QString(), QString()));
    QDomElement root = doc.createElement("preset");
    doc.appendChild(root);
    QDomElement params = doc.createElement("meter_params");
    params.setAttribute("meter_type", meter_type_to_string(typed.firstKey()));
    root.appendChild(params);
    const DisplayPresetData &data = typed.first();
    root.appendChild(make_obises_element(doc, data.value("auto").toList(), "checked_obises_auto"));
    root.appendChild(make_obises_element(doc, data.value("manual").toList(), "checked_obises_manual"));
    return doc;
}

bool DisplayPresetsWgt::create_xml(const TypedDisplayPresetData &typed, const QString &file_path) const
{
    if (typed.isEmpty() || file_path.isEmpty())
        return false;
    QFile file(file_path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    stream << preset_document(typed).toString(1);
    stream.flush();
    file.close();
    return file.error() == QFile::NoError && stream.status() == QTextStream::Ok;
}

QDomElement DisplayPresetsWgt::make_obises_element(QDomDocument &doc, const QList<QVariant> &codes, const QString &name)
{
    QDomElement element = doc.createElement(name);
    for (const QVariant &code : codes) {
        QDomElement obis = doc.createElement("obis");
        obis.appendChild(doc.createTextNode(code.toString()));
        element.appendChild(obis);
    }
    return element;
}

void DisplayPresetsWgt::slotCustomMenuRequested(QPoint pos)
{
    const QModelIndex index = list->indexAt(pos);
    if (!index.isValid())
        return;
    list->setCurrentRow(index.row());
    const QString file_name = list->currentItem()->text() + file_prefix;
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *remove = menu->addAction(tr("Удалить"));
    connect(remove, &QAction::triggered, this, [this, file_name] { remove_file(file_name); });
    menu->popup(list->viewport()->mapToGlobal(pos));
}

void DisplayPresetsWgt::remove_file(QString const &file_name)
{
    const QString path = path_in_folder(file_name);
    if (path.isEmpty() || !QFile::remove(path))
        return;
    delete list->currentItem();
}
