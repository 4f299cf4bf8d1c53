// Print settings of rich-text views: page margins in millimetres, header and footer
// distances, mirrored margins, the preview correction and whether backgrounds are printed.
#pragma once

namespace rir {

class TRVPrint {
public:
    int leftMarginMM = 20, rightMarginMM = 20, topMarginMM = 20, bottomMarginMM = 20;
    int headerYMM = 10, footerYMM = 10;
    bool mirrorMargins = false;
    bool previewCorrection = true;
    bool printBackground = true;
};

} // namespace rir
