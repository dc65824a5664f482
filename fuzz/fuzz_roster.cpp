// SPDX-License-Identifier: GPL-3.0-or-later
// Class lists: any bytes are read as a list or refused with one line, never
// half taken; and the distance of the matching is a distance.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "roster/matching.h"
#include "roster/roster.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    std::vector<report::RosterPupil> pupils(1);
    QString error;
    const QString file = QStringLiteral("list.csv");
    if (report::ParseRoster(bytes, file, pupils, error)) {
        if (pupils.size() < 2) std::abort();
        int line = 0;
        for (std::size_t i = 1; i < pupils.size(); ++i) {
            const report::RosterPupil& p = pupils[i];
            if (p.className.trimmed().isEmpty() || p.surname.trimmed().isEmpty() || p.firstName.trimmed().isEmpty())
                std::abort();
            if (p.line <= line) std::abort();
            line = p.line;
        }
        report::RosterIndex index(pupils);
        for (const report::RosterPupil& p : pupils)
            // Two pupils of equal keys the spelling does not tell apart are
            // either one's.
            if (const auto kind = index.Match(p.className, p.surname, p.firstName).kind;
                kind != report::PupilMatch::Kind::Exact && kind != report::PupilMatch::Kind::Ambiguous)
                std::abort();
    } else {
        if (pupils.size() != 1 || !error.startsWith(file) || error.contains(u'\n')) std::abort();
    }

    // The text's two halves as two spellings.
    const QString text = report::DecodeRosterText(bytes);
    const QString a = text.left(text.size() / 2), b = text.mid(text.size() / 2);
    for (int bound : {0, 1, 2, 5}) {
        const int d = report::EditDistance(a, b, bound);
        if (d != report::EditDistance(b, a, bound) || d < 0 || d > bound + 1) std::abort();
        if ((d == 0) != (a == b)) std::abort();
    }
    report::ClassKey(text);
    report::PupilNameKey(a, b);
    return 0;
}
