// TTDXMathImage: the problem object of a "mathimage" element. Its control asks the
// expression server for the expression as text in the linear equation syntax and typesets
// it; when that text does not typeset, or when a picture is asked for, it shows the server's
// GIF picture. TMathImageControl is the control: a typeset formula or a picture.
#pragma once

#include "platform/fonts/Font.h"
#include "platform/richview/ControlDescent.h"
#include "problem/RIRNamedObject.h"

#include <QImage>
#include <QWidget>
#include <memory>
#include <optional>

namespace rir {

class TKvEqDocument;
class TMathClient;

// "HoldForm[...]" parts of a server answer become "(...)", nested ones too; an unclosed
// "HoldForm[" drops the rest of the text.
QString StripHoldForm(const QString& text);

class TMathImageControl : public QWidget, public ControlDescent {
    Q_OBJECT
public:
    explicit TMathImageControl(QWidget* parent = nullptr);
    ~TMathImageControl() override;

    int Offset = 0;
    bool Transparent = true;
    // With a picture: shares it and takes its size; with none: drops the picture.
    void SetImage(const QImage* picture);
    // Shows a picture of this size refused by its document's budget: the framed placeholder.
    void SetRefused(QSize size);
    bool Refused() const { return !m_refused.isEmpty(); }
    const QImage& Image() const { return m_picture; }
    bool HasImage() const { return !m_picture.isNull(); }
    void SetInterpretFunctions(bool on);
    // The font typeset text is set in (the equations' default until one is given).
    void SetEqFont(const Font& font);
    bool InterpretFunctions() const { return m_interpretFunctions; }
    // Typesets the text; a text the equation syntax does not read raises.
    void SetText(const QString& text);
    // Shows the text as it is.
    void SetPlainText(const QString& text);
    const QString& Text() const { return m_text; }
    // Whether the text shows typeset rather than as it is.
    bool Typeset() const { return m_doc != nullptr; }

    std::optional<int> descent() const override;
    QSize sizeHint() const override;

protected:
    // Its handlers are a door from the window into the problem: what they start ends here.
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void fitSize();
    void setRefusedSize(QSize size);

    QImage m_picture;
    QSize m_refused;
    std::unique_ptr<TKvEqDocument> m_doc;
    QString m_text;
    bool m_plain = false;
    bool m_interpretFunctions = false;
    std::optional<Font> m_eqFont;
};

class TTDXMathImage : public TTDXNamedObject {
    Q_OBJECT
public:
    explicit TTDXMathImage(TTDXObjectHolder* owner);
    ~TTDXMathImage() override;

    QString Expression;
    bool Evaluate = false;
    bool Plot = false;
    int Offset = 0;
    int PlotWidth = 0;
    int PlotHeight = 0;
    bool ForceImage = false;

    bool IsOutputObject() override { return true; }
    void ReadXML(const TDomElement& element) override;
    void WriteXML(TDomElement& element) override;
    QWidget* CreateControl(TCustomRichView* richView, const QStringList& params, const QString& propName) override;
    void InitControl(TCustomRichView* richView, QWidget* control, int& vShift) override;
    void GetPropertyValue(const QString& propName, Value& value) override;
    // A picture goes to paper as the screen shows it: the image the document's account holds.
    void PaintControl(TTDXControlInfo& info, QImage& bitmap) override;
    // The client keeps the server's picture as the bytes it came as, decoded again when shown.
    void LetGoOfDecodedPictures() override;

    // Makes math variables placed as controls show their value as a math image does: the
    // server's answer for the value text, typeset in the view's first text style, or its
    // picture, or the error text.
    static void RegisterMathValueDisplay();

private:
    // The image's own client: its last text and picture answer the controls that follow (a
    // step shown again, a print), so an expression is asked for once whatever shows it.
    std::unique_ptr<TMathClient> m_client;
    // The size of the picture the document's account refused for the client's last picture
    // (empty: none was refused).
    QSize m_refused;
};

} // namespace rir
