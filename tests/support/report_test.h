// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Running school-quiz-report as a teacher would, reading what it wrote the
// way a browser and a spreadsheet program read it, in a headless Chromium,
// LibreOffice Calc and Python's csv module.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <vector>

#include "tests/support/sample_journal.h"

namespace reporttest {

struct Result {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;

    QStringList ErrLines() const;
};

// A folder of its own per test, which also holds the report's settings and
// data folders (XDG_CONFIG_HOME, XDG_DATA_HOME), so no real settings apply.
class Workspace {
public:
    Workspace();
    QString Path(const QString& name) const { return dir_.filePath(name); }
    QProcessEnvironment Environment() const;

    // school-quiz-report with these arguments to its end (bounded).
    Result Report(const QStringList& arguments, const QByteArray& input = {}) const;
    Result Report(const QStringList& arguments, const QProcessEnvironment& environment, const QByteArray& input = {}) const;

    // A new SQLite journal holding these runs.
    QString Journal(const QString& name, const std::vector<sample::RunRow>& runs) const;

private:
    QTemporaryDir dir_;
};

// Any program to its end, bounded by a watchdog; exit code -1 when it was
// killed or could not start.  It starts in `workingDirectory` when given.
Result Run(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
           const QByteArray& input = {}, int timeoutMs = 60000, const QString& workingDirectory = {});

// Python's csv module reading the spreadsheet file: its rows.  Fails the
// test (and gives no rows) when the file is not as a spreadsheet expects.
std::vector<QStringList> ReadCsv(const QByteArray& file);

// The spreadsheet file `csvFile` as LibreOffice Calc imports it with the
// settings of its import dialog left as they are (separators tab, comma and
// semicolon; the quote; UTF-8; formulas evaluated), in each of these
// languages (a Windows language identifier: 1033 English (USA), 1049
// Russian): every row, each cell as Calc shows it under English settings.
// One headless soffice for each language, with a throwaway profile, all at
// once and bounded; fails the test (and gives no rows) when an import did
// not happen.
std::vector<std::vector<QStringList>> ImportWithCalc(const QString& csvFile, const std::vector<int>& languages);

// How Calc's import dialog is set for ImportCellsWithCalc: the language,
// and whether it detects special numbers (dates and times; decimal numbers
// and ISO 8601 dates it takes either way).  As the dialog comes in
// LibreOffice 7.4, it does not.
struct CalcImport {
    int language = 1049;
    bool detectSpecialNumbers = true;
    bool trimSpaces = false;  // the dialog's "Trim spaces": blanks at a field's ends dropped
};
// A cell as Calc holds it: what it took the field for ("string", "float",
// "date", "time", ...; empty for an empty cell), the value ("17",
// "2026-09-01", "PT08H15M30S"; the text of a string), the text it shows
// (its paragraphs joined by LF) and its formula (empty when it has none).
struct CalcCell {
    QString type;
    QString value;
    QString text;
    QString formula;
};
// The file as ImportWithCalc imports it, with each of these settings, read
// back cell by cell with their types (through a flat OpenDocument file).
std::vector<std::vector<std::vector<CalcCell>>> ImportCellsWithCalc(const QString& csvFile,
                                                                    const std::vector<CalcImport>& imports);

// The page as headless Chromium builds it with script switched off, as a
// tree read by Python's HTML parser: elements {"tag", "attrs", "children"},
// texts strings.
QJsonObject DumpDom(const QString& htmlFile);
// The same after a script the test itself added to the page has run (one
// that measures what Chromium laid out); never for a page as written.
QJsonObject DumpDomRunningScript(const QString& htmlFile);
// A screenshot (PNG) and the printout (PDF) of the page by Chromium, with
// script switched off.
bool Screenshot(const QString& htmlFile, const QString& png, int width, int height);
bool PrintToPdf(const QString& htmlFile, const QString& pdf);
// The printout as pdftotext reads it (-layout), one text per sheet.
QStringList PdfSheets(const QString& pdf);

// A throwaway X server (Xvfb) on a display number it picks itself, no TCP;
// stopped when the object goes.
class Xvfb {
public:
    Xvfb();
    ~Xvfb();
    QString Display() const { return display_; }  // empty when it did not start

private:
    QProcess* server_;
    QString display_;
};

// Walking the tree.
using Element = QJsonObject;
bool HasClass(const Element& element, const QString& name);
std::vector<Element> FindAll(const Element& root, const std::function<bool(const Element&)>& wanted);
std::vector<Element> ByClass(const Element& root, const QString& tag, const QString& name);
QString Text(const Element& element);  // all text inside, as the DOM holds it
void EachElement(const Element& root, const std::function<void(const Element&)>& visit);
void EachText(const Element& root, const std::function<void(const QString&)>& visit);
// A text as a reader takes it: no-break blanks as blanks, blanks simplified.
QString Spaced(QString text);
QString Attr(const Element& element, const char* name);
// The Spaced() texts of the elements of this tag and class, in page order.
QStringList Texts(const Element& root, const QString& tag, const QString& name);

}  // namespace reporttest
