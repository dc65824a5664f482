// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/counting/by_bits.h"

using namespace Qt::StringLiterals;

namespace report {

QString ServerRunPairs(bool ofEveryRun) {
    QString pairs = ofEveryRun ? u"SELECT a.run_id, count(*)"_s : u"SELECT count(*)"_s;
    for (const int first : {1, 4, 7})
        pairs += u" || ' ' || coalesce(bit_or(CASE WHEN a.factor1 BETWEEN %1 AND %2 AND a.factor2 BETWEEN 1 AND 9 "
                 "AND a.product = a.factor1 * a.factor2 THEN 1::bigint << ((a.factor1 - %1) * 9 + a.factor2 - 1 + "
                 "CASE WHEN a.typed_value <> a.product THEN 27 ELSE 0 END) END), 0)"_s.arg(first).arg(first + 2);
    return pairs + (ofEveryRun ? u" AS pairs FROM answers a GROUP BY a.run_id"_s
                               : u" AS pairs FROM answers a WHERE a.run_id = r.run_id"_s);
}

qsizetype SplitNumbers(QStringView text, std::int64_t* numbers, int count) {
    qsizetype end = text.size();
    for (int i = count - 1; i >= 0; --i) {
        const qsizetype blank = text.lastIndexOf(u' ', end - 1);
        if (blank < 0) return -1;
        numbers[i] = text.mid(blank + 1, end - blank - 1).toLongLong();
        end = blank;
    }
    return end;
}

QString SqliteRunPairs() {
    QString pairs = u"(SELECT count(*)"_s;
    for (const int first : {1, 4, 7})
        for (const bool wrong : {false, true})
            pairs += u" || ' ' || coalesce(sum(CASE WHEN a.factor1 BETWEEN %1 AND %2 AND a.factor2 BETWEEN 1 AND 9 "
                     "AND a.product = a.factor1 * a.factor2%3 THEN 1 << ((a.factor1 - %1) * 9 + a.factor2 - 1) END), 0)"_s
                         .arg(first)
                         .arg(first + 2)
                         .arg(wrong ? u" AND a.typed_value <> a.product"_s : QString());
    return pairs + u" || ' ' || coalesce(sum(typeof(a.factor1) || typeof(a.factor2) || typeof(a.product) = "
                   "'integerintegerinteger'), 0) FROM answers a WHERE a.run_id = r.run_id)"_s;
}

}  // namespace report
