// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The choice of runs: the part of each statement that selects the runs of
// the filter, narrowed to the spellings that can match.

#include "report/sources/source.h"

#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>

namespace report {

class Connection;

// The part of a statement that selects the runs of the filter (the runs
// table named r), with the values for its placeholders.  Class and pupil
// are narrowed to the spellings that can match, so that the indexes serve;
// whether a spelling matches is decided by Counter's and Filter's rules.
struct Where {
    QStringList conditions;
    QVariantList values;
    bool nothing = false;         // no run of this source can match
    bool damagedLeftOut = false;  // the last condition leaves out damaged runs (LeaveOutDamaged())

    // Whether the filter chooses runs, beyond leaving out damaged ones.
    bool Chooses() const { return conditions.size() > (damagedLeftOut ? 1 : 0); }

    QString Clause(const QString& more = {}) const {
        QStringList all = conditions;
        if (!more.isEmpty()) all << more;
        return all.isEmpty() ? QString() : QStringLiteral(" WHERE ") + all.join(QStringLiteral(" AND "));
    }
    void Bind(QSqlQuery& query) const {
        for (int i = 0; i < values.size(); ++i) query.bindValue(i, values[i]);
    }
};

// Narrows `where` to the runs of the filter in this source's journal.
std::optional<SourceError> Select(const Connection& connection, const Source& source, const Filter& filter, Where& where);

// By time, then identifier, in the order of the characters' codes.
QString ByTime(const Source& source);

// One spelling as typed, as one text.
QString SpellingKey(const QString& className, const QString& surname, const QString& firstName);

}  // namespace report
