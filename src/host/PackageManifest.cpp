/*
 * Reads a content package's manifest into a TPackageManifest. The byte reader clears the result,
 * checks the size and parses the text, then requires a root named korvpackage whose type is kvx.
 * It then walks the root's element children to fill the members, the media groups and the book
 * reference. The archive reader checks for and reads the manifest member, then hands its bytes to
 * the byte reader. Media groups are keyed by MediaGroupKey and matched without regard to ASCII
 * case, so adding and finding always agree on a group.
 */
#include "host/PackageManifest.h"

#include "platform/AsciiCase.h"
#include "platform/xmldom/XmlParser.h"
#include "platform/zip/ZipArchive.h"

namespace rir {

// Blanks are removed anywhere in the text, not only at its ends: "text / html" becomes
// "text/html".
QString MediaGroupKey(const QString& contentType)
{
    QString key;
    key.reserve(contentType.size());
    for (QChar c : contentType)
        if (c != u' ' && c != u'\t' && c != u'\r' && c != u'\n')
            key += c;
    return key;
}

const TTDXMediaGroup* FindMediaGroup(const std::vector<TTDXMediaGroup>& groups, const QString& contentType)
{
    const QString key = MediaGroupKey(contentType);
    // The stored ContentType is already a key, so only the argument is stripped; the first
    // matching group wins.
    for (const TTDXMediaGroup& g : groups)
        if (ascii::equal(g.ContentType, key))
            return &g;
    return nullptr;
}

void AddMediaEntry(std::vector<TTDXMediaGroup>& groups, const QString& contentType, const QString& entry)
{
    // The vector is not const here, so casting away the const of the found group is allowed.
    auto* group = const_cast<TTDXMediaGroup*>(FindMediaGroup(groups, contentType));
    if (!group) {
        groups.push_back(TTDXMediaGroup{MediaGroupKey(contentType), {}});
        // The pointer is taken after push_back because it may reallocate; group pointers found
        // earlier can be invalid after this.
        group = &groups.back();
    }
    group->Entries << entry;
}

const TTDXMediaGroup* TPackageManifest::FindGroup(const QString& contentType) const
{
    return FindMediaGroup(MediaGroups, contentType);
}

namespace {

bool refuse(QString* why, const QString& reason)
{
    if (why)
        *why = reason;
    return false;
}

} // namespace

bool TPackageManifestReader::Read(const QByteArray& bytes, TPackageManifest& manifest, QString* why)
{
    // Cleared first, so a refused manifest never keeps values from an earlier read.
    manifest = TPackageManifest();
    if (bytes.size() > MaxBytes)
        return refuse(why, QStringLiteral("the manifest takes %1 bytes; at most %2 are accepted")
                               .arg(bytes.size())
                               .arg(MaxBytes));
    std::unique_ptr<xml::XmlDocument> doc;
    try {
        xml::XmlParser parser;
        parser.setMaxInputSize(MaxBytes);
        doc = parser.parse(bytes);
    } catch (const Exception& e) {
        return refuse(why, QStringLiteral("the manifest cannot be read: ") + e.message());
    }
    const xml::XmlNode* root = doc ? doc->documentElement() : nullptr;
    if (!root || !root->nameIs(u"korvpackage") || !ascii::equal(root->getAttribute(u"type"), u"kvx"))
        return refuse(why, QStringLiteral("the manifest is not a korvpackage of type kvx"));
    int media = 0;
    for (const auto& child : root->children()) {
        if (!child->isElement())
            continue;
        const xml::XmlNode& e = *child;
        if (e.nameIs(u"file")) {
            const QString type = e.getAttribute(u"type");
            QString* member = nullptr;
            if (ascii::equal(type, u"tdxex"))
                member = &manifest.ExerciseMember;
            else if (ascii::equal(type, u"tdxgs"))
                member = &manifest.GuidedMember;
            else if (ascii::equal(type, u"tdxsp"))
                member = &manifest.SampleMember;
            // A member is taken from the first file element of its type that gives a non-empty
            // name; later ones are ignored.
            if (member && member->isEmpty())
                *member = e.getAttribute(u"name");
        } else if (e.nameIs(u"media")) {
            // Counting happens before adding, so the 10001st media entry refuses, and the reset
            // drops the groups already built.
            if (++media > MaxMedia) {
                manifest = TPackageManifest();
                return refuse(why, QStringLiteral("the manifest lists more than %1 media").arg(MaxMedia));
            }
            AddMediaEntry(manifest.MediaGroups, e.getAttribute(u"content_type"),
                          e.getAttribute(u"server_name") + u'@' + e.getAttribute(u"url"));
        } else if (e.nameIs(u"bookref")) {
            manifest.Correlation = e.getAttribute(u"correlation");
            // With bookId b, chapterId 3, sectionId 2 and exerciseId 7, this gives b.3.2.7;
            // objectiveId o makes it b.3.2.o.7.
            QString ref = e.getAttribute(u"bookId") + u'.' + e.getAttribute(u"chapterId") + u'.'
                + e.getAttribute(u"sectionId");
            const QString objective = e.getAttribute(u"objectiveId");
            if (!objective.isEmpty())
                ref += u'.' + objective;
            ref += u'.' + e.getAttribute(u"exerciseId");
            manifest.BookRef = ref;
        }
    }
    return true;
}

bool TPackageManifestReader::Read(const zip::ZipArchive& zip, TPackageManifest& manifest, QString* why)
{
    manifest = TPackageManifest();
    // A missing member is reported as its own reason rather than as a read failure.
    if (!zip.contains(FileName()))
        return refuse(why, QStringLiteral("the package holds no %1").arg(FileName()));
    QByteArray bytes;
    try {
        bytes = zip.read(FileName());
    } catch (const Exception& e) {
        return refuse(why, QStringLiteral("the manifest cannot be read: ") + e.message());
    }
    return Read(bytes, manifest, why);
}

} // namespace rir
