// SPDX-License-Identifier: GPL-3.0-or-later
#include "journal/settings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <vector>

namespace journal {

namespace {

// Reads the administrator's and the user's settings files into one Settings value, and names the
// sections and keys of a file that the programs do not read. ReadSettings fetches each value
// through Value, then settles the backend, the path and the threshold; a backend or threshold it
// cannot use is left to a default and told in Settings::problem. UnknownSettings works on one file
// by itself, comparing its names with the table in KnownSections and seeking a near spelling
// through Nearest. The two share no data, so a key added to ReadSettings must also be entered in
// that table, or it is reported as unknown.
const QString kOrganisationFolder = QStringLiteral("school-quiz");
const QString kFileName = QStringLiteral("school-quiz.conf");

// The value of `section`/`key`, the user's file first.
QString Value(QSettings& system, QSettings& user, const QString& key, const QString& section = QStringLiteral("journal")) {
    const QString name = section + QLatin1Char('/') + key;
    // What counts is that the key is present, not that it has a value: an empty path= in the
    // user's file hides the administrator's path, and ReadSettings then takes the default one.
    const QVariant value = user.contains(name) ? user.value(name) : system.value(name);
    // An unquoted value with commas reads as a list (host=a,b in a
    // connection string): it is the text as written.
    if (value.typeId() == QMetaType::QStringList) return value.toStringList().join(QLatin1Char(','));
    // A key in neither file gives an invalid QVariant and so an empty string: callers cannot tell
    // a missing key from an empty one.
    return value.toString();
}

struct KnownSection {
    QString name;
    QStringList keys;
};

const std::vector<KnownSection>& KnownSections() {
    // One static table, returned by reference: UnknownSettings takes begin() and end() from
    // separate calls, which must belong to the same vector.
    static const std::vector<KnownSection> known = {
        {QStringLiteral("journal"), {QStringLiteral("backend"), QStringLiteral("path"), QStringLiteral("connection")}},
        {QStringLiteral("pupils"), {QStringLiteral("roster")}},
        {QStringLiteral("report"), {QStringLiteral("classes")}},
        {QStringLiteral("practice"), {QStringLiteral("threshold")}},
    };
    return known;
}

// The edits (a letter added, dropped or changed) from `a` to `b`, letters
// of either case alike.
qsizetype Distance(const QString& a, const QString& b) {
    // One row of the edit table is enough: before step i, row[j] holds the edits from the first
    // i-1 letters of `a` to the first j letters of `b`. At the start that is j additions.
    std::vector<qsizetype> row(size_t(b.size()) + 1);
    for (qsizetype j = 0; j <= b.size(); ++j) row[size_t(j)] = j;
    for (qsizetype i = 1; i <= a.size(); ++i) {
        qsizetype diagonal = row[0];
        row[0] = i;
        for (qsizetype j = 1; j <= b.size(); ++j) {
            // The old value is kept before it is overwritten, since the next column needs it as
            // its diagonal.
            const qsizetype above = row[size_t(j)];
            const bool same = a.at(i - 1).toLower() == b.at(j - 1).toLower();
            // The least of dropping a letter of `a`, adding one of `b`, and keeping or changing
            // the pair. From "jurnal" to "journal" this comes to 1, the added o.
            row[size_t(j)] = std::min({above + 1, row[size_t(j - 1)] + 1, diagonal + (same ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[size_t(b.size())];
}

// The known name nearest to a mistyped one, when it is near enough to be
// meant: two edits at most, and fewer than half the name's letters.
QString Nearest(const QString& typed, const QStringList& known) {
    QString best;
    // Starting at 3 lets through two edits at most; of equally near names the first in the list
    // stays.
    qsizetype bestDistance = 3;
    for (const QString& name : known) {
        const qsizetype distance = Distance(typed, name);
        // For "path", with 4 letters, one edit passes (2 < 4) and two do not (4 < 4 is false);
        // "roster", with 6, allows two.
        if (distance < bestDistance && 2 * distance < name.size()) best = name, bestDistance = distance;
    }
    return best;
}

QString Suggestion(const QString& nearest, const QString& shown) {
    return nearest.isEmpty() ? QString() : QStringLiteral("; может быть, %1?").arg(shown);
}

// The unknown keys of the group `settings` is in.
void UnknownKeys(QSettings& settings, const QString& section, const QStringList& known, QStringList& lines) {
    for (const QString& key : settings.childKeys()) {
        // This comparison heeds case and Distance does not, so "Backend" is unknown here, yet gets
        // "backend" suggested at distance 0.
        if (known.contains(key)) continue;
        const QString nearest = Nearest(key, known);
        lines << QStringLiteral("%1 в разделе [%2] — неизвестный ключ, программа его не читает%3")
                     .arg(key, section,
                          nearest.isEmpty() ? QStringLiteral(" (ключи раздела: %1)").arg(known.join(u", "))
                                            : Suggestion(nearest, nearest));
    }
}

}  // namespace

QString SystemSettingsFile() {
    const QString relative = kOrganisationFolder + QLatin1Char('/') + kFileName;
    QStringList folders;
    // A relative folder is skipped, so that the result does not depend on the working directory.
    // The order of the variable is kept, because the first folder holding the file wins.
    for (const QString& folder : qEnvironmentVariable("XDG_CONFIG_DIRS").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(folder)) folders << QDir::cleanPath(folder);
    if (folders.isEmpty()) folders << QStringLiteral("/etc/xdg");
    // The first folder that holds the file; with none, where the
    // administrator would put it.
    for (const QString& folder : folders)
        if (QFileInfo::exists(folder + QLatin1Char('/') + relative)) return folder + QLatin1Char('/') + relative;
    return folders.first() + QLatin1Char('/') + relative;
}

QStringList UnknownSettings(const QString& file) {
    QStringList lines;
    if (!QFileInfo(file).isFile()) return lines;
    QSettings settings(file, QSettings::IniFormat);
    QStringList sections;
    for (const KnownSection& section : KnownSections()) sections << section.name;
    // QSettings also lists the keys of a [General] section here, as it treats them as standing
    // outside any section.
    for (const QString& key : settings.childKeys()) {
        lines << QStringLiteral("%1 вне раздела — программа его не читает: ключи пишутся в разделе [journal] или "
                                "[pupils]")
                     .arg(key);
    }
    for (const QString& group : settings.childGroups()) {
        const auto known = std::find_if(KnownSections().begin(), KnownSections().end(),
                                        [&group](const KnownSection& section) { return section.name == group; });
        if (known == KnownSections().end()) {
            const QString nearest = Nearest(group, sections);
            lines << QStringLiteral("[%1] — неизвестный раздел, программа его не читает%2")
                         .arg(group, nearest.isEmpty() ? QStringLiteral(" (разделы: [journal], [pupils])")
                                                       : Suggestion(nearest, QLatin1Char('[') + nearest + QLatin1Char(']')));
            continue;
        }
        // childKeys and childGroups answer for the current group, so each beginGroup needs its
        // endGroup before the next section is entered.
        settings.beginGroup(group);
        UnknownKeys(settings, group, known->keys, lines);
        // QSettings takes a slash in a key for a further group: path/old=1 under [journal] appears
        // here as the group "path", not among the child keys.
        for (const QString& inner : settings.childGroups())
            lines << QStringLiteral("%1/… в разделе [%2] — неизвестный ключ, программа его не читает").arg(inner, group);
        settings.endGroup();
    }
    return lines;
}

QString UserSettingsFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') + kOrganisationFolder +
           QLatin1Char('/') + kFileName;
}

QString DefaultJournalPath() {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // An empty variable counts as unset. The empty result passes through ReadSettings into
    // Settings::path unchanged.
    if (qEnvironmentVariableIsEmpty("XDG_DATA_HOME") && qEnvironmentVariableIsEmpty("HOME")) return {};
#endif
    // AppDataLocation follows the application's name; the program's data
    // folder is school-quiz whatever the executable is called (tests, tools).
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return data + QLatin1Char('/') + kOrganisationFolder + QStringLiteral("/journal.sqlite");
}

// Seconds, a decimal comma or point; anything else is said and left to the
// default.  The practice holds it within the bounds a teacher may choose.
void ReadThreshold(const QString& written, Settings& settings) {
    const QString value = written.trimmed();
    if (value.isEmpty()) return;
    bool number = false;
    // The replacement is made on a copy, so the message below can quote the value as it was
    // written.
    const double seconds = QString(value).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&number);
    if (!number || !std::isfinite(seconds) || seconds <= 0 || seconds > 3600) {
        const QString line =
            QStringLiteral("[practice] threshold «%1» — не число секунд: порог беглости 3 с").arg(value.left(40));
        // An unknown backend may already have been told in `problem`; this is added after it,
        // keeping both on one line.
        settings.problem = settings.problem.isEmpty() ? line : settings.problem + QStringLiteral("; ") + line;
        return;
    }
    // An unquoted 2,5 is split by QSettings, joined again in Value, read as 2.5 and stored as
    // 2500.
    settings.practiceThresholdMs = std::llround(seconds * 1000);
}

Settings ReadSettings(const QString& systemFile, const QString& userFile) {
    QSettings system(systemFile, QSettings::IniFormat);
    QSettings user(userFile, QSettings::IniFormat);
    Settings settings;
    // Case and surrounding spaces do not matter for the backend: "PostgreSQL" is accepted.
    const QString backend = Value(system, user, QStringLiteral("backend")).trimmed().toLower();
    if (backend.isEmpty() || backend == QLatin1String("sqlite")) {
        settings.backend = Backend::Sqlite;
    } else if (backend == QLatin1String("postgresql")) {
        settings.backend = Backend::PostgreSql;
    } else if (backend == QLatin1String("off")) {
        settings.backend = Backend::Off;
    } else {
        settings.backend = Backend::Sqlite;
        // This assigns `problem` outright, so it has to come before ReadThreshold, which appends.
        settings.problem = QStringLiteral("неизвестное значение backend «%1» (допустимы sqlite, postgresql и off): "
                                          "попытки хранятся только в локальном журнале")
                               .arg(backend.left(40));
    }
    settings.path = Value(system, user, QStringLiteral("path"));
    if (settings.path.isEmpty()) settings.path = DefaultJournalPath();
    settings.connection = Value(system, user, QStringLiteral("connection"));
    settings.roster = Value(system, user, QStringLiteral("roster"), QStringLiteral("pupils")).trimmed();
    settings.classes = Value(system, user, QStringLiteral("classes"), QStringLiteral("report")).trimmed();
    ReadThreshold(Value(system, user, QStringLiteral("threshold"), QStringLiteral("practice")), settings);
    return settings;
}

}  // namespace journal
