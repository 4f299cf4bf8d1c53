// A picture that does not decode, in a list whose items show it again and again, printed by the
// player: the print decodes it once, when the first item that shows it is drawn, and says so
// once; every later item shows the framed box without decoding it again.
#include "HostTestSupport.h"
#include "PlayerRun.h"
#include "common/ScannedJpeg.h"

#include <QTemporaryDir>

using namespace rirtest;

namespace {

// A problem of one step showing `picture` as a JPEG.
QByteArray problemShowing(const QByteArray& picture)
{
    return "<rir><windows><window name=\"w\"><step name=\"a\"><rvxml><document><text>Look: </text>"
           "<image class=\"TJPEGImage\" img=\""
        + picture.toHex().toUpper()
        + "\"/></document></rvxml></step></window></windows><layout type=\"full\"><frame window=\"w\"/></layout>"
          "<controller><display step=\"a\"/></controller></rir>";
}

} // namespace

TEST(PrintedPictureFailures, APictureThatDoesNotDecodeIsDecodedAndSaidOncePerPrint)
{
    // A progressive JPEG whose last scan names no component of the picture: the decoder reads
    // every scan before it, and stops there.
    QByteArray broken = manyScanJpeg({600, 600}, 60, 0, true);
    broken[broken.lastIndexOf("\xFF\xDA") + 5] = char(0x77);
    QTemporaryDir dir;
    writeFile(dir, QStringLiteral("broken.xml"), problemShowing(broken));
    writeFile(dir, QStringLiteral("plain.xml"), problemXml(QStringLiteral("Plain")));
    QByteArray named;
    for (int i = 2; i <= 6; ++i)
        named += "<ex id=\"" + QByteArray::number(i) + "\" idalias=\"broken.xml\" title=\"Broken\"/>";
    struct Row {
        const char* what;
        QByteArray first;   // the item shown when the print begins
    };
    const Row rows[] = {
        {"the item shown has the picture", "<ex id=\"1\" idalias=\"broken.xml\" title=\"Broken\"/>"},
        {"the item shown has none", "<ex id=\"1\" idalias=\"plain.xml\" title=\"Plain\"/>"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const QString list = writeFile(dir, QStringLiteral("list.xml"), "<navigation>" + row.first + named + "</navigation>");
        const PlayerRun r = runPlayer({QStringLiteral("--print-to"), dir.filePath(QStringLiteral("out.pdf")),
                                       QStringLiteral("LocalAssignment=") + list},
                                      QString(), {}, "PrintFull(\"\")\nquit\n");
        const QString all = r.lines.join(u'\n') + u'\n' + r.errors;
        EXPECT_TRUE(r.lines.contains(QStringLiteral("PrintFull: done"))) << all.toStdString();
        EXPECT_EQ(all.count(QStringLiteral("TJPEGImage picture data is not valid")), 1) << all.toStdString();
    }
}
