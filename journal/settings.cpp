// SPDX-License-Identifier: GPL-3.0-or-later
#include "journal/settings.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QVariant>

namespace journal {

namespace {

const QString kOrganisationFolder = QStringLiteral("school-quiz");
const QString kFileName = QStringLiteral("school-quiz.conf");

// The value of `section`/`key`, the user's file first.
QString Value(QSettings& system, QSettings& user, const QString& key,
              const QString& section = QStringLiteral("journal")) {
    const QString name = section + QLatin1Char('/') + key;
    const QVariant value = user.contains(name) ? user.value(name) : system.value(name);
    // An unquoted value with commas reads as a list (host=a,b in a
    // connection string): it is the text as written.
    if (value.typeId() == QMetaType::QStringList) return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

}  // namespace

QString SystemSettingsFile() { return QStringLiteral("/etc/xdg/") + kOrganisationFolder + QLatin1Char('/') + kFileName; }

QString UserSettingsFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') +
           kOrganisationFolder + QLatin1Char('/') + kFileName;
}

QString DefaultJournalPath() {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    if (qEnvironmentVariableIsEmpty("XDG_DATA_HOME") && qEnvironmentVariableIsEmpty("HOME")) return {};
#endif
    // AppDataLocation follows the application's name; the program's data
    // folder is school-quiz whatever the executable is called (tests, tools).
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return data + QLatin1Char('/') + kOrganisationFolder + QStringLiteral("/journal.sqlite");
}

Settings ReadSettings(const QString& systemFile, const QString& userFile) {
    QSettings system(systemFile, QSettings::IniFormat);
    QSettings user(userFile, QSettings::IniFormat);
    Settings settings;
    const QString backend = Value(system, user, QStringLiteral("backend")).trimmed().toLower();
    if (backend.isEmpty() || backend == QLatin1String("sqlite")) {
        settings.backend = Backend::Sqlite;
    } else if (backend == QLatin1String("postgresql")) {
        settings.backend = Backend::PostgreSql;
    } else if (backend == QLatin1String("off")) {
        settings.backend = Backend::Off;
    } else {
        settings.backend = Backend::Sqlite;
        settings.problem = QStringLiteral("unknown journal backend \"%1\" (sqlite, postgresql or off): "
                                          "runs are kept in the local journal only")
                               .arg(backend.left(40));
    }
    settings.path = Value(system, user, QStringLiteral("path"));
    if (settings.path.isEmpty()) settings.path = DefaultJournalPath();
    settings.connection = Value(system, user, QStringLiteral("connection"));
    settings.roster = Value(system, user, QStringLiteral("roster"), QStringLiteral("pupils")).trimmed();
    settings.classes = Value(system, user, QStringLiteral("classes"), QStringLiteral("report")).trimmed();
    return settings;
}

}  // namespace journal
