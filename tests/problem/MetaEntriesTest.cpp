// The meta entries of a problem: lookups by name without regard to case as entries are
// added, replaced and removed, and documents with very many entries (each line no larger than
// its text).
#include "ProblemTestSupport.h"

#include "problem/RIRProblem.h"

using namespace rir;
using rirtest::loadText;

TEST(MetaEntries, LookupsFollowTheEntries)
{
    TTDXProblem p;
    loadText(p, QStringLiteral(R"(<rir><meta name="qtype" value="numeric"/><meta name="Author" value="x"/>)"
                               R"(<meta name="QTYPE" value="symbolic"/><meta name="notes" value="n"/></rir>)"));
    EXPECT_EQ(p.MetaData(), (QStringList{QStringLiteral("QTYPE=symbolic"), QStringLiteral("Author=x"), QStringLiteral("notes=n")}));
    EXPECT_EQ(p.MetaValue(QStringLiteral("qType")), QStringLiteral("symbolic"));

    // Entries after a removed one are still found; a removed one is not.
    p.RemoveMetaValue(QStringLiteral("AUTHOR"));
    EXPECT_EQ(p.MetaValue(QStringLiteral("author")), QString());
    EXPECT_EQ(p.MetaValue(QStringLiteral("notes")), QStringLiteral("n"));
    p.SetMetaValue(QStringLiteral("Notes"), QStringLiteral("m"));
    p.SetMetaValue(QStringLiteral("added"), QStringLiteral("1"));
    EXPECT_EQ(p.MetaData(), (QStringList{QStringLiteral("QTYPE=symbolic"), QStringLiteral("Notes=m"), QStringLiteral("added=1")}));
    EXPECT_EQ(p.MetaValue(QStringLiteral("ADDED")), QStringLiteral("1"));

    // Lines changed through the list itself are found; of two lines of a name the first counts.
    p.MetaData().prepend(QStringLiteral("first=0"));
    p.MetaData() << QStringLiteral("first=2");
    EXPECT_EQ(p.MetaValue(QStringLiteral("First")), QStringLiteral("0"));
    EXPECT_EQ(p.MetaValue(QStringLiteral("notes")), QStringLiteral("m"));

    // A new document starts without them.
    loadText(p, QStringLiteral("<rir/>"));
    EXPECT_EQ(p.MetaValue(QStringLiteral("first")), QString());
    EXPECT_TRUE(p.MetaData().isEmpty());
}

TEST(MetaEntries, AHundredThousandEntriesLoad)
{
    QByteArray doc = "<rir>";
    for (int i = 0; i < 100000; ++i)
        doc += "<meta name=\"m" + QByteArray::number(i) + "\" value=\"" + QByteArray::number(i) + "\"/>";
    doc += "<meta name=\"M5\" value=\"again\"/></rir>";
    TTDXProblem p;
    p.LoadFromBytes(doc);
    EXPECT_EQ(p.MetaData().size(), 100000);
    EXPECT_EQ(p.MetaValue(QStringLiteral("m99999")), QStringLiteral("99999"));
    EXPECT_EQ(p.MetaValue(QStringLiteral("m5")), QStringLiteral("again"));
    // Each line holds its own characters, not the room of the buffer its name was read into
    // (a hundred thousand of those took hundreds of megabytes).
    qsizetype held = 0, used = 0;
    for (const QString& line : p.MetaData()) {
        held += line.capacity();
        used += line.size();
    }
    EXPECT_LT(held, 2 * used);
}
