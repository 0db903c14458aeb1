// Every resource limit of reading and drawing, in one place. A drawing file is
// hostile until proven otherwise: each count, size and depth it states is
// checked against these before it drives an allocation or a loop. Values are
// far above what real drawings need; each comment says why the value is
// where it is. A limit hit stops that part, keeps what was done and adds a
// warning to the load's diagnostics.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cad::limits {

// --- Files -------------------------------------------------------------------
// Largest drawing file we try to read. The biggest real drawings we know are a
// few hundred MB; past 2 GiB the offsets of the older formats overflow anyway.
inline constexpr std::uint64_t kMaxFileBytes = 2ull << 30;

// --- DWG container -----------------------------------------------------------
// One decompressed section of a 2004+ file: the object section of a 2 GiB file
// fits, a forged size that would exhaust memory does not.
inline constexpr std::uint64_t kMaxSectionBytes = 1ull << 30;
// One object record; the size field allows more, no real object needs it.
inline constexpr std::uint32_t kMaxObjectBytes = 64u << 20;
// How much larger than its compressed form decompressed data may be. LZ77 on
// CAD data reaches about 10; 256 leaves room without allowing bombs.
inline constexpr std::uint64_t kMaxExpansion = 256;
// Objects in the object map: 20 million records is about 2 GB of objects.
inline constexpr std::size_t kMaxObjects = 20'000'000;
// Classes in the classes section: real files have a few hundred.
inline constexpr std::size_t kMaxClasses = 100'000;
// Pages and sections of a 2004+ container: real files have a few thousand.
inline constexpr std::size_t kMaxPages = 1'000'000;
inline constexpr std::size_t kMaxSections = 10'000;
// One data page of a 2007 file, expanded: the writers use 0x7400 or 0xF800;
// a forged size must not make each page allocate gigabytes.
inline constexpr std::uint64_t kMaxR2007PageBytes = 16u << 20;
// Copies of the compressed data in a 2007 system page: files use 4 or 8.
inline constexpr std::uint64_t kMaxR2007PageCopies = 64;
// Vertices, attributes and block entity lists followed while assembling.
inline constexpr std::size_t kMaxOwnedChain = 10'000'000;
// Reactors listed by one object: real objects have a handful.
inline constexpr std::uint32_t kMaxReactors = 100'000;

// --- Model -------------------------------------------------------------------
// Entities of one drawing (model, paper and blocks together).
inline constexpr std::size_t kMaxEntities = 20'000'000;
// Vertices of one polyline, hatch loop or spline.
inline constexpr std::size_t kMaxVertices = 5'000'000;
// Attributes of one insert.
inline constexpr std::size_t kMaxAttributes = 100'000;
// Rows or columns of one MINSERT array.
inline constexpr int kMaxArraySide = 10'000;
// Cells of one MINSERT array drawn (rows x columns).
inline constexpr long kMaxArrayCells = 100'000;
// Layers frozen in one viewport: a drawing with more layers than this is
// not met; the rest stay visible in that viewport.
inline constexpr std::size_t kMaxViewportLayers = 100'000;
// Characters of one MTEXT kept (its raw form); a note of 64 MB is no note.
inline constexpr std::size_t kMaxMTextBytes = 64u << 20;
// Runs of one MTEXT with their own formatting. Each costs a few hundred bytes
// whatever its length, so a text that changes format at every character must
// not keep them all; real notes have some dozens. Past it the text goes on in
// the last run's format.
inline constexpr std::size_t kMaxMTextRuns = 100'000;
// Paragraphs of one MTEXT; past it the text goes on in the last paragraph.
inline constexpr std::size_t kMaxMTextParagraphs = 100'000;
// Nesting of { } format groups followed; deeper braces only group text.
inline constexpr std::size_t kMaxMTextGroupDepth = 64;
// Tab stops of one paragraph: the editor offers a handful.
inline constexpr std::size_t kMaxMTextTabs = 64;
// Bytes searched for the end of one field code (%<\...>%). Real fields are
// some hundred bytes; an unclosed one must not make every later '%' search
// to the end of a long text.
inline constexpr std::size_t kMaxFieldBytes = 4096;
// Line families of one hatch pattern: ANSI and ISO patterns have a handful,
// the busiest stock patterns a few dozen.
inline constexpr std::size_t kMaxHatchPatternLines = 10'000;
// Dash lengths of one hatch pattern line: real ones have up to about a dozen.
inline constexpr std::size_t kMaxHatchPatternDashes = 1'000;
// Colours of one gradient fill: the format defines two, the rest is noise.
inline constexpr std::size_t kMaxGradientColours = 16;
// Dashes, dots and shapes of one linetype: the format allows a dozen.
inline constexpr std::size_t kMaxLinetypeElements = 256;

// --- Proxy graphics -------------------------------------------------------------
// Commands of one custom object's graphics: a wall or a door draws a few dozen,
// a whole stair or a detail some thousands.
inline constexpr std::size_t kMaxProxyCommands = 1'000'000;
// Pushed transforms and clips of one object's graphics: writers nest two or
// three; an unbalanced stream must not grow without end.
inline constexpr std::size_t kMaxProxyNesting = 64;

// --- Meshes and solids ----------------------------------------------------------
// Modeller text of one solid: a detailed part is some megabytes.
inline constexpr std::size_t kMaxAcisBytes = 128u << 20;
// Records of one solid's modeller text; a token list of one record.
inline constexpr std::size_t kMaxAcisRecords = 4'000'000;
inline constexpr std::size_t kMaxAcisTokens = 40'000'000;
// Lines a tilted circle or ellipse of a solid is drawn with, per full turn.
inline constexpr int kAcisEllipseSegments = 96;

// --- External references ----------------------------------------------------
// Nesting of drawings referenced from drawings: real projects nest two or
// three (a plan referencing a grid referencing a title block).
inline constexpr int kMaxXrefDepth = 8;
// Referenced drawings read for one drawing, nested ones included.
inline constexpr int kMaxXrefFiles = 256;
// Points of one insert's clip boundary: drawn by hand, a few dozen; every
// line the insert draws is tested against each side.
inline constexpr std::size_t kMaxClipPoints = 10'000;

// --- Resolve and draw ---------------------------------------------------------
// Points of the resolved drawing: about 1 GB of coordinates.
inline constexpr std::size_t kMaxResolvedPoints = 60'000'000;
// Nesting of inserts followed. Real drawings nest a few levels; deeper
// nesting is almost always a cycle the file hides behind anonymous names.
inline constexpr int kMaxInsertDepth = 24;
// Nesting followed when computing extents (they are conservative past it).
inline constexpr int kMaxExtentsDepth = 16;
// Entities and array cells visited through inserts in one resolve, whether
// they draw or not: nested arrays of empty blocks emit no points, so the point
// limit alone would never stop them. Four million is a hundred thousand
// furnished blocks; at about 100 bytes per resolved piece it keeps a small
// file of nested blocks near 400 MB. The resolver adds four visits per entity
// the file stores, so a large drawing's own blocks are never cut by it.
inline constexpr std::size_t kMaxInsertVisits = 4'000'000;
// Lines of one hatch pattern fill; denser patterns read as solid on screen.
inline constexpr std::size_t kMaxHatchLines = 20'000;
// Pattern lines times boundary edges of one hatch: each line is cut against
// every edge. A dense pattern over a boundary of a hundred thousand vertices
// is refused instead of taking a minute.
inline constexpr double kMaxHatchCrossingTests = 100'000'000;
// Dashes and dots of one hatch pattern fill; past it the lines are drawn
// unbroken (at that density they read as lines on screen anyway).
inline constexpr double kMaxHatchPieces = 2'000'000;
// Dashes of one hatch pattern line between two boundary crossings; finer
// is drawn as an unbroken line (it would read as one on screen anyway).
inline constexpr double kMaxHatchDashesPerLine = 100'000;
// Pieces of one linetype pattern along one curve; finer is drawn solid.
inline constexpr double kMaxDashes = 20'000;
// Segments of one arc or circle at the chord tolerance.
inline constexpr int kMaxArcSegments = 2'048;
// Samples of one NURBS curve at the chord tolerance: like the arc limit, a
// curve needing more is drawn a little coarser rather than flooding memory.
inline constexpr int kMaxCurveSamples = 4'096;
// Degree of a NURBS curve evaluated; higher degrees are numerically useless
// and only make the evaluation slower.
inline constexpr int kMaxSplineDegree = 25;

// Differently twisted viewports drawn turned: each needs a turned copy of
// the resolved model. Further ones show the model unturned.
inline constexpr std::size_t kMaxTwistedViews = 4;

// --- Pictures -----------------------------------------------------------------
// One entry of a DWG's image area. The largest preview met in the wild is about
// 1.3 MB (648 x 512 x 32 bit).
inline constexpr std::int64_t kMaxPreviewEntryBytes = 64ll << 20;
// Pixels of one preview looked at when its content is measured: 4096 x 4096,
// forty times the largest preview met in the wild.
inline constexpr std::uint64_t kMaxPreviewPixels = 4096ull * 4096;
// Pictures of one image area weighed against each other: real files carry one
// or two; a forged directory may repeat one large entry a hundred times.
inline constexpr int kMaxPreviewCandidates = 16;
// Distinct colours counted when measuring content; a picture with more is
// far from blank, and its background is met long before the cap.
inline constexpr std::size_t kMaxCountedColours = 1u << 16;
// One member of a DWF/DWFx zip package, uncompressed.
inline constexpr std::int64_t kMaxPackageMemberBytes = 32ll << 20;
// A whole DWF/DWFx package read into memory.
inline constexpr std::int64_t kMaxPackageBytes = 512ll << 20;

// Longest side of a raster image as decoded for drawing: larger pictures are
// decoded scaled down, so a 30000-pixel scan costs 64 MB, not gigabytes.
inline constexpr int kMaxDecodedImageSide = 4096;
// Image files looked at before decoding: a picture file larger than this is
// refused without reading it.
inline constexpr std::int64_t kMaxImageFileBytes = 512ll << 20;
// The OLE data of one OLE2FRAME. Pasted pictures and spreadsheets run to a
// few MB; more is cut and reported.
inline constexpr std::size_t kMaxOleDataBytes = 64u << 20;
// A PDF page of an underlay is rendered with its longer side at most this
// many pixels, whatever its size on paper.
inline constexpr int kMaxUnderlayPageSide = 3000;

// --- DWF ----------------------------------------------------------------------
// One W2D stream or FixedPage part, uncompressed. The largest sheets published
// from big drawings are some tens of MB of W2D; 256 MB is ten times that.
inline constexpr std::int64_t kMaxSheetStreamBytes = 256ll << 20;
// Everything unpacked from one package together: a package of many sheets may
// sum past one member's cap, but not past this.
inline constexpr std::int64_t kMaxPackageUnpackedBytes = 1ll << 30;
// Members of one package: a 100-sheet set has a few thousand.
inline constexpr std::int64_t kMaxPackageEntries = 100'000;
// Uncompressed size over compressed size for a member above 1 MB. W2D and XML
// deflate about 5 to 20 times; deflate's own ceiling is about 1030, which is
// where zip bombs sit.
inline constexpr std::int64_t kMaxPackageRatio = 300;
// Sheets read from one package; a published set rarely exceeds a few hundred.
inline constexpr std::size_t kMaxSheets = 1'000;
// Compressed W2D blocks inside compressed blocks: writers never nest them;
// each level may multiply the size, so nesting is refused past this.
inline constexpr int kMaxW2dNesting = 2;
// Nesting of parentheses in one extended ASCII W2D opcode (and of XML
// elements in a package part): real files stay below ten.
inline constexpr int kMaxW2dParenDepth = 256;
inline constexpr int kMaxXmlDepth = 256;
// Points of one W2D polyline, contour set or polytriangle: the binary count
// field tops out at 65791; ASCII counts are capped to the same.
inline constexpr std::int64_t kMaxW2dPoints = 65'791;
// Pixels of one embedded raster (width x height): 16384 x 16384.
inline constexpr std::int64_t kMaxImagePixels = 1ll << 28;
// --- Shape fonts (SHX) ----------------------------------------------------------
// A shape file read into memory. The largest big fonts for Chinese are a few
// MB; 32 MB leaves room without letting a forged file take the memory.
inline constexpr std::size_t kMaxShapeFileBytes = 32u << 20;
// Shapes listed by one file: a unifont can hold every 16-bit code.
inline constexpr std::size_t kMaxShapesPerFile = 70'000;
// Bytes of shape programs run for one glyph, subshapes included. Real glyphs
// run a few hundred; a cycle of subshapes stops here.
inline constexpr std::size_t kMaxShapeSteps = 100'000;
// Subshape nesting: real fonts nest two or three deep (radicals in big fonts).
inline constexpr int kMaxSubshapeDepth = 16;
// Pushed locations: the format promises four; a few more cost nothing.
inline constexpr std::size_t kMaxShapeStack = 16;
// Points of one glyph's strokes.
inline constexpr std::size_t kMaxGlyphPoints = 50'000;
// Fonts kept loaded in one process (shape files and stand-ins).
inline constexpr std::size_t kMaxLoadedFonts = 64;
// Characters of one text line set as strokes; longer lines are cut there.
inline constexpr std::size_t kMaxStrokeTextChars = 100'000;

// --- Diagnostics -------------------------------------------------------------
// Distinct warning lines and fonts kept per load: past it they fold into one.
inline constexpr std::size_t kMaxWarningLines = 200;
// Damaged objects described one by one (the rest are only counted).
inline constexpr std::size_t kMaxObjectProblemDetails = 200;

}  // namespace cad::limits
