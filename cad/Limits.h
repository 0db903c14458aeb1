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
// Characters of one MTEXT kept (its raw form); a note of 64 MB is no note.
inline constexpr std::size_t kMaxMTextBytes = 64u << 20;

// --- Resolve and draw ---------------------------------------------------------
// Points of the resolved drawing: about 1 GB of coordinates.
inline constexpr std::size_t kMaxResolvedPoints = 60'000'000;
// Nesting of inserts followed. Real drawings nest a few levels; deeper
// nesting is almost always a cycle the file hides behind anonymous names.
inline constexpr int kMaxInsertDepth = 24;
// Nesting followed when computing extents (they are conservative past it).
inline constexpr int kMaxExtentsDepth = 16;
// Lines of one hatch pattern fill; denser patterns read as solid on screen.
inline constexpr std::size_t kMaxHatchLines = 20'000;
// Pieces of one linetype pattern along one curve; finer is drawn solid.
inline constexpr double kMaxDashes = 20'000;
// Segments of one arc or circle at the chord tolerance.
inline constexpr int kMaxArcSegments = 2'048;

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

// --- Diagnostics -------------------------------------------------------------
// Distinct warning lines and fonts kept per load: past it they fold into one.
inline constexpr std::size_t kMaxWarningLines = 200;
// Damaged objects described one by one (the rest are only counted).
inline constexpr std::size_t kMaxObjectProblemDetails = 200;

}  // namespace cad::limits
