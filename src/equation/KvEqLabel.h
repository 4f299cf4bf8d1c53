// The read-only equation label: a control that typesets a linear equation text through its own
// document, or shows the text as plain text. A text that fails to read shows the error text
// (sized as text) until the next good text. The label is transparent by default and, with
// AutoSize, takes the size of its content.
#pragma once

#include "equation/KvEqDocument.h"
#include "platform/VAlignment.h"
#include "platform/fonts/Font.h"

#include <QWidget>
#include <memory>
#include <optional>

namespace rir {

class Canvas;

class TKvEqLabel : public QWidget {
    Q_OBJECT
public:
    explicit TKvEqLabel(QWidget* parent = nullptr);
    ~TKvEqLabel() override;

    // The document, holding the label's text read (a text typeset before in the same font and
    // settings is measured from what was measured then and read only when asked for).
    TKvEqDocument* EqDocument() const
    {
        ReadPendingText();
        return m_document.get();
    }

    // In equation mode the document's linear text, else the stored text.
    QString Text() const;
    // Stores the text and, unless in text mode, typesets it; a text that fails to read sets
    // EqError and the error propagates to the caller. The size follows either way.
    void SetText(const QString& text);

    bool TextMode() const { return m_textMode; }
    // Switching does not read the stored text again.
    void SetTextMode(bool on);
    bool Transparent() const { return m_transparent; }
    void SetTransparent(bool on);
    bool IncludeLeading() const { return m_includeLeading; }
    void SetIncludeLeading(bool on);
    Qt::Alignment Alignment() const { return m_alignment; }
    // Qt::AlignLeft, Qt::AlignRight or Qt::AlignHCenter.
    void SetAlignment(Qt::Alignment alignment);
    TKvVAlignment VAlignment() const { return m_vAlignment; }
    void SetVAlignment(TKvVAlignment alignment);
    bool AutoSize() const { return m_autoSize; }
    void SetAutoSize(bool on);
    // The background filled unless transparent.
    QColor Color = QColor(255, 255, 255);
    QString ErrorText = QStringLiteral("!!ERROR");
    bool EqError() const { return m_eqError; }

    const Font& EqFont() const { return m_font; }
    // The label's font, also the document's; the size follows.
    void SetEqFont(const Font& font);

    // The baseline's distance from the content's top and bottom.
    int Ascent();
    int Descent();
    // The size of what is shown, leading included only with IncludeLeading.
    QSize GetContentSize();
    // Sizes the label to its content when AutoSize is on.
    void AdjustSize();

    // Draws the label's client area on a canvas whose origin is the label's top left corner.
    void Paint(Canvas& canvas);

    QSize sizeHint() const override;

    // What a typeset text measures: the content's size (as MeasureContent), the baseline's
    // distance from its top (NodeAscent) and the descent.
    struct Measured {
        int width = 0;
        int height = 0;
        int ascent = 0;
        int descent = 0;
    };

    // What a label whose document is `doc` (its font and settings) measures once it shows
    // `text` typeset, AutoSize on and leading left out: its size is the width and height, its
    // baseline `descent` above its bottom. A text that does not read raises the reader's error.
    // The document is left holding the text read, or as it was when the measures were known.
    static Measured MeasureText(TKvEqDocument& doc, const QString& text);

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    bool ShowsText() const { return m_textMode || m_eqError; }
    QString ShownText() const { return m_eqError ? ErrorText : m_text; }
    int Leading();
    QSize MeasureContent();

    // The measures of the text not yet read, while the font and settings are still those it
    // was measured in; else none, the text read into the document.
    std::optional<Measured> PendingMeasures();
    // Reads the text that waits into the document.
    void ReadPendingText() const;

    std::unique_ptr<TKvEqDocument> m_document;
    Font m_font;
    QString m_text;
    bool m_textMode = false;
    bool m_transparent = true;
    bool m_includeLeading = false;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    TKvVAlignment m_vAlignment = taTop;
    bool m_autoSize = true;
    bool m_eqError = false;
    // The text is stored but not read into the document yet.
    mutable bool m_textPending = false;
    // The measures of the waiting text, as the cache gave them, with the text reader and font
    // engine they were taken under; a font set since asks the cache again.
    struct PendingMeasured {
        Measured measured;
        int readerGeneration = 0;
        int fontEngineGeneration = 0;
    };
    std::optional<PendingMeasured> m_pendingMeasured;
};

} // namespace rir
