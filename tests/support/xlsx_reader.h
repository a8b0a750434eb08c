#pragma once
// Reads a workbook back for tests through tests/reading/read_xlsx.py (python3's zipfile): the sheet names, the
// first sheet's cells and column widths, and every sheet in order under "book".

#include <QJsonObject>
#include <QString>

QJsonObject read_xlsx(const QString &file);
// The sheet of that name from "book", empty when there is none.
QJsonObject xlsx_sheet(const QJsonObject &workbook, const QString &name);
