// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/counting/by_pairs.h"

#include "report/sources/connection.h"

#include <QVariant>

using namespace Qt::StringLiterals;

namespace report {

std::optional<SourceError> ShownUnder(const Connection& connection, const std::vector<std::pair<QStringList, int>>& spellings) {
    return TemporaryTable(connection,
                          u"CREATE TEMPORARY TABLE report_shown (class_name TEXT, surname TEXT, first_name TEXT, "
                          "shown INTEGER, PRIMARY KEY (class_name, surname, first_name))"_s,
                          u"INSERT INTO report_shown (class_name, surname, first_name, shown)"_s, 4, spellings.size(),
                          [&](std::size_t row, int column) {
        const auto& [spelling, shown] = spellings[row];
        return column < 3 ? QVariant(spelling[column]) : QVariant(shown);
    });
}

void TakePairsOfEachSpelling(QSqlQuery& query, Counter& counter, const QSet<int>& passedOver) {
    while (query.next()) {
        const int pupil = counter.Pupil(query.value(0).toString(), query.value(1).toString(), query.value(2).toString());
        if (pupil < 0 || passedOver.contains(pupil)) continue;
        EachPair(query.value(3).toString(), [&](int f1, int f2, int product, int asked, int wrong) {
            counter.AddAnswers(pupil, f1, f2, product, asked, wrong);
        });
    }
}

}  // namespace report
