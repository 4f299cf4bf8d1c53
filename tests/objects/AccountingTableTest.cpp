// The accounting table: its element, its checks, groups, partial credit, review data, cell
// references in message conditions and the limits of what it reads.
#include <gtest/gtest.h>

#include "objects/RIRAccountingTable.h"
#include "platform/Exception.h"
#include "platform/xmldom/XmlDocument.h"
#include "platform/xmldom/XmlNode.h"
#include "platform/xmldom/XmlParser.h"
#include "problem/CheckingTestSupport.h"

using namespace rir;

namespace {

class AccountingTable : public rirtest::CheckingFixture {
protected:
    void SetUp() override { loadSteps(QStringLiteral("<step name=\"s1\"><rvxml><document><text>one</text></document></rvxml></step>")); }
    TTDXAccountingTable* make(const QString& xml)
    {
        auto* t = new TTDXAccountingTable(&problem.ObjectManager()->Holder());
        t->SetProblem(&problem);
        t->SetName(QStringLiteral("t") + QString::number(++m_count));
        xml::XmlParser parser;
        auto doc = parser.parse(xml.toUtf8());
        t->ReadXML(*doc->documentElement());
        return t;
    }
    static QString written(TTDXAccountingTable& t)
    {
        xml::XmlDocument doc(QStringLiteral("acctable"));
        t.WriteXML(*doc.documentElement());
        return doc.documentElement()->toXml();
    }
    TTDXCheckStatus check(TTDXAccountingTable* t)
    {
        TTDXControlInfo info(nullptr, t, problem.CurrentStep(), QString(), 0, 0);
        const TTDXCheckStatus s = t->CheckAnswer(info);
        lastMessage = info.CheckMessage;
        return s;
    }
    QString lastMessage;

private:
    int m_count = 0;
};

// A one-row table with one input field.
QString fieldTable(const QString& cellAttrs, const QString& tableAttrs = QString())
{
    return QStringLiteral("<acctable %1><columns><col/></columns><rows><row><cell type=\"inputfield\" %2/></row></rows></acctable>")
        .arg(tableAttrs, cellAttrs);
}

// The journal: three lines of one group, each linked to its debit and credit amounts.
const char* const Journal =
    "<acctable allowdollar=\"1\" allownegparen=\"1\" points=\"8\">"
    "<lists><list name=\"acc\"><item text=\"Cash\"/><item text=\"Receivable\"/><item text=\"Revenue\"/></list></lists>"
    "<columns><col widthm=\"12\"/><col/><col/></columns><rows>"
    "<row><cell type=\"inputlist\" list=\"acc\" listitem=\"0\" group=\"je\" links=\"B1,C1\"/>"
    "<cell type=\"inputfield\" text=\"700\"/><cell type=\"inputfield\"/></row>"
    "<row><cell type=\"inputlist\" list=\"acc\" listitem=\"1\" group=\"JE\" links=\"B2,C2\"/>"
    "<cell type=\"inputfield\" text=\"300\"/><cell type=\"inputfield\"/></row>"
    "<row><cell type=\"inputlist\" list=\"acc\" listitem=\"2\" group=\"je\" links=\"B3,C3\"/>"
    "<cell type=\"inputfield\"/><cell type=\"inputfield\" text=\"1000\"/></row>"
    "</rows></acctable>";

} // namespace

TEST_F(AccountingTable, ReadsAndWritesEveryAttribute)
{
    const QString xml = QStringLiteral(
        "<acctable points=\"3\" dlgw=\"200\" dlgh=\"100\" format=\"#,###.##\" allowdollar=\"1\" allownegparen=\"1\" "
        "backcolor=\"clYellow\" bordercolor=\"clRed\" borderwidth=\"2\">"
        "<lists><list name=\"acc\"><item text=\"Cash\"/><item text=\"Sales\"/></list></lists>"
        "<columns><col widthm=\"12.5\" format=\"$#,###\"/><col/></columns>"
        "<rows><row><cell type=\"lookup\" list=\"acc\" listitem=\"1\" group=\"g\" indent=\"2\" conditionalindent=\"1\" "
        "underline=\"double\" bold=\"1\" italic=\"1\" align=\"Right\" showell=\"1\" format=\"#\" fill=\"clAqua\" "
        "bordercolor=\"clBlue\" colspan=\"2\" border=\"1,2,-3,4\"/><cell/></row>"
        "<row><cell type=\"inputfield\" text=\"~x+1\" isnumber=\"1\" ignorenegative=\"1\" links=\"A1\"/>"
        "<cell type=\"inputlist\" list=\"acc\" listitem=\"0\"/></row></rows></acctable>");
    TTDXAccountingTable* t = make(xml);
    ASSERT_EQ(t->ColCount(), 2);
    ASSERT_EQ(t->RowCount(), 2);
    const TTDXAccountingCell* a1 = t->Cell(0, 0);
    ASSERT_TRUE(a1);
    EXPECT_EQ(a1->CellType, ctLookup);
    EXPECT_EQ(a1->Underline, ulDouble);
    EXPECT_EQ(a1->Align, caRight);
    EXPECT_EQ(a1->Border.Top, 1);
    EXPECT_EQ(a1->Border.Left, 2);
    EXPECT_EQ(a1->Border.Bottom, -3);
    EXPECT_EQ(a1->Border.Right, 4);
    EXPECT_EQ(a1->ColSpan, 2);
    EXPECT_EQ(t->Cell(1, 0), nullptr) << "a cell without attributes is an empty slot";
    EXPECT_EQ(a1->LinkOwner(), t->Cell(0, 1));
    EXPECT_EQ(a1->CorrectListText(), QStringLiteral("Sales"));
    EXPECT_DOUBLE_EQ(t->Column(0)->Width, 12.5);
    EXPECT_EQ(t->Cell(0, 1)->EffectiveFormat(), QStringLiteral("$#,###"));
    EXPECT_EQ(t->Cell(1, 1)->EffectiveFormat(), QStringLiteral("#,###.##"));
    EXPECT_EQ(t->FormatTexts(), (QStringList{QStringLiteral("#,###.##"), QStringLiteral("$#,###"), QStringLiteral("#")}));

    // Written and read again, the table writes the same text.
    const QString once = written(*t);
    TTDXAccountingTable* copy = make(once);
    EXPECT_EQ(written(*copy), once);
    EXPECT_TRUE(once.contains(QStringLiteral("border=\"1,2,-3,4\""))) << once.toStdString();
    EXPECT_TRUE(once.contains(QStringLiteral("<cell/>")));
    EXPECT_TRUE(once.contains(QStringLiteral("links=\"A1\"")));

    // A cell whose attributes are all defaults (or unknown) stays a cell when written and read.
    TTDXAccountingTable* plain = make(QStringLiteral(
        "<acctable><columns><col/><col/></columns><rows><row><cell links=\"B1\"/><cell aligo=\"x\"/></row></rows></acctable>"));
    ASSERT_TRUE(plain->Cell(1, 0));
    const QString plainText = written(*plain);
    TTDXAccountingTable* plainCopy = make(plainText);
    ASSERT_TRUE(plainCopy->Cell(1, 0));
    EXPECT_EQ(plainCopy->Cell(1, 0)->LinkOwner(), plainCopy->Cell(0, 0));
    EXPECT_EQ(written(*plainCopy), plainText);
}

TEST_F(AccountingTable, ShapeDefaultsAndColumnWidths)
{
    TTDXAccountingTable* empty = make(QStringLiteral("<acctable/>"));
    EXPECT_EQ(empty->ColCount(), 1);
    EXPECT_EQ(empty->RowCount(), 1);
    EXPECT_EQ(empty->Cell(0, 0), nullptr);
    EXPECT_TRUE(empty->Format.isEmpty());
    EXPECT_FALSE(empty->AllowDollar);
    EXPECT_EQ(empty->Cell(0, 0), nullptr);

    TTDXAccountingTable* early = make(QStringLiteral("<acctable><rows><row><cell text=\"a\"/></row></rows>"
                                                     "<columns><col/><col/></columns></acctable>"));
    ASSERT_EQ(early->ColCount(), 2);
    EXPECT_EQ(early->Cell(0, 0), nullptr) << "rows read before the columns have no slots";
    EXPECT_EQ(early->Cell(1, 0), nullptr);

    TTDXAccountingTable* widths = make(QStringLiteral(
        "<acctable><columns><col width=\"110\" widthm=\"3\"/><col width=\"0\" widthm=\"4\"/><col/><col widthm=\"1e300\"/></columns></acctable>"));
    EXPECT_DOUBLE_EQ(widths->Column(0)->Width, 10);
    EXPECT_DOUBLE_EQ(widths->Column(1)->Width, 4);
    EXPECT_DOUBLE_EQ(widths->Column(2)->Width, 15);
    EXPECT_DOUBLE_EQ(widths->Column(3)->Width, 15) << "a width no grid could draw";
}

TEST_F(AccountingTable, BadBordersFailTheReadingAndBadLinksAreSkipped)
{
    for (const char* border : {"1,2,3", "1,2,x,4"}) {
        auto* t = new TTDXAccountingTable(&problem.ObjectManager()->Holder());
        xml::XmlParser parser;
        auto doc = parser.parse(QStringLiteral("<acctable><columns><col/></columns><rows><row><cell border=\"%1\"/></row></rows></acctable>")
                                    .arg(QString::fromLatin1(border))
                                    .toUtf8());
        EXPECT_THROW(t->ReadXML(*doc->documentElement()), Exception) << border;
    }
    TTDXAccountingTable* t = make(QStringLiteral(
        "<acctable><columns><col/><col/></columns><rows><row><cell text=\"a\" links=\"B1,1B,Z9,A,B99999999999,B2,A1\"/>"
        "<cell text=\"b\"/></row><row><cell text=\"c\" links=\"B1\"/><cell/></row></rows></acctable>"));
    // B1 went to A2 (a cell has one owner); A1 itself is no link; the rest do not name cells.
    EXPECT_EQ(t->Cell(0, 0)->LinkCount(), 0);
    ASSERT_EQ(t->Cell(0, 1)->LinkCount(), 1);
    EXPECT_EQ(t->Cell(1, 0)->LinkOwner(), t->Cell(0, 1));
}

TEST_F(AccountingTable, AddressesAndTheirErrors)
{
    EXPECT_EQ(TTDXAccountingTable::ParseAddress(QStringLiteral("b3")), std::make_pair(1, 2));
    EXPECT_FALSE(TTDXAccountingTable::ParseAddress(QStringLiteral("A")).has_value());
    try {
        TTDXAccountingTable::ParseAddress(QStringLiteral("13"));
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("First character of cell address must be A-Z"));
    }
    try {
        TTDXAccountingTable::ParseAddress(QStringLiteral("A1x"));
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Invalid cell row number"));
    }
    EXPECT_EQ(TTDXAccountingTable::AddressText(2, 9), QStringLiteral("C10"));
}

TEST_F(AccountingTable, ChecksOneAmountAsItIsShown)
{
    struct Case {
        const char* cell;
        const char* table;
        const char* response;
        TTDXCheckStatus status;
    };
    const Case cases[] = {
        {"text=\"1234.567\" format=\"(#,###)\"", "", "1,235", csCorrect},
        {"text=\"1234.567\" format=\"(#,###)\"", "", "1234.567", csWrong},
        {"text=\"500\" ignorenegative=\"1\"", "", "-500", csCorrect},
        {"text=\"500\"", "", "-500", csWrong},
        {"text=\"-500\"", "allownegparen=\"1\"", "(500)", csCorrect},
        {"text=\"-500\"", "", "(500)", csWrongWithMessage},
        {"text=\"5\"", "allowdollar=\"1\"", "$5", csCorrect},
        {"text=\"5\"", "", "$5", csWrongWithMessage},
        {"text=\"0.5\"", "", ".5", csWrongWithMessage},
        {"text=\"0.5\" format=\".##\"", "", ".5", csCorrect},
        {"text=\"5\"", "", "five", csWrongWithMessage},
        {"text=\"5\"", "", "", csNoAnswer},
        {"", "", "", csCorrect},
        {"", "", "3", csWrong},
        {"text=\"5\"", "", "1" "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
                            "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
                            "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
                            "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000",
         csWrong},
        {"text=\"1e400\" format=\"#\"", "", "5", csWrong},
        {"text=\"5\" format=\"&lt;&amp;&quot;'\\%#E##########################################\"", "", "5", csCorrect},
    };
    for (const Case& c : cases) {
        TTDXAccountingTable* t = make(fieldTable(QString::fromLatin1(c.cell), QString::fromLatin1(c.table)));
        t->Cell(0, 0)->Response = QString::fromLatin1(c.response);
        EXPECT_EQ(check(t), c.status) << c.cell << " / " << c.response;
        if (c.status == csWrongWithMessage) {
            EXPECT_EQ(lastMessage, QStringLiteral("The value entered is not a valid number."));
            EXPECT_EQ(t->WrongCell, t->Cell(0, 0));
        }
    }
}

// A correct amount that cannot be worked out (it does not read, it divides by zero) grades no
// typed amount, with diagnostics or without: the check ends as a failure said already (the
// object manager tells the student so), the table not correct and its score 0. An empty table
// is still unanswered.
TEST_F(AccountingTable, AnAmountThatCannotBeWorkedOutGradesNothing)
{
    for (const char* amount : {"1+", "1/0"}) {
        for (bool diagnostics : {false, true}) {
            problem.AuthorDiagnostics = diagnostics;
            TTDXAccountingTable* t = make(fieldTable(QStringLiteral("text=\"%1\"").arg(QLatin1String(amount))));
            t->Points = 4;
            EXPECT_EQ(check(t), csNoAnswer) << amount;
            t->Cell(0, 0)->Response = QStringLiteral("5");
            EXPECT_THROW(check(t), ELoggedFailure) << amount;
            EXPECT_FALSE(t->Correct) << amount;
            EXPECT_EQ(t->Score, 0) << amount;
            EXPECT_TRUE(t->AmountNotWorkedOut) << amount;
        }
    }
}

TEST_F(AccountingTable, GroupRowsMayComeInAnyOrderAndTheirAmountsFollow)
{
    TTDXAccountingTable* t = make(QString::fromLatin1(Journal));
    // Receivable first, then Cash, each with its own amount; the revenue line is right.
    t->Cell(0, 0)->ChosenItem = 1;
    t->Cell(1, 0)->Response = QStringLiteral("300");
    t->Cell(0, 1)->ChosenItem = 0;
    t->Cell(1, 1)->Response = QStringLiteral("700");
    t->Cell(0, 2)->ChosenItem = 2;
    t->Cell(2, 2)->Response = QStringLiteral("1,000");
    EXPECT_EQ(check(t), csCorrect);
    EXPECT_TRUE(t->Correct);
    EXPECT_DOUBLE_EQ(t->Score, 8);
    EXPECT_EQ(t->Cell(0, 0)->MatchedCell, t->Cell(0, 1));
    EXPECT_EQ(t->Cell(1, 0)->MatchedCell, t->Cell(1, 1)) << "the amount follows its account";
    EXPECT_EQ(t->Cell(1, 1)->MatchedBy, t->Cell(1, 0));

    // Swapping the amounts only: both lines' amounts are wrong; 4 of 6 graded cells right.
    t->Cell(1, 0)->Response = QStringLiteral("700");
    t->Cell(1, 1)->Response = QStringLiteral("300");
    EXPECT_EQ(check(t), csWrong);
    EXPECT_FALSE(t->Correct);
    EXPECT_DOUBLE_EQ(t->Score, 8.0 * 4 / 6);

    // An account typed twice: the second line takes the remaining slot and is wrong.
    t->Cell(0, 0)->ChosenItem = 0;
    t->Cell(0, 1)->ChosenItem = 0;
    t->Cell(1, 0)->Response = QStringLiteral("700");
    check(t);
    EXPECT_TRUE(t->Cell(0, 0)->CheckedCorrect);
    EXPECT_FALSE(t->Cell(0, 1)->CheckedCorrect);
    EXPECT_EQ(t->Cell(0, 1)->MatchedCell, t->Cell(0, 1));
}

TEST_F(AccountingTable, PartialCreditCountsOnlyGradedCells)
{
    TTDXAccountingTable* t = make(QStringLiteral(
        "<acctable points=\"8\"><columns><col/><col/><col/><col/><col/></columns><rows><row>"
        "<cell type=\"inputfield\" text=\"1\"/><cell type=\"inputfield\" text=\"2\"/><cell type=\"inputfield\" text=\"3\"/>"
        "<cell type=\"inputfield\" text=\"4\"/><cell type=\"inputfield\"/></row></rows></acctable>"));
    EXPECT_EQ(t->GetDefaultPoints(), 4);
    for (int c = 0; c < 4; ++c)
        t->Cell(c, 0)->Response = QString::number(c == 3 ? 9 : c + 1);
    EXPECT_EQ(check(t), csWrong);
    EXPECT_DOUBLE_EQ(t->Score, 6);
    // Typing into the cell without an answer makes it graded and wrong: 3 of 5.
    t->Cell(4, 0)->Response = QStringLiteral("1");
    check(t);
    EXPECT_DOUBLE_EQ(t->Score, 8.0 * 3 / 5);

    // A table whose cells have no answers is never empty and is right while nothing is typed.
    TTDXAccountingTable* blank = make(fieldTable(QString()));
    TTDXControlInfo info(nullptr, blank, problem.CurrentStep(), QString(), 0, 0);
    EXPECT_FALSE(blank->IsEmpty(info));
    EXPECT_EQ(blank->GetDefaultPoints(), 0);
    EXPECT_EQ(check(blank), csCorrect);
    EXPECT_DOUBLE_EQ(blank->Score, 0);
}

TEST_F(AccountingTable, ReviewDataBothWaysAndForCellsThatDoNotExist)
{
    TTDXAccountingTable* t = make(QString::fromLatin1(Journal));
    t->Cell(0, 0)->ChosenItem = 2;
    t->Cell(1, 0)->Response = QStringLiteral("-5");
    xml::XmlDocument doc(QStringLiteral("review"));
    auto data = t->WriteReviewData(*doc.documentElement());
    ASSERT_TRUE(data);
    EXPECT_EQ(data->toXml(),
              QStringLiteral("<data><cell value=\"2\" row=\"0\" col=\"0\"/><cell value=\"-5\" row=\"0\" col=\"1\"/>"
                             "<cell value=\"-1\" row=\"1\" col=\"0\"/><cell value=\"-1\" row=\"2\" col=\"0\"/></data>"));

    TTDXAccountingTable* back = make(QString::fromLatin1(Journal));
    back->ReadReviewData(*data);
    EXPECT_TRUE(back->ReviewLoaded);
    EXPECT_EQ(back->Cell(0, 0)->ChosenItem, 2);
    EXPECT_EQ(back->Cell(1, 0)->Response, QStringLiteral("-5"));

    xml::XmlParser parser;
    auto bad = parser.parse(QByteArrayLiteral(
        "<data><cell value=\"x\" row=\"99\" col=\"0\"/><cell value=\"x\" row=\"-1\" col=\"-1\"/><cell value=\"x\" row=\"0\" col=\"99999999999\"/>"
        "<CELL value=\"7\" row=\"1\" col=\"0\"/><cell value=\"zz\" row=\"0\" col=\"1\"/><cell value=\"-9\" row=\"2\" col=\"0\"/>"
        "<cell row=\"a\" col=\"b\"/></data>"));
    back->ReadReviewData(*bad->documentElement());
    EXPECT_EQ(back->Cell(1, 0)->Response, QStringLiteral("zz"));
    EXPECT_EQ(back->Cell(0, 1)->ChosenItem, 7);
    EXPECT_EQ(back->Cell(0, 1)->ResponseListText(), QString()) << "a pick outside the list shows nothing";
    EXPECT_EQ(back->Cell(0, 2)->ChosenItem, -1);
    TTDXControlInfo info(nullptr, back, problem.CurrentStep(), QString(), 0, 0);
    EXPECT_EQ(back->CheckAnswer(info), csWrong);
}

TEST_F(AccountingTable, MessageConditionsAskCellsByAddress)
{
    TTDXAccountingTable* t = make(QString::fromLatin1(Journal).replace(
        QStringLiteral("</acctable>"),
        QStringLiteral("<msgwrong><expr>@A1.iswrong</expr></msgwrong><msgwrong><expr>@B1.abs = 300</expr></msgwrong>"
                       "<msgwrong><expr>@A1 = \"Receivable\"</expr></msgwrong><msgwrong><expr>@A1.foo</expr></msgwrong>"
                       "<msgwrong><expr>@Q9 = 1</expr></msgwrong><msgwrong><expr>@C1 = 0</expr></msgwrong></acctable>")));
    ASSERT_EQ(t->MsgWrongCount(), 6);
    t->Cell(0, 0)->ChosenItem = 1;
    t->Cell(1, 0)->Response = QStringLiteral("300");
    check(t);
    // Slot A1 (Cash) was answered by nobody in the right place: its MatchedBy is the line that chose Cash.
    EXPECT_TRUE(t->MsgWrong(0)->IsConditionTrue());
    EXPECT_TRUE(t->MsgWrong(1)->IsConditionTrue()) << "abs asks the cell itself";
    EXPECT_FALSE(t->MsgWrong(3)->IsConditionTrue()) << "an unknown property fails when parsed";
    EXPECT_FALSE(t->MsgWrong(4)->IsConditionTrue()) << "an address outside the table raises";
    EXPECT_TRUE(t->MsgWrong(5)->IsConditionTrue()) << "an empty amount is 0";
    try {
        t->CellReferenceValue(QStringLiteral("A1"), QString());
    } catch (...) {
        FAIL();
    }
    // Slot B2 is answered by the amount of the line that chose its account.
    EXPECT_EQ(t->CellReferenceValue(QStringLiteral("@B2"), QString()).toDouble(), 300);
    t->Cell(1, 1)->Response = QStringLiteral("1,250");
    t->MatchGroups();
    EXPECT_DOUBLE_EQ(t->CellReferenceValue(QStringLiteral("B2"), QStringLiteral("abs")).toDouble(), 1250);
    EXPECT_EQ(t->CellReferenceValue(QStringLiteral("A"), QString()).toText(), QString());
}

TEST_F(AccountingTable, InstructionTextsFollowTheInputCells)
{
    QString text;
    make(QString::fromLatin1(Journal))->GetHelpText(nullptr, text);
    EXPECT_EQ(text, QStringLiteral("Choose from any list or enter any number in the input fields, then click Check Answer."));
    TTDXAccountingTable* fields = make(fieldTable(QString()));
    fields->GetHelpText(nullptr, text);
    EXPECT_EQ(text, QStringLiteral("Enter any number in the edit fields, then click Check Answer."));
    problem.TestMode = true;
    fields->GetHelpText(nullptr, text);
    EXPECT_EQ(text, QStringLiteral("Enter any number in the edit fields, then click \"Next Question\" or \"Previous Question.\""));
    TTDXAccountingTable* texts = make(QStringLiteral("<acctable><columns><col/></columns><rows><row><cell text=\"x\"/></row></rows></acctable>"));
    texts->GetHelpText(nullptr, text);
    EXPECT_TRUE(text.isEmpty());
    std::vector<TTDXNamedObject*> both{fields, make(QString::fromLatin1(Journal))};
    fields->GetHelpText(&both, text);
    EXPECT_EQ(text, QStringLiteral("Choose from any list or enter any number in the input fields, then click \"Next Question.\""));
}

TEST_F(AccountingTable, HugeTablesAreRefusedClearly)
{
    QString cols, row;
    for (int i = 0; i < 1000; ++i)
        cols += QStringLiteral("<col/>");
    auto* t = new TTDXAccountingTable(&problem.ObjectManager()->Holder());
    xml::XmlParser parser;
    auto doc = parser.parse((QStringLiteral("<acctable><columns>") + cols + QStringLiteral("</columns></acctable>")).toUtf8());
    try {
        t->ReadXML(*doc->documentElement());
        FAIL();
    } catch (const Exception& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("at most"))) << e.message().toStdString();
    }
    // Through the object manager a refused table is dropped with a warning.
    EXPECT_NO_THROW(problem.LoadFromBytes((QStringLiteral("<rir><objects><acctable name=\"big\"><columns>") + cols
                                           + QStringLiteral("</columns><rows><row/></rows></acctable></objects></rir>"))
                                              .toUtf8()));
    EXPECT_EQ(problem.FindObject(QStringLiteral("big")), nullptr);
}
