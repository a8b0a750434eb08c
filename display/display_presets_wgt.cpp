/*
 * Keeps display presets as XML files in one folder, lists those of the current meter type and
 * marks in bold the ones equal to the current ticks. The widget does not hold the ticks itself: it
 * emits need_preset_data and gets the answer in set_data_preset, where two request flags tell
 * whether to re-mark, to update a file or to add one. Files are read through a cache by name,
 * which file watching and size and time checks keep current. set_meter_type rebuilds the list.
 */
#include "display_presets_wgt.h"

#include "core/common_definitions.h"
#include "core/message_boxes.h"
#include "core/save_file.h"
#include "display/display_log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTextStream>
#include <QTimer>
#include <QVBoxLayout>
#include <QXmlStreamReader>

namespace {
// Added to a row's text to get its file name, and cut off again when the rows are made.
const QString file_prefix = QStringLiteral(".xml");

// The texts of the child elements of the first element of one name, in document order (each child's text is all
// the text below it).
struct ListReader
{
    QString name;
    int depth = 0; // depth of the element while inside it
    // Set when the element closes, so a second element of the same name is ignored.
    bool done = false;
    bool in_child = false;
    QString current;
    QList<QVariant> items;
};
} // namespace

// The folder has to be created before it is watched, because watch_folder skips a path that is no
// directory.
DisplayPresetsWgt::DisplayPresetsWgt(QWidget *parent) : QWidget(parent), folder(default_presets_folder())
{
    setWindowTitle(tr("Пресеты работы дисплея"));
    watcher = new QFileSystemWatcher(this);
    // A directory signal does not say which file changed, so it only raises a flag and the next
    // preset_file call does the checking. A file signal names its file, so just that entry is
    // dropped.
    connect(watcher, &QFileSystemWatcher::directoryChanged, this, [this] { cache_stale = true; });
    connect(watcher, &QFileSystemWatcher::fileChanged, this,
            [this](const QString &path) { forget_preset(QFileInfo(path).fileName()); });
    create_presets_folder();
    watch_folder();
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

// Cache keys are bare file names, so without clearing, a preset of the same name from the old
// folder would be served for the new one. The rows shown stay until set_meter_type rebuilds them.
void DisplayPresetsWgt::set_presets_folder(const QString &f)
{
    folder = f;
    create_presets_folder();
    cache.clear();
    cache_stale = false;
    reported_skipped.clear();
    watch_folder();
}

void DisplayPresetsWgt::watch_folder()
{
    const QStringList watched = watcher->files() + watcher->directories();
    if (!watched.isEmpty())
        watcher->removePaths(watched);
    if (QFileInfo(folder).isDir())
        watcher->addPath(folder);
}

// mkdir makes only the last level, so the parent must exist. If the folder cannot be made, nothing
// is watched and the list stays empty.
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

void DisplayPresetsWgt::enable_write_all(bool on)
{
    btn_write_all->setEnabled(on);
}

void DisplayPresetsWgt::set_meter_type(Meter_type type)
{
    meter_type = type;
    // load_presets_list only appends, so the old rows must go first.
    list->clear();
    load_presets_list();
}

// Returns an empty string unless the name lands directly in the folder. With the folder /p,
// "../a.xml" cleans to /a.xml, whose parent is not /p, and "b/a.xml" has the parent /p/b; both are
// refused. Callers test for the empty result before they touch a file.
QString DisplayPresetsWgt::path_in_folder(const QString &file_name) const
{
    const QString base = QDir(folder).absolutePath();
    const QString path = QDir::cleanPath(base + QLatin1Char('/') + file_name);
    if (QFileInfo(path).absolutePath() != base)
        return QString();
    return path;
}

DisplayPresetsWgt::PresetFile DisplayPresetsWgt::read_preset_file(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > max_preset_file_size)
        return {};
    // Asking for one byte over the limit reveals a file that has grown since its size was checked.
    const QByteArray bytes = file.read(max_preset_file_size + 1);
    if (bytes.size() > max_preset_file_size)
        return {};
    // A streaming reader with a depth limit: a deeply nested file is refused instead of exhausting the stack.
    PresetFile out;
    ListReader lists[2];
    lists[0].name = QStringLiteral("checked_obises_auto");
    lists[1].name = QStringLiteral("checked_obises_manual");
    QXmlStreamReader xml(bytes);
    // The root element has depth 1. In a preset file the list element is at 2 and its obis
    // children at 3, so a child is recognised by depth == l.depth + 1.
    int depth = 0;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement: {
            if (++depth > max_preset_depth)
                return {};
            const QStringRef name = xml.qualifiedName();
            // Only the first such element below the root counts.
            if (depth >= 2 && !out.has_meter_params && name == QLatin1String("meter_params")) {
                out.has_meter_params = true;
                out.meter_type = xml.attributes().value(QLatin1String("meter_type")).toString();
            }
            for (ListReader &l : lists) {
                // Any child element counts, whatever its name. Elements nested deeper do not start
                // a new entry; their text joins the current one.
                if (l.depth > 0 && depth == l.depth + 1) {
                    l.in_child = true;
                    l.current.clear();
                } else if (l.depth == 0 && !l.done && depth >= 2 && name == l.name) {
                    l.depth = depth;
                }
            }
            break;
        }
        // depth still holds the level of the closing element here, which is why it is lowered only
        // after the loop. At 3 the obis text is stored, at 2 the list is finished. An empty child
        // gives an empty entry.
        case QXmlStreamReader::EndElement:
            for (ListReader &l : lists) {
                if (l.depth > 0 && depth == l.depth + 1 && l.in_child) {
                    l.items.append(QVariant(l.current));
                    l.in_child = false;
                } else if (l.depth > 0 && depth == l.depth) {
                    l.depth = 0;
                    l.done = true;
                }
            }
            --depth;
            break;
        // The reader may deliver one text in several pieces, so they are joined rather than
        // assigned.
        case QXmlStreamReader::Characters:
            if (xml.isWhitespace())
                break;
            for (ListReader &l : lists)
                if (l.in_child)
                    l.current += xml.text();
            break;
        default:
            break;
        }
    }
    // atEnd() is also true after an error, so this test is what tells a broken or cut-off file
    // from a complete one.
    if (xml.hasError())
        return {};
    out.readable = true;
    // Data is handed over only if both lists were found and closed. A file lacking one still
    // counts as readable and can be listed, but load_preset_by_name returns empty data for it.
    if (lists[0].done && lists[1].done) {
        out.has_lists = true;
        out.data.insert("auto", lists[0].items);
        out.data.insert("manual", lists[1].items);
    }
    return out;
}

// Missing files are cached as well, so asking again costs no disk access until a change is
// noticed. Marking the rows looks up each of them, which makes this matter.
DisplayPresetsWgt::PresetFile DisplayPresetsWgt::preset_file(const QString &file_name)
{
    if (cache_stale)
        refresh_cache();
    const auto it = cache.constFind(file_name);
    if (it != cache.constEnd())
        return it->preset;
    CachedPreset entry;
    const QString path = path_in_folder(file_name);
    const QFileInfo info(path);
    if (!path.isEmpty() && info.isFile()) {
        // Size and time are taken before reading. If the file changes during the read, the older
        // stamp differs at the next refresh and the file is read again.
        entry.size = info.size();
        entry.modified = info.lastModified();
        entry.preset = read_preset_file(path);
        ++files_read;
        // A change inside a file need not alter its directory, so the file is watched as well.
        watcher->addPath(path);
    }
    cache.insert(file_name, entry);
    return entry.preset;
}

// Drops the entries whose file no longer matches the stored size and time; they are read again
// when next asked for.
void DisplayPresetsWgt::refresh_cache()
{
    cache_stale = false;
    for (auto it = cache.begin(); it != cache.end();) {
        const QFileInfo info(path_in_folder(it.key()));
        const bool there = info.isFile();
        // A missing file stands as size -1 with a null time. A file of 900 bytes that was deleted
        // compares -1 with 900 and is dropped, while one missing both then and now stays.
        if ((there ? info.size() : -1) == it->size && (there ? info.lastModified() : QDateTime()) == it->modified) {
            ++it;
            continue;
        }
        // A size of 0 or more means the file was read and its path watched. The watch is released
        // with the entry, and the next read sets it again.
        if (it->size >= 0)
            watcher->removePath(info.absoluteFilePath());
        it = cache.erase(it);
    }
}

// Called before this widget writes a preset, so the next lookup reads the new content. If the
// write fails, that lookup reads the old file again.
void DisplayPresetsWgt::forget_preset(const QString &file_name)
{
    const auto it = cache.find(file_name);
    if (it == cache.end())
        return;
    if (it->size >= 0)
        watcher->removePath(path_in_folder(file_name));
    cache.erase(it);
}

void DisplayPresetsWgt::load_presets_list()
{
    // Listing happens at every connection: files changed meanwhile are read again, the others come from memory.
    refresh_cache();
    const QDir dir(folder);
    const QFileInfoList files =
        dir.entryInfoList(QStringList{QLatin1Char('*') + file_prefix}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    QStringList skipped;
    for (const QFileInfo &info : files) {
        const QString name = info.fileName();
        const PresetFile preset = preset_file(name);
        if (!preset.readable || !preset.has_meter_params) {
            // Size and time are part of the key, so a damaged file that was edited but is still
            // damaged is reported once more.
            skipped << name + QLatin1Char('|') + QString::number(info.size()) + QLatin1Char('|') +
                           QString::number(info.lastModified().toMSecsSinceEpoch());
            continue;
        }
        // The type comes from the file's content, not from the start of its name. Presets of other
        // types are valid and passed over without a warning.
        if (string_meter_type_to_type(preset.meter_type) != meter_type)
            continue;
        list->addItem(name.left(name.size() - file_prefix.size()));
    }
    warn_skipped(skipped);
}

void DisplayPresetsWgt::warn_skipped(const QStringList &skipped)
{
    // The same damaged files are reported once, not at every connection, and many of them in one message.
    if (skipped == reported_skipped)
        return;
    // Stored even when empty: if a file is repaired and later damaged again, the user is told
    // again.
    reported_skipped = skipped;
    if (skipped.isEmpty())
        return;
    QStringList names;
    // The part before the first bar is the file name; size and time were added only for comparing.
    for (const QString &s : skipped)
        names << s.section(QLatin1Char('|'), 0, 0);
    qCWarning(lcDisplay) << "Display presets skipped as unreadable, damaged, too large or too deep:" << names;
    const QString text = names.size() == 1 ? tr("Файл пресета \"%1\" повреждён и пропущен.").arg(names.first())
                                           : tr("Пропущено повреждённых файлов пресетов: %1.").arg(names.size());
    // The list is rebuilt while the meter is being identified: the message waits until that call has returned.
    QTimer::singleShot(0, this, [text] { MessageBoxes::warning(nullptr, tr("Ошибка"), text); });
}

DisplayPresetData DisplayPresetsWgt::load_preset_by_name(const QString &file_name)
{
    const PresetFile preset = preset_file(file_name);
    return preset.has_lists ? preset.data : DisplayPresetData();
}

// Gives one entry per direct child element, in document order; a null element gives an empty list.
QList<QVariant> DisplayPresetsWgt::get_obis_checkboxes_from_preset(const QDomElement &element)
{
    QList<QVariant> out;
    for (QDomElement e = element.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        out.append(QVariant(e.text()));
    return out;
}

// The order of the codes counts: lists with the same codes in a different order are not equal.
bool DisplayPresetsWgt::compare_preset_from_file_and_current_data(const DisplayPresetData &data,
                                                                  const QString &file_name)
{
    return load_preset_by_name(file_name) == data;
}

void DisplayPresetsWgt::set_bold_item(QListWidgetItem *item, bool bold)
{
    if (item == nullptr)
        return;
    QFont font = item->font();
    // These are the bold and normal weights of Qt 5.
    font.setWeight(bold ? 75 : 50);
    item->setFont(font);
}

// Several rows can be bold at once if their files hold the same lists.
void DisplayPresetsWgt::set_bold_for_equal_items(const DisplayPresetData &data)
{
    for (int row = 0; row < list->count(); ++row) {
        QListWidgetItem *item = list->item(row);
        set_bold_item(item, compare_preset_from_file_and_current_data(data, item->text() + file_prefix));
    }
}

// Uses the row's own file as the reference, so its equals are marked without asking for the
// current ticks.
void DisplayPresetsWgt::set_bold_for_equal_items(QListWidgetItem *item)
{
    if (item != nullptr)
        set_bold_for_equal_items(load_preset_by_name(item->text() + file_prefix));
}

// The row is made current first because apply_preset works on the current row. Afterwards the
// ticks come from the file, so there is nothing to update.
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

// Re-marks the rows but keeps the update button off for this one answer. If the data differs, the
// button gets true && false, so off; after a later tick it gets true && true, so on.
void DisplayPresetsWgt::check_equal_preset()
{
    // Flags are set before the signal because a directly connected receiver may call
    // set_data_preset before emit returns.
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

// The answer to need_preset_data. The flags are tested in a fixed order, re-mark before update,
// and with neither set the request came from the add button.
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
        // Cleared before the checks, so a refused update cannot turn the next answer into another
        // one.
        update_requested = false;
        if (!check_data_for_minimum_count(typed)) {
            show_count_message();
            return;
        }
        QListWidgetItem *item = list->currentItem();
        if (item == nullptr)
            return;
        // Must come before the write: set_bold_for_equal_items below has to compare with the new
        // content, not with the cached old one.
        forget_preset(item->text() + file_prefix);
        const QString path = path_in_folder(item->text() + file_prefix);
        QString reason;
        if (!create_xml(typed, path, &reason)) {
            report_write_failure(item->text(), path, reason);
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

// Refuses path separators, two dots in a row anywhere, a leading dot and control characters such
// as a line break. "a.b" passes; "a..b" and ".a" do not.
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

// Asks until the name is accepted or the user cancels. The data is checked first, so nobody types
// a name for a preset that would be refused.
void DisplayPresetsWgt::add_preset(const TypedDisplayPresetData &typed)
{
    if (!check_data_for_minimum_count(typed)) {
        show_count_message();
        return;
    }
    QString path;
    QString row;
    for (;;) {
        // Relies on the dialog having a line edit among its children; findChild would return null
        // otherwise.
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
        // With the type text "T" and the name "home", the row is "T_home" and the file
        // "T_home.xml".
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
    forget_preset(row + file_prefix);
    QString reason;
    if (!create_xml(typed, path, &reason)) {
        report_write_failure(row, path, reason);
        return;
    }
    // An existing name has had its file replaced above, so its row stays and no second one is
    // added.
    if (!list->findItems(row, Qt::MatchExactly).isEmpty())
        return;
    // The list as parent appends the row at the end; it moves to its sorted place when the list is
    // next loaded.
    auto *item = new QListWidgetItem(row, list);
    list->setCurrentItem(item);
    set_bold_item(item, true);
    set_bold_for_equal_items(item);
}

// Both lists must hold at least two codes: three automatic and one manual are refused.
bool DisplayPresetsWgt::check_data_for_minimum_count(const TypedDisplayPresetData &typed)
{
    if (typed.isEmpty())
        return false;
    const DisplayPresetData &data = typed.first();
    return data.value("auto").toList().size() >= 2 && data.value("manual").toList().size() >= 2;
}

// The element and attribute names must match those read_preset_file looks for, and the lists must
// lie below the root, as the reader ignores them at depth 1.
QDomDocument DisplayPresetsWgt::preset_document(const TypedDisplayPresetData &typed)
{
    if (typed.isEmpty())
        return QDomDocument();
    QDomDocument doc(QDomImplementation().createDocumentType("display_preset", QString(), QString()));
    QDomElement root = doc.createElement("preset");
    doc.appendChild(root);
    QDomElement params = doc.createElement("meter_params");
    // The type is taken from the data itself; load_presets_list later compares it with the
    // connected meter's type.
    params.setAttribute("meter_type", meter_type_to_string(typed.firstKey()));
    root.appendChild(params);
    const DisplayPresetData &data = typed.first();
    root.appendChild(make_obises_element(doc, data.value("auto").toList(), "checked_obises_auto"));
    root.appendChild(make_obises_element(doc, data.value("manual").toList(), "checked_obises_manual"));
    return doc;
}

bool DisplayPresetsWgt::create_xml(const TypedDisplayPresetData &typed, const QString &file_path, QString *error) const
{
    // An empty path means path_in_folder refused the name. The reason is left unset in this case.
    if (typed.isEmpty() || file_path.isEmpty())
        return false;
    // Written beside the old file and renamed over it only when complete: a full disk leaves the old preset whole.
    QString reason;
    if (!save_file::write(file_path, preset_document(typed).toString(1).toUtf8(), &reason)) {
        qCWarning(lcDisplay) << "Preset not written:" << file_path << reason;
        if (error)
            *error = reason;
        return false;
    }
    return true;
}

void DisplayPresetsWgt::report_write_failure(const QString &row, const QString &file_path, const QString &reason)
{
    MessageBoxes::critical(nullptr, tr("Ошибка"),
                           tr("Не удалось записать пресет \"%1\" в файл %2: %3.").arg(row, file_path, reason));
}

QDomElement DisplayPresetsWgt::make_obises_element(QDomDocument &doc, const QList<QVariant> &codes, const QString &name)
{
    QDomElement element = doc.createElement(name);
    for (const QVariant &code : codes) {
        QDomElement obis = doc.createElement("obis");
        // A text node lets the document escape characters such as & and <, so they come back
        // unchanged when read.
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
    // remove_file deletes the current row, so the row under the pointer has to be made current
    // first.
    list->setCurrentRow(index.row());
    const QString file_name = list->currentItem()->text() + file_prefix;
    auto *menu = new QMenu(this);
    // popup() returns at once, so the menu must outlive this method and frees itself on closing.
    // For the same reason the file name is captured by value.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *remove = menu->addAction(tr("Удалить"));
    connect(remove, &QAction::triggered, this, [this, file_name] { remove_file(file_name); });
    menu->popup(list->viewport()->mapToGlobal(pos));
}

// The file goes first: if it cannot be removed, the row stays and the list still matches the
// folder.
void DisplayPresetsWgt::remove_file(QString const &file_name)
{
    const QString path = path_in_folder(file_name);
    if (path.isEmpty() || !QFile::remove(path))
        return;
    forget_preset(file_name);
    // Deleting an item also takes it out of its list widget.
    delete list->currentItem();
}
