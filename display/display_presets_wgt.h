#pragma once
// Named pairs of display lists (automatic and manual) per meter phase type, kept as small XML files in a folder next
// to the program. The box lists the presets of the current meter type, applies one with a click, saves the page's
// lists as a new preset or over the selected one, deletes presets and marks in bold those equal to the page's lists.

#include "core/common_functions.h"
#include "display_preset_name_dlg.h"

#include <QDateTime>
#include <QDomDocument>
#include <QHash>
#include <QMap>
#include <QVariant>
#include <QWidget>

class QFileSystemWatcher;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;

using DisplayPresetData = QMap<QString, QVariant>;
using TypedDisplayPresetData = QMap<Meter_type, QMap<QString, QVariant>>;

class DisplayPresetsWgt : public QWidget
{
    Q_OBJECT
public:
    // A preset file is read only within these limits (a real one holds a few kilobytes and three levels); a larger
    // or deeper file is skipped like a damaged one.
    static constexpr qint64 max_preset_file_size = 1 << 20;
    static constexpr int max_preset_depth = 32;

    explicit DisplayPresetsWgt(QWidget *parent = nullptr);

    // The folder the presets live in: next to the program unless set otherwise (tests use a temporary one).
    static QString default_presets_folder();
    void set_presets_folder(const QString &folder);
    QString presets_folder() const { return folder; }

    void set_meter_type(Meter_type type);
    void set_data_preset(const TypedDisplayPresetData &data);

    QListWidget *preset_list() const { return list; }
    // "Записать все" writes to the meter: the page enables it only while the lists it would write may be written.
    void enable_write_all(bool on);
    // How many times a preset file has been read and parsed (each file is read once until it or the folder changes).
    int preset_files_read() const { return files_read; }

    // The document a preset file holds; empty typed data gives an empty document.
    static QDomDocument preset_document(const TypedDisplayPresetData &data);
    // Whether a typed-in name may become a preset file name: no path separators, "..", leading dot, "*" or control
    // characters, so the file stays inside the preset folder.
    static bool is_acceptable_name(const QString &name);

signals:
    void need_preset_data();
    void apply_preset_data(QMap<QString, QVariant> const &data);
    void write_all();

public slots:
    void check_equal_preset();
    void any_checkbox_changed();
    void preset_item_clicked(QListWidgetItem *item);
    void slotCustomMenuRequested(QPoint pos);
    void update_current_preset();
    void apply_preset();
    void remove_file(QString const &file_name);

private:
    // What one preset file holds, as far as the box uses it.
    struct PresetFile
    {
        bool readable = false; // opened, within the limits and well-formed
        bool has_meter_params = false;
        QString meter_type; // the "meter_type" attribute of the first "meter_params"
        bool has_lists = false;
        DisplayPresetData data;
    };
    struct CachedPreset
    {
        qint64 size = -1; // -1: no such file
        QDateTime modified;
        PresetFile preset;
    };

    static PresetFile read_preset_file(const QString &path);
    // The preset file of that name in the folder, read once and kept until the file or the folder changes.
    PresetFile preset_file(const QString &file_name);
    // Forgets the kept presets whose file changed, appeared or went away since it was read.
    void refresh_cache();
    void forget_preset(const QString &file_name);
    void watch_folder();
    void warn_skipped(const QStringList &skipped);
    void create_presets_folder();
    void create_labels();
    void create_preset_list_widget();
    void create_buttons();
    void load_presets_list();
    DisplayPresetData load_preset_by_name(const QString &file_name);
    static QList<QVariant> get_obis_checkboxes_from_preset(const QDomElement &element);
    bool compare_preset_from_file_and_current_data(const DisplayPresetData &data, const QString &file_name);
    static void set_bold_item(QListWidgetItem *item, bool bold);
    void set_bold_for_equal_items(const DisplayPresetData &data);
    void set_bold_for_equal_items(QListWidgetItem *item);
    static bool check_data_for_minimum_count(const TypedDisplayPresetData &data);
    // Writes the preset through a temporary file; `error` gets the reason of a failure.
    bool create_xml(const TypedDisplayPresetData &data, const QString &file_path, QString *error = nullptr) const;
    static void report_write_failure(const QString &row, const QString &file_path, const QString &reason);
    static QDomElement make_obises_element(QDomDocument &doc, const QList<QVariant> &list, const QString &name);
    // The absolute path of a file of the folder, or empty if the name would lead out of it.
    QString path_in_folder(const QString &file_name) const;
    void add_preset(const TypedDisplayPresetData &data);
    void show_count_message();

    QLabel *title = nullptr;
    QListWidget *list = nullptr;
    QPushButton *btn_add = nullptr;
    QPushButton *btn_update = nullptr;
    QPushButton *btn_write_all = nullptr;
    Meter_type meter_type = METER_TYPE_UNKNOWN;
    DisplayPresetNameDlg name_dialog;
    bool update_requested = false;
    bool remark_requested = false;
    bool update_allowed = true;
    QString folder;
    QFileSystemWatcher *watcher = nullptr;
    QHash<QString, CachedPreset> cache;
    bool cache_stale = false;
    // The damaged files last reported (name, size and time of each), so that one folder content is reported once.
    QStringList reported_skipped;
    int files_read = 0;
};
