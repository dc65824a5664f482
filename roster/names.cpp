// SPDX-License-Identifier: GPL-3.0-or-later
#include "roster/names.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

#include "roster/matching.h"

namespace report {

namespace {

// Builds a lookup from typed words to given names. AddText parses lines into parallel per-name
// lists and two hashes, one from a name's key to its index, one from each word's key to the names
// it may mean. The lookups read those hashes. Standard fills one shared table on first use, so the
// folders and the QCoreApplication must be set up before that.
constexpr const char* kFileName = "given-names.txt";

QStringList& Folders() {
    static QStringList folders;
    return folders;
}

}  // namespace

// Names, keys and forms grow together, so one index serves all three. A name met again in a later
// file keeps its first spelling and index.
int GivenNames::NameIndex(const QString& key, const QString& written) {
    if (const auto found = byKey_.constFind(key); found != byKey_.cend()) return *found;
    const int index = int(names_.size());
    names_.push_back(written);
    nameKeys_.push_back(key);
    forms_.emplace_back();
    byKey_.insert(key, index);
    return index;
}

void GivenNames::AddText(QStringView text) {
    static const QRegularExpression separators(QStringLiteral("[\\s,;]+"));
    for (const QStringView line : text.split(u'\n')) {
        const QString trimmed = line.trimmed().toString();
        if (trimmed.isEmpty() || trimmed.startsWith(u'#')) continue;
        const QStringList words = trimmed.split(separators, Qt::SkipEmptyParts);
        const int name = NameIndex(NameKey(words.front()), words.front());
        // The first word is included, so a name also means itself. «Кира» on its own line and
        // among the forms of «Кирилл» ends with two meanings.
        for (const QString& word : words) {
            const QString key = NameKey(word);
            std::vector<int>& meant = meanings_[key];
            if (std::find(meant.begin(), meant.end(), name) == meant.end()) meant.push_back(name);
            // Compares spellings, not keys: a variant with the name's own key is still listed as a
            // form.
            if (word != words.front() && !forms_[std::size_t(name)].contains(word)) forms_[std::size_t(name)] << word;
        }
    }
}

bool GivenNames::AddFile(const QString& path) {
    QFile file(path);
    if (!file.exists()) return true;
    if (!file.open(QIODevice::ReadOnly)) return false;
    AddText(QString::fromUtf8(file.readAll()));
    return true;
}

const std::vector<int>& GivenNames::Meanings(QStringView word) const {
    // Static, because the function returns a reference that must outlive the call.
    static const std::vector<int> none;
    const auto found = meanings_.constFind(NameKey(word));
    return found == meanings_.cend() ? none : *found;
}

std::vector<int> GivenNames::Registered(QStringView word) const {
    // A name of the table wins over its use as a form, so «Кира» gives one index here though
    // Meanings gives two.
    if (const auto name = byKey_.constFind(NameKey(word)); name != byKey_.cend()) return {*name};
    return Meanings(word);
}

QString GivenNames::Canonical(QStringView word) const {
    const QString key = NameKey(word);
    const auto found = meanings_.constFind(key);
    if (found == meanings_.cend() || found->size() != 1) return key;
    return nameKeys_[std::size_t(found->front())];
}

QStringList GivenNames::InstalledFiles() {
    QStringList files;
    // applicationDirPath needs an application object; without one the list is empty.
    if (!QCoreApplication::instance()) return files;
    const QDir share(QCoreApplication::applicationDirPath() + QStringLiteral("/../share"));
    for (const char* folder : {"school-quiz-teacher", "school-quiz"})
        files << share.absoluteFilePath(QString::fromLatin1(folder) + u'/' + QString::fromLatin1(kFileName));
    return files;
}

void GivenNames::SetFolders(const QStringList& folders) { Folders() = folders; }

void GivenNames::SetFoldersOfSettings(const QString& systemFile, const QString& userFile) {
    SetFolders({QFileInfo(systemFile).absolutePath(), QFileInfo(userFile).absolutePath()});
}

const GivenNames& GivenNames::Standard() {
    static const GivenNames table = [] {
        GivenNames names;
        for (const QString& file : InstalledFiles())
            if (QFileInfo::exists(file)) {
                names.AddFile(file);
                // Only the first installed file found is read, while every settings folder below
                // adds to it.
                break;
            }
        for (const QString& folder : Folders()) names.AddFile(QDir(folder).absoluteFilePath(QString::fromLatin1(kFileName)));
        return names;
    }();
    return table;
}

}  // namespace report
