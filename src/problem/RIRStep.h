// TTDXStep: a piece of rich text with its own feedback messages, its detour (guided
// problems) and its socratic data. Steps belong to windows (RIRWindowManager.h).
#pragma once

#include "problem/RIRElement.h"
#include "problem/RIRMessage.h"
#include "problem/RIRProblem.h"

#include <QPointer>
#include <QWidget>
#include <memory>
#include <vector>

namespace rir {

class TTDXWindow;
class TTDXDetour;
class TTDXSocraticData;

class TTDXStep : public TTDXElement {
public:
    explicit TTDXStep(TTDXWindow* window);
    ~TTDXStep() override;

    // The step's rich text as XML (an "rvxml" element). A text read from a document is made
    // from the element kept with the step when first asked for.
    const QString& Text() const;
    void SetText(const QString& text);
    // The element the text was read from, while the text is as read; else nullptr.
    const xml::XmlNode* TextElement() const { return m_textElement.get(); }

    bool Pause = false;
    bool ClearFrame = false; // attribute "clear"
    bool HasInputs = false;
    TTDXNewLineMode NewLine = nlAddBlank;
    bool ImportText = false; // attribute "import"
    int DetourDepth = 0;
    bool DetourTaken = false;

    QWidget* View() const { return m_view; }
    void SetView(QWidget* view) { m_view = view; }
    TTDXWindow* GetWindow() const;

    int WrongMessageCount() const { return int(m_wrongMessages.size()); }
    TTDXMessage* GetWrongMessage(int index) const { return m_wrongMessages[size_t(index)].get(); }
    TTDXMessage* GetFinalMessage();
    TTDXMessage* GetCorrectMessage();
    TTDXDetour* GetDetour();
    bool HasFinalMessage() const { return m_finalMessage != nullptr; }
    bool HasCorrectMessage() const { return m_correctMessage != nullptr; }
    // In guided problems, when the step's detour lists at least one step.
    bool HasDetour();
    void ResetSocratic();
    // The step's socratic data, made on first use.
    TTDXSocraticData* GetSocratic();
    bool HasSocratic() const { return m_socratic != nullptr; }

    void ReadXML(const TDomElement& element) override;
    void WriteXML(TDomElement& element) override;
    void RenameElement(const QString& oldName, const QString& newName) override;
    void RenameObject(const QString& oldName, const QString& newName) override;
    void ElementRemoved(const QString& name) override;
    void AfterLoad() override;

    static const QStringList& NewLineNames();

private:
    mutable QString m_text;
    std::unique_ptr<xml::XmlNode> m_textElement;
    // m_text is to be made from m_textElement.
    mutable bool m_textPending = false;
    QPointer<QWidget> m_view;
    std::vector<std::unique_ptr<TTDXMessage>> m_wrongMessages;
    std::unique_ptr<TTDXMessage> m_finalMessage;
    std::unique_ptr<TTDXMessage> m_correctMessage;
    std::unique_ptr<TTDXDetour> m_detour;
    std::unique_ptr<TTDXSocraticData> m_socratic;
};

} // namespace rir
