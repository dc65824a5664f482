// SPDX-License-Identifier: GPL-3.0-or-later
#include "forms/ClassList.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

#include "journal/settings.h"
#include "platform/application.h"
#include "roster/matching.h"
#include "roster/names.h"
#include "roster/roster.h"

using platform::UnicodeString;

namespace {

// What the reading thread and the window's thread share: the object that
// receives the result, gone once the program no longer wants it.
struct Handover {
    std::mutex mutex;
    QObject* receiver = nullptr;
};

struct State {
    bool scheduled = false;
    bool settled = false;
    std::shared_ptr<Handover> handover;
    bool filesReplaced = false;
    QString systemFile;
    QString userFile;
};
State g;

struct Read {
    TClassListOffer offer;
    bool any = false;
    QString problem;  // a list set but not usable
};

// The leading number of a class name ("10" of «10Б»), 0 without one.
int ClassNumber(const QString& className) {
    qsizetype digits = 0;
    while (digits < className.size() && className[digits].isDigit()) ++digits;
    return className.left(digits).toInt();
}

// Each spelling once by its key, the first written; ordered by key.
std::vector<UnicodeString> Distinct(const std::vector<QString>& spellings, QString (*key)(QStringView), bool classes) {
    QHash<QString, QString> byKey;
    std::vector<std::pair<QString, QString>> kept;  // key, spelling
    for (const QString& spelling : spellings) {
        const QString shown = spelling.simplified();
        const QString k = key(shown);
        if (k.isEmpty() || byKey.contains(k)) continue;
        byKey.insert(k, shown);
        kept.emplace_back(k, shown);
    }
    std::sort(kept.begin(), kept.end(), [classes](const auto& a, const auto& b) {
        if (classes && ClassNumber(a.second) != ClassNumber(b.second)) return ClassNumber(a.second) < ClassNumber(b.second);
        return a.first < b.first;
    });
    std::vector<UnicodeString> distinct;
    for (const auto& [k, shown] : kept) distinct.push_back(platform::FromQString(shown));
    return distinct;
}

platform::TCustomEdit::CompletionKey Keyed(QString (*key)(QStringView)) {
    return [key](const UnicodeString& text) { return platform::FromQString(key(platform::ToQString(text))); };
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

Read ReadList(const QString& systemFile, const QString& userFile, bool filesReplaced) {
    Read read;
    // The school's own given names lie beside its settings.
    report::GivenNames::SetFolders({QFileInfo(filesReplaced ? systemFile : journal::SystemSettingsFile()).absolutePath(),
                                    QFileInfo(filesReplaced ? userFile : journal::UserSettingsFile()).absolutePath()});
    const journal::Settings settings =
        filesReplaced ? journal::ReadSettings(systemFile, userFile) : journal::ReadSettings();
    if (settings.roster.isEmpty()) return read;
    std::vector<report::RosterPupil> pupils;
    QString error;
    if (!report::ReadRoster(settings.roster, pupils, error)) {
        read.problem = error;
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
    if (g.scheduled || !QCoreApplication::instance()) return;
    g.scheduled = true;
    g.settled = false;
    auto handover = std::make_shared<Handover>();
    handover->receiver = new QObject();
    g.handover = handover;
    const QString systemFile = g.systemFile, userFile = g.userFile;
    const bool filesReplaced = g.filesReplaced;
    // As the journal: the first zero-time timer fires when the window's
    // modal display has begun to wait, the second after its painting.  The
    // file may lie on a slow share: it is read on a thread of its own.
    QObject* receiver = handover->receiver;
    QTimer::singleShot(0, receiver, [=] {
        QTimer::singleShot(0, receiver, [=] {
            std::thread([=] {
                Read read = ReadList(systemFile, userFile, filesReplaced);
                std::lock_guard<std::mutex> lock(handover->mutex);
                if (!handover->receiver) return;
                QMetaObject::invokeMethod(
                    handover->receiver,
                    [read = std::move(read), offer] {
                        g.settled = true;
                        if (!read.problem.isEmpty()) {
                            std::fprintf(stderr, "school-quiz: class list: %s\n", read.problem.toUtf8().constData());
                            std::fflush(stderr);
                        }
                        if (read.any) platform::Application->Dispatch([&] { offer(read.offer); });
                    },
                    Qt::QueuedConnection);
            }).detach();
        });
    });
}

void StopClassList() {
    if (g.handover) {
        std::lock_guard<std::mutex> lock(g.handover->mutex);
        delete g.handover->receiver;  // with what was posted to it
        g.handover->receiver = nullptr;
    }
    g.handover.reset();
    g.scheduled = false;
    g.settled = false;
}

void UseClassListSettingsFiles(const std::string& systemFile, const std::string& userFile) {
    g.filesReplaced = !systemFile.empty() || !userFile.empty();
    g.systemFile = QString::fromStdString(systemFile);
    g.userFile = QString::fromStdString(userFile);
}

bool ClassListSettled() { return g.settled; }
