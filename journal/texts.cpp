// SPDX-License-Identifier: GPL-3.0-or-later
#include "journal/texts.h"

#include <QString>
#include <QStringView>

namespace journal {

// Cleans and cuts a run's texts one code point at a time; KeptTexts passes the three names and
// each typed answer through KeptText.
std::string KeptText(const std::string& text) {
    const QString typed = QString::fromUtf8(text.data(), qsizetype(text.size()));
    QString kept;
    kept.reserve(typed.size());
    int characters = 0;
    for (qsizetype i = 0; i < typed.size() && characters < kTextLimit; ++characters) {
        const QChar unit = typed.at(i);
        // A surrogate pair is two UTF-16 units, yet continue still runs ++characters once: 200
        // emoji keep all 400 units, and the cut never splits a pair.
        if (unit.isHighSurrogate() && i + 1 < typed.size() && typed.at(i + 1).isLowSurrogate()) {
            kept += QStringView(typed).mid(i, 2);
            i += 2;
            continue;
        }
        // C0 and C1 controls and DEL; a lone surrogate cannot be kept either.
        kept += unit.category() == QChar::Other_Control || unit.isSurrogate() ? QChar(u' ') : unit;
        ++i;
    }
    return kept.toStdString();
}

Run KeptTexts(const Run& run) {
    // Starting from a full copy carries over the fields that are not cleaned here.
    Run kept = run;
    kept.firstName = KeptText(run.firstName);
    kept.surname = KeptText(run.surname);
    kept.className = KeptText(run.className);
    for (Answer& answer : kept.answers) answer.typedText = KeptText(answer.typedText);
    return kept;
}

}  // namespace journal
