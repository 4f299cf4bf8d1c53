// A read-only rich-text view: its item list, laid out at the width of the window (between
// the margins), painted, scrolled vertically, with hyperlinks that react to the mouse and
// control items shown as real child widgets standing on the text baseline.
#pragma once

#include "platform/richview/CustomRVData.h"
#include "platform/richview/RVLayout.h"
#include "platform/richview/RVStyle.h"
#include "platform/richview/RVTableItemInfo.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QPointer>
#include <QSet>

#include <algorithm>

#include <functional>
#include <memory>
#include <optional>

class QFontMetricsF;
class QKeyEvent;
class QTimer;

namespace rir {

enum class RVCheckEvent { None, SectionStart, Visible };
enum class RVTabNavigation { None, Tab, CtrlTab };
enum class RVRtfImageFormat { Bitmap, Metafile, EnhancedMetafile };

// Settings of a view that the rich-text XML carries as attributes of `document`. Most are
// kept for writing back; margins, colours, the background, scroll bars, the scroll step and
// the text width limits take effect, and so do: clientTextWidth (the text takes the width of
// the window, the limits do not apply), scrollToEnd (a layout after items were added shows
// the end of the text), formatInvalidate (off: a layout does not repaint by itself; changed
// content still does), allowSelection (the mouse selects text in a view that cannot be
// edited), dblClickSelectWord (a double click selects a word), rightClickDeselect (a right
// click drops the selection), the text, picture and own-format kinds of autoCopy (what Copy
// puts on the clipboard), tabNavigation (Tab or Ctrl+Tab moves through the hyperlinks of a
// view that cannot be edited), and in editors singleClick (a click on a hyperlink jumps),
// ctrlJump (a click with Ctrl held on a hyperlink jumps) and ignoreTab (Tab leaves the
// editor rather than typing a tab).
struct RVViewSettings {
    RVBackgroundStyle backStyle = RVBackgroundStyle::Color;
    TColor backColor = clNone;  // clNone: the style sheet's colour
    std::shared_ptr<Graphic> backImage;
    bool hScrollBarVisible = true, vScrollBarVisible = true;
    int vSmallStep = 10;
    int maxTextWidth = 0, minTextWidth = 0;
    int leftMargin = 5, rightMargin = 5, topMargin = 5, bottomMargin = 5;
    bool scrollToEnd = false, singleClick = false, clientTextWidth = false, showCheckpoints = false,
         showPageBreaks = false, autoCopyText = true, autoCopyUnicodeText = true, autoCopyRtf = true,
         autoCopyRvf = true, autoCopyImage = true, formatInvalidate = true, dblClickSelectWord = true,
         rightClickDeselect = false;
    RVCheckEvent checkEvent = RVCheckEvent::None;
    RVBiDiMode bidiMode = RVBiDiMode::None;
    bool rtfSaveStyleSheet = false, rtfUnicodeToAnsi = true, rtfEmfToWmf = false, rtfTransformJpeg = true;
    RVRtfImageFormat rtfDefaultImageFormat = RVRtfImageFormat::Bitmap;
    bool rvfAutoSaveImages = false, rvfAutoSaveControls = false, rvfUseStyleNames = false, rvfSaveTextStyles = true,
         rvfSaveParaStyles = true, rvfSaveBinary = false, rvfSaveBackground = true, rvfSaveLayout = true;
    RVTabNavigation tabNavigation = RVTabNavigation::Tab;
    bool allowSelection = true;
    bool clearTagByStyleChange = true, ctrlJump = false, ignoreEnter = false, langAutoSwitch = false, ignoreTab = false;
};

class TCustomRichView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TCustomRichView(QWidget* parent = nullptr);
    ~TCustomRichView() override;

    TCustomRVData& RVData() { return *m_data; }
    const TCustomRVData& RVData() const { return *m_data; }
    int itemCount() const { return m_data->itemCount(); }

    // The style sheet (not owned); without one the view uses a sheet of its own.
    TRVStyle* style() const { return m_style ? m_style : m_ownStyle.get(); }
    void setStyle(TRVStyle* style);

    RVViewSettings& settings() { return m_settings; }
    const RVViewSettings& settings() const { return m_settings; }
    // Applies changed settings (scroll bars, step) and lays out again.
    void settingsChanged();

    // Whether items carry text tags (else integer tags).
    bool stringTags() const { return m_stringTags; }
    void setStringTags(bool on) { m_stringTags = on; }

    // Views that can be edited answer true.
    virtual bool isEditor() const { return false; }
    // Report views are laid out by their pagination, not on load.
    virtual bool isReportView() const { return false; }

    // Lays the items out at the current width and places the controls.
    void format();
    // How many times the items were laid out (format): a view of a large table costs its
    // cells at each.
    int layouts() const { return m_layouts; }
    // After the text of item `itemNo` changed (nothing else): lays out its paragraph again and
    // moves what follows, or the whole document when that cannot be done.
    void reformatItem(int itemNo);
    bool isFormatted() const { return m_layout != nullptr; }
    // Width of the text area between the margins.
    int textWidth() const;
    // Height of the laid-out document, margins included.
    int documentHeight() const;
    // Width of the laid-out document, margins included: wider than the view when the text
    // needs more room than the view gives (then the view scrolls sideways).
    int documentWidth() const;
    bool needsHScroll() const;
    int hScrollPos() const;
    void setHScrollPos(int x);
    // Top of item `itemNo` of the view's own list in document coordinates; -1 when unknown.
    int itemTop(int itemNo) const;
    const RVDocLayout* layout() const { return m_layout.get(); }

    int vScrollPos() const;
    // Scrolls at once; a scroll asked for later (scrollLater) is dropped.
    void setVScrollPos(int y);
    void scrollToItem(int itemNo);
    // Scrolls to `y` from the event queue, ahead of the next drawing, unless a scroll at once
    // comes first: text added piece by piece in one go (a run of steps) scrolls once, to where
    // the last piece asked, and is drawn there only. Its controls that can wait (not shown yet,
    // not taking the focus) are placed after the scroll, those in sight then.
    void scrollLater(int y);
    bool scrollPending() const { return m_pendingVScroll.has_value(); }
    // Scrolls so that `focus`, a widget of one of the view's controls, shows whole (its top
    // first when it is taller than the view), or its caret when the widget tells where typing
    // goes and is taller than the view; once a scroll asked for later is made, and again
    // after the next layout (a box that grew as the student typed).
    void scrollToShow(QWidget* focus);

    // Whether the layout is current and gives `control` the size it has now (then a resize
    // of it asks for no new layout).
    bool controlFitsLayout(const QWidget* control) const;
    // Moves the controls that a scroll left where they were while out of sight to their
    // places now (it happens by itself once the queued events are handled), and shows the
    // disabled controls that wait out of sight until they are seen.
    void placeAllControls();
    // Whether some disabled control out of sight waits: a control that the student can neither
    // use nor see (a value shown in the text) is placed and shown when a scroll, a taller view
    // or a request brings it in; meanwhile the view watches its size.
    bool controlsWaitForSight() const { return m_waitingForSight; }
    // The same for one control (nothing when it is in place).
    void bringControlToPlace(const QWidget* control);

    // Paints the document region `docRect` (document coordinates) at `origin`, with
    // controls drawn as pictures of their widgets.
    void paintDocument(QPainter& p, QPoint origin, const QRect& docRect, bool printing = false);
    // A picture of the whole document at the current layout.
    QImage renderToImage();

    // Adds items at the end; convenience for callers that build documents in code.
    void clear();

    // ---- selection ----
    // Positions in the view's own item list are counted in units: each character of a text
    // run, each other item (a picture, a control, a symbol, a table) as one unit, and one unit
    // for the start of every line after the first (a new paragraph or a line break inside one).
    // The selection runs from the anchor to the caret; a view that cannot be edited shows no
    // caret.
    static constexpr char16_t ObjectUnit = 0xFFFC;
    // The private clipboard type of the program's own form of copied items.
    static const QString RichFormMimeType;
    int caretPos() const { return m_caret; }
    int anchorPos() const { return m_anchor; }
    bool hasSelection() const { return m_anchor != m_caret; }
    int selStart() const { return std::min(m_anchor, m_caret); }
    int selEnd() const { return std::max(m_anchor, m_caret); }
    // Selects from `anchor` to `caret` (clamped to the document).
    virtual void select(int anchor, int caret);
    void selectAll() { select(0, unitCount()); }
    // Number of units of the document.
    int unitCount() const;
    // The document as units: characters, "\n" for a line start, U+FFFC for other items.
    QString unitText() const;
    // The selection as plain text: lines end in CR LF; a table gives its cells' text, a tab a
    // tab, a control its controlText, other items nothing.
    QString selectedText() const;
    // The item and the offset in it (characters of a run; 0 or 1 for other items) of a position.
    void positionToItem(int pos, int& itemNo, int& offset) const;
    int itemToPosition(int itemNo, int offset) const;
    // The position nearest to a point of the viewport.
    int positionAt(QPoint viewportPoint) const;
    // The word (letters, digits and '_') around a position, as [from, to).
    std::pair<int, int> wordAt(int pos) const;
    // Whether the mouse selects text: always in an editor; in other views when the settings
    // allow it and the view can take the keyboard (to copy what is selected).
    bool canSelect() const;
    // Puts the selection on the clipboard as the autoCopy settings say: a picture selected
    // alone as a picture; else the plain text, with the program's own form beside it when
    // OnCopyRichForm gives one.
    void copy();

    // The program's own form of the selection (rich-text XML), copied beside the plain text;
    // empty: none.
    std::function<QByteArray(TCustomRichView* sender)> OnCopyRichForm;
    // The plain text of a control item in copied text; without a handler a label gives its
    // text (unless it is rich text) and other controls nothing.
    std::function<QString(TCustomRichView* sender, QWidget* control)> OnControlText;
    QString controlText(QWidget* control) const;

    // Deletes the text styles of the sheet that no item of the document uses (style 0 and
    // standard styles stay) and renumbers what the items point at; the number deleted.
    int deleteUnusedTextStyles();

    // Events.
    std::function<void(TCustomRVData* data, int itemNo)> OnJump;   // a hyperlink was clicked
    std::function<void(TCustomRVData* data, int itemNo)> OnHover;  // item -1: left the hyperlink
    std::function<void()> OnFormatted;
    std::function<void(TCustomRichView* sender, const QString& name, QWidget*& control)> OnControlNeeded;

    // The hyperlink under the mouse.
    const TCustomRVData* hotData() const { return m_hotData; }
    int hotItem() const { return m_hotItem; }

    // Called by the item list: the content changed and needs a new layout.
    void contentChanged();
    // The same when the items from `itemNo` of the view's own list on changed and the items
    // before it did not: the next layout keeps the lines above them.
    void contentChangedFrom(int itemNo);

protected:
    // The document's top-left corner in viewport coordinates.
    QPoint docOrigin() const;
    void updateScrollBars();

    static bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }
    static int unitLength(const TCustomRVItemInfo& it) { return it.isText() ? int(it.text.size()) : 1; }
    static bool startsLine(const TCustomRVData& d, int i) { return i > 0 && !d.item(i)->continuesLine; }
    // The text as drawn: control characters as blanks.
    static QString shownText(QStringView s);
    // Width of the characters `from` to `to` of a text box (blanks widened on justified lines).
    static qreal textAdvance(const QFontMetricsF& fm, const RVBox& b, const QString& shown, int from, int to);
    // Paints the selection over the text seen in `area` (viewport coordinates).
    void paintSelection(QPainter& p, const QRect& area);
    // Outlines the hyperlink that has the keyboard (Tab navigation) where it is seen in `area`.
    void paintLinkFocus(QPainter& p, const QRect& area);
    // The hyperlink under the mouse becomes the one pressed (a release on it jumps).
    void pressLink(QMouseEvent* e);

    void keyPressEvent(QKeyEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    bool focusNextPrevChild(bool next) override;

    int m_caret = 0, m_anchor = 0;
    bool m_mouseSelecting = false;

    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    // The view's events, its text's (the viewport's) and those of the controls it shows that
    // its filter sees are doors into the work the view shows (a link's jump, a typed answer):
    // what their handlers start ends there, said in the log.
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    bool viewportEvent(QEvent* e) override;

private:
    bool viewEvent(QEvent* e);
    bool filterEvent(QObject* watched, QEvent* e);
    // Gives the view the keyboard for a press on its text or a selection made with the mouse.
    void takeKeyboardForSelection();
    // The box of the hyperlink that has the keyboard, in the text's coordinates; empty for none.
    QRect focusLinkRect() const;
    // How long the controls out of sight may wait to be placed.
    enum class OutOfSight {
        PlaceNow,    // every control is placed
        PlaceLater,  // those that can wait move once the queued events are handled
        WhenSeen,    // the others move now; disabled controls not shown yet wait until seen
    };
    // Places the controls from m_controls[from] on (all of them at 0).
    void placeControls(std::size_t from = 0, OutOfSight wait = OutOfSight::PlaceNow);
    bool canWaitOutOfSight(const RVPlacedControl& pc, QPoint origin, const QRect& seen) const;
    // A control that is not shown yet and does not take the focus: while a scroll waits it waits
    // for the scroll, wherever it stands.
    static bool canWaitForScroll(const RVPlacedControl& pc);
    // A control that the student cannot use, sized by itself: out of sight it waits until it is
    // seen (not shown yet, or left where it stood).
    static bool waitsUntilSeen(const RVPlacedControl& pc);
    // Whether a control waiting unseen changed its size since the layout (a hidden widget
    // reports no resize): the text around it is laid out again before it is drawn.
    bool waitingControlResized() const;
    // The view watches the size of each control it lays out (and whether it is enabled).
    void watchControl(const RVPlacedControl& pc);
    void placeControl(const RVPlacedControl& pc, QPoint origin);
    // After a scroll: the controls in sight before or after it move at once, the rest later.
    void placeScrolledControls();
    // The scroll asked for later happens, and the controls left out of sight move, once the
    // queued events are handled.
    void queueDeferredPlacing();
    // The scroll asked for later, and the placing that waits for it, are queued ahead of drawing.
    void queueScroll();
    void placeDeferred();
    void coalesceScrollBarLayouts();
    // The queued layout of the scroll bars, now (nothing when none waits).
    void layOutScrollBars();
    // Makes the scroll asked for later now.
    void applyPendingScroll();
    // The scroll of scrollToShow, for the widget it waits to show (nothing when none waits).
    void showKeptWidget();
    // Where the layout puts `control`; null when it holds no such control.
    const RVPlacedControl* placedControl(const QWidget* control) const;
    void forgetControlIndex();
    // After a new layout whose controls from line `firstLine` on are to be collected.
    void laidOut(int firstLine = 0);
    void setHot(const TCustomRVData* data, int itemNo);
    void scheduleFormat();
    // Lays out the views of this thread whose layout was scheduled: one queued call for all of
    // them, rather than one each (every queued call stays in the thread's queue until run,
    // and a widget freed before then looks through the whole queue for its own).
    static void formatScheduled();
    // Tab navigation: the hyperlink after (or before) the one with the keyboard, in document
    // order; false past the last (first) one, which leaves the view.
    bool moveLinkFocus(bool forward);
    bool usesTabKey(const QKeyEvent* e) const;

    std::unique_ptr<TCustomRVData> m_data;
    // Set while a change from an item on drops the layout (the change is noted as that).
    bool m_changeNoted = false;
    TRVStyle* m_style = nullptr;
    std::unique_ptr<TRVStyle> m_ownStyle;
    RVViewSettings m_settings;
    std::unique_ptr<RVFontCache> m_fonts;  // kept between layouts
    int m_layouts = 0;
    bool m_stringTags = false;
    std::shared_ptr<RVDocLayout> m_layout;  // painting keeps the one it draws alive
    // The last layout while the items from m_reuseFrom on wait for a new one.
    std::shared_ptr<RVDocLayout> m_reuse;
    int m_reuseFrom = 0;
    std::vector<RVPlacedControl> m_reuseControls;  // the controls of m_reuse
    std::optional<QPoint> m_placedOrigin;          // where all controls were last placed
    std::vector<RVPlacedControl> m_controls;
    // For each control of m_controls, the lowest bottom edge of it and all before it: a scroll
    // near the end of a long text looks only at the controls after the last that stands above
    // what is seen. Follows m_controls as laying out keeps a head of it and appends.
    std::vector<int> m_bottomsSoFar;
    const TCustomRVData* m_hotData = nullptr;
    int m_hotItem = -1;
    const TCustomRVData* m_pressData = nullptr;
    int m_pressItem = -1;
    bool m_dragSelected = false;  // the mouse selected text since it was pressed
    // The hyperlink that has the keyboard: its item in the view's own list or in a table
    // cell's list (m_focusLinkData); -1 for none.
    const TCustomRVData* m_focusLinkData = nullptr;
    int m_focusLink = -1;
    bool m_formatPending = false;
    bool m_formatQueued = false; // in this thread's list of views to lay out
    int m_itemsAtLayout = 0;  // items the last layout held (scrollToEnd looks for more)
    bool m_placing = false;
    // Controls shown whose request to draw themselves, queued by showing, has not come yet: it
    // is not handled (one in sight is drawn as asked when shown).
    QSet<const QObject*> m_justShown;
    bool m_placingDeferred = false;  // some controls out of sight wait to move
    bool m_waitingForSight = false;  // some disabled controls wait to be seen
    QTimer* m_catchUp = nullptr;          // runs placeDeferred
    bool m_barLayoutQueued = false;       // a layout of the scroll bars waits in the queue
    bool m_scrollQueued = false;          // queueScroll's call waits in the queue
    std::optional<int> m_pendingVScroll;  // asked for by scrollLater
    QPointer<QWidget> m_keptInSight;      // shown again after the next layout (scrollToShow)
    // Where each control stands in m_controls, for the first m_indexed of them (and the same
    // for m_reuseControls while they wait).
    mutable QHash<const QWidget*, std::size_t> m_controlIndex;
    mutable std::size_t m_indexed = 0;
    std::size_t m_reuseIndexed = 0;
    int m_painting = 0;
    int m_styleGeneration = -1;
};

// A view whose content is laid out page by page for printing.
class TReportRichView : public TCustomRichView {
    Q_OBJECT
public:
    using TCustomRichView::TCustomRichView;
    bool isReportView() const override { return true; }
};

} // namespace rir
