// Reading the settings into the window's fields at start and writing them at the end.

#include "UnitCAD.h"

#include "IniFile.h"
#include "PathBytes.h"
#include "SettingsValues.h"

#include <QFile>

// Copies every value read from the settings file into the window's fields, then pushes them to the
// views, so the apply calls must follow the assignments.
void TFrmCAD::LoadSettings() {
    const settings::IniFile ini(EncodePath(SettingsFilePath()).toStdString());
    const settings::SettingsValues v = settings::ReadSettingsValues(ini);
    LanguageIndex = v.LanguageIndex;
    ThumbW = v.ThumbW;
    ThumbBorderColor = v.ThumbBorderColor;
    ThumbBackColor = v.ThumbBackColor;
    ThumbBorderType = v.ThumbBorderType;
    ThumbSpaceW = v.ThumbSpaceW;
    ThumbSpaceH = v.ThumbSpaceH;
    LoadAllFile = v.LoadAllFile;
    ShowHidden = v.ShowHidden;
    // Reads the thumbnail fields just set; it does nothing when the thumbnail grid is not created
    // yet.
    ApplyThumbSettings();
    ApplyListSettings();
    BkColor = v.BkColor;  // already forced into 0..9
    ApplyBackground(BkColor);
}

// Builds a fresh set of values from the current fields, so changes made through the options dialog
// are what get written.
void TFrmCAD::SaveSettings() {
    settings::IniFile ini(EncodePath(SettingsFilePath()).toStdString());
    settings::SettingsValues v;
    v.ThumbW = ThumbW;
    v.ThumbBorderColor = ThumbBorderColor;
    v.ThumbBackColor = ThumbBackColor;
    v.ThumbBorderType = ThumbBorderType;
    v.ThumbSpaceW = ThumbSpaceW;
    v.ThumbSpaceH = ThumbSpaceH;
    v.LoadAllFile = LoadAllFile;
    v.ShowHidden = ShowHidden;
    v.BkColor = BkColor;
    v.LanguageIndex = LanguageIndex;
    // The current folder and browser view are taken live here rather than from fields.
    settings::WriteSettingsValues(ini, v, EncodePath(FolderPathForSettings()).toStdString(), BrowserView());
}
