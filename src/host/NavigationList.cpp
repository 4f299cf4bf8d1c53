/*
 * Parses navigation XML into a TNavigationList and accepts three root kinds: a navigation list,
 * test results and homework results. Read checks the size, parses with the same limit, then takes
 * the list-level attributes and an item reader from the root's name. Each "ex" child is then read
 * with that reader and numbered in order. Attributes that are absent or unreadable fall back to
 * their defaults.
 */
#include "host/NavigationList.h"

#include "platform/AsciiCase.h"
#include "platform/NumberText.h"
#include "platform/xmldom/XmlParser.h"
#include "problem/RIRElement.h"

namespace rir {

namespace {

// The framework's text-to-number conversion with the fixed US settings.
double decimalAttr(const xml::XmlNode& e, QStringView name, double def)
{
    // Any text parseDouble rejects, including an absent attribute, gives def.
    if (auto v = numtext::parseDouble(e.getAttribute(name)))
        return *v;
    return def;
}

int decimalIntAttr(const xml::XmlNode& e, QStringView name, int def)
{
    // The number is taken out of the optional only when there is one: its range is never
    // looked at for a text that is no number.
    const std::optional<std::int64_t> v = numtext::parseInt(e.getAttribute(name));
    // Example: "5000000000" parses but lies outside int, so def is returned; "abc" gives def
    // through value_or.
    const std::int64_t n = v.value_or(def);
    return n >= INT32_MIN && n <= INT32_MAX ? int(n) : def;
}

int intAttr(const xml::XmlNode& e, QStringView name, int def)
{
    // Plain integer attributes go through AttrToInt, unlike lastcorrect and inprogress, which use
    // the decimal conversions above.
    return AttrToInt(e.getAttribute(name), def);
}

bool boolAttr(const xml::XmlNode& e, QStringView name, bool def)
{
    return AttrToBool(e.getAttribute(name), def);
}

TTDXExerciseInfo readListItem(const xml::XmlNode& e)
{
    TTDXExerciseInfo item;
    item.Id = intAttr(e, u"id", -1);
    item.Points = intAttr(e, u"points", 1);
    // With points 3, a lastcorrect of 1 or 2 gives 3, 0 gives 0, and a missing attribute stays -1.
    const int last = decimalIntAttr(e, u"lastcorrect", -1);
    // A correct item earns its full points.
    item.LastCorrect = last >= 1 ? item.Points : last;
    item.ObjectiveId = intAttr(e, u"objectiveid", -1);
    item.SectionId = intAttr(e, u"sectionid", -1);
    item.IdAlias = e.getAttribute(u"idalias");
    item.Title = e.getAttribute(u"title");
    item.FullTitle = e.getAttribute(u"fulltitle");
    return item;
}

TTDXExerciseInfo readTestItem(const xml::XmlNode& e)
{
    TTDXExerciseInfo item;
    item.Id = intAttr(e, u"id", -1);
    // Test items read lastcorrect with the decimal conversion and keep it as read, without the
    // full-points rule of list items.
    item.LastCorrect = decimalAttr(e, u"lastcorrect", -1);
    item.Points = intAttr(e, u"points", 1);
    item.Essay = boolAttr(e, u"essay", false);
    item.Graded = boolAttr(e, u"graded", false);
    item.ExerciseId = intAttr(e, u"exerciseid", -1);
    item.ChapterId = intAttr(e, u"chapterid", -1);
    item.SectionId = intAttr(e, u"sectionid", -1);
    return item;
}

TTDXExerciseInfo readHomeworkItem(const xml::XmlNode& e)
{
    TTDXExerciseInfo item;
    item.Id = intAttr(e, u"id", -1);
    // A homework item's id serves as its exercise id as well.
    item.ExerciseId = item.Id;
    item.ChapterId = intAttr(e, u"chapterid", -1);
    item.SectionId = intAttr(e, u"sectionid", -1);
    item.LastCorrect = decimalAttr(e, u"lastcorrect", -1);
    // inprogress defaults to 0, unlike the -1 of the other numbers.
    item.InProgress = decimalIntAttr(e, u"inprogress", 0);
    item.Points = intAttr(e, u"points", 1);
    item.IdAlias = e.getAttribute(u"idalias");
    item.Title = e.getAttribute(u"title");
    item.FullTitle = e.getAttribute(u"fulltitle");
    return item;
}

} // namespace

TNavigationList TNavigationListReader::Read(const QByteArray& bytes)
{
    // Refused before parsing; the parser is also given the same limit.
    if (bytes.size() > MaxBytes)
        throw Exception(QStringLiteral("Navigation XML is larger than %1 bytes").arg(MaxBytes));
    xml::XmlParser parser;
    parser.setMaxInputSize(MaxBytes);
    const std::unique_ptr<xml::XmlDocument> doc = parser.parse(bytes);
    const xml::XmlNode* root = doc ? doc->documentElement() : nullptr;
    // A parse failure and a document without an element both end here.
    if (!root)
        throw Exception(QStringLiteral("Navigation XML contains no root node"));

    TNavigationList list;
    // Set from the root's name below; every accepted root sets it and any other root throws, so it
    // is never null in the loop.
    TTDXExerciseInfo (*readItem)(const xml::XmlNode&) = nullptr;
    if (ascii::equal(root->name(), u"navigation")) {
        list.Kind = TNavigationKind::List;
        list.UseOrdinals = boolAttr(*root, u"useordinals", false);
        readItem = readListItem;
    } else if (ascii::equal(root->name(), u"testresults")) {
        list.Kind = TNavigationKind::Test;
        // A negative time spent is clamped to 0.
        list.TimeSpent = std::max(0, intAttr(*root, u"timespent", 0));
        list.TimeLimit = intAttr(*root, u"timelimit", -1);
        list.WarningLimit = intAttr(*root, u"warninglimit", -1);
        list.ShowTime = boolAttr(*root, u"showtime", false);
        list.ProfView = boolAttr(*root, u"profview", false);
        list.UsePlainText = boolAttr(*root, u"useplaintext", false);
        list.HandedIn = root->getAttribute(u"handedin");
        list.PartialCredit = boolAttr(*root, u"partialcredit", false);
        readItem = readTestItem;
    } else if (ascii::equal(root->name(), u"HomeworkResults")) {
        list.Kind = TNavigationKind::Homework;
        list.PartialCredit = boolAttr(*root, u"partialcredit", false);
        list.NoRetries = boolAttr(*root, u"noretries", false);
        readItem = readHomeworkItem;
    } else {
        throw Exception(QStringLiteral("Navigation XML contains unknown root node <") + root->name()
                        + QStringLiteral(">"));
    }

    // Only element children named "ex" become items; text, comments and other elements are skipped
    // and take no ordinal.
    for (const auto& child : root->children()) {
        if (!child->isElement() || !child->nameIs(u"ex"))
            continue;
        // Checked before adding, so exactly MaxItems items are accepted and the next one throws.
        if (int(list.Items.size()) >= MaxItems)
            throw Exception(QStringLiteral("Navigation XML holds more than %1 items").arg(MaxItems));
        TTDXExerciseInfo item = readItem(*child);
        // The ordinal is the item's index in Items, counting from 0.
        item.Ordinal = int(list.Items.size());
        // Only test lists track this. It is set once, by the first essay item not yet graded, and
        // later such items leave it unchanged.
        if (list.Kind == TNavigationKind::Test && list.FirstUngradedEssay < 0 && item.Essay && !item.Graded)
            list.FirstUngradedEssay = item.Ordinal;
        list.Items.push_back(std::move(item));
    }
    return list;
}

} // namespace rir
