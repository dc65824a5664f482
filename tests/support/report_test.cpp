// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/report_test.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

#include <memory>

#include <gtest/gtest.h>
#include <unistd.h>

namespace reporttest {

// Starts outside programs for the tests, with time limits, and turns what they write into Qt
// values that can be compared. Most of them go through Run(); ConvertWithCalc() and Xvfb hold
// their own processes, because several have to run at once or one has to outlive a call. Pages
// become a JSON tree through DumpDom(), which EachElement() and EachText() walk for the finders
// below them. A failing tool is mostly noted with EXPECT and followed by an empty value, so the
// calling test goes on and must cope with empty results.
QStringList Result::ErrLines() const { return QString::fromUtf8(err).split(u'\n', Qt::SkipEmptyParts); }

// The limit holds for starting and for finishing separately, so a call can last about twice
// timeoutMs, and five seconds more when the program has to be killed.
Result Run(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
           const QByteArray& input, int timeoutMs, const QString& workingDirectory) {
    QProcess process;
    process.setProcessEnvironment(environment);
    if (!workingDirectory.isEmpty()) process.setWorkingDirectory(workingDirectory);
    process.start(program, arguments);
    Result result;
    if (!process.waitForStarted(timeoutMs)) {
        result.err = "cannot start " + program.toUtf8();
        return result;
    }
    if (!input.isEmpty()) process.write(input);
    // Closing comes after the write and also when there is no input: a child that reads to the end
    // of its input would otherwise wait until the limit. Bytes still buffered are sent before the
    // channel closes.
    process.closeWriteChannel();
    // Both channels are drained while waiting, so a large output never
    // blocks the child.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        // The second wait collects the killed child, so that the QProcess is not destroyed while
        // it still runs. Whatever the child had written is dropped in favour of the message.
        process.waitForFinished(5000);
        result.err = program.toUtf8() + " did not end within its bound";
        return result;
    }
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    // An exit code means something only after a normal exit. A crash gives -1, which no ordinary
    // Unix exit status (0 to 255) can be mistaken for.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}

// These are the two folders Environment() points to. It also names system-config, which is not
// made here, so there is no administrator's file until a test writes one.
Workspace::Workspace() {
    QDir(dir_.path()).mkpath(QStringLiteral("config"));
    QDir(dir_.path()).mkpath(QStringLiteral("data"));
}

// Starts from the machine's environment, so PATH and the like still work, and replaces only what
// would lead the report to files outside the workspace.
QProcessEnvironment Workspace::Environment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), Path(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), Path(QStringLiteral("data")));
    // The administrator's file of the test's own, never the machine's.
    environment.insert(QStringLiteral("XDG_CONFIG_DIRS"), Path(QStringLiteral("system-config")));
    // libpq reads its connection services from the file this names; an inherited value would bring
    // in services from outside the workspace.
    environment.remove(QStringLiteral("PGSERVICEFILE"));
    return environment;
}

Result Workspace::Report(const QStringList& arguments, const QByteArray& input) const {
    return Report(arguments, Environment(), input);
}

Result Workspace::Report(const QStringList& arguments, const QProcessEnvironment& environment, const QByteArray& input) const {
    return Run(QStringLiteral(SCHOOL_QUIZ_REPORT), arguments, environment, input);
}

// The path comes back even when writing failed: EXPECT_TRUE marks the test as failed but does not
// stop it.
QString Workspace::Journal(const QString& name, const std::vector<sample::RunRow>& runs) const {
    const QString path = Path(name);
    QString problem;
    EXPECT_TRUE(sample::WriteSqliteJournal(path, runs, &problem)) << problem.toStdString();
    return path;
}

namespace {

// The script's name is taken relative to the support folder. After a failure the result is empty,
// which QJsonDocument reads as a null document, so callers end up with no rows or an empty object
// rather than half an answer.
QByteArray Python(const QString& script, const QByteArray& input, const QStringList& arguments = {}) {
    const Result result = Run(QStringLiteral("python3"),
                              QStringList{QStringLiteral(SCHOOL_QUIZ_TEST_SUPPORT_DIR "/") + script} + arguments,
                              QProcessEnvironment::systemEnvironment(), input);
    EXPECT_EQ(result.exitCode, 0) << script.toStdString() << ": " << result.err.toStdString();
    return result.exitCode == 0 ? result.out : QByteArray();
}

// Debian's Chromium, headless, with a new empty profile, talking to no
// server of its own; its sandbox needs an unprivileged user.  chromium.py
// reads the page with script switched off, so a script planted in it
// never runs (the page has none of its own); but for a test's own script.
Result Chromium(const QStringList& arguments, bool script = false) {
    // The profile folder is deleted when this function returns, which is after Run() has waited
    // for the script to end.
    QTemporaryDir profile;
    QStringList switches = {QStringLiteral("--headless"),
                            QStringLiteral("--disable-gpu"),
                            QStringLiteral("--disable-quic"),
                            QStringLiteral("--no-first-run"),
                            QStringLiteral("--disable-background-networking"),
                            QStringLiteral("--disable-component-update"),
                            QStringLiteral("--disable-sync"),
                            QStringLiteral("--hide-scrollbars"),
                            QStringLiteral("--user-data-dir=") + profile.path()};
    if (!script) switches << QStringLiteral("--blink-settings=scriptEnabled=false");
    if (::geteuid() == 0) switches << QStringLiteral("--no-sandbox");
    // What stands before the "--" tells chromium.py what to do and with which files; what follows
    // are the browser's switches. The limit is two minutes for each of Run()'s waits.
    const Result result = Run(QStringLiteral("python3"),
                              QStringList{QStringLiteral(SCHOOL_QUIZ_TEST_SUPPORT_DIR "/chromium.py")} + arguments +
                                  QStringList{QStringLiteral("--")} + switches,
                              QProcessEnvironment::systemEnvironment(), {}, 120000);
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    return result;
}

QString Url(const QString& file) { return QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()).toString(); }

}  // namespace

namespace {

// Expects an array of arrays of strings. A field of another JSON type, such as a bare number,
// would come out as an empty string, and unreadable JSON gives no rows.
std::vector<QStringList> Rows(const QByteArray& json) {
    std::vector<QStringList> out;
    for (const QJsonValue& row : QJsonDocument::fromJson(json).array()) {
        QStringList fields;
        for (const QJsonValue& field : row.toArray()) fields << field.toString();
        out.push_back(fields);
    }
    return out;
}

}  // namespace

std::vector<QStringList> ReadCsv(const QByteArray& file) { return Rows(Python(QStringLiteral("csv_json.py"), file)); }

namespace {

// The spreadsheet file `csvFile` imported by Calc with each of these import
// filters and written out with `exportFilter` (its file named with
// `extension`): what each wrote.  One headless soffice for each filter,
// with a throwaway profile, all at once and bounded; fails the test (and
// gives nothing) where a conversion did not happen.
std::vector<QByteArray> ConvertWithCalc(const QString& csvFile, const std::vector<QString>& importFilters,
                                        const QString& exportFilter, const QString& extension) {
    constexpr int kBoundMs = 120000;
    QTemporaryDir work;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Numbers are shown the English way whatever the machine's locale.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    environment.remove(QStringLiteral("LANGUAGE"));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // A QProcess can be neither copied nor moved, hence the pointers. The vector keeps every
    // office alive while the others are started.
    std::vector<std::unique_ptr<QProcess>> offices;
    std::vector<QString> outputs;
    for (std::size_t i = 0; i < importFilters.size(); ++i) {
        // Each input is called report.csv and soffice names its output after it, so separate
        // folders keep the results apart: filter 1 with extension fods reads 1/report.csv and
        // writes 1/out/report.fods.
        const QString folder = work.filePath(QString::number(i));
        QDir().mkpath(folder + QStringLiteral("/out"));
        const QString input = folder + QStringLiteral("/report.csv");
        EXPECT_TRUE(QFile::copy(csvFile, input)) << csvFile.toStdString();
        outputs.push_back(folder + QStringLiteral("/out/report.") + extension);
        auto office = std::make_unique<QProcess>();
        office->setProcessEnvironment(environment);
        office->setProcessChannelMode(QProcess::MergedChannels);
        // The profile of its own is what lets the offices run side by side; a second soffice on
        // the same profile would hand its work to the first one.
        office->start(QStringLiteral("soffice"),
                      {QStringLiteral("-env:UserInstallation=") +
                           QUrl::fromLocalFile(folder + QStringLiteral("/profile")).toString(),
                       QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--nolockcheck"),
                       QStringLiteral("--infilter=") + importFilters[i], QStringLiteral("--convert-to"), exportFilter,
                       QStringLiteral("--outdir"), folder + QStringLiteral("/out"), input});
        offices.push_back(std::move(office));
    }
    std::vector<QByteArray> written;
    // The offices are already running together, so waiting for them in turn takes about as long as
    // the slowest. The same index picks the process, its filter and its output file.
    for (std::size_t i = 0; i < offices.size(); ++i) {
        QProcess& office = *offices[i];
        const bool ended = office.waitForStarted(kBoundMs) && office.waitForFinished(kBoundMs);
        if (!ended) {
            office.kill();
            office.waitForFinished(5000);
        }
        const QByteArray said = office.readAll();
        EXPECT_TRUE(ended && office.exitStatus() == QProcess::NormalExit && office.exitCode() == 0)
            << "soffice, " << importFilters[i].toStdString() << ": " << said.toStdString();
        // A good exit status does not prove that a file was written, so that is checked
        // separately. A missing file still adds an empty entry, which keeps result i with filter
        // i.
        QFile exported(outputs[i]);
        EXPECT_TRUE(exported.open(QIODevice::ReadOnly)) << "soffice wrote nothing: " << said.toStdString();
        written.push_back(exported.isOpen() ? exported.readAll() : QByteArray());
    }
    return written;
}

// Calc's text filter: field separators (character codes), the quote, the
// character set (76: UTF-8), the first line; then, after the column
// formats, the language.  Everything after it is as the dialog leaves it,
// but where `more` says otherwise.
QString ImportFilter(int language, const QString& more = {}) {
    // The text in `more` is appended as it is and so must begin with its own comma: language 1033
    // with ",false,true" ends in "76,1,,1033,false,true".
    return QStringLiteral("Text - txt - csv (StarCalc):9/44/59,34,76,1,,%1").arg(language) + more;
}

}  // namespace

// Gives one import for each language, in the order asked for; an import that failed is an empty
// one in its place.
std::vector<std::vector<QStringList>> ImportWithCalc(const QString& csvFile, const std::vector<int>& languages) {
    std::vector<QString> filters;
    for (const int language : languages) filters.push_back(ImportFilter(language));
    // Back out as shown, ';' between cells, every text cell quoted.
    const QString exportFilter = QStringLiteral("csv:Text - txt - csv (StarCalc):59,34,76,1,,1033,true,false,true");
    std::vector<std::vector<QStringList>> imports;
    // Empty output is not handed to the script, as ConvertWithCalc() has already failed the test
    // for it.
    for (const QByteArray& exported : ConvertWithCalc(csvFile, filters, exportFilter, QStringLiteral("csv")))
        imports.push_back(exported.isEmpty()
                              ? std::vector<QStringList>()
                              : Rows(Python(QStringLiteral("csv_json.py"), exported, {QStringLiteral("--exported")})));
    return imports;
}

std::vector<std::vector<std::vector<CalcCell>>> ImportCellsWithCalc(const QString& csvFile,
                                                                    const std::vector<CalcImport>& imports) {
    // With language 1033 and both choices on, the filter ends in
    // "1033,false,true,false,false,true": the language is the sixth field, special numbers the
    // eighth, trimming the eleventh. Without trimming it stops after the eighth.
    std::vector<QString> filters;
    // The seventh field: quoted fields as text (no, as the dialog comes);
    // the eighth: special numbers; the eleventh: blanks trimmed (the ninth
    // and tenth are for writing a file).
    for (const CalcImport& import : imports)
        filters.push_back(ImportFilter(
            import.language, (import.detectSpecialNumbers ? QStringLiteral(",false,true") : QStringLiteral(",false,false")) +
                                 (import.trimSpaces ? QStringLiteral(",false,false,true") : QString())));
    std::vector<std::vector<std::vector<CalcCell>>> sheets;
    for (const QByteArray& exported : ConvertWithCalc(csvFile, filters, QStringLiteral("fods"), QStringLiteral("fods"))) {
        // The sheet is added before the check for empty output, so a failed conversion leaves an
        // empty sheet and the later ones keep their places.
        std::vector<std::vector<CalcCell>>& sheet = sheets.emplace_back();
        if (exported.isEmpty()) continue;
        for (const QJsonValue& row : QJsonDocument::fromJson(Python(QStringLiteral("fods_json.py"), exported)).array()) {
            std::vector<CalcCell>& cells = sheet.emplace_back();
            for (const QJsonValue& value : row.toArray()) {
                const QJsonObject cell = value.toObject();
                // A key the script left out reads as an empty string, so a cell without a formula
                // has an empty formula.
                cells.push_back({cell[QStringLiteral("type")].toString(), cell[QStringLiteral("value")].toString(),
                                 cell[QStringLiteral("text")].toString(), cell[QStringLiteral("formula")].toString()});
            }
        }
    }
    return sheets;
}

// The browser gives the page as it has parsed it, and dom_json.py makes a tree of that: elements
// are objects with tag, attrs and children, texts are plain strings among the children. After a
// failure the object is empty and the finders find nothing in it.
QJsonObject DumpDom(const QString& htmlFile) {
    const Result dom = Chromium({QStringLiteral("dom"), Url(htmlFile)});
    return QJsonDocument::fromJson(Python(QStringLiteral("dom_json.py"), dom.out)).object();
}

// Passing true leaves out the switch that turns script off; the tree has the same form as
// DumpDom()'s.
QJsonObject DumpDomRunningScript(const QString& htmlFile) {
    const Result dom = Chromium({QStringLiteral("scripted-dom"), Url(htmlFile)}, true);
    return QJsonDocument::fromJson(Python(QStringLiteral("dom_json.py"), dom.out)).object();
}

bool Screenshot(const QString& htmlFile, const QString& png, int width, int height) {
    // A picture left by an earlier call would pass the size check below even if the browser wrote
    // nothing now. A missing file has size 0.
    QFile::remove(png);
    Chromium({QStringLiteral("png"), Url(htmlFile), png, QString::number(width), QString::number(height)});
    return QFileInfo(png).size() > 0;
}

bool PrintToPdf(const QString& htmlFile, const QString& pdf) {
    // Removed first for the same reason as in Screenshot().
    QFile::remove(pdf);
    Chromium({QStringLiteral("pdf"), Url(htmlFile), pdf});
    return QFileInfo(pdf).size() > 0;
}

QStringList PdfSheets(const QString& pdf) {
    const Result text = Run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")},
                            QProcessEnvironment::systemEnvironment());
    EXPECT_EQ(text.exitCode, 0) << text.err.toStdString();
    // pdftotext ends each page with a form feed, so two pages split into three parts, the last one
    // empty. Blank parts are dropped only from the end; a blank sheet in the middle stays, so that
    // an index still matches its sheet.
    QStringList sheets = QString::fromUtf8(text.out).split(u'\f');
    while (!sheets.isEmpty() && sheets.back().trimmed().isEmpty()) sheets.removeLast();
    return sheets;
}

// When the server does not start or names no display, display_ stays as it was; nothing here fails
// the test.
Xvfb::Xvfb() : server_(new QProcess) {
    // Xvfb writes the display it took to the descriptor given, here its
    // standard output.
    server_->start(QStringLiteral("Xvfb"),
                   {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                    QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("800x600x24")});
    if (!server_->waitForStarted(10000)) return;
    // The number may arrive in pieces, and only a whole line is sure to be all of it. The loop
    // also ends when nothing comes for ten seconds or the server has gone.
    while (!server_->canReadLine() && server_->waitForReadyRead(10000)) {
    }
    const QByteArray number = server_->readLine().trimmed();
    // A line of "99" gives ":99", the form DISPLAY takes.
    if (!number.isEmpty()) display_ = u':' + QString::fromLatin1(number);
}

Xvfb::~Xvfb() {
    // The server is asked to end first, so that it can remove its lock and socket, and is killed
    // only after five seconds. The last wait collects it before the QProcess is deleted.
    server_->terminate();
    if (!server_->waitForFinished(5000)) server_->kill();
    server_->waitForFinished(5000);
    delete server_;
}

// Compares whole class names: "row wrong" has the class row but not ro. An element without the
// attribute has no class.
bool HasClass(const Element& element, const QString& name) {
    return element.value(QStringLiteral("attrs"))
        .toObject()
        .value(QStringLiteral("class"))
        .toString()
        .split(u' ', Qt::SkipEmptyParts)
        .contains(name);
}

// Visits in document order, a parent before its children, and leaves out root itself. The element
// passed is a temporary, so a visitor that wants to keep it must copy it, as FindAll() does.
void EachElement(const Element& root, const std::function<void(const Element&)>& visit) {
    for (const QJsonValue& child : root.value(QStringLiteral("children")).toArray()) {
        if (!child.isObject()) continue;
        visit(child.toObject());
        EachElement(child.toObject(), visit);
    }
}

// Gives the pieces of text in document order, at whatever depth they lie, each as its own call.
void EachText(const Element& root, const std::function<void(const QString&)>& visit) {
    for (const QJsonValue& child : root.value(QStringLiteral("children")).toArray()) {
        if (child.isString())
            visit(child.toString());
        else
            EachText(child.toObject(), visit);
    }
}

// Each match is a copy with everything beneath it. A match inside another match is listed on its
// own as well, after the outer one.
std::vector<Element> FindAll(const Element& root, const std::function<bool(const Element&)>& wanted) {
    std::vector<Element> found;
    EachElement(root, [&](const Element& e) {
        if (wanted(e)) found.push_back(e);
    });
    return found;
}

// An empty name takes elements of that tag whatever their class; the tag must match exactly,
// capitals included.
std::vector<Element> ByClass(const Element& root, const QString& tag, const QString& name) {
    return FindAll(root, [&](const Element& e) {
        return e.value(QStringLiteral("tag")).toString() == tag && (name.isEmpty() || HasClass(e, name));
    });
}

// Pieces are joined with nothing between them, so neighbouring cells holding 7 and 8 read as "78".
QString Text(const Element& element) {
    QString text;
    EachText(element, [&](const QString& t) { text += t; });
    return text;
}

// No-break spaces count as plain ones, runs of blanks become one and the ends are trimmed, so a
// test need not follow the page's line breaks and indentation.
QString Spaced(QString text) { return text.replace(QChar(0xa0), u' ').simplified(); }

// A missing attribute and an empty one both give an empty string, so this cannot tell them apart.
QString Attr(const Element& element, const char* name) {
    return element.value(QStringLiteral("attrs")).toObject().value(QString::fromLatin1(name)).toString();
}

// One text for each match, in document order; where matches are nested, the inner text appears in
// the outer one's too.
QStringList Texts(const Element& root, const QString& tag, const QString& name) {
    QStringList texts;
    for (const Element& e : ByClass(root, tag, name)) texts << Spaced(Text(e));
    return texts;
}

}  // namespace reporttest
