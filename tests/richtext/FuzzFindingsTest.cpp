// Inputs the rich-text XML fuzzer found, run through the same steps as the fuzz target:
// load into a view, lay out, paint with controls, write, read back.
#include "RichTextSupport.h"
#include "platform/imaging/PictureBudget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPainter>

using namespace rir;

namespace {

void setUp(TRichViewXML& x, TCustomRichView& view)
{
    x.RichView = &view;
    x.OnLoadControl = [](TRichViewXML*, QString& name, const QString& s) -> QWidget* {
        if (name.isEmpty())
            return nullptr;
        auto* l = new QLabel(name);
        l->resize(20 + int(s.size() % 80), 10 + int(name.size() % 30));
        l->setProperty("descent", int(s.size() % 9));
        return l;
    };
    x.OnSaveControl = [](TRichViewXML*, const QString& name, QWidget*) { return name; };
}

// Returns the message of the system's exception, or "" when the input loads.
std::string run(const QByteArray& input)
{
    TRVStyle sheet;
    TCustomRichView view;
    view.setStyle(&sheet);
    view.resize(240, 160);
    try {
        PictureBudget pictures{25'000'000};
        TRichViewXML x(pictures);
        setUp(x, view);
        x.LoadFromBytes(input);
        // A layout is pending while the controls are drawn: painting must keep its layout.
        view.contentChanged();
        QImage img(240, 160, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&img);
        view.paintDocument(p, QPoint(0, 0), QRect(0, 0, 240, std::min(view.documentHeight(), 4000)));
        p.end();
        TRichViewXML w(pictures);
        setUp(w, view);
        w.SaveStyles = true;
        const QByteArray written = w.SaveToBytes();
        TRVStyle sheet2;
        TCustomRichView again;
        again.setStyle(&sheet2);
        TRichViewXML r(pictures);
        setUp(r, again);
        r.LoadFromBytes(written);
        again.format();
        EXPECT_EQ(again.itemCount(), view.itemCount());
    } catch (const Exception& e) {
        return e.what();
    }
    return {};
}

} // namespace

TEST(FuzzFindings, InputsThatOnceFailed)
{
    struct Row {
        const char* what;
        QByteArray input;
        const char* error;  // expected start of the error message, "" for none
    };
    const Row rows[] = {
        // A control painted through paintDocument while a layout was pending freed the layout
        // being drawn.
        {"control painted with a pending layout",
         "<rvxml><document><text>Hello</text><control data=\"d\">ctl</control><text br=\"0\">x</text></document></rvxml>",
         ""},
        // One run of a million characters took minutes to lay out: every line's end was found
        // by measuring from the run's start.
        {"a million-character run", "<rvxml><document><text>" + QByteArray(1000000, 'x').replace(QByteArray("xxxxxxx"), "xxxxxx ")
                                        + "</text></document></rvxml>",
         ""},
    };
    for (const Row& r : rows) {
        const std::string err = run(r.input);
        EXPECT_EQ(err.substr(0, std::strlen(r.error)), r.error) << r.what;
        QApplication::processEvents();
    }
}
