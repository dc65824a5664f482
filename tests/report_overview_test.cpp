// SPDX-License-Identifier: GPL-3.0-or-later
// A school's or district's journal of many classes: with -o naming a
// folder, an overview of one line a class and each class's own page beside
// it, read by headless Chromium; a class's page the same size whatever the
// number of classes beside it.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <vector>

#include "tests/support/report_test.h"

namespace {

using reporttest::Attr;
using reporttest::ByClass;
using reporttest::Element;
using reporttest::Spaced;
using reporttest::Text;
using reporttest::Texts;

// `classes` classes of `pupils` pupils, each with `runs` attempts a day
// apart from 01.09.2026 (their mistakes differ by pupil), and Вова's
// attempts of no class.
std::vector<sample::RunRow> School(int classes, int pupils, int runs) {
    std::vector<sample::RunRow> all;
    for (int c = 0; c < classes; ++c) {
        const QString className = QString::number(1 + c / 3) + QString(QChar(u"АБВ"[c % 3]));
        for (int p = 0; p < pupils; ++p)
            for (int r = 0; r < runs; ++r) {
                std::vector<int> wrong;
                for (int w = 0; w < (p + r) % 5; ++w) wrong.push_back(1 + (w * 7 + p) % 20);
                all.push_back(sample::RunWithMistakes(
                    u"Ученик"_qs + QString::number(p), u"Фамилия"_qs + QString::number(p), className,
                    QDateTime(QDate(2026, 9, 1).addDays(r), QTime(7, c % 50, p % 60), Qt::UTC), wrong, unsigned(p * 31 + r)));
            }
    }
    all.push_back(sample::RunWithMistakes(u"Вова"_qs, u"Белов"_qs, u"0"_qs,
                                          QDateTime(QDate(2026, 9, 2), QTime(8, 0), Qt::UTC), {1}, 7));
    return all;
}

TEST(ReportOverview, ManyClassesGiveAnOverviewAndAPageOfEachClass) {
    reporttest::Workspace space;
    const QString journal = space.Journal(u"school.sqlite"_qs, School(14, 3, 2));
    const QString folder = space.Path(u"pages"_qs);
    const reporttest::Result made = space.Report({u"--journal"_qs, journal, u"-o"_qs, folder + u'/'});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    EXPECT_EQ(QFileInfo(folder).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions())
        << "the pages hold children's names";
    const Element overview = reporttest::DumpDom(QDir(folder).filePath(u"index.html"_qs));
    const auto lines = ByClass(overview, u"tr"_qs, u"class-line"_qs);
    QStringList names;
    for (const Element& line : lines) names << Texts(line, u"td"_qs, u"class-name"_qs).value(0);
    // By number, then letter: 1А … 5Б, no class last.
    EXPECT_EQ(names, (QStringList{u"1А"_qs, u"1Б"_qs, u"1В"_qs, u"2А"_qs, u"2Б"_qs, u"2В"_qs, u"3А"_qs, u"3Б"_qs, u"3В"_qs,
                                  u"4А"_qs, u"4Б"_qs, u"4В"_qs, u"5А"_qs, u"5Б"_qs, u"Без класса"_qs}));
    ASSERT_EQ(lines.size(), 15u);
    // Each line: pupils, attempts, share right, who needs help; and its page.
    EXPECT_EQ(Texts(lines[0], u"td"_qs, u"pupils"_qs), QStringList{u"3"_qs});
    EXPECT_EQ(Texts(lines[0], u"td"_qs, u"attempts"_qs), QStringList{u"6"_qs});
    for (const Element& line : lines) {
        const auto links = reporttest::FindAll(line, [](const Element& e) { return e.value(u"tag"_qs).toString() == u"a"; });
        ASSERT_EQ(links.size(), 1u);
        const QString page = QDir(folder).filePath(Attr(links[0], "href"));
        ASSERT_TRUE(QFile::exists(page)) << page.toStdString();
        const Element dom = reporttest::DumpDom(page);
        const auto sections = ByClass(dom, u"section"_qs, u"class"_qs);
        ASSERT_EQ(sections.size(), 1u) << "one class a page";
        const QString name = Texts(line, u"td"_qs, u"class-name"_qs).value(0);
        EXPECT_EQ(Texts(sections[0], u"h2"_qs, {}).value(0), name == u"Без класса" ? name : u"Класс "_qs + name);
        const auto count = ByClass(dom, u"p"_qs, u"help-count"_qs);
        ASSERT_EQ(count.size(), 1u);
        EXPECT_EQ(Attr(count[0], "data-count"), Attr(line, "data-needing"));
        const auto back = reporttest::FindAll(ByClass(dom, u"p"_qs, u"back"_qs).at(0),
                                              [](const Element& e) { return e.value(u"tag"_qs).toString() == u"a"; });
        ASSERT_EQ(back.size(), 1u);
        EXPECT_EQ(Attr(back[0], "href"), u"index.html"_qs);
    }
}

TEST(ReportOverview, AClassPageIsTheSameSizeWhateverTheClassesBesideIt) {
    reporttest::Workspace space;
    qint64 sizes[2] = {};
    int overviews[2] = {};
    const int classes[2] = {3, 60};
    for (int i = 0; i < 2; ++i) {
        const QString journal = space.Journal(QStringLiteral("school%1.sqlite").arg(i), School(classes[i], 25, 4));
        const QString folder = space.Path(QStringLiteral("pages%1").arg(i));
        const reporttest::Result made = space.Report({u"--journal"_qs, journal, u"-o"_qs, folder + u'/'});
        ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
        sizes[i] = QFileInfo(QDir(folder).filePath(u"001-1А.html"_qs)).size();
        overviews[i] = int(QFileInfo(QDir(folder).filePath(u"index.html"_qs)).size());
    }
    ASSERT_GT(sizes[0], 0);
    // The page names the journal and the count of all attempts, nothing else of the others.
    EXPECT_LT(std::abs(sizes[1] - sizes[0]), 64) << sizes[0] << " against " << sizes[1];
    // The overview grows by a line a class: a few hundred bytes.
    const double perClass = double(overviews[1] - overviews[0]) / (classes[1] - classes[0]);
    EXPECT_LT(perClass, 600) << perClass;
}

}  // namespace
