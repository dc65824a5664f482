// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The counting by pairs: each spelling's pairs counted by the journal and
// sent as one text, where the bits cannot say them all.

#include "report/counting/summary.h"
#include "report/sources/source.h"

#include <QSet>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <utility>
#include <vector>

namespace report {

class Connection;

// Which class each spelling is shown under, in a table of the connection's
// own, report_shown (class_name, surname, first_name, shown).
std::optional<SourceError> ShownUnder(const Connection& connection, const std::vector<std::pair<QStringList, int>>& spellings);

// The pairs of one text "factor1,factor2,product,asked,wrong ...".
template <typename Take>
void EachPair(const QString& pairs, Take take) {
    for (const QStringView pair : QStringView(pairs).split(u' ', Qt::SkipEmptyParts)) {
        int n[5] = {};
        int k = 0;
        for (const QStringView part : pair.split(u',')) {
            if (k < 5) n[k] = part.toInt();
            ++k;
        }
        if (k == 5) take(n[0], n[1], n[2], n[3], n[4]);
    }
}

// Adds the pairs of each spelling that `query` reads (class, surname, first
// name, pairs) to its pupil, but not those of the spellings `passedOver`.
void TakePairsOfEachSpelling(QSqlQuery& query, Counter& counter, const QSet<int>& passedOver = {});

}  // namespace report
