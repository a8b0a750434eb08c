#pragma once
// Building blocks of the small hand-built forms (message dialogs, the about window): a named label or the OK button
// put into a box layout.

#include <QtCore/qnamespace.h>

class QBoxLayout;
class QLabel;
class QPushButton;
class QString;
class QWidget;

// Adds a label with `text` and object name `name` (none if empty) to `layout`, aligned by `align`. A `point_size`
// above zero sets the label's font size.
QLabel *add_form_label(QBoxLayout *layout, QWidget *owner, const QString &name, const QString &text,
                       Qt::Alignment align = Qt::Alignment(), int point_size = 0);

// Adds the button "btnOK" showing `text`, centred horizontally.
QPushButton *add_form_ok_button(QBoxLayout *layout, QWidget *owner, const QString &text);
