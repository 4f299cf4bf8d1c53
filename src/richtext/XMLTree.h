// The small XML tree that rich-text XML is read and written through. It is forgiving on
// purpose: no validation, no namespaces, closing tags are not matched against their start
// tags, and malformed markup ends the parse quietly with what was read so far.
//
// Text is held as Unicode. Character references decode to their full code point (byte-valued
// references 128..159 in 8-bit elements keep their Windows-1252 meaning, as older stored texts
// were written in that code page); the writer escapes every character outside printable ASCII
// as a reference, so what it writes is 7-bit clean and reads back unchanged.
#pragma once

#include "platform/Exception.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <memory>
#include <vector>

class QIODevice;

namespace rir {

namespace xml {
class XmlNode;
}

// Raised when a text is too large or nested too deeply to be taken in safely.
RIR_DECLARE_EXCEPTION(EXMLTreeError, Exception)

class TXMLTag;
class TXMLTree;

class TXMLAttr {
public:
    TXMLAttr(QString name, QString value) : Name(std::move(name)), Value(std::move(value)) {}
    QString Name;
    QString Value;
};

// The attributes are held in one block: a pointer to one stays valid until the next Add.
class TXMLAttrList {
public:
    TXMLAttr* Add(const QString& name, const QString& value);
    TXMLAttr* Get(int index) const { return &m_items.at(std::size_t(index)); }
    // First attribute whose name equals `name` in any case, or nullptr.
    TXMLAttr* Find(QStringView name) const;
    int Count() const { return int(m_items.size()); }
    void Clear() { m_items.clear(); }
    // Room for `count` attributes in all.
    void Reserve(int count) { m_items.reserve(std::size_t(std::max(0, count))); }

private:
    mutable std::vector<TXMLAttr> m_items;
};

class TXMLTagList {
public:
    // Builds a tag from the text between "<" and ">" and appends it.
    TXMLTag* Add(const QString& content, TXMLTag* parent, TXMLTree* tree);
    TXMLTag* Append(std::unique_ptr<TXMLTag> tag);
    TXMLTag* Get(int index) const { return m_items.at(std::size_t(index)).get(); }
    // First tag whose name equals `name` in any case, or nullptr.
    TXMLTag* Find(QStringView name) const;
    int Count() const { return int(m_items.size()); }
    void Clear() { m_items.clear(); }
    // Room for `count` tags in all.
    void Reserve(int count) { m_items.reserve(std::size_t(std::max(0, count))); }

private:
    std::vector<std::unique_ptr<TXMLTag>> m_items;
};

class TXMLTag {
public:
    // `content` is the text between "<" and ">": the name and the attributes.
    TXMLTag(const QString& content, TXMLTag* parent, TXMLTree* tree);
    virtual ~TXMLTag();
    TXMLTag(const TXMLTag&) = delete;
    TXMLTag& operator=(const TXMLTag&) = delete;

    QString Name;
    QString Text;      // character data of an 8-bit element
    QString WideText;  // character data of an element named in the tree's UnicodeTags
    int Level = -1;    // parent's Level + 1; -1 without parent
    bool IsCData = false;
    // Set by a writer: Text is written with the rules of Unicode elements.
    bool IsUnicode = false;
    TXMLTagList Children;
    TXMLAttrList Attrs;
    TXMLTag* Parent = nullptr;
    TXMLTree* Tree = nullptr;

    // Appends the tag and its subtree as lines, indented by Level tabs when `useTabs`.
    void SaveToStrings(QStringList& lines, bool useTabs) const;

    // A deep copy under `parent` (levels follow the new parent).
    std::unique_ptr<TXMLTag> Clone(TXMLTag* parent, TXMLTree* tree) const;

    // Reads the name and attributes from tag content.
    void ParseContent(const QString& content);

protected:
    struct RootTag {};
    TXMLTag(RootTag) {}
};

class TXMLTree : public TXMLTag {
public:
    explicit TXMLTree(const QString& encoding);

    QStringList UnicodeTags;  // compared in any case
    QString Encoding;
    QString BasePath;

    // Reads everything from the stream's position to its end and parses it.
    void LoadFromStream(QIODevice& stream);
    // The stream's bytes, read in pieces and no further than just past MaxInputBytes.
    static QByteArray ReadBounded(QIODevice& stream);
    void LoadFromBytes(const QByteArray& bytes);
    // Empties the tree's children and attributes and parses.
    void Parse(const QString& text);
    // Empties the tree's children and attributes and reads an element of a parsed document
    // into it, giving the tags, attributes and texts that parsing the element's XML text
    // (XmlNode::toXml) gives. False, with the tree left empty, where only the text can say
    // (nesting or size at the limits, a name that is not an XML name, an "xml" instruction).
    bool LoadFromElement(const xml::XmlNode& element);
    // As LoadFromElement, except that the element's first child named `shallowName` (any
    // case) is read without its child elements, which are only checked: the caller takes them
    // one by one through ReadChildTag. `shallow` is that child's element (nullptr when none).
    bool LoadFromElement(const xml::XmlNode& element, QStringView shallowName, const xml::XmlNode*& shallow);
    // Makes `tag` (a tag of this tree, under the tag of the shallow element) what LoadFromElement
    // would have made of `child`, a child element of the shallow element.
    void ReadChildTag(const xml::XmlNode& child, TXMLTag& tag);

    // Clears the lines; appends the first top-level element's lines.
    void SaveToStrings(QStringList& lines, bool useTabs) const;
    // The declaration and the first top-level element, each line ended by CR LF.
    void SaveToStream(QIODevice& stream, bool useTabs) const;
    QByteArray SaveToBytes(bool useTabs) const;

    bool IsUnicodeTag(QStringView name) const;

    // Limits that keep hostile input bounded.
    static constexpr int MaxDepth = 256;
    static constexpr int MaxTags = 500000;
    static constexpr qsizetype MaxInputBytes = 64 * 1024 * 1024;

private:
    friend class TXMLTagList;
    bool readElement(const xml::XmlNode& element, TXMLTag& tag);
    // readElement after the element's own checks: its name, attributes, text and children.
    bool readContent(const xml::XmlNode& element, TXMLTag& tag);
    // The checks readElement makes of the element itself (counted among the tree's tags), for
    // an element read `level` deep.
    bool checkOwnMarkup(const xml::XmlNode& element, int level);
    // The checks readElement makes, for an element that would be read `level` deep.
    bool checkElement(const xml::XmlNode& element, int level);
    const xml::XmlNode* m_shallow = nullptr;
    bool isValidNameOfTree(const QString& name);
    int m_tagCount = 0;
    // While an element's tree is read: names already found valid, by their (shared) text.
    struct CheckedName {
        const QChar* data = nullptr;
        qsizetype size = 0;
    };
    CheckedName m_checkedNames[32];
};

// 1-based position of the first `pattern` at or after `start` in `text`; 0 when none or when
// either text is empty.
int PosFrom(QStringView pattern, QStringView text, int start);
// Replaces every occurrence from left to right, continuing after each replacement.
QString ReplaceAll(const QString& text, const QString& pattern, const QString& replacement);

namespace xmltext {
// Decoding of element text and attribute values of 8-bit elements.
QString decodeText(QStringView raw);
QString decodeAttrValue(QStringView raw);
// Decoding of the text of an element named in UnicodeTags (references are UTF-16 units).
QString decodeUnicodeText(QStringView raw);
// Encoding for writing.
QString encodeAttrValue(QStringView value);
QString encodeText(QStringView text);
QString encodeUnicodeText(QStringView text);
// Bytes of a stored document to text: UTF-8 (or UTF-16 with a byte-order mark), or
// Windows-1252 when the declaration names a Latin code page or the bytes are not UTF-8.
QString bytesToText(const QByteArray& bytes);
// The character a byte of the Windows-1252 code page stands for.
char16_t cp1252ToUnicode(unsigned char byte);
} // namespace xmltext

} // namespace rir
