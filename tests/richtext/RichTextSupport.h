// Helpers shared by the rich-text tests.
#pragma once

#include "platform/richview/CustomRichView.h"
#include "platform/richview/RichViewEdit.h"
#include "platform/imaging/PictureBudget.h"
#include "richtext/RichViewXML.h"

#include <QString>

#include <gtest/gtest.h>

#include <memory>

namespace rttest {

// A view with its own style sheet: text styles "Normal", "Bold", "Link" (hypertext), "Uni"
// (Unicode) and paragraph styles "Para0" .. "Para3".
struct ViewFixture {
    // The budget of the pictures the fixture's loads read, a document's.
    rir::PictureBudget pictures{25'000'000};
    rir::TRVStyle sheet;
    std::unique_ptr<rir::TCustomRichView> view;

    // With `editor` the view is an editable one (edit()).
    explicit ViewFixture(bool editor = false)
    {
        sheet.textStyles.clear();
        rir::RVTextStyle normal;
        normal.name = QStringLiteral("Normal");
        sheet.textStyles.push_back(normal);
        rir::RVTextStyle bold = normal;
        bold.name = QStringLiteral("Bold");
        bold.bold = true;
        bold.size = 14;
        sheet.textStyles.push_back(bold);
        rir::RVTextStyle link = normal;
        link.name = QStringLiteral("Link");
        link.jump = true;
        link.color = rir::clBlue;
        link.underline = true;
        sheet.textStyles.push_back(link);
        rir::RVTextStyle uni = normal;
        uni.name = QStringLiteral("Uni");
        uni.unicode = true;
        sheet.textStyles.push_back(uni);
        sheet.paraStyles.clear();
        for (int i = 0; i < 4; ++i) {
            rir::RVParaStyle p;
            p.name = QStringLiteral("Para%1").arg(i);
            sheet.paraStyles.push_back(p);
        }
        if (editor)
            view = std::make_unique<rir::TRichViewEdit>();
        else
            view = std::make_unique<rir::TCustomRichView>();
        view->setStyle(&sheet);
        view->resize(400, 300);
        view->show();
    }

    rir::TCustomRVData& data() { return view->RVData(); }
    rir::TRichViewEdit& edit() { return static_cast<rir::TRichViewEdit&>(*view); }
    rir::TCustomRVItemInfo& item(int i) { return *view->RVData().item(i); }

    // Loads a document body ("<text>..</text>...") with the settings the system uses.
    void load(const QString& xml, const std::function<void(rir::TRichViewXML&)>& setup = {})
    {
        rir::TRichViewXML x(pictures);
        x.RichView = view.get();
        if (setup)
            setup(x);
        x.LoadFromBytes(xml.toUtf8());
    }
    void loadBody(const QString& body, const std::function<void(rir::TRichViewXML&)>& setup = {})
    {
        load(QStringLiteral("<rvxml><document>") + body + QStringLiteral("</document></rvxml>"), setup);
    }

    // Writes with the settings the system uses.
    QByteArray save(const std::function<void(rir::TRichViewXML&)>& setup = {})
    {
        rir::TRichViewXML x(pictures);
        x.RichView = view.get();
        x.SaveBackground = false;
        x.SaveStyles = false;
        x.SaveStyleNames = true;
        x.UseStyleNames = true;
        if (setup)
            setup(x);
        return x.SaveToBytes();
    }
};

// The two lists hold the same items: kinds, styles, texts, tags, hints, joins, checkpoints.
inline void expectSameItems(const rir::TCustomRVData& x, const rir::TCustomRVData& y)
{
    ASSERT_EQ(x.itemCount(), y.itemCount());
    for (int i = 0; i < x.itemCount(); ++i) {
        const rir::TCustomRVItemInfo& a = *x.item(i);
        const rir::TCustomRVItemInfo& b = *y.item(i);
        EXPECT_EQ(a.styleNo, b.styleNo) << i;
        EXPECT_EQ(a.paraNo, b.paraNo) << i;
        EXPECT_EQ(a.text, b.text) << i;
        EXPECT_EQ(a.tag, b.tag) << i;
        EXPECT_EQ(a.hint, b.hint) << i;
        EXPECT_EQ(a.continuesLine, b.continuesLine) << i;
        EXPECT_EQ(a.lineBreakInPara, b.lineBreakInPara) << i;
        EXPECT_EQ(a.pageBreakBefore, b.pageBreakBefore) << i;
        EXPECT_EQ(a.checkpoint, b.checkpoint) << i;
    }
}

} // namespace rttest
