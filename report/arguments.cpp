#include "arguments.h"

using namespace Qt::StringLiterals;

namespace report {

namespace {

// Takes the value of an option given as "--name VALUE" or "--name=VALUE".
bool TakeValue(const QStringList& arguments, int& i, const QString& name, QString& value, QString& error) {
    const QString& argument = arguments[i];
    if (argument.size() > name.size() && argument.startsWith(name) && argument[name.size()] == u'=') {
        value = argument.mid(name.size() + 1);
        return true;
    }
    if (i + 1 >= arguments.size()) {
        error = QStringLiteral("после %1 нужно значение").arg(name);
        return false;
    }
    value = arguments[++i];
    return true;
}

bool Is(const QString& argument, const QString& name) {
    return argument == name || (argument.startsWith(name) && argument.size() > name.size() && argument[name.size()] == u'=');
}

bool TakeDate(const QString& name, const QString& text, QDate& date, QString& error) {
    date = QDate::fromString(text, Qt::ISODate);
    if (date.isValid() && text.size() == 10) return true;
    error = QStringLiteral("%1: дата пишется как ГГГГ-ММ-ДД, например 2026-09-01").arg(name);
    return false;
}

// Combinations that cannot mean anything useful.
QString Contradiction(const Options& o) {
    if (!o.forget.isNull()) {
        if (o.filter.className.isNull()) return QStringLiteral("--forget требует --class");
        if (!o.filter.pupil.isNull() || o.filter.since.isValid() || o.filter.until.isValid())
            return QStringLiteral("--forget удаляет все запуски ученика: --pupil, --since и --until с ним не задаются");
        if (o.csv || o.open || !o.output.isNull()) return QStringLiteral("--forget не пишет отчёт: без --csv, --open и -o");
        if (o.forget.trimmed().isEmpty()) return QStringLiteral("--forget: нужно имя и фамилия ученика");
    } else if (o.yes) {
        return QStringLiteral("--yes задаётся только с --forget");
    }
    if (o.open && (o.csv || !o.output.isNull())) return QStringLiteral("--open показывает страницу сам: без --csv и -o");
    return {};
}

}  // namespace

Parsed ParseArguments(const QStringList& arguments) {
    Options o;
    QString error;
    for (int i = 0; i < arguments.size() && error.isEmpty(); ++i) {
        const QString& a = arguments[i];
        QString value;
        if (a == u"--help"_s || a == u"-h"_s) {
            o.help = true;
        } else if (a == u"--csv"_s) {
            o.csv = true;
        } else if (a == u"--open"_s) {
            o.open = true;
        } else if (a == u"--yes"_s) {
            o.yes = true;
        } else if (Is(a, QStringLiteral("--journal"))) {
            if (TakeValue(arguments, i, QStringLiteral("--journal"), value, error))
                o.sources.push_back({Source::Kind::SqliteFile, value});
        } else if (Is(a, QStringLiteral("--connection"))) {
            if (TakeValue(arguments, i, QStringLiteral("--connection"), value, error))
                o.sources.push_back({Source::Kind::Server, value});
        } else if (Is(a, QStringLiteral("--class"))) {
            if (TakeValue(arguments, i, QStringLiteral("--class"), value, error)) o.filter.className = value;
        } else if (Is(a, QStringLiteral("--pupil"))) {
            if (TakeValue(arguments, i, QStringLiteral("--pupil"), value, error)) o.filter.pupil = value;
        } else if (Is(a, QStringLiteral("--forget"))) {
            if (TakeValue(arguments, i, QStringLiteral("--forget"), value, error)) o.forget = value;
        } else if (Is(a, QStringLiteral("--since"))) {
            if (TakeValue(arguments, i, QStringLiteral("--since"), value, error))
                TakeDate(QStringLiteral("--since"), value, o.filter.since, error);
        } else if (Is(a, QStringLiteral("--until"))) {
            if (TakeValue(arguments, i, QStringLiteral("--until"), value, error))
                TakeDate(QStringLiteral("--until"), value, o.filter.until, error);
        } else if (a == u"-o"_s || Is(a, QStringLiteral("--output"))) {
            if (TakeValue(arguments, i, a == u"-o"_s ? QStringLiteral("-o") : QStringLiteral("--output"), value, error)) {
                if (value.isEmpty()) error = QStringLiteral("-o: нужно имя файла");
                o.output = value;
            }
        } else {
            error = QStringLiteral("непонятный аргумент: %1").arg(a);
        }
    }
    if (error.isEmpty() && !o.help) error = Contradiction(o);
    if (!error.isEmpty()) return {std::nullopt, error};
    return {o, {}};
}

QString Usage() {
    return QStringLiteral(
        "Использование: school-quiz-report [ЖУРНАЛ] [ОТБОР] [ВЫВОД]\n"
        "Отчёт учителя по журналу результатов теста на умножение.\n"
        "\n"
        "Журнал (без них — тот, что назван в настройках, раздел [journal]):\n"
        "  --journal ФАЙЛ        журнал SQLite; можно несколько раз, запуск из нескольких\n"
        "                        файлов считается один раз\n"
        "  --connection СТРОКА   сервер PostgreSQL, строка подключения libpq\n"
        "Отбор:\n"
        "  --class КЛАСС         только этот класс\n"
        "  --pupil \"ИМЯ ФАМИЛИЯ\" только этот ученик\n"
        "  --since ГГГГ-ММ-ДД    запуски с этого дня (по местному времени)\n"
        "  --until ГГГГ-ММ-ДД    запуски по этот день включительно\n"
        "Вывод:\n"
        "  -o ФАЙЛ               записать в файл, новый — с правом чтения только для себя\n"
        "                        (без него или с «-o -» — на стандартный вывод)\n"
        "  --csv                 таблица для электронного журнала вместо страницы\n"
        "  --open                открыть страницу в браузере\n"
        "Удаление данных ученика:\n"
        "  --forget \"ИМЯ ФАМИЛИЯ\" --class КЛАСС   удалить все его запуски (спросит «да»)\n"
        "  --yes                 не спрашивать\n"
        "\n"
        "Коды выхода: 0 — готово, 1 — журнал не читается или сервер недоступен,\n"
        "2 — неверные аргументы.\n");
}

}  // namespace report
