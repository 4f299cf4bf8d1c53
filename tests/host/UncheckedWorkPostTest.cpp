// What the student typed or drew in a homework item and never checked goes with the post made
// when the item is left (the window closed, another item opened): an essay's text and a
// drawing made under the graph, with the not-complete code and the tries as they were; saved
// work the student did not touch still goes back byte for byte.
#include "AssignmentSupport.h"

#include "common/GraphClicks.h"
#include "common/ShownControls.h"
#include "graph/FormGraphPalette.h"
#include "graphobjects/RIRXYGraph.h"
#include "equation/RIREqLabel.h"
#include "objects/RIREssay.h"
#include "platform/richview/RichViewEdit.h"

#include <QFile>
#include <QTest>

#include <functional>

using namespace rir;
using namespace rirtest;

namespace {

QByteArray essayProblem()
{
    return "<rir><objects><essay name=\"why\"/></objects><windows><window name=\"w\"><step name=\"a\"><rvxml><document>"
           "<text>Why does a triangle have three corners?</text><control>why</control></document></rvxml></step>"
           "</window></windows><layout type=\"full\"><frame window=\"w\"/></layout>"
           "<controller><display step=\"a\"/></controller></rir>";
}

QByteArray drawingProblem()
{
    QFile f(QStringLiteral(RIR_SOURCE_DIR "/examples/drawn-line-and-parabola.xml"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The drawing's saved work: the line through (-2, -1) and (2, 3), never checked.
const QByteArray SavedLine = "<kvxreviewdata version=\"1.0\" state=\"waitinginput\" step=\"q\" tries=\"0\">"
                             "<data name=\"drawing\"><object type=\"line\"><point x=\"-2\" y=\"-1\"/>"
                             "<point x=\"2\" y=\"3\"/></object></data></kvxreviewdata>";

// A homework list of two items: the problem of the row first, the saved work of the first item
// as the course server holds it.
struct Homework : AssignmentFixture {
    Homework(const QByteArray& first, const QByteArray& saved)
    {
        site.documents[1] = first;
        site.server.route("GET", "/results", [saved](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.get_param_value("item") == "1" ? saved.toStdString() : std::string(), "text/xml");
        });
        form.GetResultsURL = site.url("/results");
        open(R"(<HomeworkResults><ex id="1"/><ex id="2"/></HomeworkResults>)");
    }
    TTDXProblem* problem() { return panel().Problem(); }
    // The review data of the last post, as the server received them.
    QByteArray postedData() const
    {
        const auto p = posts();
        return p.empty() ? QByteArray() : QByteArray::fromPercentEncoding(param(p.back().body, QStringLiteral("data")).toUtf8());
    }
    TTDXXYGraphControl* plane()
    {
        auto* graph = dynamic_cast<TTDXXYGraph*>(problem()->FindObject(QStringLiteral("plane")));
        return graph ? graph->GetGraphControl() : nullptr;
    }
};

void typeEssay(Homework& f)
{
    auto* essay = shownControl<TTDXEssayControl>(*f.problem(), QStringLiteral("why"));
    ASSERT_TRUE(essay);
    essay->Editor()->setFocus();
    QTest::keyClicks(essay->Editor(), QStringLiteral("Each corner joins two sides."));
}

// With the palette under the graph, as the student draws: a tool, then two clicks.
void drawWith(Homework& f, TPaletteButton* TfrmGraphPalette::*tool, QPointF a, QPointF b)
{
    TTDXXYGraphControl* c = f.plane();
    ASSERT_TRUE(c && c->Palette());
    QTest::mouseClick(c->Palette()->*tool, Qt::LeftButton);
    clickGraph(*c, a.x(), a.y());
    clickGraph(*c, b.x(), b.y());
}

} // namespace

TEST(UncheckedWorkPost, LeavingAHomeworkItemPostsWhatWasTypedOrDrawnAsNotComplete)
{
    const auto close = [](Homework& f) { f.form.StoreOnDestroy(); };
    const auto moveOn = [](Homework& f) { f.form.GoToItem(1); };
    const struct {
        const char* what;
        QByteArray problem, saved;
        std::function<void(Homework&)> work, leave;
        std::vector<QByteArray> posted; // what the post's review data hold
    } rows[] = {
        {"an essay typed, the window closed", essayProblem(), QByteArray(), typeEssay, close,
         {"Each corner joins two sides."}},
        {"an essay typed, another item opened", essayProblem(), QByteArray(), typeEssay, moveOn,
         {"Each corner joins two sides."}},
        {"a line drawn under the graph, the window closed", drawingProblem(), QByteArray(),
         [](Homework& f) { drawWith(f, &TfrmGraphPalette::btnLine, {-2, -1}, {2, 3}); }, close, {"type=\"line\""}},
        {"a parabola added to the saved line, the window closed", drawingProblem(), SavedLine,
         [](Homework& f) { drawWith(f, &TfrmGraphPalette::btnParabolaDown, {1, -2}, {2, -1}); }, close,
         {"type=\"line\"", "type=\"parabola\""}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Homework f(row.problem, row.saved);
        ASSERT_TRUE(f.problem());
        row.work(f);
        const int tries = f.problem()->Tries;
        const size_t before = f.posts().size();
        row.leave(f);
        ASSERT_EQ(f.posts().size(), before + 1);
        EXPECT_EQ(param(f.posts().back().body, QStringLiteral("result")), QStringLiteral("2"));
        const QByteArray data = f.postedData();
        for (const QByteArray& held : row.posted)
            EXPECT_TRUE(data.contains(held)) << held.toStdString() << " in " << data.toStdString();
        EXPECT_TRUE(data.contains("state=\"waitinginput\"")) << data.toStdString();
        EXPECT_TRUE(data.contains("tries=\"" + QByteArray::number(tries) + "\"")) << data.toStdString();
        EXPECT_EQ(tries, 0);
    }
}

// The post at leaving stores the inputs as they stand: a drawing or an essay of saved work that
// the student did not touch goes back as the bytes that were read.
TEST(UncheckedWorkPost, SavedWorkLeftUntouchedGoesBackAsItWasRead)
{
    const QByteArray savedEssay = "<kvxreviewdata version=\"1.0\" state=\"waitinginput\" step=\"a\" tries=\"0\">"
                                  "<data name=\"why\"><rvxml><document><text>Three sides.</text></document></rvxml>"
                                  "</data></kvxreviewdata>";
    const struct {
        const char* what;
        QByteArray problem, saved;
    } rows[] = {
        {"a drawn line", drawingProblem(), SavedLine},
        {"an essay", essayProblem(), savedEssay},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Homework f(row.problem, row.saved);
        ASSERT_TRUE(f.problem());
        f.form.StoreOnDestroy();
        ASSERT_FALSE(f.posts().empty());
        EXPECT_EQ(f.postedData(), row.saved);
    }
}
