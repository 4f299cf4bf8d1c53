// TRichViewXML loads rich-text XML (root "rvxml") into a rich-text view and writes a view
// back as rich-text XML: items, styles, bullet images, print and view settings.
#pragma once

#include "platform/Color.h"
#include "platform/Exception.h"
#include "platform/richview/CustomRVItemInfo.h"
#include "richtext/XMLTree.h"

#include <QDir>
#include <QObject>
#include <QString>

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

class QIODevice;
class QWidget;

namespace rir {

namespace xml {
class XmlNode;
}

class TCustomRichView;
class TCustomRVData;
class TRVPrint;
class TRVStyle;
class ImageList;
struct RVListLevel;
struct RVListStyle;

RIR_DECLARE_EXCEPTION(ERichViewXMLError, Exception)

enum TStyleLoadingMode { slmIgnore = 0, slmReplace = 1, slmMerge = 2, slmMap = 3 };

// Document defaults while one document is read (cells share their document's record).
struct TRVXMLDefaults {
    int StyleNo = 0;
    int ParaNo = 0;
    TRVVAlign VAlign = rvvaBaseline;
    TColor BreakColor = clNone;
    int BreakWidth = 1;
    bool operator==(const TRVXMLDefaults&) const = default;
};

class PictureBudget;
class TRVControlItemInfo;
enum class GraphicFormat;
class TRichViewXML;

using TRichViewXMLLoadControlEvent = std::function<QWidget*(TRichViewXML* sender, QString& name, const QString& s)>;
// Gives a control item read its control, or a maker of it; false leaves the item to
// OnLoadControl.
using TRichViewXMLLoadControlItemEvent =
    std::function<bool(TRichViewXML* sender, QString& name, const QString& s, TRVControlItemInfo& item)>;
using TRichViewXMLUnknownTagEvent = std::function<void(TRichViewXML* sender, TXMLTag* node, TCustomRVData* rvData, int itemNo,
                                                       QString& text, std::unique_ptr<TCustomRVItemInfo>& item)>;
using TRichViewXMLSaveControlEvent = std::function<QString(TRichViewXML* sender, const QString& name, QWidget* control)>;
using TRichViewXMLUnknownItemEvent =
    std::function<void(TRichViewXML* sender, TCustomRVData* rvData, int itemNo, TCustomRVItemInfo* item, TXMLTag* node)>;

// One-picture image lists made for the bullets of a document, by position.
using TImgListList = std::vector<std::shared_ptr<ImageList>>;

// Control classes that a `control` element may name when no load handler is set.
namespace rvcontrolclasses {
using Factory = std::function<QWidget*()>;
void registerClass(const QString& name, Factory factory);
// nullptr when no class of that name is registered.
const Factory* find(QStringView name);
} // namespace rvcontrolclasses

class TRichViewXML : public QObject {
public:
    // A reader (and writer) whose pictures take their decoded pixels from `pictures`, the
    // budget of the document the text belongs to: nothing reads rich text without one.
    explicit TRichViewXML(PictureBudget& pictures, QObject* AOwner = nullptr);
    // A writer only: a load through it raises ERichViewXMLError.
    struct WriterOnly {};
    explicit TRichViewXML(WriterOnly, QObject* AOwner = nullptr);
    ~TRichViewXML() override;

    // Properties.
    TCustomRichView* RichView = nullptr;
    QString RootElement = QStringLiteral("rvxml");
    QString Encoding = QStringLiteral("UTF-8");
    // Folder of file references; only plain file names inside it are read or written.
    QString BaseFilePath;
    // Why a file reference is not read when there is no base folder (said with each one).
    QString NoFolderReason = QStringLiteral("no folder is given to read files from");
    TStyleLoadingMode StyleLoadingMode = slmReplace;
    bool LoadBackground = true;
    // Whether a load lays the view out at its end; off when the caller lays it out itself.
    bool FormatAfterLoad = true;
    // The text is the program's own (the answer table under a printed item), not the
    // document's: its tables are held to the limits of one table but take nothing from the
    // cells the document's tables may have together.
    bool ProgramText = false;
    bool LoadPrint = false;
    bool LoadTagMode = true;
    TRVPrint* RVPrint = nullptr;
    bool SaveStyles = true;
    bool SaveStyleNames = true;
    bool UseStyleNames = false;
    bool SaveBackground = true;
    bool SaveImgToFiles = false;
    bool SavePrint = false;
    bool WantTabs = false;
    int DefaultStyleNo = 0;
    int DefaultParaNo = 0;
    TRVVAlign DefaultVAlign = rvvaBaseline;
    TColor DefaultBreakColor = clNone;
    int DefaultBreakWidth = 1;
    TStyleLoadingMode InsStyleLoadingMode = slmMerge;
    bool InsLoadBackground = false;
    bool InsLoadPrint = false;
    bool SaveSelectionStyles = true;
    bool SaveSelectionBackground = true;
    bool SaveSelectionImgToFiles = false;
    bool SaveSelectionPrint = false;
    // A part of the view's own list to write instead of the whole document: from an item and
    // an offset in it to another, as TCustomRichView::positionToItem gives them (characters of
    // a run; 0 before, 1 after another item). Runs at the ends are cut; where the part begins
    // or ends at a line start that an item left out held, an empty run keeps the line.
    struct ItemRange {
        int fromItem = 0, fromOffset = 0, toItem = -1, toOffset = 0;
    };
    std::optional<ItemRange> SaveRange;

    // Events.
    TRichViewXMLLoadControlEvent OnLoadControl;
    TRichViewXMLLoadControlItemEvent OnLoadControlItem;
    TRichViewXMLUnknownTagEvent OnUnknownTag;
    TRichViewXMLSaveControlEvent OnSaveControl;
    TRichViewXMLUnknownItemEvent OnUnknownItem;
    // Told of each picture that could not be made (a file that cannot be read, data that do
    // not decode, a class that is none), with a line naming its element as written and the
    // reason; the picture stands as the framed placeholder and the reading goes on. Without a
    // handler the line goes where the picture budget's refusals go.
    std::function<void(const QString& line)> OnPictureNotShown;

    // The `meta` element kept between a load and a save.
    TXMLTag* Meta() const;
    // While OnLoadControl makes a control: the item it is made for (not in its list yet).
    const TRVControlItemInfo* LoadingItem() const { return m_loadingItem; }

    // Reads the stream from its position to its end into RichView, appending.
    void LoadFromStream(QIODevice& stream);
    void LoadFromBytes(const QByteArray& bytes);
    // Reads an already parsed text into RichView, appending; the tree is only read.
    void LoadFromTree(const TXMLTree& tree);
    // Reads a parsed element into RichView, appending, as loading its XML text
    // (XmlNode::toXml) would. False, with nothing read, when only the text can say (see
    // TXMLTree::LoadFromElement).
    bool LoadFromElement(const xml::XmlNode& element);
    // Writes the whole document at the stream's position.
    void SaveToStream(QIODevice& stream);
    QByteArray SaveToBytes();

    // Largest picture file read.
    static constexpr qint64 MaxPictureFileBytes = 64 * 1024 * 1024;
    // Most table cells one load may make.
    static constexpr qint64 MaxCellsPerLoad = 1'000'000;
    // What stands where a table nested deeper than the layout draws would be.
    static inline const QString DeepTableMark = QStringLiteral("[tables nested too deeply]");

    struct ReadState;
    struct WriteState;
    struct ItemWriter;

private:
    PictureBudget* m_pictures;   // none for a writer only
    void loadRoot(const TXMLTree& tree, const xml::XmlNode* documentElement);
    // `documentElement`, when given, is the element of the document's tag, whose items the
    // tag does not hold.
    void RVXMLLoad(TXMLTag* root, const xml::XmlNode* documentElement);
    void RVXMLReadStyles(TXMLTag* styleNode, std::vector<int>& textMap, std::vector<int>& paraMap, std::vector<int>& listMap);
    // A list style: its name, whether it is standard, and its levels (at most 256).
    RVListStyle RVXMLReadListStyle(TXMLTag* listNode) const;
    // One level of a list style from its marker element, with the level's picture or images.
    RVListLevel RVXMLReadListLevel(TXMLTag* marker) const;
    // The images of an image-list level, in one list sized by the first; none when it has none.
    std::shared_ptr<ImageList> RVXMLReadLevelImages(TXMLTag* marker) const;
    void RVXMLReadBullets(TXMLTag* bulletsNode, TImgListList& lists);
    void RVXMLReadPrint(TXMLTag* printNode);
    void RVXMLReadLayout(TXMLTag* documentNode);
    void RVXMLReadItems(TXMLTag* node, ReadState& st, bool isDocument);
    void RVXMLReadItemElements(TXMLTag* document, const xml::XmlNode& element, ReadState& st);
    void readItem(TXMLTag* child, ReadState& st);
    void RVXMLReadDefaults(TXMLTag* node, TRVXMLDefaults& d);
    void RVXMLAddItem(ReadState& st, std::unique_ptr<TCustomRVItemInfo> item, const QString& text);

    void readText(TXMLTag* node, ReadState& st, bool isUnicode);
    void readCheck(TXMLTag* node, ReadState& st);
    void readImage(TXMLTag* node, ReadState& st, int kind);
    void readBreak(TXMLTag* node, ReadState& st);
    void readBullet(TXMLTag* node, ReadState& st);
    void readHotspot(TXMLTag* node, ReadState& st);
    void readControl(TXMLTag* node, ReadState& st);
    void readTable(TXMLTag* node, ReadState& st);
    void readCell(TXMLTag* cellNode, class TRVTableItemInfo& table, int row, int col, const ReadState& st);
    // A background attribute of a table or a cell; false when the name is none of them.
    // `className` keeps the class named so far, for the data that follow it.
    bool readBackground(const TXMLTag* node, struct RVBackground& bg, std::optional<QString>& className,
                        const QString& lowerName, const QString& value) const;
    void readMarker(TXMLTag* node, ReadState& st);
    void readTab(TXMLTag* node, ReadState& st);
    void readUnknown(TXMLTag* node, ReadState& st);

    void RVXMLSave(TXMLTag* root);
    void RVXMLWriteStyles(TXMLTag* root);
    // One level of a list style: its marker element, with the level's picture or images.
    void RVXMLWriteListLevel(TXMLTag* list, const struct RVListLevel& level);
    void RVXMLCollectBullets(TImgListList& lists);
    void RVXMLWriteBullets(TXMLTag* root, const TImgListList& lists);
    void RVXMLWritePrint(TXMLTag* root);
    void RVXMLWriteLayout(TXMLTag* documentNode);
    void RVXMLWriteItems(TXMLTag* parent, TCustomRVData& data, WriteState& st, bool writeDefault);
    QString RVXMLUniqueFileName(const QString& prefix, const QString& extension) const;

    // The picture of a file reference: a bare name of a regular file in BaseFilePath that
    // stays in it. `written` names the element as written for the line said when the
    // picture cannot be made; it then stands as the placeholder (never null).
    std::shared_ptr<class Graphic> pictureFromFile(const QString& written, const QString& value, bool bitmapOnly) const;
    // The picture of hexadecimal data in the class named `className` (a bitmap when `bitmap`,
    // whatever the class), or the placeholder, said as for a file.
    std::shared_ptr<class Graphic> pictureFromHex(const QString& written, const QString* className, const QString* hex,
                                                  bool bitmap = false) const;
    std::shared_ptr<class Graphic> decodePicture(const QString& written, GraphicFormat format, const QByteArray& bytes,
                                                 bool bitmapOnly, const QString& name = QString()) const;
    // The picture where only a bitmap may stand: `g` itself, or the placeholder (said).
    std::shared_ptr<class Graphic> onlyBitmap(const QString& written, std::shared_ptr<class Graphic> g) const;
    // Reads and decodes the picture file called `value` in `folder` (pictureFromFile's work
    // for a file not read yet).
    std::shared_ptr<class Graphic> readPictureFile(const QString& written, const QDir& folder, const QString& value) const;
    // The picture file called `value` in `folder` read again, for `kept`, the picture read from
    // it before whose bytes were let go (Graphic::bytesLetGo): its bytes, or empty with `why`
    // when the file no longer holds them.
    QByteArray readPictureFileAgain(const QDir& folder, const QString& value, const class Graphic& kept,
                                    QString& why) const;
    void pictureNotShown(const QString& written, const QString& why) const;
    QString saveToNewFile(const class Graphic& g, const QString& prefix, const QString& extension) const;

    mutable std::unique_ptr<TXMLTag> m_meta;
    QByteArray m_source;   // names the text being read in the document's account of cells
    qint64 m_cellsMade = 0;
    int m_tablesRead = 0;
    const TRVControlItemInfo* m_loadingItem = nullptr;
};

namespace rvxml {
// Hexadecimal data: a text of odd length gives no data; decoding stops at the first pair
// that is not two hexadecimal digits.
QByteArray hexToBytes(QStringView text);
// Why a hexadecimal text does not give its bytes whole (an odd length, a character that is
// not a hexadecimal digit); empty when it does.
QString hexFault(QStringView text);
QString bytesToHex(const QByteArray& bytes);
// A value as a line names it: one longer than 40 characters (picture data) cut to its first
// 32, with its length and the start of its digest, so that values that begin alike are told
// apart: `424D8E02... (1308 characters, 7f80f8f0)`.
QString shownValue(const QString& value);
// An element as written, with those of the named attributes it has as written (long values
// cut), for a line that names it: `<image imgsource="a.png">`. Without attribute names, an
// element's text stands inside it: `<imgsource>a.png</imgsource>`.
QString writtenElement(const TXMLTag* node, std::initializer_list<QStringView> attributes);
} // namespace rvxml

} // namespace rir
