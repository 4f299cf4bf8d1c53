#include "StartChecks.h"

#include "platform/AsciiCase.h"
#include "platform/com/CallLine.h"
#include "platform/net/HttpText.h"

#include <QHash>

namespace rir::player {

using namespace com;

namespace {

using Param = QPair<QString, QString>;

bool named(const QString& name, QLatin1StringView wanted)
{
    return name.compare(wanted, Qt::CaseInsensitive) == 0;
}

QString given(const Param& p)
{
    return p.first + u'=' + p.second;
}

bool holdsValue(const Param* p)
{
    return p && !p->second.trimmed().isEmpty();
}

// Whether the control reads the value as true (as the property bag converts it).
bool isTrue(const Param* p)
{
    if (!p)
        return false;
    VARIANT text = variantOf(p->second);
    VARIANT flag;
    VariantInit(&flag);
    const bool yes = succeeded(VariantChangeType(&flag, &text, 0, VT_BOOL)) && flag.boolVal != 0;
    VariantClear(&flag);
    VariantClear(&text);
    return yes;
}

// The value the control takes for a name: the last one given.
const Param* lastOf(const ParamList& params, QLatin1StringView name)
{
    for (qsizetype i = params.size() - 1; i >= 0; --i)
        if (named(params[i].first, name))
            return &params[i];
    return nullptr;
}

// Why the control can never use the address; empty when it may. Results are posted to
// servers only; an evt:// address is answered by the page only in event mode, and only where
// the control asks the page (`askable`).
QString addressProblem(const QString& value, const QUrl& base, bool post, bool askable)
{
    const bool event = value.trimmed().startsWith(QLatin1String("evt://"), Qt::CaseInsensitive);
    if (event && askable && !post)
        return QString();
    const QString why = net::downloadUrlProblem(value, base);
    if (post) {
        const QString scheme = net::resolveDownloadUrl(value, base).scheme().toLower();
        if (scheme == u"http" || scheme == u"https")
            return QString();
        return why.startsWith(QLatin1String("the address")) ? why : QStringLiteral("results go to http and https addresses only");
    }
    if (event && why.startsWith(QLatin1String("the scheme")))
        return QStringLiteral("an evt:// address is answered by the page only with EventMode=true");
    return why;
}

} // namespace

bool opensContent(const QString& line)
{
    const auto call = parseCallLine(line.trimmed());
    return call && (named(call->name, QLatin1String("EventModeInitPlayer")) || named(call->name, QLatin1String("LoadProblem")));
}

StartReport checkStart(const StartParams& in)
{
    StartReport r;
    const ParamList& params = in.params;

    // A name given twice: the later value wins. An argument that replaces a parameter of the
    // page is what arguments are for; two of one name on the same side are a mistake. Each
    // parameter is held against the last one of its name (names match as the control's
    // property bag matches them, without regard to ASCII case), found by one pass over them all.
    QHash<QString, qsizetype> lastIndex;
    lastIndex.reserve(params.size());
    for (qsizetype i = 0; i < params.size(); ++i)
        lastIndex.insert(ascii::toLower(params[i].first), i);
    for (qsizetype i = 0; i < params.size(); ++i) {
        const qsizetype later = lastIndex.value(ascii::toLower(params[i].first));
        if (later <= i || params[later].second == params[i].second)
            continue;
        if (i < in.pageCount && later >= in.pageCount)
            r.notes << QStringLiteral("the argument %1 takes the place of the page's %2")
                           .arg(given(params[later]), given(params[i]));
        else
            r.mistakes << QStringLiteral("error: %1 is ignored: %2, given after it, wins")
                              .arg(given(params[i]), given(params[later]));
    }

    const Param* assignment = lastOf(params, QLatin1String("LocalAssignment"));
    const Param* source = lastOf(params, QLatin1String("Source"));
    const Param* list = lastOf(params, QLatin1String("GetNavigationListURL"));
    const Param* exercise = lastOf(params, QLatin1String("GetExerciseURL"));
    const Param* eventMode = lastOf(params, QLatin1String("EventMode"));
    const Param* grapher = lastOf(params, QLatin1String("StandAloneGrapher"));
    const auto ignored = [&r](const Param* p, const Param& winner, const QString& why) {
        r.mistakes << QStringLiteral("error: %1 is ignored: %2 wins (%3)").arg(given(*p), given(winner), why);
    };

    // Which content opens: none with StandAloneGrapher; else an assignment served from a
    // folder, whose list and items the player answers itself; else a navigation list,
    // whatever Source holds; else Source.
    bool listUsed = false;
    if (isTrue(grapher)) {
        for (const Param* p : {assignment, source, list})
            if (holdsValue(p))
                ignored(p, *grapher, QStringLiteral("the control then opens no content"));
        r.nothingCanShow = QStringLiteral("%1: the control opens no content").arg(given(*grapher));
    } else if (holdsValue(assignment)) {
        const QString why = QStringLiteral("the player serves the assignment from its folder");
        for (const Param* p : {source, list, exercise})
            if (p)
                ignored(p, *assignment, why);
        if (holdsValue(eventMode) && !isTrue(eventMode))
            ignored(eventMode, *assignment, why);
    } else if (holdsValue(list)) {
        listUsed = true;
        if (holdsValue(source))
            ignored(source, *list, QStringLiteral("content opens through the navigation list whenever one is given"));
        if (!holdsValue(exercise)) {
            r.mistakes << QStringLiteral("error: %1 is given without GetExerciseURL: the list loads, but none of its "
                                         "items can be fetched (GetExerciseURL=ADDRESS names where they are asked for)")
                              .arg(given(*list));
            r.nothingCanShow = QStringLiteral("GetNavigationListURL is given without GetExerciseURL");
        }
    }
    // Source given with nothing in it, and nothing else to open: said as what was given.
    if (source && !holdsValue(source) && !holdsValue(assignment) && !holdsValue(list) && !isTrue(grapher) &&
        !isTrue(eventMode) && !in.scriptOpensContent)
        r.mistakes << QStringLiteral("error: %1 names no content: give a problem file or an address "
                                     "(Source=examples/sample-problem.xml)")
                          .arg(given(*source));
    if (!holdsValue(assignment) && isTrue(eventMode) && !in.scriptOpensContent && r.nothingCanShow.isEmpty())
        r.waitsForThePage = QStringLiteral("%1: the control opens nothing until the page calls EventModeInitPlayer()")
                                .arg(given(*eventMode));

    // What a test list sets for itself; the control takes these parameters and changes nothing.
    for (const char* name : SetByTheTestList)
        if (const Param* p = lastOf(params, QLatin1String(name)))
            r.mistakes << QStringLiteral("error: %1 is ignored: the test list sets it (the attribute %2 of <testresults>)")
                              .arg(given(*p), p->first.toLower());

    const Param* item = lastOf(params, QLatin1String("ExerciseId"));
    const Param* question = lastOf(params, QLatin1String("CurQuestion"));
    if (holdsValue(item) && holdsValue(question))
        ignored(item, *question, QStringLiteral("both name the item to start at"));

    // Addresses the control can never use. Those of a list only count when the list is used.
    struct Address {
        QLatin1StringView name;
        bool post;    // results and grades go to servers only
        bool askable; // the control may ask the page for it (evt://) in event mode
        bool ofList;
    };
    const Address addresses[] = {
        {QLatin1String("SubmitURL"), true, false, false},
        {QLatin1String("GradeEssayURL"), true, false, false},
        {QLatin1String("GetNavigationListURL"), false, true, true},
        {QLatin1String("GetExerciseURL"), false, true, true},
        {QLatin1String("GetResultsURL"), false, true, false},
        {QLatin1String("GetPrintQuestionHeaderURL"), false, false, false},
    };
    for (const Address& a : addresses) {
        const Param* p = lastOf(params, a.name);
        if (!holdsValue(p) || (a.ofList && !listUsed))
            continue;
        const bool asksThePage = a.askable && (isTrue(eventMode) || holdsValue(assignment));
        if (const QString why = addressProblem(p->second, in.base, a.post, asksThePage); !why.isEmpty())
            r.mistakes << QStringLiteral("error: %1 can never be used: %2").arg(given(*p), why);
    }
    return r;
}

} // namespace rir::player
