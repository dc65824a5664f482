// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/forget/forget.h"

#include "report/forget/forget_practice.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace report {

namespace {

// The name as a teacher reads it from one of SpellingGroups' spellings.
QString Named(const QString& spelling) {
    QString firstName, surname;
    SplitPupilSpelling(spelling, firstName, surname);
    return PupilName(firstName, surname);
}

// The spellings of the class's other names, one per name key, each with
// its runs: those a name or two letters off the typed one are listed.
void NearInJournals(const QHash<QString, qint64>& others, const QString& className, const QString& pupil,
                    std::vector<ForgetPlan::Near>& near) {
    SpellingGroups groups(PupilSpellingKey);
    QHash<QString, qint64> runsByShown;
    for (auto it = others.cbegin(); it != others.cend(); ++it) groups.Add(it.key(), it.value());
    for (auto it = others.cbegin(); it != others.cend(); ++it) runsByShown[groups.Shown(it.key())] += it.value();
    QStringList shown = runsByShown.keys();
    shown.sort();  // the same answer whatever order the journals gave
    std::vector<RosterPupil> names;
    names.reserve(std::size_t(shown.size()));
    for (const QString& spelling : shown) {
        RosterPupil name;
        name.className = className;
        SplitPupilSpelling(spelling, name.firstName, name.surname);
        names.push_back(std::move(name));
    }
    const RosterIndex index(std::move(names));
    for (const RosterIndex::Near& found : index.NearPupils(className, pupil, {})) {
        const QString& spelling = shown[found.pupil];
        near.push_back({Named(spelling), runsByShown.value(spelling), false, found.distance});
    }
}

// The class list's pupils of the class a name or two letters off the typed
// one; one of the same name as a spelling found in the journals is that one.
void NearOnList(const RosterIndex& list, const QString& className, const QString& pupil, std::vector<ForgetPlan::Near>& near) {
    const QString classKey = ClassKey(className);
    for (const RosterIndex::Near& found : list.NearPupils(className, pupil, {})) {
        const RosterPupil& listed = list.Pupils()[std::size_t(found.pupil)];
        // Another class's pupil is not the one the teacher means; and one of
        // the very name typed has no attempt, or it would have been found.
        if (found.distance == 0 || ClassKey(listed.className) != classKey) continue;
        const QString key = PupilNameKey(listed.firstName, listed.surname);
        const auto same = std::find_if(near.begin(), near.end(), [&](const ForgetPlan::Near& n) {
            return !n.listed && PupilNameKey(n.name, {}) == key;
        });
        const QString name = PupilName(listed.firstName, listed.surname);
        if (same != near.end()) {
            same->name = name;
            same->listed = true;
        } else {
            near.push_back({name, 0, true, found.distance});
        }
    }
}

QString Pupil(const ForgetPlan& plan) { return QStringLiteral("ученика «%1», класс %2").arg(plan.pupil, plan.className); }

// "3 занятия тренировки"
QString Sessions(qint64 n) {
    return QStringLiteral("%1 %2 тренировки")
        .arg(n)
        .arg(Plural(n, QStringLiteral("занятие"), QStringLiteral("занятия"), QStringLiteral("занятий")));
}

// A journal's runs, and its practice sessions when it has the pupil's.
QString JournalLine(const Source& source, qint64 attempts, qint64 sessions) {
    QStringList what;
    if (attempts > 0 || sessions == 0) what << Attempts(attempts);
    if (sessions > 0) what << Sessions(sessions);
    return QStringLiteral("  %1 — %2").arg(source.Name(), what.join(QStringLiteral(" и ")));
}

// What is erased of the pupil: his attempts, his practice, or both.
QString ErasedWhat(bool attempts, bool sessions) {
    if (!sessions) return QStringLiteral("попытки");
    return attempts ? QStringLiteral("попытки и занятия тренировки") : QStringLiteral("занятия тренировки");
}

}  // namespace

namespace {

// Which runs are the pupil's, whatever their class: by the class list
// where the typed name means one pupil of it, else by the name's key.
struct Chooser {
    const RosterIndex* list = nullptr;
    int listClass = -1;
    int listPupil = -1;
    QString key;
    bool anyClass = false;  // no class chosen: a surname alone sought in all

    bool Names(const QString& firstName, const QString& surname) const {
        if (listPupil < 0) return PupilNameKey(firstName, surname) == key;
        return list->PupilsNamed(listClass, firstName, surname) == std::vector<int>{listPupil};
    }
};

QString ListedName(const RosterIndex& list, int pupil) {
    const RosterPupil& p = list.Pupils()[std::size_t(pupil)];
    return PupilName(p.firstName, p.surname);
}

// The pupils a name could mean when it does not say which: those of the
// list, else the class's spellings in the journals whose surname it is.
void CouldBe(const Chooser& chooser, const std::vector<int>& listed, const QHash<QString, qint64>& spellings,
             const QHash<QString, QString>& classOf, const QString& typed, ForgetPlan& plan) {
    if (chooser.list && !listed.empty()) {
        for (const int pupil : listed) {
            const RosterPupil& p = chooser.list->Pupils()[std::size_t(pupil)];
            qint64 attempts = 0;  // the runs of the class this pupil's
            for (auto it = spellings.cbegin(); it != spellings.cend(); ++it) {
                QString firstName, surname;
                SplitPupilSpelling(it.key(), firstName, surname);
                const PupilMatch match = chooser.list->Match(p.className, firstName, surname);
                if (match.kind == PupilMatch::Kind::Exact && match.pupil == pupil) attempts += it.value();
            }
            const QString listClass = chooser.list->Classes()[std::size_t(chooser.list->ClassOf(pupil))];
            plan.couldBe.push_back({PupilName(p.firstName, p.surname) + (chooser.anyClass ? u", "_s + listClass : QString()),
                                    attempts});
        }
        plan.byList = true;
        return;
    }
    SpellingGroups groups(PupilSpellingKey);
    for (auto it = spellings.cbegin(); it != spellings.cend(); ++it) groups.Add(it.key(), it.value());
    QHash<QString, qint64> runsByShown;
    const QString surnameKey = NameKey(typed);
    for (auto it = spellings.cbegin(); it != spellings.cend(); ++it) {
        QString firstName, surname;
        SplitPupilSpelling(it.key(), firstName, surname);
        const QStringList words = (NameKey(firstName) + u' ' + NameKey(surname)).split(u' ', Qt::SkipEmptyParts);
        if (words.contains(surnameKey)) runsByShown[groups.Shown(it.key())] += it.value();
    }
    QStringList shown = runsByShown.keys();
    shown.sort();
    for (const QString& spelling : shown)
        plan.couldBe.push_back({Named(spelling) + (chooser.anyClass ? u", "_s + classOf.value(spelling) : QString()),
                                runsByShown.value(spelling)});
}

// The names near the one typed, when no run is the pupil's.
void FindNear(const QHash<QString, qint64>& others, const QString& className, const QString& pupil,
              const RosterIndex* classList, ForgetPlan& plan) {
    NearInJournals(others, className, pupil, plan.near);
    if (classList) NearOnList(*classList, className, pupil, plan.near);
    std::stable_sort(plan.near.begin(), plan.near.end(), [](const ForgetPlan::Near& a, const ForgetPlan::Near& b) {
        if (a.distance != b.distance) return a.distance < b.distance;
        return a.name < b.name;
    });
}

// Of a name that could be several pupils nothing is erased: the plan
// names the pupil as typed and the teacher is asked which one is meant.
void AskWhichOne(const QString& className, const QString& pupil, ForgetPlan& plan) {
    plan.pupil = AsNamed(pupil);
    if (className.isNull()) plan.className.clear();
    plan.runIds.clear();
    plan.sessionIds.clear();
    plan.elsewhere.clear();
}

// Whom the name means: one pupil of the list, several (`listed`), or (no
// list, or no pupil of it) the runs of that name's key.
Chooser ChooserFor(const RosterIndex* classList, const QString& className, const QString& pupil, std::vector<int>& listed,
                   bool& surnameOnly) {
    Chooser chooser{classList, classList ? classList->FindClass(className) : -1, -1, PupilNameKey(pupil, {}),
                    className.isNull()};
    if (chooser.listClass >= 0 || (classList && className.isNull()))
        listed = classList->PupilsNamed(chooser.listClass, pupil, {}, &surnameOnly);
    else
        surnameOnly = NameKey(pupil).split(u' ', Qt::SkipEmptyParts).size() == 1;
    if (listed.size() == 1 && !surnameOnly) chooser.listPupil = listed.front();
    return chooser;
}

// What the journals' runs and practice sessions say of the name, gathered
// one journal after another.
struct Gathered {
    Gathered(const Chooser& c, const Filter& f, ForgetPlan& p, bool severalJournals)
        : chooser(c), ofClass(f), plan(p), several(severalJournals) {}

    const Chooser& chooser;
    const Filter& ofClass;
    ForgetPlan& plan;
    bool several;
    SpellingGroups pupilSpellings{PupilSpellingKey}, pupilClasses{ClassKey}, classSpellings{ClassKey};
    QString aPupilSpelling, aPupilClass, aClass;
    QHash<QString, qint64> others;     // the class's other names: spelling -> runs
    QHash<QString, qint64> inClass;    // every name of the class: spelling -> runs
    QHash<QString, QString> classOf;   // the class a spelling was first found under
    QHash<QString, qint64> elsewhere;  // the pupil's runs under other classes: class as typed -> runs
    QSet<QString> taken, sessionsTaken;
    // A run found again in a later journal (a copy of a pupil's computer's
    // on the server) counts once among the near names' attempts; with one
    // journal no identifier of them is kept.
    QSet<QString> othersSeen;
    qint64 theirs = 0, theirSessions = 0;  // of the journal being read

    // The pupil's names as typed, for the name and class he is shown by.
    void ThePupils(const QString& spelling, const QString& className) {
        if (aPupilSpelling.isNull()) {
            aPupilSpelling = spelling;
            aPupilClass = className;
        }
        pupilSpellings.Add(spelling);
        pupilClasses.Add(className);
    }

    void Run(const NamedRun& run) {
        const bool theirName = chooser.Names(run.firstName, run.surname);
        const bool seen = several && othersSeen.contains(run.runId);
        if (several && !seen) othersSeen.insert(run.runId);
        if (!ofClass.SelectsClass(run.className)) {
            if (theirName && !plan.surnameOnly && !seen) ++elsewhere[AsNamed(run.className)];
            return;
        }
        if (aClass.isNull()) aClass = run.className;
        classSpellings.Add(run.className);
        const QString spelling = PupilSpelling(run.firstName, run.surname);
        if (!seen) ++inClass[spelling];
        if (!classOf.contains(spelling)) classOf.insert(spelling, AsNamed(run.className));
        if (!theirName || plan.surnameOnly) {
            if (!seen) ++others[spelling];
            return;
        }
        ++theirs;
        if (!taken.contains(run.runId)) {
            taken.insert(run.runId);
            plan.runIds.push_back(run.runId);
        }
        ThePupils(spelling, run.className);
    }

    // A session is the pupil's as a run of the same names would be; the
    // near names and the pupils a name could mean are named by the runs.
    void Session(const NamedRun& session) {
        if (plan.surnameOnly || !ofClass.SelectsClass(session.className) || !chooser.Names(session.firstName, session.surname))
            return;
        ++theirSessions;
        if (!sessionsTaken.contains(session.runId)) {
            sessionsTaken.insert(session.runId);
            plan.sessionIds.push_back(session.runId);
        }
        ThePupils(PupilSpelling(session.firstName, session.surname), session.className);
    }
};

}  // namespace

std::optional<SourceError> PlanForgetting(const std::vector<Source>& sources, const QString& className, const QString& pupil,
                                          const RosterIndex* classList, ForgetPlan& plan) {
    plan = {};
    Filter ofClass;
    ofClass.className = className;
    std::vector<int> listed;
    const Chooser chooser = ChooserFor(classList, className, pupil, listed, plan.surnameOnly);
    Gathered g(chooser, ofClass, plan, sources.size() > 1);
    for (const Source& source : sources) {
        g.theirs = g.theirSessions = 0;
        if (auto failed = ReadNamedRuns(source, Filter{}, [&g](const NamedRun& run) { g.Run(run); })) return failed;
        if (auto failed = ReadNamedSessions(source, [&g](const NamedRun& session) { g.Session(session); })) return failed;
        plan.perSource.push_back(g.theirs);
        plan.sessionsPerSource.push_back(g.theirSessions);
    }
    for (auto it = g.elsewhere.cbegin(); it != g.elsewhere.cend(); ++it) plan.elsewhere.emplace_back(it.key(), it.value());
    std::sort(plan.elsewhere.begin(), plan.elsewhere.end());
    // The class and pupil as the teacher knows them: by the class list where
    // it has them, else as the journals spell them most often.
    const bool found = !plan.runIds.empty() || !plan.sessionIds.empty();
    plan.className = chooser.listClass >= 0 ? classList->Classes()[std::size_t(chooser.listClass)]
                     : found                ? AsNamed(g.pupilClasses.Shown(g.aPupilClass))
                     : !g.aClass.isNull()   ? AsNamed(g.classSpellings.Shown(g.aClass))
                                            : AsNamed(className);
    plan.pupil = chooser.listPupil >= 0 ? ListedName(*classList, chooser.listPupil)
                 : found                ? Named(g.pupilSpellings.Shown(g.aPupilSpelling))
                                        : AsNamed(pupil);

    if (listed.size() > 1 || plan.surnameOnly) CouldBe(chooser, listed, g.inClass, g.classOf, pupil, plan);
    if (!plan.couldBe.empty())
        AskWhichOne(className, pupil, plan);
    else if (!plan.Found())
        FindNear(g.others, className, pupil, classList, plan);
    return std::nullopt;
}

QString ForgetQuestion(const ForgetPlan& plan, const std::vector<Source>& sources) {
    QStringList lines{
        QStringLiteral("Будут удалены все %1 %2:").arg(ErasedWhat(!plan.runIds.empty(), !plan.sessionIds.empty()), Pupil(plan))};
    for (std::size_t i = 0; i < sources.size() && i < plan.perSource.size(); ++i)
        lines << JournalLine(sources[i], plan.perSource[i], plan.sessionsPerSource[i]);
    lines << QStringLiteral("Удалить? Введите «да»: ");
    return lines.join(u'\n');
}

QStringList ForgetDeleted(const ForgetPlan& plan, const std::vector<Source>& sources, const std::vector<Erased>& deleted) {
    if (deleted.empty()) return {};
    const bool anyRuns = std::any_of(deleted.begin(), deleted.end(), [](const Erased& e) { return e.runs > 0; });
    const bool anySessions = std::any_of(deleted.begin(), deleted.end(), [](const Erased& e) { return e.sessions > 0; });
    QStringList lines{QStringLiteral("Удалены %1 %2:").arg(ErasedWhat(anyRuns, anySessions), Pupil(plan))};
    for (std::size_t i = 0; i < sources.size() && i < deleted.size(); ++i)
        lines << JournalLine(sources[i], deleted[i].runs, deleted[i].sessions);
    // A pupil who typed another class («0») has runs the class chosen did
    // not reach: the teacher is told, with the command for them.
    for (const auto& [className, attempts] : plan.elsewhere) {
        lines << QStringLiteral("Под классом «%1» остались попытки с тем же именем — %2; чтобы удалить и их:")
                     .arg(className, Attempts(attempts));
        lines << u"  "_s + ForgetCommand(plan, sources, className);
    }
    return lines;
}

namespace {
// An argument as a POSIX shell takes it.
QString Quoted(const QString& text) {
    static const QRegularExpression plain(QStringLiteral("^[\\w./:=+-]+$"), QRegularExpression::UseUnicodePropertiesOption);
    if (plain.match(text).hasMatch()) return text;
    return u'\'' + QString(text).replace(u"'"_s, u"'\\''"_s) + u'\'';
}
}  // namespace

QString ForgetCommand(const ForgetPlan& plan, const std::vector<Source>& sources, const QString& className) {
    QStringList words{u"school-quiz-report"_s};
    for (const Source& source : sources) {
        // A connection string may hold a password: the server by its name.
        if (source.kind == Source::Kind::SqliteFile)
            words << u"--journal"_s << Quoted(source.location);
        else
            words << u"--connection"_s << (source.location.contains(u"password"_s) ? u"…"_s : Quoted(source.location));
    }
    words << u"--forget"_s << Quoted(plan.pupil) << u"--class"_s << Quoted(className);
    return words.join(u' ');
}

QString ForgetUnreached() {
    return QStringLiteral("До журналов на самих компьютерах учеников и до резервных копий сервера отчёт не достаёт: "
                          "если эти попытки есть и там, они остались.");
}

QString ForgetStopped() {
    return QStringLiteral("В этом журнале и в названных после него ничего не удалено: повторите, когда он будет доступен.");
}

QStringList ForgetNotFound(const ForgetPlan& plan) {
    if (!plan.couldBe.empty()) {
        QStringList lines{plan.className.isEmpty()
                              ? QStringLiteral("«%1» — это может быть:").arg(AsNamed(plan.pupil))
                              : QStringLiteral("«%1» в классе %2 — это может быть:").arg(AsNamed(plan.pupil), plan.className)};
        for (const ForgetPlan::Meant& meant : plan.couldBe)
            lines << QStringLiteral("  %1 — %2")
                         .arg(meant.name, meant.attempts > 0 ? Attempts(meant.attempts) : QStringLiteral("попыток нет"));
        lines << (plan.byList ? QStringLiteral("Ничего не удалено: назовите ученика именем и фамилией, как в списке.")
                              : QStringLiteral("Ничего не удалено: назовите ученика именем и фамилией."));
        return lines;
    }
    const QString none = QStringLiteral("в журналах нет попыток ученика «%1» в классе %2").arg(plan.pupil, plan.className);
    if (plan.near.empty()) return {none + QStringLiteral(" и нет похожих имён: ничего не удалено")};
    QStringList lines{none + QStringLiteral("; похожие имена в этом классе:")};
    for (const ForgetPlan::Near& near : plan.near) {
        QStringList about;
        if (near.listed) about << QStringLiteral("в списке класса");
        about << (near.attempts > 0 ? Attempts(near.attempts) : QStringLiteral("попыток нет"));
        lines << QStringLiteral("  %1 — %2").arg(near.name, about.join(u", "_s));
    }
    lines << QStringLiteral("Ничего не удалено: назовите ученика одним из этих имён.");
    return lines;
}

}  // namespace report
