// Bullet pictures of rich-text XML: every distinct bullet picture of a document gets a
// one-picture image list of its own, stored in the `bullets` element as an `img` child
// (bitmap bytes as hexadecimal text) or an `imgsource` child (a bitmap file name).
#pragma once

#include "richtext/RichViewXML.h"

#include <QString>

#include <functional>

namespace rir {

struct TBulletRecord {
    int ImageIndex = 0;
    int ListIndex = 0;
    const rir::ImageList* ImageList = nullptr;
};
using TBulletList = std::vector<TBulletRecord>;

// Gives every bullet item from `firstItem` to `lastItem` of `data` (and of the tables in that
// range, cell by cell) a one-picture image list of its own in `lists`; equal pictures share
// one list. Without a bullet list a temporary one serves.
void CollectBulletImages(TCustomRVData& data, TBulletList* bullets, TImgListList& lists, int firstItem, int lastItem);

// Reads one image list per `img` or `imgsource` child of `bulletsTag`, in order.
// `loadPicture` gives the bitmap of a child, of a file reference when `file` (never null: a
// picture that cannot be made is its placeholder).
void LoadImageLists(TImgListList& lists, TXMLTag* bulletsTag,
                    const std::function<std::shared_ptr<class Graphic>(const TXMLTag* child, bool file)>& loadPicture);

// Writes picture 0 of every list as an `img` child, or with `saveFile` (which returns the
// stored file's name) as an `imgsource` child.
void SaveImageLists(const TImgListList& lists, TXMLTag* bulletsTag,
                    const std::function<QString(const class Graphic&)>& saveFile);

// folder + base + "1." + extension, or with 2, 3, ... in place of 1: the first name no file has.
QString NextFreeFileName(const QString& folder, const QString& base, const QString& extension);

} // namespace rir
