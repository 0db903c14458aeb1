#pragma once
// The drawing rows of the Properties dialog for DWG and DXF files: format
// version, code page, number of entities and the drawing's picture, read in
// the background while the dialog is already open.

// Installs the rows into every Properties dialog made from now on.
void InstallDrawingProperties();
