/*
 * Reads a rich-text document stored as XML into the items of a rich view, along with its styles,
 * bullets, print settings, layout and meta element. The load entry points take bytes, a stream, a
 * DOM element or a ready tree. Each records a source key for the picture budget's account, then
 * loadRoot finds the root element and RVXMLLoad reads styles into number maps before walking the
 * items. readItem dispatches each item element by name to a per-kind reader. The readers gather
 * attributes through readItemAttrs, resolve style numbers through the maps and insert through
 * RVXMLAddItem at the position kept in ReadState. Pictures come from hex data or from files in
 * BaseFilePath and are decoded under the shared PictureBudget, which also counts file bytes and
 * table cells; a picture that cannot be made stands as a placeholder, with the reason reported.
 * Tables recurse into their cells with a copy of ReadState one table deeper.
 */
#include "richtext/RichViewXML.h"

#include "platform/AsciiCase.h"
#include "platform/LocalFiles.h"
#include "platform/NumberText.h"

#include "platform/imaging/Graphic.h"
#include "platform/imaging/PictureBudget.h"
#include "platform/imaging/ImageList.h"
#include "platform/richview/CustomRichView.h"
#include "platform/richview/RVControlItemInfo.h"
#include "platform/richview/RVLayout.h"
#include "platform/richview/RVPrint.h"
#include "platform/xmldom/XmlNode.h"
#include "richtext/BulletImages.h"
#include "richtext/RichViewXMLValues.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QScopedValueRollback>
#include <QDir>
#include <QFileInfo>
#include <QIODevice>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <map>
#include <string_view>

namespace rir {

using namespace rvxml;

// Carries the reading context from item to item; readCell copies it for each cell, so cells share
// the defaults, style maps and bullets through the pointers but get their own target data and
// insert position.
struct TRichViewXML::ReadState {
    // The item container being filled: the view's own data, or a table cell.
    TCustomRVData* data = nullptr;
    // Index where the next item is inserted; RVXMLAddItem sets it one past the item it inserted,
    // and readCheck and page breaks act on the item just before it.
    int insertPos = 0;
    TRVXMLDefaults* defaults = nullptr;
    bool stringTags = false;
    // Map a style number written in the document to the sheet's number, indexed by the document's
    // number; translate throws for a number outside the map.
    std::vector<int>* textMap = nullptr;
    std::vector<int>* paraMap = nullptr;
    std::vector<int>* listMap = nullptr;
    TImgListList* bullets = nullptr;
    // Set by a pagebreak element and consumed by readItem after the next element, which then marks
    // the item before insertPos.
    bool pageBreakPending = false;
    // How many tables the items being read stand in.
    int tableDepth = 0;
};

namespace {

// Used for every out-of-range index met while reading: style, list, bullet, row and column
// numbers, and an insert position with no item before it.
[[noreturn]] void listError(int index)
{
    throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
}

// Any number outside the map throws, -1 included, so callers replace -1 with a default before
// calling this.
int translate(const std::vector<int>& map, int no)
{
    if (no < 0 || no >= int(map.size()))
        listError(no);
    return map[std::size_t(no)];
}

// The paragraph style of an item: one found by name is final; a number read from the document
// (or the defaults' when the item named none) goes through the paragraph map.
int itemParaNo(int paraNo, bool paraByName, int defaultParaNo, const std::vector<int>& paraMap)
{
    // -1 means the item named no paragraph style; the defaults' number is a document number, so it
    // is translated even when the item had asked for a name. Example: paraNo -1, default 2, map
    // {0,5,7} gives translate(map, 2) = 7.
    if (paraNo == -1) {
        paraNo = defaultParaNo;
        paraByName = false;
    }
    return paraByName ? paraNo : translate(paraMap, paraNo);
}

// Whether a string is the given literal (the length compared first: most names differ in it).
template <std::size_t N> bool is(const QString& s, const char (&literal)[N])
{
    // N counts the literal's terminating null, hence N - 1: for "tag", N is 4 and the compared
    // length is 3.
    return s.size() == qsizetype(N - 1) && s == QLatin1String(literal, qsizetype(N - 1));
}

} // namespace

namespace rvxml {

// Keeps messages short: values of up to 40 characters are shown whole. A longer one shows its
// first 32 characters, its length and the first 8 hex digits of the SHA-1 of its UTF-8 bytes, so
// two long values can still be told apart; a 100-character value ends in "... (100 characters, "
// plus the digits.
QString shownValue(const QString& v)
{
    if (v.size() <= 40)
        return v;
    const QByteArray digest = QCryptographicHash::hash(v.toUtf8(), QCryptographicHash::Sha1).toHex().left(8);
    return v.left(32) + QStringLiteral("... (%1 characters, %2)").arg(v.size()).arg(QLatin1String(digest));
}

// Rebuilds the opening tag of an element for messages, with only the listed attributes that are
// present, in the order listed. With no attributes listed and some text, the whole element with
// its text is given. The result is the "written" prefix of pictureNotShown.
QString writtenElement(const TXMLTag* node, std::initializer_list<QStringView> attributes)
{
    const auto shown = [](const QString& v) { return shownValue(v); };
    QString s = u'<' + node->Name;
    for (QStringView name : attributes)
        if (const TXMLAttr* a = node->Attrs.Find(name))
            s += u' ' + a->Name + QStringLiteral("=\"") + shown(a->Value) + u'"';
    if (attributes.size() == 0 && !node->Text.isEmpty())
        return s + u'>' + shown(node->Text) + QStringLiteral("</") + node->Name + u'>';
    return s + u'>';
}

} // namespace rvxml

namespace {

// Object text of a control: "object Name: Class", "Property = value" lines, "end".
struct ObjectText {
    QString name, className;
    std::vector<std::pair<QString, QString>> props;
};

std::optional<ObjectText> parseObjectText(const QString& s)
{
    // Any of the three line endings splits; SkipEmptyParts drops blank lines, so they never reach
    // the property parsing below.
    const QStringList lines = s.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")), Qt::SkipEmptyParts);
    if (lines.isEmpty())
        return std::nullopt;
    const QString head = lines.first().trimmed();
    // left(7) of a shorter head is the whole head, so a head shorter than the keyword simply fails
    // the comparison.
    if (!ascii::equal(QStringView(head).left(7), u"object "))
        return std::nullopt;
    const QString rest = head.mid(7);
    const qsizetype colon = rest.indexOf(u':');
    if (colon < 0)
        return std::nullopt;
    ObjectText ot;
    ot.name = rest.left(colon).trimmed();
    ot.className = rest.mid(colon + 1).trimmed();
    bool ended = false;
    // Lines after "end" are ignored. A line with no '=' or with '=' first makes the whole text
    // unusable, as does a missing "end".
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString l = lines[i].trimmed();
        if (ascii::equal(l, u"end")) {
            ended = true;
            break;
        }
        const qsizetype eq = l.indexOf(u'=');
        if (eq <= 0)
            return std::nullopt;
        QString v = l.mid(eq + 1).trimmed();
        // Outer single quotes are removed and doubled quotes collapsed: 'it''s' becomes it's. A
        // lone quote (size 1) is kept as it is.
        if (v.size() >= 2 && v.startsWith(u'\'') && v.endsWith(u'\''))
            v = v.mid(1, v.size() - 2).replace(QLatin1String("''"), QLatin1String("'"));
        ot.props.emplace_back(l.left(eq).trimmed(), v);
    }
    if (!ended)
        return std::nullopt;
    return ot;
}

// Applies only width, height, caption or text, and hint; every other property is ignored. The
// object name is set after all properties.
void applyObjectText(QWidget* w, const ObjectText& ot)
{
    for (const auto& [name, value] : ot.props) {
        const QString n = ascii::toLower(name);
        if (n == u"width" || n == u"height") {
            if (auto v = parseStoredInt(value)) {
                // An unparsable size is skipped; a parsed one is held to 0..10000 pixels, so 20000
                // becomes 10000 and -5 becomes 0.
                const int px = std::clamp(*v, 0, 10000);
                if (n == u"width")
                    w->resize(px, w->height());
                else
                    w->resize(w->width(), px);
            }
        } else if (n == u"caption" || n == u"text") {
            // Caption and text both go to the widget's "text" property by name.
            w->setProperty("text", value);
        } else if (n == u"hint") {
            w->setToolTip(value);
        }
    }
    w->setObjectName(ot.name);
}

// Factories keyed by class name under ascii::Less. The function-local static is built on first
// use, so registerClass works no matter when it is first called.
std::map<QString, rvcontrolclasses::Factory, ascii::Less>& controlClasses()
{
    static std::map<QString, rvcontrolclasses::Factory, ascii::Less> m;
    return m;
}

} // namespace

// ---- small helpers ----

namespace rvxml {

QByteArray hexToBytes(QStringView text)
{
    // An odd count gives no bytes at all.
    if (text.size() % 2 != 0)
        return {};
    QByteArray out;
    out.reserve(text.size() / 2);
    // Decoding stops at the first pair holding a non-hex character and keeps the bytes made so
    // far: "0AFFzz" gives the two bytes 0x0A and 0xFF.
    for (qsizetype i = 0; i + 1 < text.size(); i += 2) {
        const int hi = ascii::hexDigitValue(text[i].unicode()), lo = ascii::hexDigitValue(text[i + 1].unicode());
        if (hi < 0 || lo < 0)
            break;
        out.append(char(hi * 16 + lo));
    }
    return out;
}

// Returns an empty string when the text is an even run of hex digits. Otherwise it describes the
// first fault, with a 1-based position: "0G" reports position 2.
QString hexFault(QStringView text)
{
    if (text.size() % 2 != 0)
        return QStringLiteral("the data have an odd number of hexadecimal digits (%1)").arg(text.size());
    for (qsizetype i = 0; i < text.size(); ++i)
        if (ascii::hexDigitValue(text[i].unicode()) < 0)
            return QStringLiteral("the data hold a character that is no hexadecimal digit at position %1").arg(i + 1);
    return QString();
}

QString bytesToHex(const QByteArray& bytes)
{
    // Two upper-case digits per byte, the form hexToBytes reads back.
    return QString::fromLatin1(bytes.toHex().toUpper());
}

} // namespace rvxml

namespace rvcontrolclasses {
void registerClass(const QString& name, Factory factory)
{
    // Registering a name again replaces its factory.
    controlClasses()[name] = std::move(factory);
}
const Factory* find(QStringView name)
{
    auto& m = controlClasses();
    auto it = m.find(name.toString());
    // Null when no class of that name has been registered; readControl then throws EClassNotFound.
    return it == m.end() ? nullptr : &it->second;
}
} // namespace rvcontrolclasses

// ---- component ----

TRichViewXML::TRichViewXML(PictureBudget& pictures, QObject* AOwner) : QObject(AOwner), m_pictures(&pictures) {}

// An instance made this way has no picture budget, and loadRoot throws for it before reading
// anything.
TRichViewXML::TRichViewXML(WriterOnly, QObject* AOwner) : QObject(AOwner), m_pictures(nullptr) {}

TXMLTag* TRichViewXML::Meta() const
{
    // Most loads have no meta element: the empty one is made when asked for.
    if (!m_meta)
        m_meta = std::make_unique<TXMLTag>(QStringLiteral("meta"), nullptr, nullptr);
    // The pointer stays valid until the next load replaces or resets m_meta.
    return m_meta.get();
}

TRichViewXML::~TRichViewXML() = default;

// Reports one line, "<written>: the picture is not shown: <reason>.", to exactly one receiver:
// OnPictureNotShown if set, else the budget's OnRefused, else qWarning.
void TRichViewXML::pictureNotShown(const QString& written, const QString& why) const
{
    QString reason = why.trimmed();
    // A sentence of its own ("The file ...") continues the line (a name such as TGIFImage
    // keeps its case).
    if (reason.size() > 1 && reason[0].isUpper() && reason[1].isLower())
        reason[0] = reason[0].toLower();
    if (!reason.endsWith(u'.'))
        reason += u'.';
    const QString line = QStringLiteral("%1: the picture is not shown: %2").arg(written, reason);
    if (OnPictureNotShown)
        OnPictureNotShown(line);
    else if (m_pictures && m_pictures->OnRefused)
        m_pictures->OnRefused(line);
    else
        qWarning("%s", qUtf8Printable(line));
}

// Decodes bytes of a known format. A failure becomes a placeholder that keeps the bytes. An
// EInvalidGraphicSaid failure is not reported again; any other Exception is reported. bitmapOnly
// sends a decoded picture through onlyBitmap.
std::shared_ptr<Graphic> TRichViewXML::decodePicture(const QString& written, GraphicFormat format,
                                                     const QByteArray& bytes, bool bitmapOnly, const QString& name) const
{
    auto g = std::make_shared<Graphic>(format);
    try {
        g->loadFromData(bytes, name);
    } catch (const EInvalidGraphicSaid&) {
        // Said when an earlier item of the print read it.
        return Graphic::placeholder(format, bytes);
    } catch (const Exception& e) {
        pictureNotShown(written, e.message());
        return Graphic::placeholder(format, bytes);
    }
    return bitmapOnly ? onlyBitmap(written, std::move(g)) : g;
}

// A picture whose decoded image is null and which is not over the budget cannot go into an image
// list; it is reported and replaced by a bitmap placeholder.
std::shared_ptr<Graphic> TRichViewXML::onlyBitmap(const QString& written, std::shared_ptr<Graphic> g) const
{
    // An image list holds bitmaps: a metafile cannot stand there (a picture past the budget
    // keeps its place as it is).
    if (g->image().isNull() && !g->overBudget()) {
        pictureNotShown(written, QStringLiteral("a %1 picture cannot stand here, only a bitmap").arg(g->className()));
        return Graphic::placeholder(GraphicFormat::Bitmap);
    }
    return g;
}

// Returns a picture read from a file named relative to BaseFilePath, with one decoded copy per
// absolute path kept in the budget. Without a folder every file reference is refused with
// NoFolderReason.
std::shared_ptr<Graphic> TRichViewXML::pictureFromFile(const QString& written, const QString& value, bool bitmapOnly) const
{
    const auto refuse = [&](const QString& why) {
        pictureNotShown(written, why);
        return Graphic::placeholder(GraphicFormat::Bitmap);
    };
    if (BaseFilePath.isEmpty())
        return refuse(NoFolderReason);
    // A file is read and decoded once for the document, however many places name it: each
    // place has a copy of its own that shares the bytes and the decoded pixels (a copy, for
    // its own transparency), and what was refused is told once, when it was read.
    const QDir folder(BaseFilePath);
    const QString path = folder.absoluteFilePath(value);
    std::shared_ptr<const Graphic> kept = m_pictures->filePicture(path);
    // Three cases: nothing kept yet, so the file is read; kept but with its decoded picture let
    // go, so it is decoded again; kept and live, so it is only cloned below.
    if (!kept || kept->decodedLetGo()) {
        // A file whose decoded picture was let go (its document put aside) is decoded again
        // from the bytes read then, which stay where they were set aside; where they could not
        // be, from its file, which must still hold them: one that does not stands as the
        // placeholder, said once, and takes nothing more of the document's account.
        if (kept) {
            QString why;
            // A nonzero bytesLetGo means the bytes were not set aside and must be read from the
            // file again; otherwise streamForm still holds them.
            const QByteArray bytes =
                kept->bytesLetGo() > 0 ? readPictureFileAgain(folder, value, *kept, why) : kept->streamForm();
            std::shared_ptr<Graphic> again;
            if (why.isEmpty()) {
                again = decodePicture(written, kept->format(), bytes, false, value);
                again->keepAsideOf(*kept);
            } else {
                pictureNotShown(written, why);
                // A failed re-read becomes a placeholder of the kept format, reported once here.
                // Storing it below means later places clone the placeholder silently.
                again = Graphic::placeholder(kept->format());
            }
            kept = std::move(again);
        } else {
            kept = readPictureFile(written, folder, value);
        }
        // Whatever was made, placeholder included, replaces the kept entry, so the next reference
        // to the same path takes the clone path.
        m_pictures->keepFilePicture(path, kept);
    }
    // Each place gets its own clone so that readImage can set transparency on it without touching
    // other places.
    std::shared_ptr<Graphic> g = kept->clone();
    return bitmapOnly ? onlyBitmap(written, std::move(g)) : g;
}

// Reads the file again, expecting bytesLetGo bytes, and accepts the result only when there was no
// read error and kept.readFrom accepts the bytes. Otherwise it fills why, returns empty bytes, and
// the caller shows a placeholder.
QByteArray TRichViewXML::readPictureFileAgain(const QDir& folder, const QString& value, const Graphic& kept,
                                              QString& why) const
{
    QByteArray bytes;
    QString reason = files::readFileInFolder(folder, value, kept.bytesLetGo(), bytes);
    if (reason.isEmpty() && kept.readFrom(bytes))
        return bytes;
    if (reason.isEmpty())
        reason = QStringLiteral("\"%1\" no longer holds the picture read from it before").arg(value);
    else if (reason.endsWith(u'.'))
        reason.chop(1);
    why = QStringLiteral("%1, and that picture could not be kept while its document was put aside: %2")
              .arg(reason, kept.bytesLetGoReason());
    return QByteArray();
}

// Opens and checks the file through files::openFileInFolder, reads at most what the bound allows,
// charges the budget, then finds the format and decodes. Every refusal reports and returns a
// bitmap placeholder.
std::shared_ptr<Graphic> TRichViewXML::readPictureFile(const QString& written, const QDir& folder,
                                                       const QString& value) const
{
    const auto refuse = [&](const QString& why) {
        pictureNotShown(written, why);
        return Graphic::placeholder(GraphicFormat::Bitmap);
    };
    // Only a bare name of a regular file of the folder, which no link leads out of, read from
    // the very file that was checked; its bytes are asked of the document's account before
    // they are read, and no more than the account has left is read.
    QFile file;
    if (const QString reason = files::openFileInFolder(folder, value, file); !reason.isEmpty())
        return refuse(reason);
    const QString path = folder.absoluteFilePath(value);
    // The smaller of the per-file limit and what the account has left.
    const qint64 bound = std::min(MaxPictureFileBytes, m_pictures->freeFileBytes());
    QByteArray bytes;
    QString why;
    if (const QString reason = files::readOpenFile(file, path, bound, bytes); !reason.isEmpty()) {
        // A file within a picture file's limit but past what the account has left: the
        // account says what it would take (the size on record, or what came before the read
        // stopped).
        const qint64 needs = std::max(file.size(), file.pos());
        if (bound < MaxPictureFileBytes && needs > bound && needs <= MaxPictureFileBytes
            && !m_pictures->takeFileBytes(needs, value, &why))
            return refuse(why);
        return refuse(reason);
    }
    // Bytes are charged only after a complete read.
    if (!m_pictures->takeFileBytes(bytes.size(), value, &why))
        return refuse(why);
    // The file extension decides first; only an unknown extension falls back to sniffing the
    // content.
    auto format = Graphic::formatFromExtension(QFileInfo(path).suffix());
    if (!format)
        format = Graphic::sniff(bytes);
    if (!format)
        return refuse(QStringLiteral("\"%1\" is no picture file of a known kind").arg(value));
    return decodePicture(written, *format, bytes, false, value);
}

// With bitmap set, the format is always Bitmap and any class is ignored. Otherwise the class name
// decides the format. Reasons are checked in order: unknown class, no class and no data, data
// without class, empty data, then malformed hex.
std::shared_ptr<Graphic> TRichViewXML::pictureFromHex(const QString& written, const QString* className,
                                                      const QString* hex, bool bitmap) const
{
    std::optional<GraphicFormat> format = bitmap ? std::optional(GraphicFormat::Bitmap) : std::nullopt;
    if (!bitmap && className)
        format = Graphic::formatFromClassName(*className);
    const QByteArray bytes = hex ? hexToBytes(*hex) : QByteArray();
    QString why;
    if (!format && className)
        why = QStringLiteral("the class \"%1\" is no picture class (%2)").arg(*className, Graphic::classNames());
    else if (!format && !hex)
        why = QStringLiteral("it names no picture (class and img, or imgsource)");
    else if (!format)
        why = QStringLiteral("its data have no class");
    else if (!hex || hex->isEmpty())
        why = QStringLiteral("it has no picture data");
    else
        why = hexFault(*hex);
    // why is empty only for a known format with non-empty, even-length, all-hex data, so
    // hexToBytes decoded it all.
    if (why.isEmpty())
        return decodePicture(written, *format, bytes, bitmap);
    pictureNotShown(written, why);
    // The placeholder keeps whatever bytes were decoded, with the known format, else one sniffed
    // from those bytes, else Bitmap.
    return Graphic::placeholder(format.value_or(Graphic::sniff(bytes).value_or(GraphicFormat::Bitmap)), bytes);
}

namespace {

// What names a text read for the document's account of table cells: equal texts, equal names.
QByteArray textDigest(const QByteArray& bytes)
{
    // Equal bytes give the same key, so loading the same text again reaches the budget's account
    // under the same name.
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
}

} // namespace

void TRichViewXML::LoadFromBytes(const QByteArray& bytes)
{
    // The encoding and base path come from the component; utext elements are listed in
    // UnicodeTags, and readText takes their WideText.
    TXMLTree tree(Encoding);
    tree.BasePath = BaseFilePath;
    tree.UnicodeTags << QStringLiteral("utext");
    tree.LoadFromBytes(bytes);
    // The key is taken before loadRoot, since table refusals and cell charges during the load use
    // it.
    m_source = textDigest(bytes);
    loadRoot(tree, nullptr);
}

void TRichViewXML::LoadFromStream(QIODevice& stream)
{
    LoadFromBytes(TXMLTree::ReadBounded(stream));
}

// Returns false when the tree finds no usable document element, in which case nothing is read.
// Otherwise the items are read straight from the DOM element by RVXMLReadItemElements.
bool TRichViewXML::LoadFromElement(const xml::XmlNode& element)
{
    TXMLTree tree(QStringLiteral("UTF-8"));
    tree.UnicodeTags << QStringLiteral("utext");
    // The document's items are taken one at a time from the element rather than kept as a tree.
    const xml::XmlNode* document = nullptr;
    if (!tree.LoadFromElement(element, u"document", document))
        return false;
    // The element lives as long as the document it belongs to, and so does its account.
    m_source = "element:" + QByteArray::number(quintptr(&element), 16);
    loadRoot(tree, document);
    return true;
}

void TRichViewXML::LoadFromTree(const TXMLTree& tree)
{
    // A tree is no text of its own: each one read counts on its own.
    static std::atomic<quint64> trees{0};
    m_source = "tree:" + QByteArray::number(++trees);
    loadRoot(tree, nullptr);
}

void TRichViewXML::loadRoot(const TXMLTree& tree, const xml::XmlNode* documentElement)
{
    if (!m_pictures)
        throw ERichViewXMLError(QStringLiteral("A rich-text writer reads nothing"));
    // The Scope lives for the whole load, covering every picture and table read below.
    const PictureBudget::Scope pictures(m_pictures);
    TXMLTag* root = nullptr;
    // Only the first child named RootElement is used; later ones are ignored.
    for (int i = 0; i < tree.Children.Count(); ++i)
        if (ascii::equal(tree.Children.Get(i)->Name, RootElement)) {
            root = tree.Children.Get(i);
            break;
        }
    if (!root)
        throw ERichViewXMLError(QStringLiteral("No root element"));
    // No view: the root is still checked, and a missing one throws, but nothing is read.
    if (!RichView)
        return;
    // The meta element is cloned, so it outlives the tree. With none, the previous load's meta is
    // dropped and Meta() makes an empty one on demand.
    if (TXMLTag* meta = root->Children.Find(u"meta"))
        m_meta = meta->Clone(nullptr, nullptr);
    else
        m_meta.reset();
    // Both counters are per load: readTable numbers tables and sums their cells from zero.
    m_cellsMade = 0;
    m_tablesRead = 0;
    RVXMLLoad(root, documentElement);
}

void TRichViewXML::RVXMLLoad(TXMLTag* root, const xml::XmlNode* documentElement)
{
    // Styles come first because every item reader translates numbers through these maps; bullets
    // come before items because bullet elements index them.
    std::vector<int> textMap, paraMap, listMap;
    RVXMLReadStyles(root->Children.Find(u"style"), textMap, paraMap, listMap);
    TImgListList bullets;
    if (TXMLTag* b = root->Children.Find(u"bullets"))
        RVXMLReadBullets(b, bullets);
    if (LoadPrint && RVPrint)
        if (TXMLTag* p = root->Children.Find(u"print"))
            RVXMLReadPrint(p);
    TXMLTag* document = root->Children.Find(u"document");
    if (!document)
        return;
    // Only "1" and "0" change the view's setting, and this happens before st.stringTags is copied
    // below, so the items read after follow the new mode.
    if (LoadTagMode)
        if (TXMLAttr* st = document->Attrs.Find(u"stringtags")) {
            if (st->Value == u"1")
                RichView->setStringTags(true);
            else if (st->Value == u"0")
                RichView->setStringTags(false);
        }
    if (LoadBackground)
        RVXMLReadLayout(document);
    TRVXMLDefaults defaults;
    ReadState st;
    st.data = &RichView->RVData();
    // Items go after those already in the view, so a load appends.
    st.insertPos = st.data->itemCount();
    st.defaults = &defaults;
    st.stringTags = RichView->stringTags();
    st.textMap = &textMap;
    st.paraMap = &paraMap;
    st.listMap = &listMap;
    st.bullets = &bullets;
    if (documentElement)
        RVXMLReadItemElements(document, *documentElement, st);
    else
        RVXMLReadItems(document, st, true);
    // Report views are never formatted here.
    if (FormatAfterLoad && !RichView->isReportView())
        RichView->format();
}

// Later attributes override earlier ones. Names are looked up in the current sheet, while numbers
// are stored as written; readers translate the defaults' numbers later.
void TRichViewXML::RVXMLReadDefaults(TXMLTag* node, TRVXMLDefaults& d)
{
    const TRVStyle* sheet = RichView->style();
    for (int i = 0; i < node->Attrs.Count(); ++i) {
        const TXMLAttr* a = node->Attrs.Get(i);
        const QString n = ascii::toLower(a->Name);
        if (n == u"textstyleno")
            readInt(a->Value, d.StyleNo);
        else if (n == u"parastyleno")
            readInt(a->Value, d.ParaNo);
        else if (n == u"textstyle")
            d.StyleNo = sheet->findTextStyle(a->Value);
        else if (n == u"parastyle")
            d.ParaNo = sheet->findParaStyle(a->Value);
        else if (n == u"valign")
            readEnum(a->Value, kVAlign, d.VAlign);
        else if (n == u"breakwidth")
            readByte(a->Value, d.BreakWidth);
        else if (n == u"breakcolor")
            readColor(a->Value, d.BreakColor);
    }
    // -2 becomes 0; any other value, -1 included, stays as read.
    if (d.StyleNo == -2)
        d.StyleNo = 0;
    if (d.ParaNo == -2)
        d.ParaNo = 0;
}

void TRichViewXML::RVXMLReadItems(TXMLTag* node, ReadState& st, bool isDocument)
{
    // Cells skip this lookup, but a default element met among the children is still applied by
    // readItem, and through the shared pointer it changes the defaults for items read after it.
    if (isDocument)
        if (TXMLTag* d = node->Children.Find(u"default"))
            RVXMLReadDefaults(d, *st.defaults);
    // The items read report their change at the end, as one.
    const TCustomRVData::AppendRun run(*st.data);
    for (int i = 0; i < node->Children.Count(); ++i)
        readItem(node->Children.Get(i), st);
}

// Reads items straight from DOM children. readers must not keep a pointer to the reused tag, since
// ReadChildTag refills it for the next child.
void TRichViewXML::RVXMLReadItemElements(TXMLTag* document, const xml::XmlNode& element, ReadState& st)
{
    // One tag, filled again for every item element, under the document's tag.
    TXMLTree& tree = *document->Tree;
    TXMLTag item(QString(), document, &tree);
    // The default child is found first, ignoring case, so its values hold for all items; it is met
    // again in the loop and applied a second time with the same values.
    if (const xml::XmlNode* d = element.firstChildElementIgnoreCase(u"default")) {
        tree.ReadChildTag(*d, item);
        RVXMLReadDefaults(&item, *st.defaults);
    }
    const TCustomRVData::AppendRun run(*st.data);
    for (const auto& child : element.children())
        if (child->isElement()) {
            tree.ReadChildTag(*child, item);
            readItem(&item, st);
        }
}

namespace {

enum class ItemElement {
    PageBreak, Text, UText, Check, Image, HotImage, Break, Bullet, Hotspot, Control, Table, Marker, Tab, Default, Unknown
};

// The kind of an item element by its name in any case.
ItemElement itemElement(QStringView name)
{
    using namespace std::literals;
    struct Entry {
        std::u16string_view name;
        ItemElement kind;
    };
    static constexpr Entry entries[] = {
        {u"text"sv, ItemElement::Text},           {u"control"sv, ItemElement::Control}, {u"utext"sv, ItemElement::UText},
        {u"pagebreak"sv, ItemElement::PageBreak}, {u"check"sv, ItemElement::Check},     {u"image"sv, ItemElement::Image},
        {u"hotimage"sv, ItemElement::HotImage},   {u"break"sv, ItemElement::Break},     {u"bullet"sv, ItemElement::Bullet},
        {u"hotspot"sv, ItemElement::Hotspot},     {u"table"sv, ItemElement::Table},     {u"marker"sv, ItemElement::Marker},
        {u"tab"sv, ItemElement::Tab},             {u"default"sv, ItemElement::Default},
    };
    // Names differ in length or first letter far more often than not: both are looked at first.
    const char16_t first = name.isEmpty() ? 0 : ascii::lower(name.front().unicode());
    for (const Entry& e : entries)
        if (qsizetype(e.name.size()) == name.size() && e.name.front() == first
            && ascii::equal(QStringView(e.name.data(), qsizetype(e.name.size())), name))
            return e.kind;
    return ItemElement::Unknown;
}

} // namespace

void TRichViewXML::readItem(TXMLTag* child, ReadState& st)
{
    switch (itemElement(child->Name)) {
    case ItemElement::PageBreak:
        // Returns before the check below, so the break lands on the item before insertPos once the
        // next element has been read.
        st.pageBreakPending = true;
        return;
    case ItemElement::Text: readText(child, st, false); break;
    case ItemElement::UText: readText(child, st, true); break;
    case ItemElement::Check: readCheck(child, st); break;
    case ItemElement::Image: readImage(child, st, rvkind::Picture); break;
    case ItemElement::HotImage: readImage(child, st, rvkind::HotPicture); break;
    case ItemElement::Break: readBreak(child, st); break;
    case ItemElement::Bullet: readBullet(child, st); break;
    case ItemElement::Hotspot: readHotspot(child, st); break;
    case ItemElement::Control: readControl(child, st); break;
    case ItemElement::Table: readTable(child, st); break;
    case ItemElement::Marker: readMarker(child, st); break;
    case ItemElement::Tab: readTab(child, st); break;
    case ItemElement::Default: RVXMLReadDefaults(child, *st.defaults); break;
    case ItemElement::Unknown: readUnknown(child, st); break;
    }
    // If the next element inserted nothing, as a check does, the mark goes to the item before it;
    // with no item at all this throws.
    if (st.pageBreakPending) {
        if (st.insertPos <= 0 || st.insertPos > st.data->itemCount())
            listError(st.insertPos - 1);
        st.data->item(st.insertPos - 1)->pageBreakBefore = true;
        st.pageBreakPending = false;
    }
}

// Inserts at insertPos, clamped to 0..itemCount, and fixes the line flags. An item cannot continue
// a line at the start of the data, after a full-width item, or when it is full width itself; a
// continuing item takes the previous item's paragraph style. Example: insertPos 5 with 3 items
// gives pos 3 and a new insertPos of 4.
void TRichViewXML::RVXMLAddItem(ReadState& st, std::unique_ptr<TCustomRVItemInfo> item, const QString& text)
{
    TCustomRVData& data = *st.data;
    const int pos = std::clamp(st.insertPos, 0, data.itemCount());
    if (pos == 0 || data.itemCount() == 0 || data.item(pos - 1)->isFullWidth() || item->isFullWidth())
        item->continuesLine = false;
    else if (item->continuesLine)
        item->paraNo = data.item(pos - 1)->paraNo;
    if (item->continuesLine)
        item->lineBreakInPara = false;
    const int paraCount = RichView->style()->paraStyleCount();
    // A paragraph number outside the sheet falls back to the defaults' number, which is not
    // translated here.
    if (item->paraNo < 0 || item->paraNo >= paraCount)
        item->paraNo = st.defaults->ParaNo;
    if (item->isFullWidth())
        item->lineBreakInPara = false;
    item->text = text;
    data.insertItem(pos, std::move(item));
    st.insertPos = pos + 1;
}

namespace {

// Applies the attributes every kind shares. Returns true when the attribute was one of them.
bool readCommon(const QString& n, const QString& v, TCustomRVItemInfo& item, bool stringTags, const TRVStyle& sheet,
                int& paraNo)
{
    if (is(n, "tag")) {
        if (stringTags)
            item.tag = v;
        return true;
    }
    if (is(n, "tagnumber")) {
        if (!stringTags)
            readInt(v, item.tagNumber);
        return true;
    }
    if (is(n, "parastyleno")) {
        readInt(v, paraNo);
        return true;
    }
    if (is(n, "parastyle")) {
        paraNo = sheet.findParaStyle(v);
        return true;
    }
    if (is(n, "hint")) {
        item.hint = v;
        return true;
    }
    // br="0" joins the item to the line before it; br="1" starts a new line; any other value is
    // consumed and changes nothing.
    if (is(n, "br")) {
        if (is(v, "0")) {
            item.continuesLine = true;
            item.lineBreakInPara = false;
        } else if (is(v, "1")) {
            item.continuesLine = false;
        }
        return true;
    }
    // newpara="0" makes a line break inside the paragraph rather than a new paragraph; newpara="1"
    // clears that.
    if (is(n, "newpara")) {
        if (is(v, "0")) {
            item.lineBreakInPara = true;
            item.continuesLine = false;
        } else if (is(v, "1")) {
            item.lineBreakInPara = false;
        }
        return true;
    }
    return false;
}

bool readRect(const QString& n, const QString& v, TRVRectItemInfo& item)
{
    if (is(n, "deleteprotect")) {
        readBool(v, item.deleteProtect);
        return true;
    }
    if (is(n, "valign")) {
        readEnum(v, kVAlign, item.vAlign);
        return true;
    }
    if (is(n, "vshift")) {
        readInt(v, item.vShift);
        return true;
    }
    if (is(n, "vshiftabs")) {
        readBool(v, item.vShiftAbs);
        return true;
    }
    if (is(n, "spacing")) {
        // An unparsable spacing gives 1, not the earlier value.
        item.spacing = parseStoredInt(v).value_or(1);
        return true;
    }
    return false;
}

// The paragraph style an item element gives: a number of the document's or a style found by
// name.
struct ParaRef {
    // -1 means no paragraph style was named.
    int no;
    bool byName = false;
};

// Reads the attributes of an item element: the ones every item has, and for box items the box
// attributes, go to the item and `para`; every other one is handed to `own` with its name in
// lower case.
template <class Item, class Own>
void readItemAttrs(const TXMLTag* node, Item& item, bool stringTags, const TRVStyle& sheet, ParaRef& para, Own&& own)
{
    for (int i = 0; i < node->Attrs.Count(); ++i) {
        const TXMLAttr* a = node->Attrs.Get(i);
        const QString n = ascii::toLower(a->Name);
        const QString& v = a->Value;
        if (readCommon(n, v, item, stringTags, sheet, para.no)) {
            // A name not found in the sheet (a negative number) does not count as by name, so it
            // later goes the number route, where -1 falls back to the defaults.
            if (is(n, "parastyle"))
                para.byName = para.no >= 0;
            else if (is(n, "parastyleno"))
                para.byName = false;
            continue;
        }
        if constexpr (std::is_base_of_v<TRVRectItemInfo, Item>) {
            if (readRect(n, v, item))
                continue;
        }
        own(n, v);
    }
}

} // namespace

// Starts from the defaults' styles, which attributes may override. Styles found by name stay as
// they are; numbers go through the maps. Example: textMap {0,3} and textstyleno="1" gives style 3.
void TRichViewXML::readText(TXMLTag* node, ReadState& st, bool isUnicode)
{
    const TRVStyle& sheet = *RichView->style();
    auto item = std::make_unique<TCustomRVItemInfo>(0);
    int styleNo = st.defaults->StyleNo;
    ParaRef para{st.defaults->ParaNo};
    bool styleByName = false;
    readItemAttrs(node, *item, st.stringTags, sheet, para, [&](const QString& n, const QString& v) {
        if (is(n, "textstyleno")) {
            readInt(v, styleNo);
            styleByName = false;
        } else if (is(n, "textstyle")) {
            styleNo = sheet.findTextStyle(v);
            styleByName = styleNo >= 0;
        }
    });
    // A style of -1, including a name not found, falls back to the defaults' number, which is
    // translated.
    if (styleNo == -1) {
        styleNo = st.defaults->StyleNo;
        styleByName = false;
    }
    int paraNo = para.no;
    if (paraNo == -1) {
        paraNo = st.defaults->ParaNo;
        para.byName = false;
    }
    // Names are looked up in the sheet as it stands; numbers refer to the document's styles.
    if (!para.byName)
        paraNo = translate(*st.paraMap, paraNo);
    if (!styleByName)
        styleNo = translate(*st.textMap, styleNo);
    // A negative result, possible from a name lookup, is stored as style 0.
    item->styleNo = std::max(0, styleNo);
    item->paraNo = paraNo;
    item->unicode = isUnicode;
    RVXMLAddItem(st, std::move(item), isUnicode ? node->WideText : node->Text);
}

// A check element adds no item: it names a checkpoint on the item before insertPos and throws when
// there is none.
void TRichViewXML::readCheck(TXMLTag* node, ReadState& st)
{
    if (st.insertPos <= 0 || st.insertPos > st.data->itemCount())
        listError(st.insertPos - 1);
    TCustomRVItemInfo* target = st.data->item(st.insertPos - 1);
    // An existing checkpoint keeps its other fields and is updated. raiseEvent is always set to
    // true unless vis="0".
    RVCheckpoint cp = target->checkpoint.value_or(RVCheckpoint{});
    cp.raiseEvent = true;
    for (int i = 0; i < node->Attrs.Count(); ++i) {
        const TXMLAttr* a = node->Attrs.Get(i);
        const QString n = ascii::toLower(a->Name);
        if (n == u"tag") {
            if (st.stringTags)
                cp.tag = a->Value;
        } else if (n == u"tagnumber") {
            if (!st.stringTags)
                readInt(a->Value, cp.tagNumber);
        } else if (n == u"vis") {
            if (a->Value == u"0")
                cp.raiseEvent = false;
        }
    }
    cp.name = node->Text;
    target->checkpoint = cp;
}

// Attribute order matters: imgsource decodes the file at once and sets fromFile, but a later class
// attribute clears fromFile, so the hex data are used instead.
void TRichViewXML::readImage(TXMLTag* node, ReadState& st, int kind)
{
    const TRVStyle& sheet = *RichView->style();
    auto item = std::make_unique<TRVGraphicItemInfo>(kind);
    item->vAlign = st.defaults->VAlign;
    ParaRef para{st.defaults->ParaNo};
    std::shared_ptr<Graphic> pic;
    bool fromFile = false;
    std::optional<QString> className, data;
    bool transparent = false;
    TransparentMode mode = TransparentMode::Auto;
    TColor transparentColor = clBlack;
    readItemAttrs(node, *item, st.stringTags, sheet, para, [&](const QString& n, const QString& v) {
        if (n == u"class") {
            className = v;
            fromFile = false;
        } else if (n == u"img") {
            data = v;
        } else if (n == u"imgsource") {
            pic = pictureFromFile(writtenElement(node, {u"imgsource"}), v, false);
            fromFile = true;
        } else if (n == u"width") {
            readInt(v, item->stretchWidth);
        } else if (n == u"height") {
            readInt(v, item->stretchHeight);
        } else if (n == u"minheighonpage") {
            item->minHeightOnPage = parseStoredInt(v).value_or(0);
        } else if (n == u"htmlimagesize") {
            if (v == u"0")
                item->noHtmlImageSize = true;
            else if (v == u"1")
                item->noHtmlImageSize = false;
        } else if (n == u"alt") {
            item->alt = v;
        } else if (n == u"imagefilename") {
            item->imageFileName = v;
        } else if (n == u"transparent") {
            readBool(v, transparent);
        } else if (n == u"transparentmode") {
            readEnum(v, kTransparentMode, mode);
        } else if (n == u"transparentcolor") {
            readColor(v, transparentColor);
        }
    });
    // A picture that cannot be made stands as the placeholder, the reason said: also one whose
    // element names no picture at all.
    if (!fromFile)
        pic = pictureFromHex(writtenElement(node, {u"class", u"img"}), className ? &*className : nullptr,
                             data ? &*data : nullptr);
    // pic is never null here: both picture paths return a placeholder when they fail. Transparency
    // applies only to bitmaps and is silently dropped for other formats.
    if (pic->format() == GraphicFormat::Bitmap) {
        pic->transparent = transparent;
        pic->transparentMode = mode;
        pic->transparentColor = transparentColor;
    }
    // Stretch sizes are held to 0..Graphic::MaxSide.
    item->stretchWidth = std::clamp(item->stretchWidth, 0, Graphic::MaxSide);
    item->stretchHeight = std::clamp(item->stretchHeight, 0, Graphic::MaxSide);
    item->picture = std::move(pic);
    item->paraNo = itemParaNo(para.no, para.byName, st.defaults->ParaNo, *st.paraMap);
    RVXMLAddItem(st, std::move(item), node->Text);
}

void TRichViewXML::readBreak(TXMLTag* node, ReadState& st)
{
    const TRVStyle& sheet = *RichView->style();
    auto item = std::make_unique<TRVBreakItemInfo>();
    item->width = st.defaults->BreakWidth;
    item->color = st.defaults->BreakColor;
    ParaRef para{st.defaults->ParaNo};
    // deleteprotect, width and color are read here.
    readItemAttrs(node, *item, st.stringTags, sheet, para, [&](const QString& n, const QString& v) {
        if (n == u"deleteprotect")
            readBool(v, item->deleteProtect);
        else if (n == u"width")
            readByte(v, item->width);
        else if (n == u"color")
            readColor(v, item->color);
    });
    // A break's paragraph style is not translated; one outside the sheet becomes the default.
    item->paraNo = para.no == -1 ? st.defaults->ParaNo : para.no;
    RVXMLAddItem(st, std::move(item), QString());
}

// A bullet shows the first image of one of the lists read from the bullets element.
void TRichViewXML::readBullet(TXMLTag* node, ReadState& st)
{
    const TRVStyle& sheet = *RichView->style();
    auto item = std::make_unique<TRVBulletItemInfo>();
    item->vAlign = st.defaults->VAlign;
    item->spacing = 1;
    ParaRef para{st.defaults->ParaNo};
    readItemAttrs(node, *item, st.stringTags, sheet, para, [&](const QString& n, const QString& v) {
        if (n == u"img") {
            // img is an index into st.bullets; an index outside it throws through listError.
            const int idx = parseIntOrFail(v);
            if (idx < 0 || idx >= int(st.bullets->size()))
                listError(idx);
            item->imageList = (*st.bullets)[std::size_t(idx)];
            item->imageIndex = 0;
        }
        // A bullet's `htmlimagesize` is written but not read back.
    });
    item->paraNo = itemParaNo(para.no, para.byName, st.defaults->ParaNo, *st.paraMap);
    RVXMLAddItem(st, std::move(item), node->Text);
}

// A hotspot builds its own image list from bitmap-only pictures. When both img and imgsource are
// given, the later attribute wins.
void TRichViewXML::readHotspot(TXMLTag* node, ReadState& st)
{
    const TRVStyle& sheet = *RichView->style();
    auto item = std::make_unique<TRVHotspotItemInfo>();
    item->vAlign = st.defaults->VAlign;
    item->spacing = 1;
    ParaRef para{st.defaults->ParaNo};
    std::shared_ptr<Graphic> normal, hot;
    readItemAttrs(node, *item, st.stringTags, sheet, para, [&](const QString& n, const QString& v) {
        if (n == u"img")
            normal = pictureFromHex(writtenElement(node, {u"img"}), nullptr, &v, true);
        else if (n == u"hotimg")
            hot = pictureFromHex(writtenElement(node, {u"hotimg"}), nullptr, &v, true);
        else if (n == u"imgsource")
            normal = pictureFromFile(writtenElement(node, {u"imgsource"}), v, true);
        else if (n == u"hotimgsource")
            hot = pictureFromFile(writtenElement(node, {u"hotimgsource"}), v, true);
    });
    // A hotspot without a picture has nothing to show and is left out.
    if (!normal)
        return;
    // The list's size comes from the normal picture; the hot picture sits at index 1, and without
    // one the hot index stays at 0, the normal picture.
    auto list = std::make_shared<ImageList>(normal->width(), normal->height());
    list->addMasked(normal);
    item->imageIndex = item->hotImageIndex = 0;
    if (hot) {
        list->addMasked(hot);
        item->hotImageIndex = 1;
    }
    item->imageList = list;
    item->paraNo = itemParaNo(para.no, para.byName, st.defaults->ParaNo, *st.paraMap);
    RVXMLAddItem(st, std::move(item), node->Text);
}

// Makes a control item, preferring a registered ProblemControl item, otherwise a plain one with
// text style 0. It then asks the handlers or the registered class for its widget. An item that
// ends without a control is not inserted.
void TRichViewXML::readControl(TXMLTag* node, ReadState& st)
{
    const TRVStyle& sheet = *RichView->style();
    std::unique_ptr<TCustomRVItemInfo> made = TCustomRVItemInfo::createRegistered(rvkind::ProblemControl, st.data, 0);
    std::unique_ptr<TRVControlItemInfo> item;
    if (auto* ci = made ? made->asControl() : nullptr) {
        made.release();
        item.reset(ci);
    } else {
        item = std::make_unique<TRVControlItemInfo>(rvkind::ProblemControl);
        item->setTextStyleNo(0);
    }
    item->vAlign = st.defaults->VAlign;
    ParaRef para{st.defaults->ParaNo};
    QString name = node->Text;
    const rvcontrolclasses::Factory* cls = nullptr;
    std::optional<ObjectText> stream;
    bool hadData = false;
    // Runs once per data attribute, or once with an empty string when there is none. With a
    // handler set, any earlier control is dropped first. OnLoadControlItem returning true means
    // the item is done; OnLoadControl supplies the widget. With no handler, the data are parsed as
    // object text for the class factory below.
    auto controlStep = [&](const QString& s) {
        if ((OnLoadControl || OnLoadControlItem) && item->hasControl())
            item->setControl(nullptr);
        if (OnLoadControlItem && OnLoadControlItem(this, name, s, *item))
            return;
        if (OnLoadControl) {
            QWidget* w = nullptr;
            {
                // m_loadingItem points at this item only while OnLoadControl runs; the rollback
                // restores the earlier value even if the handler throws.
                const QScopedValueRollback<const TRVControlItemInfo*> loading(m_loadingItem, item.get());
                w = OnLoadControl(this, name, s);
            }
            item->setControl(w, true);
        } else {
            stream = parseObjectText(s);
        }
    };
    readItemAttrs(node, *item, st.stringTags, sheet, para, [&](const QString& n, const QString& v) {
        if (n == u"textstyleno") {
            if (auto no = parseStoredInt(v))
                item->setTextStyleNo(*no);
        } else if (n == u"textstyle") {
            item->setTextStyleNo(sheet.findTextStyle(v));
        } else if (n == u"class") {
            // An unknown class name stops the whole load with EClassNotFound.
            cls = rvcontrolclasses::find(v);
            if (!cls)
                throw EClassNotFound(QStringLiteral("Class %1 not found").arg(v));
        } else if (n == u"data") {
            hadData = true;
            controlStep(v);
        }
    });
    if (!hadData)
        controlStep(QString());
    // The factory is used only when no handler produced a control, the data parsed as object text
    // and a class was named.
    if (stream && !item->hasControl() && cls && *cls) {
        QWidget* w = (*cls)();
        if (w) {
            // The widget is parented to the view's viewport before the properties are applied.
            w->setParent(RichView->viewport());
            applyObjectText(w, *stream);
            item->setControl(w, true);
        }
    }
    if (!item->hasControl())
        return;
    item->paraNo = itemParaNo(para.no, para.byName, st.defaults->ParaNo, *st.paraMap);
    RVXMLAddItem(st, std::move(item), name);
}

namespace {

using Tb = TRVTableItemInfo;
// Table attributes, matched by readAttr on the lower-cased name, each writing one member through
// its reader.
const AttrRow<TRVTableItemInfo> kTableAttrs[] = {
    {"deleteprotect", flagAttr<&Tb::deleteProtect>},
    {"width", intAttr<&Tb::bestWidth>},
    {"bordercolor", colorAttr<&Tb::borderColor>},
    {"borderlightcolor", colorAttr<&Tb::borderLightColor>},
    {"borderstyle", enumAttr<&Tb::borderStyle, kTableBorder>},
    {"borderwidth", intAttr<&Tb::borderWidth>},
    {"borderhspacing", intAttr<&Tb::borderHSpacing>},
    {"bordervspacing", intAttr<&Tb::borderVSpacing>},
    {"cellbordercolor", colorAttr<&Tb::cellBorderColor>},
    {"cellborderlightcolor", colorAttr<&Tb::cellBorderLightColor>},
    {"cellborderstyle", enumAttr<&Tb::cellBorderStyle, kTableBorder>},
    {"cellborderwidth", intAttr<&Tb::cellBorderWidth>},
    {"cellhspacing", intAttr<&Tb::cellHSpacing>},
    {"cellvspacing", intAttr<&Tb::cellVSpacing>},
    {"cellpadding", intAttr<&Tb::cellPadding>},
    {"color", colorAttr<&Tb::color>},
    {"houtermostrule", flagAttr<&Tb::hOutermostRule>},
    {"voutermostrule", flagAttr<&Tb::vOutermostRule>},
    {"hrulecolor", colorAttr<&Tb::hRuleColor>},
    {"vrulecolor", colorAttr<&Tb::vRuleColor>},
    {"hrulewidth", intAttr<&Tb::hRuleWidth>},
    {"vrulewidth", intAttr<&Tb::vRuleWidth>},
    {"editing", flagAttr<&Tb::allowEditing>},
    {"rowsizing", flagAttr<&Tb::allowRowSizing>},
    {"colsizing", flagAttr<&Tb::allowColSizing>},
    {"rowselect", flagAttr<&Tb::allowRowSelect>},
    {"colselect", flagAttr<&Tb::allowColSelect>},
    {"rtfsavecellwidth", flagAttr<&Tb::rtfSaveCellWidth>},
    {"rtfallowautofit", flagAttr<&Tb::rtfAllowAutofit>},
    {"hidegridlines", flagAttr<&Tb::hideGridLines>},
    {"overlappingcorners", flagAttr<&Tb::overlappingCorners>},
    {"cellbelowborder", flagAttr<&Tb::cellBelowBorder>},
    {"ignorecontentwidth", flagAttr<&Tb::ignoreContentWidth>},
    {"ignorecontentheight", flagAttr<&Tb::ignoreContentHeight>},
    {"printhalftoneborders", flagAttr<&Tb::printHalftoneBorders>},
    {"printsplitrows", flagAttr<&Tb::printSplitRows>},
    {"printwhiteback", flagAttr<&Tb::printWhiteBackground>},
    {"textsavecolsep", textAttr<&Tb::textSaveColSep>},
    {"textsaverowsep", textAttr<&Tb::textSaveRowSep>},
    {"headerrowcount", intAttr<&Tb::headerRowCount>},
};

using Cd = TRVTableCellData;
// Cell attributes, read the same way; spans and backgrounds are handled by readCell's own handler.
const AttrRow<TRVTableCellData> kCellAttrs[] = {
    {"height", intAttr<&Cd::bestHeight>},
    {"width", intAttr<&Cd::bestWidth>},
    {"color", colorAttr<&Cd::color>},
    {"bordercolor", colorAttr<&Cd::borderColor>},
    {"borderlightcolor", colorAttr<&Cd::borderLightColor>},
    {"valign", enumAttr<&Cd::vAlign, kCellVAlign>},
    {"leftbordervisible", flagAttr<&Cd::leftBorderVisible>},
    {"rightbordervisible", flagAttr<&Cd::rightBorderVisible>},
    {"topbordervisible", flagAttr<&Cd::topBorderVisible>},
    {"bottombordervisible", flagAttr<&Cd::bottomBorderVisible>},
};

} // namespace

// Returns true when the attribute was a background attribute. backimgclass must come before
// backimg: otherwise backimg has no class and becomes a placeholder reported as having data
// without a class.
bool TRichViewXML::readBackground(const TXMLTag* node, RVBackground& bg, std::optional<QString>& className,
                                  const QString& n, const QString& v) const
{
    if (n == u"backstyle") {
        // The placement words of tables and cells are compared exactly.
        for (std::size_t k = 0; k < std::size(kTableBack); ++k)
            if (v == QLatin1String(kTableBack[k]))
                bg.style = RVBackgroundStyle(k);
    } else if (n == u"imagefilename") {
        bg.imageFileName = v;
    } else if (n == u"backimgclass") {
        // An empty picture of the class, which the data that follow fill.
        className = v;
        const auto fmt = Graphic::formatFromClassName(v);
        // An unknown class leaves no image until data or a file supply one.
        bg.image = fmt ? std::make_shared<Graphic>(*fmt) : nullptr;
    } else if (n == u"backimg") {
        bg.image = pictureFromHex(writtenElement(node, {u"backimgclass", u"backimg"}), className ? &*className : nullptr,
                                  &v);
    } else if (n == u"backimgsource") {
        bg.image = pictureFromFile(writtenElement(node, {u"backimgsource"}), v, false);
    } else {
        return false;
    }
    return true;
}

void TRichViewXML::readTable(TXMLTag* node, ReadState& st)
{
    int rows = 0, cols = 0;
    if (TXMLAttr* a = node->Attrs.Find(u"rows"))
        readInt(a->Value, rows);
    if (TXMLAttr* a = node->Attrs.Find(u"cols"))
        readInt(a->Value, cols);
    // Tables without a size are left out with their content; so are those with a size outside
    // what a table may have, or past the cells the document's tables may have together, with
    // the reason said where pictures past the document's budget are.
    const int place = m_tablesRead++;
    // A missing or non-positive size drops the table and all its content silently.
    if (rows < 1 || cols < 1)
        return;
    const QString what = QStringLiteral("%1 x %2 cells").arg(rows).arg(cols);
    // The product is taken in 64 bits so that it cannot overflow int.
    if (rows > TRVTableItemInfo::MaxRows || cols > TRVTableItemInfo::MaxCols
        || qint64(rows) * cols > TRVTableItemInfo::MaxCells) {
        m_pictures->refuseTable(m_source, place,
                                QStringLiteral("A table (%1) is not shown: a table may have at most %2 rows, %3 "
                                               "columns and %4 cells.")
                                    .arg(what)
                                    .arg(TRVTableItemInfo::MaxRows)
                                    .arg(TRVTableItemInfo::MaxCols)
                                    .arg(numtext::formatInt(TRVTableItemInfo::MaxCells)));
        return;
    }
    // A table in more tables than the layout draws stands as a mark, its content not read.
    if (st.tableDepth >= RVLayoutEngine::MaxTableDepth) {
        m_pictures->refuseTable(m_source, place,
                                QStringLiteral("A table (%1) nested in %2 tables is not shown: tables may be nested "
                                               "%3 deep.")
                                    .arg(what)
                                    .arg(st.tableDepth)
                                    .arg(RVLayoutEngine::MaxTableDepth));
        auto mark = std::make_unique<TCustomRVItemInfo>(0);
        mark->styleNo = std::max(0, translate(*st.textMap, st.defaults->StyleNo));
        mark->paraNo = itemParaNo(-1, false, st.defaults->ParaNo, *st.paraMap);
        RVXMLAddItem(st, std::move(mark), DeepTableMark);
        return;
    }
    // A refusal by the account drops the table; ProgramText loads are not charged.
    if (!ProgramText && !m_pictures->takeCells(m_source, place, m_cellsMade, qint64(rows) * cols, what))
        return;
    // The running total covers every table of this load, nested ones included; going past
    // MaxCellsPerLoad stops the load with an exception.
    m_cellsMade += qint64(rows) * cols;
    if (m_cellsMade > MaxCellsPerLoad)
        throw ERichViewXMLError(QStringLiteral("The rich text has more than %1 table cells").arg(MaxCellsPerLoad));
    auto table = std::make_unique<TRVTableItemInfo>(rows, cols);
    TRVTableItemInfo& t = *table;
    ParaRef para{st.defaults->ParaNo};
    std::optional<QString> backClass;
    readItemAttrs(node, t, st.stringTags, *RichView->style(), para, [&](const QString& n, const QString& v) {
        if (!readBackground(node, t.background, backClass, n, v))
            readAttr(n, v, kTableAttrs, t);
    });
    // Sizes read from outside stay within what can be drawn.
    auto bound = [](int& v, int lo, int hi) { v = std::clamp(v, lo, hi); };
    // Attributes read from the document are held to what can be drawn: the width to 0..100000, the
    // border, spacing, padding and rule widths to 0..1000, and the header rows to at most the row
    // count.
    bound(t.bestWidth, 0, 100000);
    for (int* v : {&t.borderWidth, &t.borderHSpacing, &t.borderVSpacing, &t.cellBorderWidth, &t.cellHSpacing,
                   &t.cellVSpacing, &t.cellPadding, &t.hRuleWidth, &t.vRuleWidth})
        bound(*v, 0, 1000);
    bound(t.headerRowCount, 0, rows);

    // r and c are child positions, not counts of row or cell elements, so another child before a
    // row shifts its index. A position at or past rows or cols throws.
    for (int r = 0; r < node->Children.Count(); ++r) {
        TXMLTag* rowNode = node->Children.Get(r);
        if (!ascii::equal(rowNode->Name, u"row"))
            continue;
        if (r >= rows)
            listError(r);
        if (TXMLAttr* va = rowNode->Attrs.Find(u"valign"))
            readEnum(va->Value, kCellVAlign, t.row(r).vAlign);
        for (int c = 0; c < rowNode->Children.Count(); ++c) {
            TXMLTag* cellNode = rowNode->Children.Get(c);
            if (!ascii::equal(cellNode->Name, u"cell"))
                continue;
            if (c >= cols)
                listError(c);
            readCell(cellNode, t, r, c, st);
        }
    }
    t.paraNo = itemParaNo(para.no, para.byName, st.defaults->ParaNo, *st.paraMap);
    RVXMLAddItem(st, std::move(table), QString());
}

// A cell's attributes, its merging with the cells it spans and its items.
void TRichViewXML::readCell(TXMLTag* cellNode, TRVTableItemInfo& t, int r, int c, const ReadState& st)
{
    // A position for which the table gives no cell is skipped with its content.
    TRVTableCellData* cell = t.cell(r, c);
    if (!cell)
        return;
    int rowSpan = 1, colSpan = 1;
    std::optional<QString> backClass;
    readAttrs(cellNode, kCellAttrs, *cell, [&](const QString& n, const QString& v) {
        if (readBackground(cellNode, cell->background, backClass, n, v))
            return;
        if (n == u"rowspan")
            readInt(v, rowSpan);
        else if (n == u"colspan")
            readInt(v, colSpan);
    });
    cell->bestWidth = std::clamp(cell->bestWidth, 0, 100000);
    cell->bestHeight = std::clamp(cell->bestHeight, 0, 100000);
    // Spans under 2 do nothing; merging happens before the cell's items are read.
    if (rowSpan > 1 || colSpan > 1)
        t.mergeCells(r, c, std::max(1, rowSpan), std::max(1, colSpan));
    cell->clear();
    // The cell's items share the table's defaults, style maps and bullets.
    ReadState cs = st;
    cs.data = cell;
    cs.insertPos = 0;
    cs.pageBreakPending = false;
    cs.tableDepth = st.tableDepth + 1;
    RVXMLReadItems(cellNode, cs, false);
}

// A list named by style keeps the sheet's number; a non-negative number goes through the list map,
// and a negative one is left as it is.
void TRichViewXML::readMarker(TXMLTag* node, ReadState& st)
{
    const TRVStyle& sheet = *RichView->style();
    auto item = std::make_unique<TRVMarkerItemInfo>();
    item->vAlign = st.defaults->VAlign;
    ParaRef para{st.defaults->ParaNo};
    bool listByName = false;
    readItemAttrs(node, *item, st.stringTags, sheet, para, [&](const QString& n, const QString& v) {
        if (n == u"style") {
            item->listNo = sheet.findListStyle(v);
            listByName = true;
        } else if (n == u"styleno") {
            readInt(v, item->listNo);
            listByName = false;
        } else if (n == u"level") {
            readInt(v, item->level);
        } else if (n == u"start") {
            readInt(v, item->startFrom);
        } else if (n == u"usestart") {
            readBool(v, item->useStart);
        } else if (n == u"htmlimagesize") {
            if (v == u"0")
                item->noHtmlImageSize = true;
            else if (v == u"1")
                item->noHtmlImageSize = false;
        }
    });
    if (!listByName && item->listNo >= 0)
        item->listNo = translate(*st.listMap, item->listNo);
    // The level is held to 0..255.
    item->level = std::clamp(item->level, 0, 255);
    item->paraNo = itemParaNo(para.no, para.byName, st.defaults->ParaNo, *st.paraMap);
    RVXMLAddItem(st, std::move(item), QString());
}

void TRichViewXML::readTab(TXMLTag* node, ReadState& st)
{
    const TRVStyle& sheet = *RichView->style();
    auto item = std::make_unique<TRVTabItemInfo>();
    item->vAlign = st.defaults->VAlign;
    ParaRef para{st.defaults->ParaNo};
    int styleNo = st.defaults->StyleNo;
    bool styleByName = false;
    // Unlike readText, a textstyle attribute counts as by name even when not found; a -1 result
    // then falls back to the defaults' number below, which is translated.
    readItemAttrs(node, *item, st.stringTags, sheet, para, [&](const QString& n, const QString& v) {
        if (n == u"textstyleno") {
            readInt(v, styleNo);
            styleByName = false;
        } else if (n == u"textstyle") {
            styleNo = sheet.findTextStyle(v);
            styleByName = true;
        }
    });
    if (styleNo == -1) {
        styleNo = st.defaults->StyleNo;
        styleByName = false;
    }
    item->textStyleNo = styleByName ? styleNo : translate(*st.textMap, styleNo);
    item->paraNo = itemParaNo(para.no, para.byName, st.defaults->ParaNo, *st.paraMap);
    RVXMLAddItem(st, std::move(item), QString());
}

// Without a handler an unknown element is skipped. The handler may make an item and its text; the
// common and box attributes are then applied to it.
void TRichViewXML::readUnknown(TXMLTag* node, ReadState& st)
{
    if (!OnUnknownTag)
        return;
    QString text;
    std::unique_ptr<TCustomRVItemInfo> item;
    OnUnknownTag(this, node, st.data, st.insertPos, text, item);
    if (!item)
        return;
    const TRVStyle& sheet = *RichView->style();
    ParaRef para{item->paraNo};
    readItemAttrs(node, *item, st.stringTags, sheet, para, [](const QString&, const QString&) {});
    // The handler's own paragraph number starts para; if it ends as -1, the default is used
    // untranslated, and RVXMLAddItem replaces one outside the sheet.
    item->paraNo = para.no == -1 ? st.defaults->ParaNo : para.no;
    RVXMLAddItem(st, std::move(item), text);
}

} // namespace rir
