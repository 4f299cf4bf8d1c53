// The problem's side of rich text: readers and writers of rich-text XML that make the
// objects' controls for control items and symbol items for "tdxsym" tags, loading text into
// views and writing views back, and steps imported from an exercise.
#include "equation/KvEqSymbolTable.h"
#include "problem/TDXRVSymbol.h"
#include "platform/AsciiCase.h"
#include "platform/imaging/PictureBudget.h"
#include "platform/richview/CustomRichView.h"
#include "platform/richview/RVControlItemInfo.h"
#include "platform/richview/RVStyle.h"
#include "problem/RIRLayoutManager.h"
#include "problem/RIRObjectManager.h"
#include "problem/RIRProblem.h"
#include "richtext/RichViewXML.h"

#include <QWidget>

namespace rir {

namespace {

// The text style a symbol item is written with (0 when it does not say).
int symbolTextStyle(const TCustomRVItemInfo* item)
{
    return item ? std::max(0, item->itemTextStyle()) : 0;
}

} // namespace

void TTDXProblem::SetupRichViewXML(TRichViewXML& rvxml, TCustomRichView* view)
{
    rvxml.RichView = view;
    // Pictures of files come from the problem's own folder; one that cannot be made is named
    // in the load log once (with the step whose text holds it), and the text reads on.
    rvxml.BaseFilePath = FileFolder;
    if (!FileFolderRefusal.isEmpty())
        rvxml.NoFolderReason = FileFolderRefusal;
    rvxml.OnPictureNotShown = [this](const QString& line) {
        LogMistake(m_textPlace.isEmpty() ? line : m_textPlace + QStringLiteral(", ") + line, msPerLoad);
    };
    // A control is made knowing the item it stands in.
    rvxml.OnLoadControl = [this, view](TRichViewXML* sender, QString& name, const QString& s) {
        return m_objectManager->CreateItemControl(view, name, TTDXObjectManager::ParamLines(s),
                                                  sender ? sender->LoadingItem() : nullptr);
    };
    // A value shown in the text is made when first needed.
    rvxml.OnLoadControlItem = [this, view](TRichViewXML*, QString& name, const QString& s, TRVControlItemInfo& item) {
        return m_objectManager->GiveItemValueMaker(view, name, TTDXObjectManager::ParamLines(s), item);
    };
    rvxml.OnUnknownTag = [view](TRichViewXML*, TXMLTag* node, TCustomRVData* data, int, QString& text,
                                std::unique_ptr<TCustomRVItemInfo>& item) {
        QString symbolText;
        if (ascii::equal(node->Name, u"symbol")) {
            const QString t = node->Text;
            int index = 0;
            if (t.size() == 1 && t[0].unicode() < 256 && SymbolBySymbolChar(std::uint8_t(t[0].unicode()), index))
                symbolText = u'&' + QString::fromUtf16(SymbolTable(index).Name) + u';';
        } else if (ascii::equal(node->Name, u"tdxsym")) {
            symbolText = node->Text;
        }
        if (symbolText.isEmpty())
            return;
        int style = 0;
        if (TXMLAttr* a = node->Attrs.Find(u"textstyle"); a && view && view->style())
            // A name the sheet does not have gives the first text style.
            style = std::max(0, FindTextStyle(*view->style(), a->Value));
        item = std::make_unique<TTDXRVSymbolItemInfo>(data, symbolText, style);
        text = symbolText;
    };
    rvxml.OnSaveControl = [this](TRichViewXML*, const QString&, QWidget* control) {
        if (const QVariant kept = control ? control->property(KeptItemParamsProperty) : QVariant(); kept.isValid())
            return kept.toString();
        return m_objectManager ? m_objectManager->GetItemParams(control) : QString();
    };
    rvxml.OnUnknownItem = [view](TRichViewXML*, TCustomRVData*, int, TCustomRVItemInfo* item, TXMLTag* node) {
        if (!item || item->kind() != rvkind::Symbol)
            return;
        node->Name = QStringLiteral("tdxsym");
        node->Text = item->text;
        const int style = symbolTextStyle(item);
        if (style != 0 && view && view->style())
            node->Attrs.Add(QStringLiteral("textstyle"), view->style()->textStyle(style).name);
    };
}

void TTDXProblem::XMLToRichView(TCustomRichView* view, const QString& text, bool programText)
{
    if (!view)
        return;
    if (!text.isEmpty()) {
        TRichViewXML rvxml(Pictures());
        SetupRichViewXML(rvxml, view);
        rvxml.ProgramText = programText;
        rvxml.LoadFromBytes(text.toUtf8());
    }
    PrepareViewControls(view);
    view->format();
}

QString TTDXProblem::RichViewToXML(TCustomRichView* view)
{
    if (!view)
        return QString();
    MakeStyleNamesUnique(view);
    TRichViewXML rvxml(Pictures());
    SetupRichViewXML(rvxml, view);
    rvxml.SaveBackground = false;
    rvxml.SaveStyles = false;
    rvxml.SaveStyleNames = true;
    rvxml.UseStyleNames = true;
    return QString::fromUtf8(rvxml.SaveToBytes());
}

QWidget* TTDXProblem::CreateObjectControl(TCustomRichView* view, QString& name, const QString& params)
{
    return m_objectManager->CreateItemControl(view, name, TTDXObjectManager::ParamLines(params));
}

void TTDXProblem::ControlNeeded(TCustomRichView* view, const QString& name, QWidget*& control)
{
    QString n = name;
    control = m_objectManager->CreateItemControl(view, n, {});
}

void TTDXProblem::ControlAction(TCustomRichView* view, int action, QWidget* control)
{
    // Action 1: a control was loaded by the view's own streaming.
    if (action == 1 && view && control)
        m_objectManager->PlaceControls(view, control);
}

void TTDXProblem::PaintObjectControl(QImage& bitmap, QWidget* control)
{
    m_objectManager->PaintControl(control, bitmap);
}

void TTDXProblem::GetVarText(QObject*, const QString& name, QString& text)
{
    text = GetObjectValue(name, false).toText();
}

void TTDXProblem::PrepareViewControls(TCustomRichView* view)
{
    m_objectManager->PlaceControls(view, nullptr);
}

QString TTDXProblem::ImportStepText(TTDXProblem* exercise, const QString& text)
{
    if (!exercise || text.isEmpty())
        return text;
    // The temporary view stands on a hidden widget and uses a copy of the exercise's sheet.
    QWidget hidden;
    hidden.setAttribute(Qt::WA_DontShowOnScreen);
    TRVStyle sheet = *exercise->StyleSheet();
    TCustomRichView view(&hidden);
    view.resize(600, 400);
    view.setStyle(&sheet);
    XMLToRichView(&view, text);

    // The exercise's own styles come along under "EX_" names and stay until the next load.
    for (RVTextStyle& s : sheet.textStyles)
        if (!s.standard) {
            s.name = QStringLiteral("EX_") + s.name;
            s.standard = true;
            m_styleSheet->textStyles.push_back(s);
        }
    for (RVParaStyle& s : sheet.paraStyles)
        if (!s.standard) {
            s.name = QStringLiteral("EX_") + s.name;
            s.standard = true;
            m_styleSheet->paraStyles.push_back(s);
        }
    m_styleSheet->changed();
    sheet.changed();
    return RichViewToXML(&view);
}

} // namespace rir
