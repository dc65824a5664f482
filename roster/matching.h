// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Telling which spellings of a class or a pupil mean the same one: pupils
// type their class and names by hand, on whichever keyboard layout is on,
// and a teacher wants «3б», «3B» and «3 Б» counted as one class «3Б».
//
// A spelling is compared through its key: case, blanks at the ends and
// doubled blanks, «ё» against «е», and Latin letters typed for the Cyrillic
// ones they look like do not count; in a class name, neither do a blank,
// hyphen or dot between its number and its letter, nor quotes around the
// letter.  Equal keys mean the same class or name.
//
// With a class list, each run is matched to a pupil of the list
// (RosterIndex); without one, the spellings are grouped by their keys and
// each group shown in its most frequent spelling (SpellingGroups).

#include <QHash>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "roster/roster.h"

namespace report {

// The key of a class name: «3 б», «3-Б», «3B» (Latin B) and « 3б» all give
// the key of «3Б».  In a class name the Latin letters stand for the
// Cyrillic ones a pupil meant on the other layout: the look-alikes
// (A C E H K M O P T X Y), and B, V, G, D for «Б», «В», «Г», «Д».
QString ClassKey(QStringView className);

// The key of a first name or surname: «  Маша », «МАША» and «Mаша» (Latin M)
// give one key.  Latin letters that look like Cyrillic ones count as those
// (A B C E H K M O P T X Y, a c e o p x y).
QString NameKey(QStringView name);

// The key of a pupil's name, the first name and surname in either order:
// «Маша» «Иванова» and «Иванова» «Маша» give one key, and so do the
// whole name typed into one field and the two fields.
QString PupilNameKey(QStringView firstName, QStringView surname);

// The number of single-letter edits (a letter added, dropped, replaced, or
// two neighbours swapped) from `a` to `b`, when it is at most `bound`;
// bound + 1 when it is more.  Costs a band of 2 * bound + 1 cells a letter.
int EditDistance(QStringView a, QStringView b, int bound);

// How many letters a spelling of `length` letters may be off and still be
// taken for a pupil of the list: two, one for a name of fewer than 8
// letters, none below 4.
int AllowedDistance(qsizetype length);

// A pupil of the class list for a run, as the page shows it.
struct PupilMatch {
    enum class Kind {
        Exact,  // the run is this pupil's (their keys are equal)
        Near,   // no pupil's; most likely this one's, `distance` letters off
                // (0: the name is exact, the pupil is of another class)
        None,   // no pupil of the list is near
    };
    Kind kind = Kind::None;
    int pupil = -1;    // index into RosterIndex::Pupils(), of any class; -1 with None
    int distance = 0;  // letters off, with Near
    // Index into RosterIndex::Classes() of the class the run is shown
    // under: the list's class of the same key, or -1 when the list has no
    // such class (the run's class is then shown as typed).
    int listClass = -1;
};

// The class list, indexed for matching runs to its pupils.  An exact match
// costs one hash lookup; the most likely pupil of an unmatched run is
// looked for among the pupils of its class, then (none of them near, or no
// such class on the list) among all pupils, once per distinct spelling.
class RosterIndex {
public:
    explicit RosterIndex(std::vector<RosterPupil> pupils);

    const std::vector<RosterPupil>& Pupils() const { return pupils_; }
    // The classes of the list, each once, in the spelling of its first
    // pupil, in the order they first appear.
    const std::vector<QString>& Classes() const { return classes_; }
    // The pupils of class `listClass`, as indexes into Pupils(), in list order.
    const std::vector<int>& PupilsOf(int listClass) const { return classPupils_[std::size_t(listClass)]; }

    // The list's class of the same key as `className`, or -1.
    int FindClass(QStringView className) const;

    // The pupil a run belongs to.  A pupil whose key is on the list twice
    // (two pupils of the same name in one class) matches the first.
    PupilMatch Match(const QString& className, const QString& firstName, const QString& surname) const;

    // Every pupil of the class of `className` (of the whole list when it has
    // no such class) whose name is at most AllowedDistance letters off the
    // typed one, either order, the exact ones included (distance 0): the
    // nearest first, then in list order.  For a teacher who named a pupil
    // that is not there ("did you mean").
    struct Near {
        int pupil = -1;
        int distance = 0;
    };
    std::vector<Near> NearPupils(const QString& className, const QString& firstName, const QString& surname) const;

private:
    // The typed name as the distances compare it, and their bound.
    static QString TypedName(const QString& firstName, const QString& surname);
    int Distance(const QString& typed, std::uint64_t typedLetters, int pupil, int bound) const;
    // The pupils whose names are `length` letters long, give or take
    // `allowed`, in list order: only they can be that near.
    std::vector<int> OfLength(qsizetype length, int allowed) const;

    std::vector<RosterPupil> pupils_;
    std::vector<QString> classes_;
    std::vector<std::vector<int>> classPupils_;
    // Each pupil's name keys, first name first and surname first.
    std::vector<std::pair<QString, QString>> pupilOrders_;
    std::vector<std::vector<int>> byLength_;  // pupils by the length of their name keys
    std::vector<std::uint64_t> letters_;      // the letters of each pupil's name keys
    QHash<QString, int> classByKey_;
    QHash<QString, int> pupilByKey_;  // class key + '\n' + pupil name key
    // Distinct spellings already answered: the page asks for the same few
    // spellings many times.
    mutable QHash<QString, PupilMatch> answered_;
};

// The pupils of one class of the list with no run at all among those
// matched: `matched` holds, for every run the page covers, the pupil its
// match names (Exact only, or Near too, as the page decides).  In list
// order.
std::vector<int> PupilsWithoutRuns(const RosterIndex& index, int listClass, const std::vector<int>& matched);

// The spellings of one class, or of one pupil's name, grouped without a
// class list.  Spellings are added with how many runs carry them; each
// group is shown in its most frequent spelling (on a tie: the tidiest, as
// a teacher would write it, then the first in code-point order), so that
// the result does not depend on the order of adding.
class SpellingGroups {
public:
    using Key = std::function<QString(QStringView)>;
    // ClassKey for class names; for pupils, a key over Spelling() texts
    // (PupilSpellingKey).
    explicit SpellingGroups(Key key);

    void Add(const QString& spelling, std::int64_t runs = 1);

    // The spelling the group of `spelling` is shown in (itself when it was
    // never added).
    QString Shown(const QString& spelling) const;

    struct Group {
        QString shown;
        std::vector<QString> spellings;  // all of the group's, the shown one first, then by runs
        std::int64_t runs = 0;
    };
    // The groups of more than one spelling: the page names what it merged.
    // In the order of their shown spellings (code points).
    std::vector<Group> Merged() const;

private:
    void Settle() const;
    struct Counted {
        QString spelling;
        std::int64_t runs = 0;
    };
    Key key_;
    QHash<QString, int> groupByKey_;
    std::vector<std::vector<Counted>> groups_;
    QHash<QString, int> groupBySpelling_;
    mutable bool settled_ = true;
};

// A pupil's name as one spelling for SpellingGroups: first name and surname
// joined by a character that no typed name holds, and apart again.
QString PupilSpelling(const QString& firstName, const QString& surname);
void SplitPupilSpelling(const QString& spelling, QString& firstName, QString& surname);
// The key of such a spelling: PupilNameKey of its two parts.
QString PupilSpellingKey(QStringView spelling);

}  // namespace report
