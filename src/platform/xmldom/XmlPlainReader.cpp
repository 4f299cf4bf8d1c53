// The reader of plain documents: nearly every document the system reads is UTF-8 without a
// document type declaration, namespaces or entities of its own. Such a document is read here in
// one pass over its bytes, straight into our tree (past a document type declaration too, when
// libxml2's read of it alone finds that its DTD changes nothing of the tree); the reader gives
// up on anything else and on any error (the caller then runs libxml2 from the start, which
// reports errors with their messages and places), and on what it cannot be sure libxml2 reads
// the same way.
#include "platform/xmldom/XmlParser.h"

#include <cstring>
#include <vector>

namespace rir::xml {

namespace {

// Thrown inside the reader when it leaves the document to libxml2.
struct Declined {};

[[noreturn]] void decline()
{
    throw Declined{};
}

// Longest name, token and nesting the reader takes; longer ones go to libxml2, which has its
// own limits (and messages) for them.
constexpr int MaxNameBytes = 1000;
constexpr qsizetype MaxTokenBytes = 1'000'000;
constexpr size_t MaxOpenElements = 200;
constexpr size_t MaxElementAttributes = 64;

// Byte classes in character data.
enum : unsigned char {
    Ok = 0,      // an ASCII character taken as it is
    Stop,        // '<'
    Amp,         // '&'
    Cr,          // '\r'
    Bracket,     // ']' in text (which may not hold "]]>")
    Space,       // a tab or line feed in an attribute value, which becomes a space
    Multi,       // the first byte of a UTF-8 sequence (or not UTF-8)
    Bad,         // a control character XML does not allow
};

struct ByteClasses {
    unsigned char of[256];
    constexpr explicit ByteClasses(bool attribute) : of()
    {
        for (int c = 0; c < 256; ++c)
            of[c] = c >= 0x80 ? Multi : (c < 0x20 && c != '\t' && c != '\n' && c != '\r') ? Bad : Ok;
        of[int('<')] = Stop;
        of[int('&')] = Amp;
        of[int('\r')] = Cr;
        if (attribute) {
            of[int('\t')] = Space;
            of[int('\n')] = Space;
        } else {
            of[int(']')] = Bracket;
        }
    }
};
constexpr ByteClasses kTextClass(false);
constexpr ByteClasses kAttributeClass(true);

// ASCII name characters; anything else (a ':' too: namespaces are libxml2's) ends the plain read.
struct NameClasses {
    bool start[256];
    bool part[256];
    bool goesOn[256]; // after a name: it goes on, or goes on in a way the reader leaves to libxml2
    constexpr NameClasses() : start(), part(), goesOn()
    {
        for (int c = 0; c < 256; ++c) {
            const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
            start[c] = letter;
            part[c] = letter || (c >= '0' && c <= '9') || c == '-' || c == '.';
            goesOn[c] = part[c] || c == ':' || c >= 0x80;
        }
    }
};
constexpr NameClasses kName;

struct BlankClass {
    bool of[256];
    constexpr BlankClass() : of()
    {
        of[int(' ')] = of[int('\n')] = of[int('\t')] = of[int('\r')] = true;
    }
};
constexpr BlankClass kBlank;

inline bool isBlank(unsigned char c)
{
    return kBlank.of[c];
}

// The UTF-16 of a character XML allows; false for anything else.
inline bool putChar(char32_t c, char16_t*& out)
{
    if (c < 0x20) {
        if (c != '\t' && c != '\n' && c != '\r')
            return false;
    } else if ((c >= 0xD800 && c <= 0xDFFF) || c == 0xFFFE || c == 0xFFFF || c > 0x10FFFF) {
        return false;
    }
    if (c >= 0x10000) {
        c -= 0x10000;
        *out++ = char16_t(0xD800 + (c >> 10));
        *out++ = char16_t(0xDC00 + (c & 0x3FF));
    } else {
        *out++ = char16_t(c);
    }
    return true;
}

// One UTF-8 sequence at p (its first byte >= 0x80), strictly: no overlong forms, no surrogates,
// nothing above U+10FFFF, and only characters XML allows. Returns the byte after it.
inline const unsigned char* putUtf8(const unsigned char* p, const unsigned char* end, char16_t*& out)
{
    const unsigned char b = *p;
    auto cont = [&](qsizetype i) -> unsigned {
        if (end - p <= i || (p[i] & 0xC0) != 0x80)
            decline();
        return p[i] & 0x3Fu;
    };
    if (b >= 0xC2 && b <= 0xDF) {
        *out++ = char16_t(((b & 0x1Fu) << 6) | cont(1));
        return p + 2;
    }
    if (b >= 0xE0 && b <= 0xEF) {
        const unsigned c = ((b & 0x0Fu) << 12) | (cont(1) << 6) | cont(2);
        if (c < 0x800 || !putChar(c, out))
            decline();
        return p + 3;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        const unsigned c = ((b & 0x07u) << 18) | (cont(1) << 12) | (cont(2) << 6) | cont(3);
        if (c < 0x10000 || !putChar(c, out))
            decline();
        return p + 4;
    }
    decline();
}

// The strings of a read document are pieces of a few large buffers rather than one allocation
// each. A string keeps its buffer as a shared string keeps its own: the buffer goes back when
// the last string of it is freed. While the reader hands out pieces, a buffer counts from a large
// bias, so that handing one out costs no atomic count; the reader takes the bias back less the
// pieces it handed out once it is done. Each piece ends in a null character, as every string's
// text does. A string changed later is copied first while its buffer is shared, as any other.
class StringSlabs {
public:
    static constexpr qsizetype SlabUnits = 8192;
    static constexpr qsizetype LargestPiece = SlabUnits / 4; // longer strings have their own buffer

    StringSlabs() = default;
    StringSlabs(const StringSlabs&) = delete;
    StringSlabs& operator=(const StringSlabs&) = delete;
    ~StringSlabs()
    {
        for (const Slab& slab : m_slabs)
            if (slab.header->ref_.fetchAndSubOrdered(Bias - slab.handed) == Bias - slab.handed)
                QTypedArrayData<char16_t>::deallocate(slab.header);
    }

    // Room for a string of up to n units (n <= LargestPiece), to be taken by take().
    char16_t* room(qsizetype n)
    {
        if (m_end - m_at <= n)
            newSlab();
        return m_at;
    }

    // The n units written at room() as a string.
    QString take(qsizetype n)
    {
        char16_t* const at = m_at;
        at[n] = 0;
        m_at = at + n + 1;
        return piece(int(m_slabs.size() - 1), at, n);
    }

    int currentSlab() const { return int(m_slabs.size() - 1); }

    // One more string of a piece already taken from `slab`.
    QString piece(int slab, const char16_t* at, qsizetype n)
    {
        Slab& s = m_slabs[size_t(slab)];
        ++s.handed;
        return QString(QString::DataPointer(s.header, const_cast<char16_t*>(at), n));
    }

private:
    static constexpr int Bias = 1 << 30; // far more strings than a slab holds, far from overflow

    struct Slab {
        QTypedArrayData<char16_t>* header;
        int handed;
    };

    Q_NEVER_INLINE void newSlab()
    {
        m_slabs.reserve(m_slabs.size() + 1); // the push below cannot fail with the buffer made
        auto [header, data] = QTypedArrayData<char16_t>::allocate(SlabUnits);
        if (!header)
            throw std::bad_alloc();
        header->ref_.storeRelaxed(Bias);
        m_slabs.push_back({header, 0});
        m_at = data;
        m_end = data + SlabUnits;
    }

    std::vector<Slab> m_slabs;
    char16_t* m_at = nullptr;
    char16_t* m_end = nullptr;
};

} // namespace

class XmlParser::PlainReader {
public:
    PlainReader(const QByteArray& bytes, const DtdCheck& dtdCheck)
        : m_begin(reinterpret_cast<const unsigned char*>(bytes.constData())), m_p(m_begin), m_end(m_p + bytes.size()),
          m_dtdCheck(dtdCheck)
    {
    }

    std::unique_ptr<XmlDocument> read()
    {
        // The blanks after the last markup are not part of the tree. What is left ends in '>',
        // which no run of blanks or name characters passes: such runs are read without looking
        // for the end.
        while (m_end != m_p && isBlank(m_end[-1]))
            --m_end;
        if (m_end == m_p || m_end[-1] != '>')
            return nullptr;
        auto document = std::make_unique<XmlDocument>();
        m_document = document.get();
        m_parent = m_document;
        try {
            readDeclaration();
            readMisc();
            if (startsWith("<!DOCTYPE")) {
                readDocumentType();
                readMisc();
            }
            if (m_p == m_end || *m_p != '<')
                decline();
            readElementTree();
            readMisc();
            if (m_p != m_end)
                decline();
        } catch (const Declined&) {
            return nullptr;
        }
        return document;
    }

private:
    struct Name {
        const unsigned char* bytes;
        int length;
        quint64 head;  // its first up to eight bytes
        quint64 mask;  // of the bytes of a word that head holds
        quint64 tail;  // its last eight bytes when longer
        bool reserved; // starts with "xml": namespace declarations and xml: attributes are libxml2's
        const char16_t* chars; // the name as a string: a piece of the slab `slab`
        int slab;
        // As an element's name: the name of the first child that came last in one, of the element
        // that came last after one, and of its first attributes, in the order they came (-1: none
        // yet). Documents repeat their shapes: the name read next is most often the one that came
        // last at the same place.
        int firstChild = -1;
        int nextSibling = -1;
        int attributes[4] = {-1, -1, -1, -1};
        // How many children and attributes it had last time: room for as many is made at once.
        int children = 0;
        int attributeCount = 0;
    };
    struct Open {
        XmlNode* element;
        int name;           // index in m_names
        int lastChild = -1; // the name of its last child element so far
    };

    bool startsWith(const char* s) const
    {
        const size_t n = std::strlen(s);
        return size_t(m_end - m_p) >= n && std::memcmp(m_p, s, n) == 0;
    }

    // Skips blanks; true when there was one.
    bool skipBlanks()
    {
        if (m_p == m_end)
            return false;
        return skipBlanksInMarkup();
    }

    // Skips blanks inside markup, before its closing '>' (which the document has): no run of
    // blanks passes that.
    bool skipBlanksInMarkup()
    {
        const unsigned char* const start = m_p;
        const unsigned char* p = start; // not m_p: the compiler cannot keep a member in a register here
        while (isBlank(*p)) // stops at the last '>' at the latest
            ++p;
        m_p = p;
        return p != start;
    }

    void expect(unsigned char c)
    {
        if (m_p == m_end || *m_p != c)
            decline();
        ++m_p;
    }

    // From after an attribute's name: the blanks, '=' and the opening quote are passed; returns
    // the closing quote.
    const unsigned char* openValue()
    {
        skipBlanksInMarkup();
        expect('=');
        skipBlanksInMarkup();
        if (m_p == m_end || (*m_p != '"' && *m_p != '\''))
            decline();
        const unsigned char quote = *m_p++;
        const auto* close = static_cast<const unsigned char*>(std::memchr(m_p, quote, size_t(m_end - m_p)));
        if (!close)
            decline();
        return close;
    }

    // <?xml version="1.0" encoding="UTF-8" standalone="yes"?>, every part but the version optional.
    void readDeclaration()
    {
        // libxml2 starts the document with the version 1.0 when it does not declare one.
        m_document->setVersion(QStringLiteral("1.0"));
        if (!startsWith("<?xml") || m_end - m_p < 6 || !isBlank(m_p[5]))
            return;
        m_p += 5;
        auto pseudoAttribute = [&](const char* name, QByteArray& value) -> bool {
            const unsigned char* save = m_p;
            if (!skipBlanks() || !startsWith(name)) {
                m_p = save;
                return false;
            }
            m_p += std::strlen(name);
            const unsigned char* close = openValue();
            for (const unsigned char* p = m_p; p != close; ++p)
                if (*p < 0x21 || *p >= 0x7F)
                    decline();
            value = QByteArray(reinterpret_cast<const char*>(m_p), close - m_p);
            m_p = close + 1;
            return true;
        };
        QByteArray version, encoding, standalone;
        if (!pseudoAttribute("version", version) || version != "1.0")
            decline();
        if (pseudoAttribute("encoding", encoding)) {
            if (encoding.compare("UTF-8", Qt::CaseInsensitive) != 0)
                decline();
            m_document->setEncoding(QString::fromLatin1(encoding));
        }
        if (pseudoAttribute("standalone", standalone)) {
            if (standalone != "yes" && standalone != "no")
                decline();
            m_document->setStandalone(QString::fromLatin1(standalone));
        }
        skipBlanks();
        if (!startsWith("?>"))
            decline();
        m_p += 2;
    }

    // A document type declaration, when the check of the parser finds that libxml2's read of it
    // (and of the DTD it names) leaves the tree as the reader reads it.
    void readDocumentType()
    {
        if (!m_dtdCheck)
            decline();
        const unsigned char* p = m_p + 9; // "<!DOCTYPE"
        bool inSubset = false;
        auto past = [&](const char* marker) {
            const unsigned char* const save = m_p;
            m_p = p;
            p = find(marker) + std::strlen(marker);
            m_p = save;
        };
        for (;;) {
            if (p == m_end)
                decline();
            const unsigned char c = *p;
            if (c == '"' || c == '\'') {
                const auto* close = static_cast<const unsigned char*>(std::memchr(p + 1, c, size_t(m_end - p - 1)));
                if (!close)
                    decline();
                p = close + 1;
            } else if (inSubset && c == '<' && m_end - p >= 4 && std::memcmp(p, "<!--", 4) == 0) {
                past("-->");
            } else if (inSubset && c == '<' && m_end - p >= 2 && p[1] == '?') {
                past("?>");
            } else if (c == '[' || c == ']') {
                inSubset = c == '[';
                ++p;
            } else if (c == '>' && !inSubset) {
                break;
            } else {
                ++p;
            }
        }
        ++p;
        if (!m_dtdCheck(QByteArray(reinterpret_cast<const char*>(m_begin), p - m_begin)))
            decline();
        m_p = p;
    }

    // Blanks, comments and processing instructions before or after the document element.
    void readMisc()
    {
        for (;;) {
            skipBlanks();
            if (startsWith("<!--"))
                readComment();
            else if (startsWith("<?"))
                readProcessingInstruction();
            else
                return;
        }
    }

    // The document element and everything in it; here at its '<'.
    void readElementTree()
    {
        if (m_end - m_p < 2 || !kName.start[m_p[1]])
            decline();
        readStartTag();
        while (!m_open.empty()) {
            if (m_p == m_end)
                decline();
            if (*m_p != '<') {
                readText();
                continue;
            }
            switch (m_p[1]) { // the '<' is not the document's last byte, which is '>' 
            case '/':
                readEndTag();
                break;
            case '!':
                if (startsWith("<!--"))
                    readComment();
                else if (startsWith("<![CDATA["))
                    readCData();
                else
                    decline();
                break;
            case '?':
                readProcessingInstruction();
                break;
            default:
                readStartTag();
                break;
            }
        }
    }

    // A new node of the open element (or of the document), which owns it at once (a read given
    // up frees what it made with the document). An element makes room for as many children as
    // the last element of its name had.
    Q_ALWAYS_INLINE XmlNode* add(NodeKind kind)
    {
        XmlNode::NodeList& children = m_parent->m_children;
        if (children.size() == children.capacity()) {
            const size_t expected = m_open.empty() ? 0 : size_t(m_names[size_t(m_open.back().name)].children);
            children.reserve(children.empty() && expected > 0 ? expected : 2 * children.size() + 1);
        }
        auto* node = new XmlNode(kind);
        node->m_parent = m_parent;
        children.emplace_back(node); // room was made: no allocation can fail here
        return node;
    }

    // Eight bytes from `p` on, of which only the first `n` (at most eight) count.
    quint64 word(const unsigned char* p, qsizetype n) const
    {
        quint64 w = 0;
        if (m_end - p >= 8) {
            std::memcpy(&w, p, 8);
            return n >= 8 ? w : w & ((quint64(1) << (8 * n)) - 1);
        }
        std::memcpy(&w, p, size_t(n));
        return w;
    }

    // Every byte counts: names alike but in their middle must not share a slot.
    static size_t nameHash(const unsigned char* bytes, quint64 head, quint64 tail, int length)
    {
        quint64 h = head ^ (tail * 31) ^ quint64(length);
        for (int i = 8; i < length - 8; i += 8) {
            quint64 w;
            std::memcpy(&w, bytes + i, 8);
            h = (h * 0x9E3779B97F4A7C15ull) ^ w;
        }
        return size_t((h * 0x9E3779B97F4A7C15ull) >> 32);
    }

    // Skips a name; returns its length.
    int skipName()
    {
        const unsigned char* const start = m_p;
        if (start == m_end || !kName.start[*start])
            decline();
        const unsigned char* p = start + 1;
        while (kName.part[*p]) // stops at the last '>' at the latest
            ++p;
        if (*p == ':' || *p >= 0x80)
            decline();
        m_p = p;
        const int length = int(p - start);
        if (length > MaxNameBytes)
            decline();
        return length;
    }

    // The name here when it is the expected one (and nothing but a name continues it), or
    // the name read.
    int readName(int expected)
    {
        if (expected >= 0) {
            const Name& name = m_names[size_t(expected)];
            if (isNameHere(name)) {
                m_p += name.length;
                return expected;
            }
        }
        return readName();
    }

    int readName()
    {
        const unsigned char* start = m_p;
        const int length = skipName();
        return intern(start, length);
    }

    int intern(const unsigned char* bytes, int length)
    {
        if (m_nameSlots.empty())
            m_nameSlots.assign(64, -1);
        // A name of up to 16 bytes is its first and last eight.
        const quint64 head = word(bytes, length);
        const quint64 tail = length > 8 ? word(bytes + length - 8, 8) : 0;
        const size_t mask = m_nameSlots.size() - 1;
        for (size_t i = nameHash(bytes, head, tail, length) & mask;; i = (i + 1) & mask) {
            const int id = m_nameSlots[i];
            if (id < 0)
                return addName(i, bytes, length, head, tail);
            const Name& n = m_names[size_t(id)];
            if (n.head == head && n.tail == tail && n.length == length
                && (length <= 16 || std::memcmp(n.bytes + 8, bytes + 8, size_t(length - 16)) == 0))
                return id;
        }
    }

    // The name is here, and no name goes on after it.
    bool isNameHere(const Name& name) const
    {
        const unsigned char* const p = m_p;
        if (m_end - p > 8) { // a name of up to eight bytes and the byte after it are here
            quint64 w;
            std::memcpy(&w, p, 8);
            if ((w & name.mask) != name.head)
                return false;
        } else if (m_end - p <= name.length || name.head != word(p, name.length)) {
            return false;
        }
        if (name.length > 8
            && (m_end - p <= name.length || std::memcmp(name.bytes + 8, p + 8, size_t(name.length - 8)) != 0))
            return false;
        return !kName.goesOn[p[name.length]];
    }

    Q_NEVER_INLINE int addName(size_t slot, const unsigned char* bytes, int length, quint64 head, quint64 tail)
    {
        char16_t* const chars = m_strings.room(length);
        for (int i = 0; i < length; ++i)
            chars[i] = char16_t(bytes[i]);
        m_strings.take(length);
        const bool reserved = length >= 3 && std::memcmp(bytes, "xml", 3) == 0;
        const quint64 mask = length >= 8 ? ~quint64(0) : (quint64(1) << (8 * length)) - 1;
        m_names.push_back({bytes, length, head, mask, tail, reserved, chars, m_strings.currentSlab()});
        m_nameSlots[slot] = int(m_names.size() - 1);
        if (2 * m_names.size() > m_nameSlots.size())
            rehashNames();
        return int(m_names.size() - 1);
    }

    void rehashNames()
    {
        m_nameSlots.assign(m_nameSlots.size() * 2, -1);
        const size_t mask = m_nameSlots.size() - 1;
        for (size_t id = 0; id < m_names.size(); ++id) {
            size_t i = nameHash(m_names[id].bytes, m_names[id].head, m_names[id].tail, m_names[id].length) & mask;
            while (m_nameSlots[i] >= 0)
                i = (i + 1) & mask;
            m_nameSlots[i] = int(id);
        }
    }

    QString nameString(const Name& name) { return m_strings.piece(name.slab, name.chars, name.length); }

    void readStartTag()
    {
        ++m_p; // '<'
        if (m_open.empty()) {
            readElement(readName());
            return;
        }
        Open& parent = m_open.back();
        const int previous = parent.lastChild;
        // The guess, found again after the name is read (a new name moves the names).
        const auto guess = [&]() -> int& {
            return previous < 0 ? m_names[size_t(parent.name)].firstChild : m_names[size_t(previous)].nextSibling;
        };
        const int name = readName(guess());
        guess() = name;
        parent.lastChild = name;
        readElement(name);
    }

    // The rest of a start tag after its name, and the element.
    void readElement(int name)
    {
        if (m_open.size() >= MaxOpenElements)
            decline();
        XmlNode* node = add(NodeKind::Element);
        node->m_name = nameString(m_names[size_t(name)]);
        bool empty = false;
        size_t count = 0;
        for (;;) {
            const bool blank = skipBlanksInMarkup();
            if (m_p == m_end)
                decline();
            if (*m_p == '>') {
                ++m_p;
                break;
            }
            if (*m_p == '/') {
                ++m_p;
                expect('>');
                empty = true;
                break;
            }
            if (!blank)
                decline();
            const int attribute = readName(count < 4 ? m_names[size_t(name)].attributes[count] : -1);
            if (count < 4)
                m_names[size_t(name)].attributes[count] = attribute;
            const Name& attributeName = m_names[size_t(attribute)];
            if (attributeName.reserved)
                decline();
            for (size_t i = 0; i < count; ++i)
                if (m_attributeNames[i] == attribute)
                    decline();
            if (count >= MaxElementAttributes)
                decline();
            const unsigned char* close = openValue();
            m_attributeNames[count] = attribute;
            XmlNode::AttributeList& attributes = node->m_attributes;
            if (count == 0)
                attributes.reserve(size_t(std::max(m_names[size_t(name)].attributeCount, 1)));
            attributes.push_back({nameString(attributeName), decoded<true>(close)});
            ++count;
            m_p = close + 1;
        }
        m_names[size_t(name)].attributeCount = int(count);
        if (!empty) {
            m_open.push_back({node, name});
            m_parent = node;
        }
    }

    void readEndTag()
    {
        m_p += 2; // "</"
        // The name must be the open element's, and end there.
        const Name& name = m_names[size_t(m_open.back().name)];
        if (!isNameHere(name))
            decline();
        m_p += name.length;
        skipBlanksInMarkup();
        expect('>');
        const Open open = m_open.back();
        m_open.pop_back();
        m_parent = open.element->m_parent;
        m_names[size_t(open.name)].children = int(open.element->m_children.size());
    }

    void readText()
    {
        // Most texts are short: their end is looked for here before the library's search.
        const unsigned char* stop = m_p;
        const unsigned char* const near = m_end - m_p > 16 ? m_p + 16 : m_end;
        while (stop != near && *stop != '<')
            ++stop;
        if (stop == near) {
            stop = static_cast<const unsigned char*>(std::memchr(stop, '<', size_t(m_end - stop)));
            if (!stop)
                decline();
        }
        XmlNode* node = add(NodeKind::Text);
        node->m_value = decoded<false>(stop);
        m_document->m_parsedTextCharacters += node->m_value.size();
        m_p = stop;
    }

    // A string made with room for `raw` units cut to the `n` it holds; one that holds less than
    // half its room gives the rest back (Qt keeps the room of a string cut shorter, and text of
    // references or of characters written in three bytes takes a third of it or less).
    static void fitDecoded(QString& value, qsizetype n, qsizetype raw)
    {
        value.truncate(n);
        if (n < raw / 2)
            value.squeeze();
    }

    // The bytes from here to `stop` (text, or an attribute value) with references replaced,
    // line ends made line feeds, and in an attribute value blanks made spaces.
    template <bool Attribute>
    QString decoded(const unsigned char* stop)
    {
        return converted(stop, [](const unsigned char* p, const unsigned char* end, char16_t* out) {
            return decode<Attribute>(p, end, out);
        });
    }

    // The bytes from here to `stop` through `convert` (which writes at most as many units as
    // there are bytes), in a piece of a slab or, when long, in a string of its own.
    template <typename Convert>
    QString converted(const unsigned char* stop, Convert convert)
    {
        const qsizetype raw = stop - m_p;
        if (raw > MaxTokenBytes)
            decline();
        if (raw == 0)
            return QStringView(u"", qsizetype(0)).toString(); // empty, not null, as libxml2's path gives
        if (raw <= StringSlabs::LargestPiece)
            return m_strings.take(convert(m_p, stop, m_strings.room(raw)));
        QString value(raw, Qt::Uninitialized);
        const qsizetype n = convert(m_p, stop, reinterpret_cast<char16_t*>(value.data()));
        fitDecoded(value, n, raw);
        return value;
    }

    template <bool Attribute>
    static qsizetype decode(const unsigned char* p, const unsigned char* stop, char16_t* const begin)
    {
        const unsigned char* const classes = Attribute ? kAttributeClass.of : kTextClass.of;
        char16_t* out = begin;
        while (p != stop) {
            unsigned char c = *p;
            unsigned char kind = classes[c];
            while (kind == Ok) {
                *out++ = char16_t(c);
                if (++p == stop)
                    return out - begin;
                c = *p;
                kind = classes[c];
            }
            switch (kind) {
            case Space:
                *out++ = u' ';
                ++p;
                break;
            case Cr:
                *out++ = Attribute ? u' ' : u'\n';
                ++p;
                if (p != stop && *p == '\n')
                    ++p;
                break;
            case Bracket:
                if (stop - p >= 3 && p[1] == ']' && p[2] == '>')
                    decline();
                *out++ = u']';
                ++p;
                break;
            case Multi:
                p = putUtf8(p, stop, out);
                break;
            case Amp:
                p = putReference(p, stop, out);
                break;
            default: // '<' in an attribute value, or a control character
                decline();
            }
        }
        return out - begin;
    }

    // A predefined entity or a character reference at p ('&').
    static const unsigned char* putReference(const unsigned char* p, const unsigned char* stop, char16_t*& out)
    {
        ++p;
        if (p != stop && *p == '#') {
            ++p;
            char32_t c = 0;
            int digits = 0;
            if (p != stop && *p == 'x') {
                for (++p; p != stop && *p != ';'; ++p, ++digits) {
                    const unsigned char d = *p;
                    int v;
                    if (d >= '0' && d <= '9')
                        v = d - '0';
                    else if (d >= 'a' && d <= 'f')
                        v = d - 'a' + 10;
                    else if (d >= 'A' && d <= 'F')
                        v = d - 'A' + 10;
                    else
                        decline();
                    c = c * 16 + char32_t(v);
                    if (c > 0x10FFFF)
                        decline();
                }
            } else {
                for (; p != stop && *p != ';'; ++p, ++digits) {
                    if (*p < '0' || *p > '9')
                        decline();
                    c = c * 10 + char32_t(*p - '0');
                    if (c > 0x10FFFF)
                        decline();
                }
            }
            if (p == stop || digits == 0 || !putChar(c, out))
                decline();
            return p + 1;
        }
        struct Entity {
            const char* name;
            size_t length;
            char16_t c;
        };
        static constexpr Entity entities[] = {{"lt;", 3, u'<'}, {"gt;", 3, u'>'}, {"amp;", 4, u'&'},
                                              {"apos;", 5, u'\''}, {"quot;", 5, u'"'}};
        for (const Entity& e : entities) {
            if (size_t(stop - p) >= e.length && std::memcmp(p, e.name, e.length) == 0) {
                *out++ = e.c;
                return p + e.length;
            }
        }
        decline();
    }

    // Bytes from here to `stop` with line ends made line feeds, as comments, CDATA sections and
    // processing instructions keep them (no references there).
    QString literal(const unsigned char* stop)
    {
        return converted(stop, [](const unsigned char* p, const unsigned char* end, char16_t* out) {
            return literalUnits(p, end, out);
        });
    }

    static qsizetype literalUnits(const unsigned char* p, const unsigned char* stop, char16_t* const begin)
    {
        char16_t* out = begin;
        while (p != stop) {
            const unsigned char c = *p;
            if (c >= 0x80) {
                p = putUtf8(p, stop, out);
            } else if (c == '\r') {
                *out++ = u'\n';
                ++p;
                if (p != stop && *p == '\n')
                    ++p;
            } else if (c < 0x20 && c != '\t' && c != '\n') {
                decline();
            } else {
                *out++ = char16_t(c);
                ++p;
            }
        }
        return out - begin;
    }

    // The first place of `marker` from here on, or the end.
    const unsigned char* find(const char* marker) const
    {
        const size_t n = std::strlen(marker);
        for (const unsigned char* p = m_p; size_t(m_end - p) >= n; ++p) {
            p = static_cast<const unsigned char*>(std::memchr(p, marker[0], size_t(m_end - p)));
            if (!p || size_t(m_end - p) < n)
                break;
            if (std::memcmp(p, marker, n) == 0)
                return p;
        }
        decline();
    }

    void readComment()
    {
        m_p += 4; // "<!--"
        // The first "--" must be the end: a comment holds no "--" and does not end in '-'.
        const unsigned char* dashes = find("--");
        if (dashes + 2 == m_end || dashes[2] != '>')
            decline();
        XmlNode* node = add(NodeKind::Comment);
        node->m_value = literal(dashes);
        m_p = dashes + 3;
    }

    void readCData()
    {
        m_p += 9; // "<![CDATA["
        const unsigned char* close = find("]]>");
        QString section = literal(close);
        m_p = close + 3;
        m_document->m_parsedTextCharacters += section.size();
        // A section right after another one continues it.
        const XmlNode::NodeList& siblings = m_parent->m_children;
        if (!siblings.empty() && siblings.back()->m_kind == NodeKind::CData) {
            siblings.back()->m_value += section;
            return;
        }
        add(NodeKind::CData)->m_value = std::move(section);
    }

    void readProcessingInstruction()
    {
        m_p += 2; // "<?"
        const int target = readName();
        const Name& name = m_names[size_t(target)];
        if (name.length == 3 && qstrnicmp(reinterpret_cast<const char*>(name.bytes), "xml", 3) == 0)
            decline();
        QString data;
        if (startsWith("?>")) {
            m_p += 2;
        } else {
            if (!skipBlanks())
                decline();
            const unsigned char* close = find("?>");
            data = literal(close);
            m_p = close + 2;
        }
        XmlNode* node = add(NodeKind::ProcessingInstruction);
        node->m_name = nameString(name);
        node->m_value = std::move(data);
    }

    const unsigned char* const m_begin;
    const unsigned char* m_p;
    const unsigned char* m_end;
    const DtdCheck& m_dtdCheck;
    XmlDocument* m_document = nullptr;
    XmlNode* m_parent = nullptr; // of new nodes: the open element, or the document
    std::vector<Open> m_open;
    int m_attributeNames[MaxElementAttributes]; // their names, indexes in m_names
    std::vector<Name> m_names;
    std::vector<int> m_nameSlots; // indexes in m_names by hash, -1 when free
    StringSlabs m_strings; // of the names and strings of the document
};

std::unique_ptr<XmlDocument> XmlParser::readPlain(const QByteArray& bytes)
{
    return readPlain(bytes, DtdCheck());
}

std::unique_ptr<XmlDocument> XmlParser::readPlain(const QByteArray& bytes, const DtdCheck& dtdCheck)
{
    // A byte order mark, or any encoding but UTF-8, is libxml2's to read.
    if (bytes.isEmpty() || static_cast<unsigned char>(bytes[0]) >= 0x80 || bytes[0] == 0)
        return nullptr;
    PlainReader reader(bytes, dtdCheck);
    return reader.read();
}

} // namespace rir::xml
