// The manifest "_manifest.xml" of a content package: the members holding the exercise, its
// guided solution and its sample problem, the media the host page offers beside it, and the
// book reference of the exercise.
#pragma once

#include "host/RIRProblemPanelBase.h"

#include <QByteArray>
#include <QString>
#include <vector>

namespace rir {

namespace zip {
class ZipArchive;
}

struct TPackageManifest {
    QString ExerciseMember, GuidedMember, SampleMember;
    QString Correlation;
    QString BookRef;
    std::vector<TTDXMediaGroup> MediaGroups; // keys without blanks, found in any case

    // The group of a content type (blanks removed, any case), or none.
    const TTDXMediaGroup* FindGroup(const QString& contentType) const;
};

class TPackageManifestReader {
public:
    static QString FileName() { return QStringLiteral("_manifest.xml"); }
    // Larger manifests are refused; so are manifests with more media entries.
    static constexpr qsizetype MaxBytes = 1024 * 1024;
    static constexpr int MaxMedia = 10000;

    // False when the text is not a package manifest (not well-formed, another root or type,
    // too large), with the reason in `why` when given; the manifest is filled otherwise.
    static bool Read(const QByteArray& xml, TPackageManifest& manifest, QString* why = nullptr);
    // The manifest of an open package; false when it has none or it is not valid.
    static bool Read(const zip::ZipArchive& zip, TPackageManifest& manifest, QString* why = nullptr);
};

// The key of a media group: the content type with every blank removed.
QString MediaGroupKey(const QString& contentType);
// Adds "server@url" to the group of the content type, making the group on first use.
void AddMediaEntry(std::vector<TTDXMediaGroup>& groups, const QString& contentType, const QString& entry);
const TTDXMediaGroup* FindMediaGroup(const std::vector<TTDXMediaGroup>& groups, const QString& contentType);

} // namespace rir
