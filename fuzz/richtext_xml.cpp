// Fuzz target of the rich-text XML reader: every input is loaded into a view, laid out,
// painted, written back and read again. Only the system's own exceptions may come out.
// An input that is a well-formed document is also read from its parsed document element, whole
// and with its document's items taken one by one, which must give the tree its XML text gives.
#include "../tests/richtext/XMLTreeDump.h"
#include "platform/imaging/PictureBudget.h"
#include "platform/Exception.h"
#include "platform/richview/CustomRichView.h"
#include "platform/xmldom/XmlDocument.h"
#include "platform/xmldom/XmlParser.h"
#include "richtext/RichViewXML.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QImage>
#include <QLabel>
#include <QPainter>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void ensureApplication()
{
    if (QApplication::instance())
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_richtext_xml";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

// A folder of picture files that inputs may name: a good one, one that does not decode, a
// bitmap, and a link that leads out of the folder.
QString pictureFolder()
{
    static QTemporaryDir dir;   // removed at the end of the run
    static const QString folder = [] {
        QImage image(6, 4, QImage::Format_RGB32);
        image.fill(Qt::red);
        image.save(dir.filePath(QStringLiteral("a.png")), "PNG");
        image.save(dir.filePath(QStringLiteral("c.bmp")), "BMP");
        QFile garbage(dir.filePath(QStringLiteral("b.gif")));
        if (garbage.open(QIODevice::WriteOnly))
            garbage.write("GIF89a\x01\x00\x01\x00garbage");
        QFile::link(QStringLiteral("/etc/hostname"), dir.filePath(QStringLiteral("d.png")));
        return dir.path();
    }();
    return folder;
}

void setUp(rir::TRichViewXML& x, rir::TCustomRichView& view)
{
    x.RichView = &view;
    x.BaseFilePath = pictureFolder();
    x.OnPictureNotShown = [](const QString& line) {
        if (line.isEmpty())
            std::abort();
    };
    x.OnLoadControl = [](rir::TRichViewXML*, QString& name, const QString& s) -> QWidget* {
        if (name.isEmpty())
            return nullptr;
        auto* l = new QLabel(name);
        l->resize(20 + int(s.size() % 80), 10 + int(name.size() % 30));
        l->setProperty("descent", int(s.size() % 9));
        return l;
    };
    x.OnSaveControl = [](rir::TRichViewXML*, const QString& name, QWidget*) { return name; };
    x.OnUnknownTag = [](rir::TRichViewXML*, rir::TXMLTag* node, rir::TCustomRVData*, int, QString& text,
                        std::unique_ptr<rir::TCustomRVItemInfo>& item) {
        if (node->Name.compare(QLatin1String("tdxsym"), Qt::CaseInsensitive) == 0) {
            item = std::make_unique<rir::TRVRectItemInfo>(rir::rvkind::Symbol);
            text = node->Text;
        }
    };
}

// The tree made from the parsed element equals the one its XML text reads (or none is made).
void checkTreeOfElement(const QByteArray& bytes)
{
    std::unique_ptr<rir::xml::XmlDocument> doc;
    try {
        doc = rir::xml::XmlParser::parseBytes(bytes);
    } catch (const rir::Exception&) {
        return;
    }
    const rir::xml::XmlNode* root = doc->documentElement();
    if (!root)
        return;
    const std::unique_ptr<rir::TXMLTree> direct = rttest::newRichTextTree();
    const bool read = direct->LoadFromElement(*root);
    const std::unique_ptr<rir::TXMLTree> shallow = rttest::readShallow(*root);
    if (read != (shallow != nullptr))
        std::abort();
    if (!read)
        return;
    const std::unique_ptr<rir::TXMLTree> parsed = rttest::newRichTextTree();
    parsed->LoadFromBytes(root->toXml().toUtf8());
    const QString expected = rttest::dumpTree(*parsed);
    if (rttest::dumpTree(*direct) != expected || rttest::dumpTree(*shallow) != expected)
        std::abort();
}

} // namespace

struct Views {
    rir::TRVStyle sheet, sheet2;
    rir::TCustomRichView view, again;
    Views()
    {
        view.setStyle(&sheet);
        again.setStyle(&sheet2);
        view.resize(240, 160);
        again.resize(200, 160);
    }
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ensureApplication();
    if (size > 256 * 1024)
        return 0;
    // The views are kept between inputs; each input starts from empty ones.
    static Views* v = new Views;
    v->sheet = rir::TRVStyle();
    v->sheet2 = rir::TRVStyle();
    v->view.clear();
    v->again.clear();
    v->view.setStringTags(false);
    v->view.settings() = rir::RVViewSettings();
    v->view.settingsChanged();
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    checkTreeOfElement(bytes);
    QByteArray written;
    try {
        rir::PictureBudget pictures{25'000'000};
        rir::TRichViewXML x(pictures);
        setUp(x, v->view);
        x.LoadFromBytes(bytes);
        v->view.format();
        QImage img(240, 160, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&img);
        v->view.paintDocument(p, QPoint(0, 0), QRect(0, 0, 240, std::min(v->view.documentHeight(), 4000)));
        p.end();
        rir::TRichViewXML w(pictures);
        setUp(w, v->view);
        w.SaveStyles = true;
        written = w.SaveToBytes();
    } catch (const rir::Exception&) {
        // Fuzzed input refused with the system's own error: an expected outcome.
    }
    if (!written.isEmpty()) {
        try {
            rir::PictureBudget pictures{25'000'000};
            rir::TRichViewXML x(pictures);
            setUp(x, v->again);
            x.LoadFromBytes(written);
            v->again.format();
        } catch (const rir::Exception&) {
            // Fuzzed input refused with the system's own error: an expected outcome.
        }
    }
    v->view.clear();
    v->again.clear();
    // Let Qt's caches (fonts, glyphs) expire as an event loop would.
    static int runs = 0;
    if (++runs % 200 == 0)
        QCoreApplication::processEvents();
    return 0;
}
