// SPDX-License-Identifier: GPL-3.0-or-later
#include "journal/advice.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

#include <initializer_list>

namespace journal {

namespace {

// Turns a failure of the journal's server into one Russian line: what happened, what to do, then
// the server's words in brackets. An error is first sorted into a ServerTrouble, by its SQLSTATE
// when that is a listed one and otherwise by searching its English or Russian words. The trouble
// picks the advice, and the words are appended once cleaned of driver and libpq chatter. Callers
// with a QSqlError enter through Advice, those with bare text through AdviceForWords. The
// remaining functions word the local journal's troubles and find a folder that blocks the way to
// it.
bool HasAny(const QString& words, std::initializer_list<const char16_t*> pieces) {
    for (const char16_t* piece : pieces)
        if (words.contains(QString::fromUtf16(piece), Qt::CaseInsensitive)) return true;
    return false;
}

}  // namespace

// The tests run from top to bottom and the first match wins, so a new pattern belongs above any
// broader one that would also match its text. Words that match nothing, the empty string included,
// give Other.
ServerTrouble TroubleOfWords(const QString& words) {
    // The certificate's troubles first: their words name a file or a host
    // that other patterns would match.
    if (HasAny(words, {u"root certificate file", u"файл корневых сертификатов", u"файла корневых сертификатов"}))
        return ServerTrouble::NoCertificate;
    if (HasAny(words, {u"does not match host name", u"не соответствует имени сервера"})) return ServerTrouble::WrongHostName;
    if (HasAny(words, {u"certificate verify failed", u"self-signed certificate", u"unable to get local issuer"}))
        return ServerTrouble::Untrusted;
    // The second piece covers the first: the file's name alone is enough, whatever language
    // surrounds it.
    if (HasAny(words, {u"no pg_hba.conf entry", u"pg_hba.conf"})) return ServerTrouble::HbaRefused;
    if (HasAny(words, {u"no password supplied"})) return ServerTrouble::NoPassword;
    // HasAny looks for plain text, not a pattern, so the brackets in the Russian piece need no
    // escaping.
    if (HasAny(words, {u"password authentication failed", u"проверку подлинности (по паролю)"}))
        return ServerTrouble::WrongPassword;
    // "does not exist" alone is also said of databases, tables, functions and columns, so the noun
    // and the quoted name must stand right before it. Unlike HasAny, these expressions mind upper
    // and lower case. Example: role "ann" does not exist gives NoRole.
    static const QRegularExpression role(QStringLiteral("(role|роль) \"[^\"]*\" (does not exist|не существует)"));
    if (role.match(words).hasMatch()) return ServerTrouble::NoRole;
    static const QRegularExpression database(QStringLiteral("(database|база данных) \"[^\"]*\" (does not exist|не существует)"));
    if (database.match(words).hasMatch()) return ServerTrouble::NoDatabase;
    if (HasAny(words, {u"could not translate host name", u"преобразовать имя", u"Name or service not known",
                       u"Temporary failure in name resolution"}))
        return ServerTrouble::HostUnknown;
    // A missing socket file counts as a refused connection: in both cases nothing listens there.
    // The certificate test above has to come first, since its message can also speak of a file
    // that is not found.
    if (HasAny(words, {u"Connection refused", u"Соединение отвергнуто", u"в соединении отказано",
                       u"No such file or directory", u"Нет такого файла или каталога"}))
        return ServerTrouble::Refused;
    // A network that does not answer and a statement the server itself cancelled for its time
    // limit share one advice.
    if (HasAny(words, {u"timeout expired", u"тайм-аут", u"timed out", u"canceling statement due to statement timeout",
                       u"No route to host", u"Network is unreachable"}))
        return ServerTrouble::Timeout;
    if (HasAny(words, {u"permission denied", u"нет доступа", u"доступ запрещён"})) return ServerTrouble::InsertRefused;
    // A missing column names its table too ("column … of relation …").
    if (HasAny(words, {u"function", u"column", u"функция", u"столбец"}) && HasAny(words, {u"does not exist", u"не существует"}))
        return ServerTrouble::NewerSchema;
    // Example: relation "runs" does not exist gives NoTables. The words column "answer_ms" of
    // relation "answers" does not exist would match here too, and it is the test above that turns
    // them into NewerSchema; swapping the two would send the administrator to create tables that
    // are there.
    static const QRegularExpression missing(QStringLiteral("(relation|отношение) \"[^\"]*\" (does not exist|не существует)"));
    if (missing.match(words).hasMatch()) return ServerTrouble::NoTables;
    return ServerTrouble::Other;
}

// An error without a state, or with one not listed here, falls through to the search of its words.
ServerTrouble TroubleOf(const QSqlError& error) {
    // The SQLSTATE names the failure in every language.
    const QString state = error.nativeErrorCode();
    // The comparisons are exact, on all five characters; 42501 is PostgreSQL's insufficient
    // privilege, whichever statement met it.
    if (state == QLatin1String("42501")) return ServerTrouble::InsertRefused;
    if (state == QLatin1String("42P01")) return ServerTrouble::NoTables;
    // An undefined function (42883) and an undefined column (42703) both mean that the tables and
    // the program disagree about the schema, while an undefined table (42P01) means there is none.
    if (state == QLatin1String("42883") || state == QLatin1String("42703")) return ServerTrouble::NewerSchema;
    if (state == QLatin1String("57014")) return ServerTrouble::Timeout;
    if (state == QLatin1String("28P01")) return ServerTrouble::WrongPassword;
    if (state == QLatin1String("3D000")) return ServerTrouble::NoDatabase;
    // The database's part is preferred because text() also carries the driver's part; it serves
    // when the database said nothing.
    return TroubleOfWords(error.databaseText().isEmpty() ? error.text() : error.databaseText());
}

// The switch has no default, so a compiler that checks enum switches can point out a new trouble
// without a case. Other leaves the switch for the general sentence at the end.
QString AdviceText(ServerTrouble trouble) {
    switch (trouble) {
    case ServerTrouble::Refused:
        return QStringLiteral("сервер не принимает подключений: по этому адресу и порту PostgreSQL не запущен или не "
                              "слушает сеть — проверьте host и port в строке подключения, что сервер запущен "
                              "(systemctl status postgresql) и что в postgresql.conf задано listen_addresses");
    case ServerTrouble::HostUnknown:
        return QStringLiteral("имя сервера не найдено — проверьте host в строке подключения или укажите адрес "
                              "сервера цифрами (hostaddr=)");
    case ServerTrouble::Timeout:
        return QStringLiteral("сервер не ответил вовремя — проверьте сеть между компьютером и сервером, что "
                              "брандмауэр пропускает порт 5432 и что сервер не перегружен");
    case ServerTrouble::NoPassword:
        return QStringLiteral("сервер просит пароль, а его нет — добавьте password=… в строку подключения или "
                              "укажите файл паролей (passfile=…), читаемый этой учётной записью");
    case ServerTrouble::WrongPassword:
        return QStringLiteral("пароль не подошёл — проверьте пароль в строке подключения или в файле паролей и "
                              "пароль учётной записи на сервере (ALTER ROLE … PASSWORD …)");
    case ServerTrouble::NoRole:
        return QStringLiteral("такой учётной записи на сервере нет — исправьте user= в строке подключения или "
                              "создайте её на сервере (CREATE ROLE … LOGIN)");
    case ServerTrouble::NoDatabase:
        return QStringLiteral("такой базы данных на сервере нет — исправьте dbname= в строке подключения или "
                              "создайте её на сервере (createdb)");
    case ServerTrouble::HbaRefused:
        return QStringLiteral("сервер не пускает этот компьютер или эту учётную запись — добавьте для них строку "
                              "в pg_hba.conf на сервере и перечитайте настройки (systemctl reload postgresql)");
    case ServerTrouble::NoCertificate:
        return QStringLiteral("нет файла сертификата школьного сервера — скопируйте school-ca.pem на этот "
                              "компьютер и укажите его в sslrootcert= строки подключения");
    case ServerTrouble::Untrusted:
        return QStringLiteral("сертификат сервера не подписан сертификатом, указанным в sslrootcert= — скопируйте "
                              "на этот компьютер тот school-ca.pem, которым подписан сертификат сервера");
    case ServerTrouble::WrongHostName:
        return QStringLiteral("сертификат сервера выписан на другое имя — укажите в host= имя, на которое выписан "
                              "сертификат сервера, или выпишите сертификат на это имя");
    case ServerTrouble::NoTables:
        return QStringLiteral("таблиц журнала на сервере нет — выполните journal-schema.sql от имени владельца "
                              "базы (руководство администратора, шаг 4)");
    case ServerTrouble::InsertRefused:
        return QStringLiteral("этой учётной записи не дано нужное право на таблицы журнала — право добавлять попытки "
                              "даёт server-setup.sql, выполненный владельцем базы (руководство администратора, шаг 4); "
                              "отчёт учителя читает журнал учётной записью владельца базы");
    case ServerTrouble::NewerSchema:
        return QStringLiteral("таблицы журнала на сервере другой версии, чем программа — выполните "
                              "journal-schema.sql и server-setup.sql этой версии от имени владельца базы");
    case ServerTrouble::Other: break;
    }
    // This sentence refers to the brackets that Advice and AdviceForWords add, so a caller that
    // shows it alone has to supply the words itself.
    return QStringLiteral("сервер ответил ошибкой — её текст в скобках");
}

// Works in a fixed order: unwanted lines go while the line breaks still tell them apart, then the
// rest is joined, the driver's prefix cut and the end tidied. Example: "QPSQL: Unable to connect:
// timeout expired." becomes "timeout expired".
QString CleanWords(const QString& words) {
    QStringList kept;
    for (const QString& line : words.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // libpq's advice to give certificate checking up is no fix.
        if (HasAny(line, {u"change sslmode", u"изменив sslmode", u"Укажите полный путь к файлу"})) continue;
        // Collapses tabs and runs of spaces inside the line, such as the indent of a continued
        // message.
        kept << line.simplified();
    }
    // A line of blanks is not skipped by the split and leaves an empty entry; simplifying the
    // joined text removes the double space it causes.
    QString text = kept.join(QLatin1Char(' ')).simplified();
    // The Qt driver's own prefix says nothing the advice does not.
    static const QRegularExpression driver(QStringLiteral("^QPSQL: (Unable to [a-z ]+|[^:]{0,40})(: |$)"));
    // The pattern is anchored at the start and takes either "Unable to …" or up to 40 characters
    // without a colon. Its "$" branch lets a text that is nothing but the prefix become empty, and
    // then no brackets are shown.
    text.remove(driver);
    while (text.endsWith(QLatin1Char('.')) || text.endsWith(QLatin1Char(':'))) text.chop(1);
    // Taking off a final stop can bare a space: "x ." is "x " after the loop.
    return text.trimmed();
}

// Picks the text by the same rule as TroubleOf, so the words shown are those the trouble was
// judged by whenever the state did not decide.
QString ServerWords(const QSqlError& error) {
    return CleanWords(error.databaseText().isEmpty() ? error.text() : error.databaseText());
}

// The trouble is judged from the cleaned words, so a line that CleanWords drops cannot steer the
// advice.
QString AdviceForWords(const QString& words) {
    const QString cleaned = CleanWords(words);
    const QString advice = AdviceText(TroubleOfWords(cleaned));
    return cleaned.isEmpty() ? advice : advice + QStringLiteral(" (") + cleaned + QLatin1Char(')');
}

// The whole error goes to TroubleOf, not its cleaned words, because the SQLSTATE would be lost
// with them.
QString Advice(const QSqlError& error) {
    const QString words = ServerWords(error);
    const QString advice = AdviceText(TroubleOf(error));
    // Joined with + and not with arg(), so a percent sign in the server's words stays as it is.
    return words.isEmpty() ? advice : advice + QStringLiteral(" (") + words + QLatin1Char(')');
}

QString ClosedFolder(const QString& path) {
#ifndef Q_OS_WIN
    // Drops the last component: the file itself is not tested. A relative path is taken from the
    // working directory.
    QString folder = QFileInfo(path).absolutePath();
    // From the root down: the first folder that cannot be entered.
    QStringList parts = QDir::cleanPath(folder).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // For /srv/school/journal.sqlite the loop tests /srv, then /srv/school; the root itself is not
    // tested.
    QString walked;
    for (const QString& part : parts) {
        walked += QLatin1Char('/') + part;
        const QByteArray name = QFile::encodeName(walked);
        // The folders above have all been entered by now, so this one is not merely hidden, and
        // nothing beyond it can be closed.
        if (::access(name.constData(), F_OK) != 0) return {};
        // A plain file in the way is not reported here; the next step's existence test fails on it
        // and ends the walk with an empty answer.
        if (QFileInfo(walked).isDir() && ::access(name.constData(), X_OK) != 0) return walked;
    }
#else
    Q_UNUSED(path);
#endif
    return {};
}

QString ClosedFolderText(const QString& folder) {
    return QStringLiteral("в папку %1 нельзя войти: у этой учётной записи нет права входа в неё (x) — дайте это право "
                          "(chmod, группа папки) или укажите журнал в другой папке")
        .arg(folder);
}

// There must be no arg() on this text: it would take %40 and the %2 of %2F for places to fill.
QString MalformedConnectionText() {
    return QStringLiteral("строка подключения к журналу не по правилам libpq (не показана: в ней может быть пароль) — "
                          "проверьте кавычки и знаки «=»; в адресе postgresql:// знак @ в пароле пишется %40, а знак / "
                          "— %2F");
}

QString NoUsableAddressText() {
    return QStringLiteral("в строке подключения нет годного адреса сервера — в адресе postgresql:// знак @ в пароле "
                          "пишется %40, а знак / — %2F");
}

QString CannotConnectText() { return QStringLiteral("не удалось подключиться к серверу журнала"); }

QString NoAnswerText(long long seconds) {
    return QStringLiteral("сервер принял подключение и не ответил за %1 с — на сервере, возможно, завис или ждёт "
                          "блокировки процесс PostgreSQL; проверьте сервер (pg_stat_activity) и сеть")
        .arg(seconds);
}

// Rounds up so that a short bound is not said as 0 seconds: 2500 ms gives 3499 / 1000 = 3, and
// 2000 ms gives 2999 / 1000 = 2.
QString NoAnswerText(std::chrono::milliseconds bound) { return NoAnswerText((bound.count() + 999) / 1000); }

QString KeptBesideText(const QString& journal) {
    return QStringLiteral("журнал %1 занят другой программой: попытка сохранена в файле рядом с ним и будет перенесена "
                          "в журнал, когда он освободится — делать ничего не нужно; если строка повторяется, закройте "
                          "программу, которая держит журнал открытым: sqlite3, программу резервного копирования")
        .arg(journal);
}

// Both values go into one arg() call, which fills the places in a single pass: a "%2" inside
// `what` is not replaced by the new name.
QString SetAsideText(const QString& what, const QString& aside) {
    return QStringLiteral("%1: журнал отложен под именем %2 и начат новый — отложенный можно посмотреть в sqlite3 и "
                          "удалить, когда он не нужен")
        .arg(what, aside);
}

QString CannotSetAsideText(const QString& what) {
    return QStringLiteral("%1: журнал не удалось переименовать, чтобы отложить, — дайте этой учётной записи право записи "
                          "в папку журнала или переименуйте его файлы сами")
        .arg(what);
}

QString UnreadableForSendingText(const QString& journal, const QString& words) {
    return QStringLiteral("локальный журнал %1 не читается, и попытки из него не отправлены на сервер — проверьте права "
                          "на файл и место на диске (%2)")
        .arg(journal, words);
}

// The server's words may hold percent signs, so here too the three values are filled in together
// and not by chained calls.
QString RefusedRunText(const QString& runId, const QString& finished, const QString& words) {
    return QStringLiteral("сервер отверг попытку %1 от %2 за то, что в ней записано: она остаётся в локальном журнале и "
                          "будет отправлена снова позже и при следующем запуске — если отказ повторяется, сверьте "
                          "таблицы сервера с journal-schema.sql этой версии (%3)")
        .arg(runId, finished, words);
}

QString LostAfterSendText() {
    return QStringLiteral("связь с сервером прервалась после отправки попытки — делать ничего не нужно: попытка будет "
                          "отправлена снова, и сервер не запишет её дважды");
}

}  // namespace journal
