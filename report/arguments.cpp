// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/arguments.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

#include <algorithm>
#include <map>

#include "roster/dates.h"

using namespace Qt::StringLiterals;

namespace report {

namespace {

// A date in a form the report reads but of a day the calendar lacks is a
// slip of the teacher's, not a misuse of the command: said in its own words.
bool TakeDate(const QString& name, const QString& text, QDate& date, QString& error, bool& noSpan) {
    date = ParseDate(text);
    if (date.isValid()) return true;
    if (HasDateForm(text)) {
        error = QStringLiteral("%1: дня %2 нет в календаре").arg(name, text.trimmed());
        noSpan = true;
        return false;
    }
    error = QStringLiteral("%1: дата пишется как ГГГГ-ММ-ДД или ДД.ММ.ГГГГ, например 2026-09-01 или 01.09.2026").arg(name);
    return false;
}

// The dates chosen in the order a page of the report would show them.
QString DatesOutOfOrder(const Filter& filter) {
    if (!filter.since.isValid() || !filter.until.isValid() || filter.since <= filter.until) return {};
    const QString format = QStringLiteral("dd.MM.yyyy");
    return QStringLiteral("--since %1 позже --until %2: в эти даты не попадает ни один день")
        .arg(filter.since.toString(format), filter.until.toString(format));
}

// The forms of the spreadsheet file, written after --csv.
const QStringList kCsvForms{u"runs"_s, u"answers"_s, u"practice"_s};

// "--csv runs" and "--csv=runs" as the parser takes them: the form as the
// value of an option of its own, so that a bare --csv stays a switch.
QStringList WithCsvForms(const QStringList& arguments) {
    QStringList rewritten;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == u"--csv"_s && i + 1 < arguments.size() && kCsvForms.contains(arguments[i + 1])) {
            rewritten << u"--csv-form="_s + arguments[++i];
        } else if (argument.startsWith(u"--csv="_s)) {
            rewritten << u"--csv-form="_s + argument.mid(6);
        } else {
            rewritten << argument;
        }
    }
    return rewritten;
}

// Combinations that cannot mean anything useful.
QString Contradiction(const Options& o) {
    if (!o.forget.isNull()) {
        // A surname alone only lists whom it could mean, in every class.
        if (o.filter.className.isNull() && o.forget.simplified().contains(u' '))
            return QStringLiteral("--forget требует --class");
        if (!o.filter.pupil.isNull() || o.filter.since.isValid() || o.filter.until.isValid())
            return QStringLiteral("--forget удаляет все попытки ученика: --pupil, --since и --until с ним не задаются");
        if (o.csv || o.open || o.fold || !o.output.isNull())
            return QStringLiteral("--forget не пишет отчёт: без --csv, --open и -o");
        if (o.forget.trimmed().isEmpty()) return QStringLiteral("--forget: нужно имя и фамилия ученика");
    } else if (o.yes) {
        return QStringLiteral("--yes задаётся только с --forget");
    }
    if (o.open && (o.csv || !o.output.isNull())) return QStringLiteral("--open показывает страницу сам: без --csv и -o");
    if (o.fold && o.csv) return QStringLiteral("--fold меняет рисунок таблицы на странице: без --csv");
    return {};
}

// The options of the command line; Usage() describes them.
struct Syntax {
    QCommandLineOption help{QStringList{u"h"_s, u"help"_s}};
    QCommandLineOption csv{u"csv"_s};
    QCommandLineOption csvForm{u"csv-form"_s, QString(), u"ВИД"_s};
    QCommandLineOption fold{u"fold"_s};
    QCommandLineOption roster{u"roster"_s, QString(), u"ФАЙЛ"_s};
    QCommandLineOption open{u"open"_s};
    QCommandLineOption yes{u"yes"_s};
    QCommandLineOption journal{u"journal"_s, QString(), u"ФАЙЛ"_s};
    QCommandLineOption connection{u"connection"_s, QString(), u"СТРОКА"_s};
    QCommandLineOption className{u"class"_s, QString(), u"КЛАСС"_s};
    QCommandLineOption pupil{u"pupil"_s, QString(), u"ИМЯ ФАМИЛИЯ"_s};
    QCommandLineOption forget{u"forget"_s, QString(), u"ИМЯ ФАМИЛИЯ"_s};
    QCommandLineOption since{u"since"_s, QString(), u"ГГГГ-ММ-ДД"_s};
    QCommandLineOption until{u"until"_s, QString(), u"ГГГГ-ММ-ДД"_s};
    QCommandLineOption output{QStringList{u"o"_s, u"output"_s}, QString(), u"ФАЙЛ"_s};

    std::vector<const QCommandLineOption*> All() const {
        return {&help,       &csv,       &csvForm, &fold,   &roster, &open,  &yes,   &journal,
                &connection, &className, &pupil,   &forget, &since,  &until, &output};
    }
    const QCommandLineOption* Named(const QString& name) const {
        for (const QCommandLineOption* option : All())
            if (option->names().contains(name)) return option;
        return nullptr;
    }
};

// The name of an option as written: "--name=value" gives "name", "-o" "o".
QString NameIn(const QString& argument) {
    if (!argument.startsWith(u'-') || argument == u"-"_s) return {};
    return argument.mid(argument.startsWith(u"--"_s) ? 2 : 1).section(u'=', 0, 0);
}

// Whether the argument holds the option the parser did not know: "--name"
// or "--name=value", or one letter of "-letters".
bool Holds(const QString& argument, const QString& unknown) {
    if (argument.startsWith(u"--"_s) || unknown.size() != 1) return NameIn(argument) == unknown;
    return NameIn(argument).contains(unknown);
}

// The first argument written as an option in a way the report does not
// take although the parser would: "--" alone, one letter after two dashes
// ("--o"), letters or a value run together after one ("-ofile", "-o=x").
qsizetype Misspelt(const Syntax& syntax, const QStringList& arguments) {
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (!argument.startsWith(u'-') || argument == u"-"_s) continue;
        const bool longForm = argument.startsWith(u"--"_s);
        const QString name = NameIn(argument);
        if (argument == u"--"_s || (longForm && name.size() == 1) || (!longForm && argument.size() > 2)) return i;
        const QCommandLineOption* option = syntax.Named(name);
        if (option && !option->valueName().isEmpty() && !argument.contains(u'=')) ++i;  // its value
    }
    return arguments.size();
}

// What the parser refused, as the first argument it could not take; null
// when it refused nothing.
QString Refused(const QCommandLineParser& parser, const Syntax& syntax, const QStringList& arguments, bool parsed) {
    // The first argument that is neither an option nor an option's value.
    qsizetype first = Misspelt(syntax, arguments);
    if (!parser.unknownOptionNames().isEmpty()) {
        const QString name = parser.unknownOptionNames().first();
        for (qsizetype i = 0; i < first; ++i)
            if (Holds(arguments[i], name)) first = i;
    }
    if (!parser.positionalArguments().isEmpty())
        first = std::min(first, arguments.indexOf(parser.positionalArguments().first()));
    if (first < arguments.size()) return QStringLiteral("непонятный аргумент: %1").arg(arguments[first]);
    if (parsed) return {};
    // A value given to an option that takes none.
    for (const QString& argument : arguments) {
        const QCommandLineOption* option = syntax.Named(NameIn(argument));
        if (option && option->valueName().isEmpty() && argument.contains(u'='))
            return QStringLiteral("непонятный аргумент: %1").arg(argument);
    }
    // Else only the last argument can lack its value.
    return QStringLiteral("после %1 нужно значение").arg(arguments.last());
}

}  // namespace

Parsed ParseArguments(const QStringList& given) {
    const QStringList arguments = WithCsvForms(given);
    QCommandLineParser parser;
    const Syntax syntax;
    for (const QCommandLineOption* option : syntax.All()) parser.addOption(*option);
    const bool parsed = parser.parse(QStringList{u"school-quiz-report"_s} + arguments);
    QString error = Refused(parser, syntax, arguments, parsed);
    if (!error.isEmpty()) return {std::nullopt, error, false};

    // The options in the order given: the journals are read in that order,
    // the last of a repeated choice counts, the first fault is named.
    Options o;
    bool noSpan = false;
    std::map<const QCommandLineOption*, qsizetype> taken;
    for (const QString& name : parser.optionNames()) {
        if (!error.isEmpty()) break;
        const QCommandLineOption* option = syntax.Named(name);
        if (!option) continue;
        const QString value = option->valueName().isEmpty() ? QString() : parser.values(*option).value(taken[option]++);
        if (option == &syntax.help) {
            o.help = true;
        } else if (option == &syntax.csv) {
            o.csv = true;
        } else if (option == &syntax.csvForm) {
            if (!kCsvForms.contains(value))
                error = QStringLiteral("--csv: вид таблицы — runs (строка на попытку), answers (строка на ответ) "
                                       "или practice (строка на пример тренировки)");
            o.csv = true;
            o.csvRuns = value == kCsvForms[0];
            o.csvPractice = value == kCsvForms[2];
        } else if (option == &syntax.fold) {
            o.fold = true;
        } else if (option == &syntax.roster) {
            if (value.isEmpty()) error = QStringLiteral("--roster: нужно имя файла списка класса");
            o.rosters.push_back(value);
        } else if (option == &syntax.open) {
            o.open = true;
        } else if (option == &syntax.yes) {
            o.yes = true;
        } else if (option == &syntax.journal) {
            o.sources.push_back({Source::Kind::SqliteFile, value});
        } else if (option == &syntax.connection) {
            o.sources.push_back({Source::Kind::Server, value});
        } else if (option == &syntax.className) {
            o.filter.className = value;
        } else if (option == &syntax.pupil) {
            o.filter.pupil = value;
        } else if (option == &syntax.forget) {
            o.forget = value;
        } else if (option == &syntax.since) {
            TakeDate(QStringLiteral("--since"), value, o.filter.since, error, noSpan);
        } else if (option == &syntax.until) {
            TakeDate(QStringLiteral("--until"), value, o.filter.until, error, noSpan);
        } else if (option == &syntax.output) {
            if (value.isEmpty()) error = QStringLiteral("-o: нужно имя файла");
            o.output = value;
        }
    }
    if (error.isEmpty() && !o.help) error = Contradiction(o);
    if (error.isEmpty() && !o.help) {
        error = DatesOutOfOrder(o.filter);
        noSpan = !error.isEmpty();
    }
    if (!error.isEmpty()) return {std::nullopt, error, noSpan};
    return {o, {}, false};
}

// Written out rather than made by the parser, whose help is laid out in
// English.
QString Usage() {
    return QStringLiteral("Использование: school-quiz-report [ЖУРНАЛ] [ОТБОР] [ВЫВОД]\n"
                          "Отчёт учителя по журналу результатов теста на умножение.\n"
                          "\n"
                          "Журнал (без них — тот, что назван в настройках, раздел [journal]):\n"
                          "  --journal ФАЙЛ        журнал SQLite; можно несколько раз, попытка из нескольких\n"
                          "                        файлов считается один раз\n"
                          "  --connection СТРОКА   сервер PostgreSQL, строка подключения libpq\n"
                          "Отбор:\n"
                          "  --class КЛАСС         только этот класс\n"
                          "  --pupil \"ИМЯ ФАМИЛИЯ\" только этот ученик (имя и фамилия в любом порядке)\n"
                          "  --since ДАТА          попытки с этого дня (по местному времени);\n"
                          "                        дата — 2026-09-01 или 01.09.2026\n"
                          "  --until ДАТА          попытки по этот день включительно\n"
                          "Список класса:\n"
                          "  --roster ФАЙЛ         список класса (CSV: класс, фамилия, имя); можно несколько\n"
                          "                        раз; без него — список из настроек, раздел [pupils]\n"
                          "Вывод:\n"
                          "  -o ФАЙЛ               записать в файл, новый — с правом чтения только для себя\n"
                          "                        (без него или с «-o -» — на стандартный вывод)\n"
                          "  -o ПАПКА/             страница-обзор index.html (строка на класс) и страница\n"
                          "                        каждого класса рядом с ней\n"
                          "  --csv [answers]       таблица для электронного журнала: строка на каждый ответ\n"
                          "  --csv runs            таблица: строка на каждую попытку (оценка, верных из 20)\n"
                          "  --csv practice        таблица тренировки: строка на ученика и пример (как он\n"
                          "                        его знает, ответов, верных, время, когда тренировал)\n"
                          "  --fold                на странице a × b и b × a — один пример\n"
                          "  --open                открыть страницу в браузере\n"
                          "Удаление данных ученика:\n"
                          "  --forget \"ИМЯ ФАМИЛИЯ\" --class КЛАСС   удалить все его попытки (спросит «да»)\n"
                          "  --yes                 не спрашивать\n"
                          "\n"
                          "Коды выхода: 0 — готово, 1 — журнал не читается или сервер недоступен,\n"
                          "2 — неверные аргументы.\n");
}

}  // namespace report
