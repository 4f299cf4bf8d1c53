// What the author of a problem document reads in the load log of the parts of the document
// that cannot work as written, found while the document is read and once it is read whole:
// a "~name" that names no object, a style name that names no style, an attribute value that
// does not read as its kind. Each line names the part ("Object <f> (field)", "Step <s>"),
// the place in it ("solution/expr", "data[3] value"), the text as written and what was done
// instead.
#pragma once

#include "problem/RIRDom.h"

#include <QString>
#include <QStringList>
#include <QStringView>
#include <functional>
#include <vector>

namespace rir {

class TTDXObjectHolder;
class TTDXProblem;

// The "~name" references of `text`, as the problem expands references, whose name names no
// object of `objects` (none: every reference): "~zz" each, once, in order. An unbracketed
// reference is good when a beginning of its name names an object (~abc with an object ab is
// ab's text and "c"); a bracketed one (~[my var]) when its whole name does.
QStringList NamesNamingNothing(QStringView text, const TTDXObjectHolder* objects);

// Where `node` (an element, or a text node: its element) stands inside `root`: the names of
// the elements down from root, "/" between them, each with its place among its siblings of
// that name when there are several ("points/pt[2]"); then a blank and the attribute's name
// when one is given. Root itself is "" (an attribute of root: its name alone).
QString PlaceInElement(const TDomElement& root, const TDomNode& node, const QString& attribute = QString());

// The text quoted in a line: its first 60 characters, "..." after them when it goes on.
QString QuotedText(const QString& text);

// What the load log says of `name`, given where a `kind` ("number line") is meant, when it
// names none: "no number line of that name; <outcome>", or "no number line is named;
// <outcome>" for an empty name.
QString NamesNothingReason(const QString& name, const QString& kind, const QString& outcome);

// The attributes of `element` as written: `stepp="x" cw="70"`, or "(no attribute)" when it
// has none.
QString WrittenAttributes(const TDomElement& element);

// "hh names" or "hh, kk name": the names of a list that name nothing, before what they miss.
QString NamesOfList(const QStringList& names);

// While a problem document is read (one per load, made by the load): the texts of the
// document that name objects or styles are gathered as each part is read, and checked once
// the whole document is read, when every object and style is known.
class DocumentReading {
public:
    explicit DocumentReading(TTDXProblem& problem);
    ~DocumentReading();
    DocumentReading(const DocumentReading&) = delete;
    DocumentReading& operator=(const DocumentReading&) = delete;

    // The texts of `element` (a part just read: `who` says how the log names it) that name
    // objects ("~name") or styles (the "textstyle" and "parastyle" of rich text). What names
    // an object or style known already is done with; the rest is kept, with its place, to be
    // checked at the end (a name may stand before the object it names). Attributes in
    // `skipped` (and "name" and "comments") are passed over. Nothing while no document is
    // being read.
    static void NoteTexts(const std::function<QString()>& who, const TDomElement& element,
                          const QStringList& skipped = {});
    // A name that `attribute` of `holder` (an element of the part being read) gives to
    // another part of the document (an object of a kind, a step, a plot): once the whole
    // document is read, `check` says what is wrong with it ("no array of that name; the
    // histogram draws nothing"), or nothing when it names what it should. The load log then
    // names the part, the place and `written`. Nothing while no part of a document is being
    // read; nothing either for a part that is left out (its line says so).
    static void NoteName(const TDomElement& holder, const QString& attribute, const QString& written,
                         std::function<QString()> check);
    // Names in the load log each gathered text naming no object and each style name naming
    // no style, and each noted name that names nothing, once per load.
    void Finish();

private:
    friend class AttributeReading;
    struct NameUse {
        QString who;
        QString place;
        QString written;
        std::function<QString()> check;
    };
    struct Use {
        QString who;
        QString place;
        QString text;
        // 0: "~name" references, 1: a text style, 2: a paragraph style, 3: a control item "name"
        // or "name.sub", 4: a text of a step's rich text (shown as written), 5: a list style
        int kind;
    };
    void scan(const std::function<QString()>& who, const TDomElement& element, const QStringList& skipped);
    // Names the references of `text` (a text of a step's rich text, at `where`) that name
    // objects: a step's text shows them as written, and a control item shows the value.
    void logShownAsWritten(const QString& where, const QString& text, const TTDXObjectHolder* objects);

    TTDXProblem& m_problem;
    DocumentReading* m_outer;
    std::vector<Use> m_uses;
    std::vector<NameUse> m_names;
};

// While one part of a document is read (an object, a step, a frame): an attribute reader
// (AttrToInt, AttrToBool, NameIndex ...) whose text does not read as its kind names the
// attribute in the load log, with the text as written and the value used instead:
// "Step <s>, socratic/hint[2] points "ten": not a whole number; 0 is used".
class AttributeReading {
public:
    AttributeReading(TTDXProblem* problem, const TDomElement& root, std::function<QString()> who);
    ~AttributeReading();
    AttributeReading(const AttributeReading&) = delete;
    AttributeReading& operator=(const AttributeReading&) = delete;

    // A reader met `text`, which is not `expected` ("a whole number"); `used` was taken
    // instead. The attribute of the part that holds the text is named, each once.
    static void NoteUnreadable(const QString& text, const QString& expected, const QString& used);

    // Within its life the readers name nothing: the caller says itself what does not read.
    class Quiet {
    public:
        Quiet();
        ~Quiet();
        Quiet(const Quiet&) = delete;
        Quiet& operator=(const Quiet&) = delete;

    private:
        AttributeReading* m_reading;
    };

private:
    friend class DocumentReading;
    TTDXProblem* m_problem;
    const TDomElement& m_root;
    std::function<QString()> m_who;
    AttributeReading* m_outer;
    // The names noted while the part is read, handed to the document when it was read whole.
    std::vector<DocumentReading::NameUse> m_names;
    int m_uncaught;
    bool m_quiet = false;
    int m_searches = 0;
    // The attributes named already (a value read twice is named once).
    std::vector<const void*> m_named;
};

} // namespace rir
