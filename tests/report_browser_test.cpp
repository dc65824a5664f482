// SPDX-License-Identifier: GPL-3.0-or-later
// How the tests read a page in the browser: with script switched off.  The
// report's page holds no script of its own; one planted in it by a typed
// name would run, and its alert() would hold headless Chromium until the
// test's bound.  Read with script off, such a page is read at once, as
// written.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include "tests/support/report_test.h"

namespace {

// A page written by hand whose script, where it ran, would change the text
// and then wait for the alert to be dismissed, which nobody does.
const char kPlanted[] = "<!DOCTYPE html>\n"
                        "<html lang=\"ru\"><head><meta charset=\"utf-8\"><title>Журнал</title></head>\n"
                        "<body><p class=\"pupil\">Иванова Маша</p>\n"
                        "<script>document.querySelector(\".pupil\").textContent = \"script ran\"; alert(1);</script>\n"
                        "</body></html>\n";

constexpr qint64 kFewSecondsMs = 15000;

TEST(PageInTheBrowser, APlantedScriptNeverRunsAndThePageIsReadAtOnce) {
    QTemporaryDir dir;
    const QString page = dir.filePath(QStringLiteral("planted.html"));
    {
        QFile file(page);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kPlanted);
    }
    QElapsedTimer took;
    took.start();
    const QJsonObject dom = reporttest::DumpDom(page);
    EXPECT_LT(took.elapsed(), kFewSecondsMs) << "the DOM";
    EXPECT_EQ(reporttest::Texts(dom, QStringLiteral("p"), QStringLiteral("pupil")), QStringList{u"Иванова Маша"_qs});

    took.restart();
    const QString pdf = dir.filePath(QStringLiteral("planted.pdf"));
    ASSERT_TRUE(reporttest::PrintToPdf(page, pdf));
    EXPECT_LT(took.elapsed(), kFewSecondsMs) << "the printout";
    const QStringList sheets = reporttest::PdfSheets(pdf);
    ASSERT_EQ(sheets.size(), 1);
    EXPECT_TRUE(sheets[0].contains(u"Иванова Маша"_qs)) << sheets[0].toStdString();
    EXPECT_FALSE(sheets[0].contains(u"script ran"_qs));

    took.restart();
    const QString png = dir.filePath(QStringLiteral("planted.png"));
    EXPECT_TRUE(reporttest::Screenshot(page, png, 400, 300));
    EXPECT_LT(took.elapsed(), kFewSecondsMs) << "the screenshot";
}

}  // namespace
