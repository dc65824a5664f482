// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/forget.h"

#include <QHash>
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
void NearOnList(const RosterIndex& list, const QString& className, const QString& pupil,
                std::vector<ForgetPlan::Near>& near) {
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

QString Pupil(const ForgetPlan& plan) {
    return QStringLiteral("ученика «%1», класс %2").arg(plan.pupil, plan.className);
}

QString JournalLine(const Source& source, qint64 attempts) {
    return QStringLiteral("  %1 — %2").arg(source.Name(), Attempts(attempts));
}

}  // namespace

std::optional<SourceError> PlanForgetting(const std::vector<Source>& sources, const QString& className,
                                          const QString& pupil, const RosterIndex* classList, ForgetPlan& plan) {
    plan = {};
    Filter ofClass;
    ofClass.className = className;
    Filter thePupil = ofClass;
    thePupil.pupil = pupil;
    SpellingGroups pupilSpellings(PupilSpellingKey), pupilClasses(ClassKey), classSpellings(ClassKey);
    QString aPupilSpelling, aPupilClass, aClass;
    QHash<QString, qint64> others;  // the class's other names: spelling -> runs
    QSet<QString> taken;
    // A run found again in a later journal (a copy of a pupil's computer's
    // on the server) counts once among the near names' attempts; with one
    // journal no identifier of them is kept.
    QSet<QString> othersSeen;
    const bool several = sources.size() > 1;
    for (const Source& source : sources) {
        qint64 theirs = 0;
        const auto failed = ReadNamedRuns(source, ofClass, [&](const NamedRun& run) {
            if (aClass.isNull()) aClass = run.className;
            classSpellings.Add(run.className);
            const QString spelling = PupilSpelling(run.firstName, run.surname);
            if (!thePupil.SelectsNames(run.className, run.surname, run.firstName)) {
                if (several) {
                    if (othersSeen.contains(run.runId)) return;
                    othersSeen.insert(run.runId);
                }
                ++others[spelling];
                return;
            }
            ++theirs;
            if (!taken.contains(run.runId)) {
                taken.insert(run.runId);
                plan.runIds.push_back(run.runId);
            }
            if (aPupilSpelling.isNull()) {
                aPupilSpelling = spelling;
                aPupilClass = run.className;
            }
            pupilSpellings.Add(spelling);
            pupilClasses.Add(run.className);
        });
        if (failed) return failed;
        plan.perSource.push_back(theirs);
    }

    // The class and pupil as the teacher knows them: by the class list where
    // it has them, else as the journals spell them most often.
    const int listClass = classList ? classList->FindClass(className) : -1;
    if (listClass >= 0) plan.className = classList->Classes()[std::size_t(listClass)];
    else if (plan.Found()) plan.className = AsNamed(pupilClasses.Shown(aPupilClass));
    else if (!aClass.isNull()) plan.className = AsNamed(classSpellings.Shown(aClass));
    else plan.className = AsNamed(className);
    const PupilMatch listed = classList ? classList->Match(className, pupil, {}) : PupilMatch{};
    if (listed.kind == PupilMatch::Kind::Exact) {
        const RosterPupil& p = classList->Pupils()[std::size_t(listed.pupil)];
        plan.pupil = PupilName(p.firstName, p.surname);
    } else if (plan.Found()) {
        plan.pupil = Named(pupilSpellings.Shown(aPupilSpelling));
    } else {
        plan.pupil = AsNamed(pupil);
    }

    if (plan.Found()) return std::nullopt;
    NearInJournals(others, className, pupil, plan.near);
    if (classList) NearOnList(*classList, className, pupil, plan.near);
    std::stable_sort(plan.near.begin(), plan.near.end(), [](const ForgetPlan::Near& a, const ForgetPlan::Near& b) {
        if (a.distance != b.distance) return a.distance < b.distance;
        return a.name < b.name;
    });
    return std::nullopt;
}

QString ForgetQuestion(const ForgetPlan& plan, const std::vector<Source>& sources) {
    QStringList lines{QStringLiteral("Будут удалены все попытки %1:").arg(Pupil(plan))};
    for (std::size_t i = 0; i < sources.size() && i < plan.perSource.size(); ++i)
        lines << JournalLine(sources[i], plan.perSource[i]);
    lines << QStringLiteral("Удалить? Введите «да»: ");
    return lines.join(u'\n');
}

QStringList ForgetDeleted(const ForgetPlan& plan, const std::vector<Source>& sources, const std::vector<qint64>& deleted) {
    if (deleted.empty()) return {};
    QStringList lines{QStringLiteral("Удалены попытки %1:").arg(Pupil(plan))};
    for (std::size_t i = 0; i < sources.size() && i < deleted.size(); ++i) lines << JournalLine(sources[i], deleted[i]);
    return lines;
}

QString ForgetUnreached() {
    return QStringLiteral("До журналов на самих компьютерах учеников и до резервных копий сервера отчёт не достаёт: "
                          "если эти попытки есть и там, они остались.");
}

QString ForgetStopped() {
    return QStringLiteral("В этом журнале и в названных после него ничего не удалено: повторите, когда он будет доступен.");
}

QStringList ForgetNotFound(const ForgetPlan& plan) {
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
