// The palette table: every button an equation palette can show, with its group, the text
// drawn on its face and the editor command it runs; and the faces of the palette buttons,
// drawn here (normal, disabled, pressed and mouse-over).
#pragma once

#include <QAbstractButton>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace rir {

class TKvEqEditor;

struct TPaletteEntry {
    QString Name;
    int Group = 0;    // 0 to 8
    QString Face;     // what the face shows
    int ImageIndex[4]; // normal, disabled, pressed, mouse-over in the 27 x 27 strip
    std::function<void(TKvEqEditor&)> Command;
};

class TdmPalette {
public:
    static constexpr int ButtonSize = 27;
    static constexpr int GroupCount = 9;

    static const TdmPalette& instance();
    // The entry of that name (any case), or none.
    const TPaletteEntry* FindEntry(const QString& name) const;
    const std::vector<TPaletteEntry>& Entries() const { return m_entries; }
    // The face of an entry in one of the four states (0 normal, 1 disabled, 2 pressed, 3 hover),
    // with `ratio` pixels to each of its own (the screen's pixel density).
    static QPixmap SymbolFace(const TPaletteEntry& entry, int state, qreal ratio = 1);
    // A face of the fixed buttons ("Undo", "More", "?"), w x h, in one of the four states.
    static QPixmap TextFace(const QString& text, int w, int h, int state, qreal ratio = 1);

private:
    TdmPalette();
    std::vector<TPaletteEntry> m_entries;
};

// A picture button with four faces: normal, disabled, pressed and mouse-over.
class TImageButton : public QAbstractButton {
public:
    explicit TImageButton(QWidget* parent = nullptr);
    // Faces by state; the button takes the size of the first.
    void SetFaces(const QPixmap faces[4]);
    int FaceState() const;

protected:
    // Its handlers are a door from the window into the problem: what they start ends here.
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    QPixmap m_faces[4];
    bool m_hover = false;
};

} // namespace rir
