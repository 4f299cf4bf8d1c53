// Drawing of Windows metafiles (WMF, placeable or not, and EMF) on a QPainter. The records
// are played one by one on a device context of our own (mapping modes, window and viewport,
// world transform, pens, brushes, fonts, paths, clipping, saved states); a record that is not
// drawn is skipped. The data is outside input: every count, size and depth is bounded before
// anything is allocated, and a picture that runs past a budget stops drawing there.
#pragma once

#include "platform/imaging/ImageCodecs.h"

#include <QByteArray>
#include <QRectF>

#include <memory>
#include <vector>

class QPainter;

namespace rir::metafile {

enum class Kind { None, Wmf, PlaceableWmf, Emf };

// What the bytes are, by their header.
Kind kindOf(const QByteArray& bytes);

// Bounds of one playing.
struct Limits {
    static constexpr int MaxRecords = 500'000;
    static constexpr qint64 MaxPoints = 4'000'000;      // points of all lines and shapes
    static constexpr int MaxObjects = 16'384;           // slots of the object table
    static constexpr int MaxSavedStates = 256;          // nesting of saved device contexts
    static constexpr int MaxBitmapSide = 8192;
    static constexpr qint64 MaxBitmapPixels = 16'000'000;   // one bitmap
    static constexpr qint64 MaxTotalBitmapPixels = 64'000'000;
    // Decoding a bitmap that holds a JPEG file costs its pixels once for every scan of the
    // file: the work of a picture's JPEGs together, twice that of the largest bitmap at the
    // most scans a JPEG may have.
    static constexpr qint64 MaxJpegWork = 2 * MaxBitmapPixels * imagecodecs::MaxJpegScans;
    static constexpr qint64 MaxTextChars = 200'000;
    // Device pixels that fills, strokes and bitmaps cover, each counted by its bounds within
    // the target (a stroke by its length times the pen's width): records that each fill the
    // whole picture cost little in bytes and much in time. The bound is the larger of these
    // pixels and this many times the target's own (a large print keeps room for its layers).
    static constexpr qint64 MaxCoveredPixels = 1'000'000'000;
    static constexpr int MaxCoveredLayers = 64;
    static constexpr int MaxRegionRects = 10'000;
    static constexpr int MaxClipElements = 50'000;      // elements of the clip outline
    // Combining clip outlines costs far more than their sizes say when their edges cross
    // (a self-crossing star of 600 points takes seconds): the edges are compared first, and
    // the crossings they hold and the comparisons made count against these, over the picture.
    static constexpr qint64 MaxClipCrossings = 20'000;
    static constexpr qint64 MaxClipComparisons = 4'000'000;
    // Setting a clip costs the device pixels its outline spans (a rectangle 32 pixels a row),
    // again at each restored state: bounded by these pixels or MaxCoveredLayers times the
    // target's own, when more.
    static constexpr qint64 MaxClipPixels = 500'000'000;
    static constexpr qint64 MaxGlyphElements = 1'000'000;  // outline elements of the text drawn
    // Text in a font the playing has not drawn with yet (a face, weight and slant of its own)
    // first makes that font, which costs far more than drawing with it: fonts made.
    static constexpr int MaxFonts = 500;
    static constexpr int MaxShapes = 100'000;            // shapes, texts and bitmaps drawn
    // The painter lays a shape down row by row, a span for each crossing of its outline:
    // outlines that cross the same rows again and again (a path widened by a wide pen, a star
    // of many points) cost up to 5 microseconds for each row crossed beyond the two of a
    // simple shape. Counted by those rows, in device pixels.
    static constexpr qint64 MaxOutlineRows = 300'000;
    // Each bound above prices its kind of work for the picture's one meter: a unit of work
    // costs this much over the bound, and the picture stops drawing when the meter passes it.
    static constexpr qint64 MeterFull = 1'000'000'000'000'000'000;
    // The pictures of one document (those that share its account, FontAccount) charge the work
    // of every playing to the document's meter as well, for as long as what the playing made
    // is kept (a playing the meter refused made nothing to draw: its work stays charged while
    // the place it was refused for stands); the meter holds this many pictures' whole meters,
    // and a playing that would pass it stops there. A picture whose first playing passes it is
    // not drawn at all, and is not played again (a document of many costly pictures, each
    // within its own meter); one drawn before is drawn from another of its playings the
    // document keeps, scaled, so that one picture at ever more sizes costs no more than the
    // meter (only when nothing of it is kept is it played whole again). A step that takes a
    // picture past its own meter stops it there, drawn, whatever it does to the document's.
    static constexpr int DocumentMeters = 4;
};

// What one playing did: records read, drawn, skipped (not drawn, or refused by a bound).
struct PlayStats {
    int records = 0;
    int drawn = 0;
    int skipped = 0;
    bool stoppedByLimit = false;
    // Stopped by the one meter of its work (stoppedBy names the kind that took most of it)
    // rather than by one bound alone.
    bool stoppedByMeter = false;
    const char* stoppedBy = nullptr;   // the bound that stopped it, in words
    // Not to be drawn: its document's pictures have done all the work their meter holds
    // (Limits::DocumentMeters) before this playing could be drawn whole; what it drew is not
    // the picture. `drawnBefore`: the picture was drawn under that account before, and is to
    // be drawn from another of its playings; else it is not shown at all, `firstRefusal` at
    // the playing that found it so (later playings of the picture under that account stop
    // before its first record).
    bool refusedByDocument = false;
    bool drawnBefore = false;
    bool firstRefusal = false;
    // What the playing charged to its document's meter, held by what it made (holdDocumentWork).
    qint64 documentWork = 0;
};

// How the edges of shapes and text are drawn: smoothed, or hard (a picture made at a
// printer's resolution, where smoothing shows no more and takes three times as long).
enum class Edges { Smooth, Hard };

// The account of the metafile pictures of one document, whoever plays them (the screen or a
// print). The fonts they make (a face, weight and slant each): a font one picture made costs
// the others nothing, its glyph outlines kept for them, and the pictures together make at most
// Limits::MaxFonts, the bound of one picture of no document; past it a picture stops as one
// that made that many fonts alone. And their work: the meter of each playing is charged to the
// document's one meter too (Limits::DocumentMeters), while what it made is kept, and every
// playing is checked against it.
struct FontAccount;
std::shared_ptr<FontAccount> newFontAccount();
// The fonts the account's pictures made so far.
int fontsMade(const FontAccount& account);
// The work the account's meter holds.
qint64 documentWork(const FontAccount& account);
// Holds `work` charged by a playing (PlayStats::documentWork) of the account's meter while the
// result lives: given back when the last copy goes.
std::shared_ptr<const void> holdDocumentWork(const std::shared_ptr<FontAccount>& account, qint64 work);
// What a playing of the account's pictures made for a screen, kept under `key` (the picture's
// digest and size) while something holds it: the places of the document that draw the picture
// at that size share it. Null when nothing holds one.
std::shared_ptr<const void> sharedPlaying(FontAccount& account, const QByteArray& key);
void sharePlaying(FontAccount& account, const QByteArray& key, const std::shared_ptr<const void>& played);
// What the playings of the picture of `digest` made that something still holds (for the
// screen or for paper, at any size): where the document's meter refuses another playing of
// the picture, one of them is drawn scaled in its place. keepPlaying adds one.
std::vector<std::shared_ptr<const void>> playingsOf(FontAccount& account, const QByteArray& digest);
void keepPlaying(FontAccount& account, const QByteArray& digest, const std::shared_ptr<const void>& played);
// True the first time it is asked for `what` (a picture's digest and what is said of it): what
// is said of a picture is said once for the document's places that show it.
bool firstTold(FontAccount& account, const QByteArray& what);
// How many times the process played a picture's records: what tests and benchmarks count.
qint64 Playings();

// Plays the picture into `target` (in the painter's coordinates): the picture's frame fills
// the target. Returns false, drawing nothing, when the bytes are no metafile. The fonts it
// makes count against `fonts` (its document's), else against this playing alone, and its work
// against the document's meter, which refuses the playing when it passes it. A picture drawn
// before under `fonts` is refused so only when the caller has another of its playings to draw
// in its place (`standIn`); without one it is played whole (a picture shown before, all of
// whose playings were let go, shows again).
bool play(const QByteArray& bytes, QPainter& painter, const QRectF& target, PlayStats* stats = nullptr,
          Edges edges = Edges::Smooth, FontAccount* fonts = nullptr, bool standIn = true);

// The work of decoding the JPEG files the picture's bitmaps hold, as a playing counts it
// (pixels times scans, Limits::MaxJpegWork), read from the records without playing them; 0 when
// the bytes are no metafile.
qint64 jpegWork(const QByteArray& bytes);

} // namespace rir::metafile
