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

#include "roster/names.h"
#include "roster/roster.h"

namespace report {

// The key of a class name: «3 б», «3-Б», «3B» (Latin B) and « 3б» all give
// the key of «3Б».  In a class name the Latin letters stand for the
// Cyrillic ones a pupil meant on the other layout: the look-alikes
// (A C E H K M O P T X Y), and B, V, G, D for «Б», «В», «Г», «Д».
QString ClassKey(QStringView className);
// The same with a Latin B taken for the Cyrillic letter it looks like
// («В»): another key than ClassKey's only for a class name holding B.
QString ClassKeyByLook(QStringView className);

// The key of a first name or surname: «  Маша », «МАША» and «Mаша» (Latin M)
// give one key.  Latin letters that look like Cyrillic ones count as those
// (A B C E H K M O P T X Y, a c e o p x y).
QString NameKey(QStringView name);

// The key of a pupil's name, the first name and surname in either order:
// «Маша» «Иванова» and «Иванова» «Маша» give one key, and so do the
// whole name typed into one field and the two fields.  A word that is a
// given name or the everyday form of one given name (GivenNames::Standard)
// counts as that name: «Маша Иванова» is «Мария Иванова»; «Саша», which
// is Александр or Александра, stays itself.
QString PupilNameKey(QStringView firstName, QStringView surname);

// Whether a teacher's choice of a pupil (--pupil, --forget) selects a run
// of these names: the same PupilNameKey, or, for one word chosen (a
// surname alone), every run of a name holding that word; a given name
// alone selects none.
bool PupilChosen(QStringView chosen, QStringView firstName, QStringView surname);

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
        Exact,      // the run is this pupil's: their keys are equal, or its
                    // first name is an everyday form of the pupil's, or
                    // (bySurname) its first name is blank and the surname
                    // that of this pupil alone in the class
        Near,       // no pupil's; most likely this one's, `distance` letters off
                    // (0: the name is exact, the pupil is of another class)
        Ambiguous,  // it could be any of `candidates`, none more than another
        None,       // no pupil of the list is near
    };
    Kind kind = Kind::None;
    int pupil = -1;          // index into RosterIndex::Pupils(), of any class; -1 with None and Ambiguous
    int distance = 0;        // letters off, with Near
    bool bySurname = false;  // Exact by the surname alone, the first name blank
    // Ambiguous: the pupils it could be, in list order; none when only its
    // class is in doubt (`classes`).
    std::vector<int> candidates;
    // Ambiguous by its class: a Latin letter that stands for two classes
    // of the list («3B»: «3Б» by sound, «3В» by look), both listed.
    std::vector<int> classes;
    // Index into RosterIndex::Classes() of the class the run is shown
    // under: the list's class of the same key, or -1 when the list has no
    // such class, or two (the run's class is then shown as typed).
    int listClass = -1;
};

// The class list, indexed for matching runs to its pupils.  An exact match
// costs one hash lookup; the most likely pupil of an unmatched run is
// looked for among the pupils of its class, then (none of them near, or no
// such class on the list) among all pupils, once per distinct spelling.
//
// A line of the list given again (the same class and the same names as
// written, or the same list twice) is one pupil.  Two pupils whose keys
// are equal («Королёва Анна» and «Королева Анна») are told apart by the
// spelling a run has; a run that has neither is Ambiguous.
class RosterIndex {
public:
    explicit RosterIndex(std::vector<RosterPupil> pupils, const GivenNames& names = GivenNames::Standard());

    const std::vector<RosterPupil>& Pupils() const { return pupils_; }
    // The classes of the list, each once, in the spelling of its first
    // pupil, in the order they first appear.
    const std::vector<QString>& Classes() const { return classes_; }
    // The pupils of class `listClass`, as indexes into Pupils(), in list order.
    const std::vector<int>& PupilsOf(int listClass) const { return classPupils_[std::size_t(listClass)]; }

    // The class of the list pupil `pupil` is of.
    int ClassOf(int pupil) const { return pupilClasses_[std::size_t(pupil)]; }
    // The list's class of the same key as `className`, or -1 (none, or two
    // for a Latin letter of two meanings).
    int FindClass(QStringView className) const;
    // Every class of the list `className` may mean: none, one, or two.
    std::vector<int> ClassesOf(QStringView className) const;

    // The pupil a run belongs to.
    PupilMatch Match(const QString& className, const QString& firstName, const QString& surname) const;

    // The pupils of class `listClass` (of every class when -1) that a name
    // typed by a teacher means, by the same rules as Match: exact keys,
    // everyday forms, or the surname alone (`surnameOnly` then set).  More
    // than one: the name does not say which.
    std::vector<int> PupilsNamed(int listClass, const QString& firstName, const QString& surname,
                                 bool* surnameOnly = nullptr) const;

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
    // A typed name as the matching looks at it.
    struct Typed {
        QString text;  // the two fields' keys, as typed, for the distances
        std::uint64_t letters = 0;
        QStringList words;                              // every word of both fields (NameKey)
        std::vector<const std::vector<int>*> meanings;  // per word: the given names it means
    };
    Typed Read(const QString& firstName, const QString& surname) const;
    // How many letters the typed name is off the pupil's, bound + 1 when
    // more; never near a pupil whose given name the typed one is not.
    int NearDistance(const Typed& typed, int pupil, int bound) const;
    int Distance(const QString& typed, std::uint64_t typedLetters, int pupil, int bound) const;
    std::vector<int> InClass(const QString& classKey, const QString& firstName, const QString& surname, bool* surnameOnly) const;
    std::vector<int> ByExactSpelling(const std::vector<int>& pupils, const QString& firstName, const QString& surname) const;
    // The pupils whose names are `length` letters long, give or take
    // `allowed`, in list order: only they can be that near.
    std::vector<int> OfLength(qsizetype length, int allowed) const;
    static QString MeaningToken(int name) { return QStringLiteral("#%1").arg(name); }

    const GivenNames* names_;
    std::vector<RosterPupil> pupils_;
    std::vector<QString> classes_;
    std::vector<QString> classKeys_;
    std::vector<std::vector<int>> classPupils_;
    // Each pupil's name keys, first name first and surname first.
    std::vector<std::pair<QString, QString>> pupilOrders_;
    std::vector<int> pupilClasses_;
    std::vector<QString> surnameKeys_;          // each pupil's surname key
    std::vector<std::vector<int>> givenNames_;  // the given names each pupil's first name is
    std::vector<std::vector<int>> byLength_;    // pupils by the length of their name keys
    std::vector<std::uint64_t> letters_;        // the letters of each pupil's name keys
    QHash<QString, int> classByKey_;
    QHash<QString, std::vector<int>> pupilsByKey_;      // class key + '\n' + pupil name key
    QHash<QString, std::vector<int>> pupilsByName_;     // class key + '\n' + surname key + '\n' + given name token
    QHash<QString, std::vector<int>> pupilsBySurname_;  // class key + '\n' + surname key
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
