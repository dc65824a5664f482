// SPDX-License-Identifier: GPL-3.0-or-later
#include "forms/ClassList.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

#include "journal/settings.h"
#include "platform/background.h"
#include "roster/matching.h"
#include "roster/names.h"
#include "roster/roster.h"

using platform::UnicodeString;

namespace {

struct State {
    bool scheduled = false;
    bool settled = false;
    platform::TBackgroundWork reading;
    bool filesReplaced = false;
    std::string systemFile;
    std::string userFile;
};
State g;

struct Read {
    TClassListOffer offer;
    bool any = false;
    std::string problem;  // a list set but not usable, in UTF-8
};

// The leading number of a class name ("10" of «10Б»), 0 without one.
long ClassNumber(const UnicodeString& className) {
    long number = 0;
    for (const char16_t c : className) {
        if (c < u'0' || c > u'9' || number > 1'000'000) break;
        number = number * 10 + (c - u'0');
    }
    return number;
}

platform::TCustomEdit::CompletionKey Keyed(QString (*key)(QStringView)) {
    return [key](const UnicodeString& text) { return platform::FromQString(key(platform::ToQString(text))); };
}

// Each spelling once by its key, the first written; ordered by key.
std::vector<UnicodeString> Distinct(const std::vector<QString>& spellings, QString (*key)(QStringView), bool classes) {
    const platform::TCustomEdit::CompletionKey keyOf = Keyed(key);
    std::map<UnicodeString, UnicodeString> byKey;
    std::vector<std::pair<UnicodeString, UnicodeString>> kept;  // key, spelling
    for (const auto& spelling : spellings) {
        const UnicodeString shown = platform::FromQString(spelling.simplified());
        const UnicodeString k = keyOf(shown);
        if (k.empty() || !byKey.emplace(k, shown).second) continue;
        kept.emplace_back(k, shown);
    }
    std::sort(kept.begin(), kept.end(), [classes](const auto& a, const auto& b) {
        if (classes && ClassNumber(a.second) != ClassNumber(b.second)) return ClassNumber(a.second) < ClassNumber(b.second);
        return a.first < b.first;
    });
    std::vector<UnicodeString> distinct;
    for (const auto& [k, shown] : kept) distinct.push_back(shown);
    return distinct;
}

// The list's first names, then the everyday form of each that the names
// file gives first (a pupil called Мария on the list may well type «Маша»);
// the affectionate ones would crowd the offer.
std::vector<QString> WithEverydayForms(const std::vector<QString>& firstNames) {
    const report::GivenNames& names = report::GivenNames::Standard();
    std::vector<QString> offered = firstNames;
    for (const QString& firstName : firstNames)
        for (const int name : names.Registered(firstName))
            if (!names.FormsOf(name).isEmpty()) offered.push_back(names.FormsOf(name).front());
    return offered;
}

Read ReadList(const std::string& systemFile, const std::string& userFile, bool filesReplaced) {
    Read read;
    const auto system = filesReplaced ? platform::ToQString(platform::UnicodeFromUtf8(systemFile))
                                      : journal::SystemSettingsFile();
    const auto user = filesReplaced ? platform::ToQString(platform::UnicodeFromUtf8(userFile)) : journal::UserSettingsFile();
    // The school's own given names lie beside its settings.
    report::GivenNames::SetFoldersOfSettings(system, user);
    const journal::Settings settings = journal::ReadSettings(system, user);
    if (settings.roster.isEmpty()) return read;
    std::vector<report::RosterPupil> pupils;
    QString error;
    if (!report::ReadRoster(settings.roster, pupils, error)) {
        read.problem = platform::ToUtf8(platform::FromQString(error));
        return read;
    }
    std::vector<QString> classes, firstNames, surnames;
    for (const report::RosterPupil& pupil : pupils) {
        classes.push_back(pupil.className);
        firstNames.push_back(pupil.firstName);
        surnames.push_back(pupil.surname);
    }
    read.offer.Classes = Distinct(classes, report::ClassKey, true);
    read.offer.FirstNames = Distinct(WithEverydayForms(firstNames), report::NameKey, false);
    read.offer.Surnames = Distinct(surnames, report::NameKey, false);
    read.offer.ClassKey = Keyed(report::ClassKey);
    read.offer.NameKey = Keyed(report::NameKey);
    read.any = true;
    return read;
}

}  // namespace

void OfferClassListWhenWaiting(std::function<void(const TClassListOffer&)> offer) {
    if (g.scheduled) return;
    const std::string systemFile = g.systemFile, userFile = g.userFile;
    const bool filesReplaced = g.filesReplaced;
    // The file may lie on a slow share: it is read on a thread of its own
    // once the window waits, as the journal is opened.
    g.scheduled = g.reading.StartWhenWaiting([=] {
        Read read = ReadList(systemFile, userFile, filesReplaced);
        return [read = std::move(read), offer] {
            g.settled = true;
            if (!read.problem.empty()) {
                std::fprintf(stderr, "school-quiz: class list: %s\n", read.problem.c_str());
                std::fflush(stderr);
            }
            if (read.any) offer(read.offer);
        };
    });
    g.settled = false;
}

void StopClassList() {
    g.reading.Forget();
    g.scheduled = false;
    g.settled = false;
}

void UseClassListSettingsFiles(const std::string& systemFile, const std::string& userFile) {
    g.filesReplaced = !systemFile.empty() || !userFile.empty();
    g.systemFile = systemFile;
    g.userFile = userFile;
}

bool ClassListSettled() { return g.settled; }
