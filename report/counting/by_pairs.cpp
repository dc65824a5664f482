// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/counting/by_pairs.h"

#include <QString>
#include <QVariant>

#include <vector>

namespace report {

// Turns each row's text of answer codes into counts per factor pair and hands them to the counter
// under the row's spelling. The query must already be executed; the caller checks afterwards
// whether reading ended in an error. One buffer serves every row, so it is cleared before each
// text.
void TakeAnswersOfEachSpelling(QSqlQuery& query, Counter& counter) {
    constexpr int kCodes = 2 * kAnswerCodeBase * kAnswerCodeBase;
    std::vector<PairCount> counts(kCodes / 2);
    while (query.next()) {
        const int pupil = counter.Pupil(query.value(0).toString(), query.value(1).toString(), query.value(2).toString());
        if (pupil < 0) continue;
        // Counted here per pair, then given to the pupil once per pair.
        std::fill(counts.begin(), counts.end(), PairCount{});
        const QString answers = query.value(3).toString();
        int code = -1;
        const auto take = [&] {
            if (code < 0 || code >= kCodes) return;
            // Halving drops the wrong bit: codes 24 and 25 both land on pair 12, giving asked 2,
            // wrong 1.
            PairCount& count = counts[std::size_t(code / 2)];
            ++count.asked;
            count.wrong += code % 2;
        };
        for (const QChar c : answers) {
            if (c.isDigit()) {
                code = (code < 0 ? 0 : code * 10) + c.digitValue();
                // Capping at each digit also keeps a long run of digits from overflowing int.
                if (code >= kCodes) code = kCodes;  // no answer the pass sends; passed over
                continue;
            }
            take();
            code = -1;
        }
        // The last number has no separator after it; after an empty text code is still -1 and
        // nothing is counted.
        take();
        for (int pair = 0; pair < kCodes / 2; ++pair) {
            const PairCount& count = counts[std::size_t(pair)];
            if (count.asked == 0) continue;
            const int f1 = pair / kAnswerCodeBase, f2 = pair % kAnswerCodeBase;
            counter.AddAnswers(pupil, f1, f2, f1 * f2, count.asked, count.wrong);
        }
    }
}

}  // namespace report
