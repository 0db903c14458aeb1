#pragma once
// The decode functions of every object type the reader keeps, by family.
// Each is named in its row of ObjectTypes.cpp; the signatures are those of
// ObjectTypes.h.

#include "cad/dwg/objects/ObjectTypes.h"
#include "cad/dwg/objects/Record.h"

namespace cad::dwg {

// Curves.cpp: lines, points, circles, arcs, ellipses, splines.
void decodeLine(ObjectRecord& o, RawEntity& e);
void decodeRay(ObjectRecord& o, RawEntity& e);
void decodeXLine(ObjectRecord& o, RawEntity& e);
void decodePoint(ObjectRecord& o, RawEntity& e);
void decodeCircle(ObjectRecord& o, RawEntity& e);
void decodeArc(ObjectRecord& o, RawEntity& e);
void decodeEllipse(ObjectRecord& o, RawEntity& e);
void decodeSpline(ObjectRecord& o, RawEntity& e);
void decodeHelix(ObjectRecord& o, RawEntity& e);

// Polylines.cpp: light-weight polylines, the four polyline kinds and their vertices.
void decodeLwPolyline(ObjectRecord& o, RawEntity& e);
void decodePolyline2d(ObjectRecord& o, RawEntity& e);
void decodePolyline3d(ObjectRecord& o, RawEntity& e);
void decodePolyfaceMesh(ObjectRecord& o, RawEntity& e);
void decodePolygonMesh(ObjectRecord& o, RawEntity& e);
void readVertexChain(ObjectRecord& o, RawEntity& e);
void decodeVertex2d(ObjectRecord& o, RawEntity& e);
void decodeVertex3d(ObjectRecord& o, RawEntity& e);  // also mesh and polyface vertices
void decodeFaceRecord(ObjectRecord& o, RawEntity& e);

// FacesAndFills.cpp: solids, traces, 3D faces, hatches.
void decodeSolid(ObjectRecord& o, RawEntity& e);
void decodeTrace(ObjectRecord& o, RawEntity& e);
void decode3dFace(ObjectRecord& o, RawEntity& e);
void decodeHatch(ObjectRecord& o, RawEntity& e);

// TextEntities.cpp: single-line text, attributes, multi-line text.
void decodeText(ObjectRecord& o, RawEntity& e);
void decodeAttrib(ObjectRecord& o, RawEntity& e);
void decodeAttDef(ObjectRecord& o, RawEntity& e);
void decodeMText(ObjectRecord& o, RawEntity& e);
void readTextStyle(ObjectRecord& o, RawEntity& e);  // also a SHAPE's font
void decodeShape(ObjectRecord& o, RawEntity& e);

// BlocksAndInserts.cpp: block brackets, sequence ends, inserts.
void decodeBlockBegin(ObjectRecord& o, RawEntity& e);
void decodeMarker(ObjectRecord& o, RawEntity& e);  // ENDBLK, SEQEND: nothing of their own
void decodeInsert(ObjectRecord& o, RawEntity& e);
void decodeMInsert(ObjectRecord& o, RawEntity& e);
void readInsertLinks(ObjectRecord& o, RawEntity& e);
void decodeTable(ObjectRecord& o, RawEntity& e);

// Annotation.cpp: the dimension kinds, leaders and tolerance frames.
void decodeDimOrdinate(ObjectRecord& o, RawEntity& e);
void decodeDimLinear(ObjectRecord& o, RawEntity& e);
void decodeDimAligned(ObjectRecord& o, RawEntity& e);
void decodeDimAngular3Pt(ObjectRecord& o, RawEntity& e);
void decodeDimAngular2Line(ObjectRecord& o, RawEntity& e);
void decodeDimRadius(ObjectRecord& o, RawEntity& e);
void decodeDimDiameter(ObjectRecord& o, RawEntity& e);
void decodeArcDimension(ObjectRecord& o, RawEntity& e);
void decodeLargeRadialDimension(ObjectRecord& o, RawEntity& e);
void readDimensionLinks(ObjectRecord& o, RawEntity& e);
void decodeLeader(ObjectRecord& o, RawEntity& e);
void readLeaderLinks(ObjectRecord& o, RawEntity& e);
void decodeTolerance(ObjectRecord& o, RawEntity& e);
void readToleranceLinks(ObjectRecord& o, RawEntity& e);

// AnnotationScales.cpp: dictionaries, dictionary variables, scales and the
// per-scale contexts of annotative entities.
void decodeDictionary(ObjectRecord& o, RawTables& t);
void decodeDictionaryVar(ObjectRecord& o, RawTables& t);
void decodeScale(ObjectRecord& o, RawTables& t);
void decodeTextContext(ObjectRecord& o, RawTables& t);
void decodeMTextContext(ObjectRecord& o, RawTables& t);
void decodeBlockReferenceContext(ObjectRecord& o, RawTables& t);
void decodeDimensionContext(ObjectRecord& o, RawTables& t);
void decodeLeaderContext(ObjectRecord& o, RawTables& t);
void decodeOtherContext(ObjectRecord& o, RawTables& t);

// MultiLeaders.cpp: multileaders (links read with the data) and their style.
void decodeMultiLeader(ObjectRecord& o, RawEntity& e);
void decodeMLeaderStyle(ObjectRecord& o, RawTables& t);

// MultiLines.cpp: multilines and their style.
void decodeMLine(ObjectRecord& o, RawEntity& e);
void readMLineLinks(ObjectRecord& o, RawEntity& e);
void decodeMLineStyle(ObjectRecord& o, RawTables& t);

// Images.cpp: raster images, wipeouts, image definitions.
void decodeImage(ObjectRecord& o, RawEntity& e);
void decodeWipeout(ObjectRecord& o, RawEntity& e);
void readImageLinks(ObjectRecord& o, RawEntity& e);  // also an underlay's definition
void decodeOle2Frame(ObjectRecord& o, RawEntity& e);
void decodePdfUnderlay(ObjectRecord& o, RawEntity& e);
void decodeDwfUnderlay(ObjectRecord& o, RawEntity& e);
void decodeDgnUnderlay(ObjectRecord& o, RawEntity& e);
void decodeUnderlayDef(ObjectRecord& o, RawTables& t);
void decodeImageDef(ObjectRecord& o, RawTables& t);

// Solids.cpp: meshes and modeller geometry, as their edges.
void decodeRegion(ObjectRecord& o, RawEntity& e);
void decode3dSolid(ObjectRecord& o, RawEntity& e);
void decodeBody(ObjectRecord& o, RawEntity& e);
void decodeMesh(ObjectRecord& o, RawEntity& e);

// Layouts.cpp: viewports, layouts and the viewport table.
void decodeViewport(ObjectRecord& o, RawEntity& e);
void readViewportLinks(ObjectRecord& o, RawEntity& e);
void decodeLayout(ObjectRecord& o, RawTables& t);
void decodeViewportRecord(ObjectRecord& o, RawTables& t);

// Tables.cpp: layers, linetypes, text styles, dimension styles, application
// names, block records.
void decodeLayer(ObjectRecord& o, RawTables& t);
void decodeLinetype(ObjectRecord& o, RawTables& t);
void decodeTextStyle(ObjectRecord& o, RawTables& t);
void decodeDimStyle(ObjectRecord& o, RawTables& t);
void decodeAppId(ObjectRecord& o, RawTables& t);
void decodeBlockHeader(ObjectRecord& o, RawTables& t);

}  // namespace cad::dwg
