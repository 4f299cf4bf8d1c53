/*
 * Gives the bullets of rich-text data pictures that can be written to XML one by one, and reads
 * and writes those pictures under a bullets tag. collect walks a range of items and the cells of
 * their tables, moving each bullet onto a one-picture image list at index 0 and using the records
 * to share one list among bullets showing the same picture. LoadImageLists and SaveImageLists keep
 * the lists' positions in document order.
 */
#include "richtext/BulletImages.h"

#include "platform/AsciiCase.h"
#include "platform/NumberText.h"
#include "platform/imaging/Graphic.h"
#include "platform/imaging/ImageList.h"
#include "platform/richview/CustomRVData.h"
#include "platform/richview/RVTableItemInfo.h"

#include <QFileInfo>

namespace rir {

namespace {

void collect(TCustomRVData& data, TBulletList& bullets, TImgListList& lists, int first, int last, int depth)
{
    // Tables nested deeper than 64 are left as they are, a last index past the end is clamped, and
    // a first index outside the items does nothing.
    if (depth > 64 || first < 0 || first >= data.itemCount())
        return;
    last = std::min(last, data.itemCount() - 1);
    for (int i = first; i <= last; ++i) {
        TCustomRVItemInfo* it = data.item(i);
        if (it->styleNo == rvkind::Bullet) {
            auto* b = static_cast<TRVBulletItemInfo*>(it);
            if (!b->imageList)
                continue;
            const ImageList* src = b->imageList.get();
            int pos = -1;
            // Records are keyed by the original list and index, so two bullets showing picture 3
            // of one list both end on the same collected list.
            for (const TBulletRecord& r : bullets)
                if (r.ImageList == src && r.ImageIndex == b->imageIndex) {
                    pos = r.ListIndex;
                    break;
                }
            // Records hold the original list, not the collected one, so a bullet moved by an
            // earlier call is known by its list being one of the collected lists.
            if (pos < 0) {
                // A bullet already showing a collected list keeps it.
                for (std::size_t k = 0; k < lists.size(); ++k)
                    if (lists[k].get() == src && b->imageIndex == 0)
                        pos = int(k);
            }
            // A new picture gets a list sized to it, plus a record so that later bullets with the
            // same picture share that list.
            if (pos < 0) {
                const std::shared_ptr<const Graphic> picture = src->picture(b->imageIndex);
                auto list = std::make_shared<ImageList>(picture->width(), picture->height());
                list->addMasked(picture);
                lists.push_back(list);
                pos = int(lists.size()) - 1;
                bullets.push_back({b->imageIndex, pos, src});
            }
            b->imageList = lists[std::size_t(pos)];
            b->imageIndex = 0;
        } else if (it->styleNo == rvkind::Table) {
            auto* t = static_cast<TRVTableItemInfo*>(it);
            for (int r = 0; r < t->rowCount(); ++r)
                for (int c = 0; c < t->colCount(); ++c)
                    if (TRVTableCellData* cd = t->cell(r, c))
                        collect(*cd, bullets, lists, 0, cd->itemCount() - 1, depth + 1);
        }
    }
}

// A picture refused by the document's budget keeps its size, and draws as its placeholder.
std::shared_ptr<ImageList> listFromBitmap(const std::shared_ptr<const Graphic>& g)
{
    auto list = std::make_shared<ImageList>(g->width(), g->height());
    list->addMasked(g);
    return list;
}

} // namespace

void CollectBulletImages(TCustomRVData& data, TBulletList* bullets, TImgListList& lists, int firstItem, int lastItem)
{
    TBulletList temp;
    collect(data, bullets ? *bullets : temp, lists, firstItem, lastItem, 0);
}

void LoadImageLists(TImgListList& lists, TXMLTag* bulletsTag,
                    const std::function<std::shared_ptr<Graphic>(const TXMLTag* child, bool file)>& loadPicture)
{
    if (!bulletsTag)
        return;
    for (int i = 0; i < bulletsTag->Children.Count(); ++i) {
        TXMLTag* child = bulletsTag->Children.Get(i);
        const bool file = ascii::equal(child->Name, u"imgsource");
        // Other children are skipped, so list positions count only img and imgsource children, in
        // order.
        if (!file && !ascii::equal(child->Name, u"img"))
            continue;
        // A picture that cannot be made keeps its position, as the placeholder.
        lists.push_back(listFromBitmap(loadPicture(child, file)));
    }
}

void SaveImageLists(const TImgListList& lists, TXMLTag* bulletsTag, const std::function<QString(const Graphic&)>& saveFile)
{
    for (const auto& list : lists) {
        // A null list is written as an empty bitmap so that later lists keep their positions.
        const auto g = list ? list->picture(0) : Graphic::fromImage(QImage(), GraphicFormat::Bitmap);
        // With saveFile every list is written as a file reference; bulletsTag must not be null
        // unless lists is empty.
        if (saveFile) {
            TXMLTag* t = bulletsTag->Children.Add(QStringLiteral("imgsource"), bulletsTag, bulletsTag->Tree);
            t->Text = saveFile(*g);
        } else {
            TXMLTag* t = bulletsTag->Children.Add(QStringLiteral("img"), bulletsTag, bulletsTag->Tree);
            t->Text = rvxml::bytesToHex(g->streamForm());
        }
    }
}

QString NextFreeFileName(const QString& folder, const QString& base, const QString& extension)
{
    // Counting starts at 1: with folder "out/", base "b" and extension "bmp" the names tried are
    // out/b1.bmp, then out/b2.bmp, and so on, the folder being joined as given, with no separator
    // added.
    for (int n = 1;; ++n) {
        const QString name = folder + base + numtext::formatInt(n) + u'.' + extension;
        if (!QFileInfo::exists(name))
            return name;
    }
}

} // namespace rir
