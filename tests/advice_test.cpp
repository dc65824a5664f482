// SPDX-License-Identifier: GPL-3.0-or-later
// The words of libpq and of the server as they come, in English and under a
// Russian locale, each read as the fault it is: the line says what to do,
// keeps the server's words in brackets, and drops libpq's invitation to
// turn the checking of certificates off.  The faults a test server can
// produce are run for real in check_test.cpp; the certificates' here.

#include <gtest/gtest.h>

#include <QFile>
#include <QSqlError>
#include <QString>

#include <ostream>

#include "journal/advice.h"

using journal::ServerTrouble;

namespace {

// One row of the table below. `words` goes in as UTF-8 and both functions under test are fed from
// it; `trouble` and `fix` are what must come out. Text literals are enough, since a row is only
// read.
struct WordsCase {
    // Also the suffix of the test's name, so it has to be unique in the table and hold only ASCII
    // letters, digits or underscores, as GoogleTest requires.
    const char* name;
    const char* words;  // as libpq or the server gives them
    ServerTrouble trouble;
    // Searched for in the whole line, which also repeats the server's words, so it must be a piece
    // those words do not hold. The Hba row therefore asks for "pg_hba.conf на сервере": a bare
    // "pg_hba.conf" would be found in the repeated words even with no advice given.
    const char* fix;  // a piece of what the line tells the administrator to do
};

// GoogleTest finds this by the argument's type, so it has to stay in the namespace of WordsCase.
// Without it a failure would show the struct as raw bytes.
void PrintTo(const WordsCase& c, std::ostream* os) { *os << c.name; }

class ServerAdvice : public ::testing::TestWithParam<WordsCase> {};

// The checks are all EXPECT, so one run of a row shows whether the classification, the advice or
// the repeated words went wrong, rather than stopping at the first.
TEST_P(ServerAdvice, NamesTheFaultAndItsFixAndKeepsTheServersWords) {
    const WordsCase& c = GetParam();
    const QString words = QString::fromUtf8(c.words);
    EXPECT_EQ(journal::TroubleOfWords(words), c.trouble);
    // The words get a driver's prefix here, as a QSqlError's text would carry it, while
    // TroubleOfWords above takes them bare. The prefix must be gone from the line.
    const QString line = journal::AdviceForWords(QStringLiteral("QPSQL: Unable to connect: ") + words);
    EXPECT_TRUE(line.contains(QString::fromUtf8(c.fix))) << line.toStdString();
    EXPECT_FALSE(line.contains(u"QPSQL")) << line.toStdString();
    // Only the two CertificateMissing rows carry this invitation, each on the second line of its
    // words. For the other rows the check guards the advice text itself.
    EXPECT_FALSE(line.contains(u"change sslmode")) << line.toStdString();
    EXPECT_FALSE(line.contains(u"изменив sslmode")) << line.toStdString();
    // The server's first words, in brackets after the advice.
    const QString first = words.section(QLatin1Char('\n'), 0, 0).simplified().left(30);
    // Runs of blanks count as one, so the line must hold the words simplified: "FATAL:  role
    // "pupil" does not exist" is looked for as " (FATAL: role "pupil" does not e", the first 30
    // characters after the bracket.
    EXPECT_TRUE(line.contains(QStringLiteral(" (") + first)) << line.toStdString();
}

// Several rows end in "does not exist" yet mean different faults, so that ending alone decides
// nothing. NewerSchemaColumn even contains "relation "runs" does not exist", the very words of
// NoTables, and must still be read as NewerSchema.
INSTANTIATE_TEST_SUITE_P(
    Words, ServerAdvice,
    ::testing::Values(
        WordsCase{"RefusedEnglish",
                  "connection to server at \"10.0.0.5\", port 5432 failed: Connection refused\n\tIs the server running "
                  "on that host and accepting TCP/IP connections?",
                  ServerTrouble::Refused, "listen_addresses"},
        WordsCase{"RefusedRussian", "подключиться к серверу \"10.0.0.5\", порту 5432 не удалось: В соединении отказано",
                  ServerTrouble::Refused, "listen_addresses"},
        WordsCase{"HostUnknownEnglish", "could not translate host name \"school\" to address: Name or service not known",
                  ServerTrouble::HostUnknown, "hostaddr="},
        WordsCase{"HostUnknownRussian", "преобразовать имя \"school\" в адрес не удалось: Неизвестное имя или служба",
                  ServerTrouble::HostUnknown, "hostaddr="},
        WordsCase{"TimeoutEnglish", "timeout expired", ServerTrouble::Timeout, "порт 5432"},
        WordsCase{"TimeoutRussian", "тайм-аут", ServerTrouble::Timeout, "порт 5432"},
        WordsCase{"NoPassword", "fe_sendauth: no password supplied", ServerTrouble::NoPassword, "passfile="},
        WordsCase{"WrongPassword",
                  "connection to server at \"10.0.0.5\", port 5432 failed: FATAL:  password authentication failed "
                  "for user \"pupils\"",
                  ServerTrouble::WrongPassword, "ALTER ROLE"},
        WordsCase{"WrongPasswordRussianServer", "ВАЖНО:  пользователь \"pupils\" не прошёл проверку подлинности (по паролю)",
                  ServerTrouble::WrongPassword, "ALTER ROLE"},
        WordsCase{"NoRole", "FATAL:  role \"pupil\" does not exist", ServerTrouble::NoRole, "user="},
        WordsCase{"NoRoleRussian", "ВАЖНО:  роль \"pupil\" не существует", ServerTrouble::NoRole, "user="},
        WordsCase{"NoDatabase", "FATAL:  database \"school\" does not exist", ServerTrouble::NoDatabase, "dbname="},
        WordsCase{"Hba",
                  "FATAL:  no pg_hba.conf entry for host \"10.0.0.7\", user \"pupils\", database \"school_quiz\", "
                  "SSL encryption",
                  ServerTrouble::HbaRefused, "pg_hba.conf на сервере"},
        WordsCase{"CertificateMissingEnglish",
                  "root certificate file \"/etc/school-quiz/school-ca.pem\" does not exist\nEither provide the file or "
                  "change sslmode to disable server certificate verification.",
                  ServerTrouble::NoCertificate, "скопируйте school-ca.pem"},
        WordsCase{"CertificateMissingRussian",
                  "файл корневых сертификатов \"/etc/school-quiz/school-ca.pem\" не существует\nУкажите полный путь к "
                  "файлу или отключите проверку сертификата сервера, изменив sslmode.",
                  ServerTrouble::NoCertificate, "скопируйте school-ca.pem"},
        WordsCase{"CertificateNotTrusted", "SSL error: certificate verify failed", ServerTrouble::Untrusted,
                  "которым подписан сертификат"},
        WordsCase{"WrongHostName", "server certificate for \"db.school.local\" does not match host name \"10.0.0.5\"",
                  ServerTrouble::WrongHostName, "укажите в host="},
        WordsCase{"WrongHostNameRussian",
                  "серверный сертификат для \"db.school.local\" не соответствует имени сервера \"10.0.0.5\"",
                  ServerTrouble::WrongHostName, "укажите в host="},
        WordsCase{"NoTables", "ERROR:  relation \"runs\" does not exist", ServerTrouble::NoTables, "journal-schema.sql"},
        WordsCase{"InsertRefused", "ERROR:  permission denied for table runs", ServerTrouble::InsertRefused, "server-setup.sql"},
        WordsCase{"NewerSchemaFunction", "ERROR:  function quiz_keep_run(text) does not exist", ServerTrouble::NewerSchema,
                  "этой версии"},
        WordsCase{"NewerSchemaColumn", "ERROR:  column \"host_name\" of relation \"runs\" does not exist",
                  ServerTrouble::NewerSchema, "этой версии"}),
    [](const ::testing::TestParamInfo<WordsCase>& param) { return std::string(param.param.name); });

// The SQLSTATE says the same in every language: a server speaking Russian
// is read as one speaking English.
TEST(ServerAdviceByState, TheStateWinsOverTheWords) {
    // The database text names no fault at all, so the expected trouble can come only from the
    // state passed as the native error code.
    const auto error = [](const char* state) {
        return QSqlError(QStringLiteral("QPSQL: Unable to execute"), QStringLiteral("ОШИБКА: что-то"),
                         QSqlError::StatementError, QString::fromLatin1(state));
    };
    EXPECT_EQ(journal::TroubleOf(error("42501")), ServerTrouble::InsertRefused);
    EXPECT_EQ(journal::TroubleOf(error("42P01")), ServerTrouble::NoTables);
    // An undefined function and an undefined column (42703) give the same trouble, as the two
    // NewerSchema rows do by their words.
    EXPECT_EQ(journal::TroubleOf(error("42883")), ServerTrouble::NewerSchema);
    EXPECT_EQ(journal::TroubleOf(error("42703")), ServerTrouble::NewerSchema);
    EXPECT_EQ(journal::TroubleOf(error("57014")), ServerTrouble::Timeout);
    EXPECT_EQ(journal::TroubleOf(error("3D000")), ServerTrouble::NoDatabase);
    // Compared whole, unlike the table's rows: the advice, then the database text in brackets, and
    // nothing of the driver text.
    EXPECT_EQ(journal::Advice(error("42501")),
              journal::AdviceText(ServerTrouble::InsertRefused) + QStringLiteral(" (ОШИБКА: что-то)"));
}

// The administrator's guide lists every text as the programs give it.
TEST(ServerAdviceInTheGuide, EveryTextStandsInTheTableWordForWord) {
    QFile guide(QStringLiteral(SCHOOL_QUIZ_GUIDE));
    // Stops the test here, since with no guide read every search below would fail too.
    ASSERT_TRUE(guide.open(QIODevice::ReadOnly)) << SCHOOL_QUIZ_GUIDE;
    const QString text = QString::fromUtf8(guide.readAll());
    // Walks the enumerators by number, so they must be contiguous with Refused first and Other
    // last. One added between them is checked without a change here; one outside that range would
    // be missed.
    for (int trouble = int(ServerTrouble::Refused); trouble <= int(ServerTrouble::Other); ++trouble) {
        const QString advice = journal::AdviceText(ServerTrouble(trouble));
        // The bars on both sides make the text fill a whole table cell: a cell with one more word,
        // or other spacing at its edges, does not match.
        EXPECT_TRUE(text.contains(QStringLiteral("| ") + advice + QStringLiteral(" |"))) << advice.toStdString();
    }
    for (const QString& advice : {journal::MalformedConnectionText(), journal::NoUsableAddressText()})
        EXPECT_TRUE(text.contains(QStringLiteral("| ") + advice + QStringLiteral(" |"))) << advice.toStdString();
    // The guide writes the wait as "N с", so the sample's 8 seconds are turned into that before
    // the search. No bars are added, so the text may stand anywhere in the guide.
    EXPECT_TRUE(text.contains(journal::NoAnswerText(8).replace(QStringLiteral("8 с"), QStringLiteral("N с"))));
    // The local journal's lines, with "…" where the program names a file,
    // a run or the system's words.
    const QString gap = QStringLiteral("…");
    // Every argument is the same "…", so the guide must show that sign at each place a value is
    // filled in.
    for (const QString& line :
         {journal::KeptBesideText(gap), journal::SetAsideText(gap, gap), journal::CannotSetAsideText(gap),
          journal::UnreadableForSendingText(gap, gap), journal::RefusedRunText(gap, gap, gap), journal::LostAfterSendText()})
        EXPECT_TRUE(text.contains(QStringLiteral("| ") + line + QStringLiteral(" |"))) << line.toStdString();
}

}  // namespace
