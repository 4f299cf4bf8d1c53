/*
 * Checks that SystemPaper picks a page size from two callbacks in PaperSources: one looks up
 * environment variables, one returns the system paper file's contents. The table shows the order.
 * PAPERSIZE comes first, then LC_ALL, then LC_PAPER, then the paper file, then LANG, and Letter is
 * the fallback. A value that step cannot place (an unknown size, the C locale) falls through to
 * the next step, and the file's comment and blank lines and surrounding blanks are skipped.
 */
#include "platform/printing/SystemPaper.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace rir;

TEST(SystemPaper, TheEnvironmentThenTheSystemsPaperFileChooseThePaper)
{
    struct Row {
        const char* what;
        std::map<std::string, QString> env;
        QString paperFile;
        QPageSize::PageSizeId paper;
    };
    const Row rows[] = {
        {"nothing set", {}, {}, QPageSize::Letter},
        {"the paper file", {}, QStringLiteral("# the system's paper\n\n  a4  \n"), QPageSize::A4},
        {"an unknown paper file", {}, QStringLiteral("foolscap\n"), QPageSize::Letter},
        {"LC_PAPER", {{"LC_PAPER", QStringLiteral("de_DE.UTF-8")}}, {}, QPageSize::A4},
        {"LC_ALL", {{"LC_ALL", QStringLiteral("fr_FR@euro")}}, QStringLiteral("letter"), QPageSize::A4},
        {"LC_ALL over LC_PAPER", {{"LC_ALL", QStringLiteral("en_US.UTF-8")}, {"LC_PAPER", QStringLiteral("de_DE")}},
         QStringLiteral("a4"), QPageSize::Letter},
        {"a Letter country", {{"LC_PAPER", QStringLiteral("es_MX.UTF-8")}}, QStringLiteral("a4"), QPageSize::Letter},
        {"LC_ALL=C leaves it to the file", {{"LC_ALL", QStringLiteral("C.UTF-8")}}, QStringLiteral("a4"),
         QPageSize::A4},
        {"the paper file over LANG", {{"LANG", QStringLiteral("en_US.UTF-8")}}, QStringLiteral("a4"), QPageSize::A4},
        {"LANG without a file", {{"LANG", QStringLiteral("de_AT.UTF-8")}}, {}, QPageSize::A4},
        {"PAPERSIZE first", {{"PAPERSIZE", QStringLiteral("Legal")}, {"LC_ALL", QStringLiteral("de_DE")}},
         QStringLiteral("a4"), QPageSize::Legal},
        {"an unknown PAPERSIZE", {{"PAPERSIZE", QStringLiteral("huge")}, {"LC_PAPER", QStringLiteral("nl_NL")}}, {},
         QPageSize::A4},
    };
    for (const Row& r : rows) {
        PaperSources sources;
        // A variable absent from the row's map comes back as a null QString, which counts as
        // unset.
        sources.env = [&r](const char* name) {
            const auto it = r.env.find(name);
            return it == r.env.end() ? QString() : it->second;
        };
        sources.paperFile = [&r] { return r.paperFile; };
        EXPECT_EQ(SystemPaper(sources), r.paper) << r.what;
    }
    // Sources with no callbacks at all still give Letter.
    EXPECT_EQ(SystemPaper(PaperSources{}), QPageSize::Letter);
}
