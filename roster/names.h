// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Russian given names and the everyday forms children type for them: the
// register writes «Мария», «Дмитрий», «Пётр», the pupil types «Маша»,
// «Дима», «Петя».  Read from a plain text file (resources/names/
// given-names.txt, installed beside each program): one name a line, the
// name first, then its forms, separated by blanks or commas; '#' begins a
// comment line.  A file of the same form named given-names.txt in a
// settings folder adds its names and forms to the installed ones.

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <vector>

namespace report {

class GivenNames {
public:
    // Adds the names of a file's text.
    void AddText(QStringView text);
    // Adds the names of a file; false when it exists but cannot be read.
    // A missing file adds nothing.
    bool AddFile(const QString& path);

    // The names (indexes into Names()) a word may mean, compared by
    // NameKey: a name means itself, a form each name it is written under
    // («Саша»: Александр and Александра); empty for a word of no line.
    const std::vector<int>& Meanings(QStringView word) const;
    // The names a register's first name is: itself when it is a name of
    // the table («Кира», though also a form of Кирилл), else those it is a
    // form of («Софья»: София).
    std::vector<int> Registered(QStringView word) const;
    // The word for matching: the key of the one name it means, or its own
    // key when it means none or several.
    QString Canonical(QStringView word) const;

    // The names as the file writes them, and each one's forms.
    const std::vector<QString>& Names() const { return names_; }
    const QStringList& FormsOf(int name) const { return forms_[std::size_t(name)]; }

    // The table the programs match by: the installed file, then a
    // given-names.txt in each of `folders` (the administrator's settings
    // folder, then the user's).  Read at its first use; SetFolders before
    // that.
    static const GivenNames& Standard();
    static void SetFolders(const QStringList& folders);
    // The same, given the settings files whose folders hold them.
    static void SetFoldersOfSettings(const QString& systemFile, const QString& userFile);
    // Where the installed file is looked for: beside the program
    // (../share/school-quiz*/), which is also where the build tree puts it.
    static QStringList InstalledFiles();

private:
    int NameIndex(const QString& key, const QString& written);
    std::vector<QString> names_;
    std::vector<QString> nameKeys_;
    std::vector<QStringList> forms_;
    QHash<QString, int> byKey_;                  // a name's key -> into names_
    QHash<QString, std::vector<int>> meanings_;  // a word's key -> the names
};

}  // namespace report
