// Project lifecycle of the main window: new, open, close, save, the
// question before unsaved changes are dropped, and the modified mark.
#include <string>

#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "gui/frame.h"
#include "gui/file_dialog.h"
#include "gui/wx_text.h"
#include "gui/map_frame.h"
#include "project/defaults.h"
#include "project/grid_section.h"
#include "project/project_reader.h"
#include "project/map_settings.h"
#include "project/project_file.h"
#include "project/settings.h"

namespace {

const long kErrorBox = wxOK | wxICON_ERROR | wxSTAY_ON_TOP;

}  // namespace

void myFrame::SetSaved(bool saved) {
    if (saved) {
        SetTitle(baseTitle);
        hasProjectFile = true;
        isSaved = true;
    } else {
        SetTitle(baseTitle + " *");
        isSaved = false;
    }
}

void myFrame::SetUntouched() {
    SetTitle(baseTitle);
    isSaved = true;
}

void myFrame::DropMaps() {
    bandwidthGrid.reset();
    systemicGrid.reset();
    keptSections.clear();
    computationProgress = ComputationRecord();
    mapsHeld = false;
    if (bandwidthWindow != nullptr) bandwidthWindow->ClearData();
    if (systemicWindow != nullptr) systemicWindow->ClearData();
    SetSaved(false);
}

bool myFrame::ConfirmSettingsChange() {
    if (!mapsHeld || commandState != 2 || askingAboutSettings) return true;
    TransferDataFromWindow();
    if (sameMapSettings(record, mapsSettings)) return true;
    askingAboutSettings = true;
    const int answer = wxMessageBox(kMapSettingsQuestion, "Settings changed",
                                    wxYES_NO | wxICON_QUESTION | wxSTAY_ON_TOP, this);
    askingAboutSettings = false;
    if (answer == wxYES) {
        DropMaps();
        return true;
    }
    restoreMapSettings(record, mapsSettings);
    TransferDataToWindow();
    return false;
}

bool myFrame::ConfirmDroppingMaps() {
    if (!mapsHeld) return true;
    if (wxMessageBox(kMapSettingsQuestion, "Settings changed",
                     wxYES_NO | wxICON_QUESTION | wxSTAY_ON_TOP, this) != wxYES)
        return false;
    DropMaps();
    return true;
}

namespace {

// The message of a project file whose maps cannot be shown (the file, the
// line and what is wrong there), or empty when they can or when it holds
// none (`present` tells which). The verdict is the core's reader's.
std::string mapsDamage(const std::string& path, bool& present) {
    const ProjectContents contents = readProjectFile(path);
    present = contents.mapsCanBeShown();
    if (present || !contents.isProject) return std::string();
    if (!contents.hasMaps && contents.recordStatus != RecordStatus::damaged) return std::string();
    return contents.damageMessage();
}

}  // namespace

bool myFrame::NewProject() {
    if (commandState != 0) return false;

    // A new, empty file with a unique name, created exclusively (mkstemp),
    // readable by its owner only.
    const wxString temporary =
        wxFileName::CreateTempFileName(wxFileName::GetTempDir() + wxFILE_SEP_PATH + "tnv");
    record.workingFile = pathFromWx(temporary);
    if (record.workingFile.empty()) {
        wxMessageBox("Error : impossible to create a temporary file", "Error", kErrorBox, this);
        return false;
    }

    applyNewProjectSettings(record);
    keptSections.clear();
    computationProgress = ComputationRecord();
    storedInput = StoredInputLine();

    mapsHeld = false;

    BuildProjectForm("Unsaved project");
    // Filling the new form is no change of the user's.
    SetUntouched();
    hasProjectFile = false;
    SetCommandState(1);
    return true;
}

bool myFrame::OpenProject() {
    // The current project (if any) stays until the chosen file has been
    // read: a cancelled or failed open leaves it as it was.
    if (commandState == 3) return false;
    wxFileDialog dialog(this, "Open", hasProjectFile ? startingFolder(record.workingFile) : wxString(),
                        wxEmptyString, "Tarnivo files (*.tnv)|*.tnv", wxFD_OPEN | wxFD_CHANGE_DIR);
    if (dialog.ShowModal() != wxID_OK) return false;
    return OpenProjectFile(chosenPath(dialog));
}

bool myFrame::OpenProjectFile(const wxString& chosen) {
    if (commandState == 3) return false;
    // The file dialogs change the current folder: keep the working file
    // absolute so that later saves still reach it.
    wxFileName absolute(chosen);
    absolute.MakeAbsolute();
    const wxString path = absolute.GetFullPath();
    const std::string file = pathFromWx(path);

    ProjectHeader header;
    std::string reason;
    if (!readProjectHeader(file, header, &reason)) {
        wxMessageBox(toWx(reason), "Could not open file", kErrorBox, this);
        return false;
    }
    const std::string input = resolveInputPath(file, header.inputFile);
    GenotypeData data;
    int individuals = 0;
    int loci = 0;
    if (!CheckAndReadGenotypes(pathToWx(input), data, individuals, loci, true)) return false;

    // Everything is read: the project opened replaces the current one. A
    // bandwidth map on screen shows the new project's.
    const bool bandwidthShown = bandwidthWindow != nullptr && bandwidthWindow->IsShown();
    CloseProject();
    ProjectRecord opened;
    applyProjectHeader(header, opened);
    opened.workingFile = file;
    opened.inputFile = input;
    opened.nbIndividuals = intToString(individuals);
    opened.nbLoci = intToString(loci);
    record = opened;
    KeepGenotypeData(std::move(data));
    storedInput = storedInputLine(file, header.inputFile);
    // A save before the next computation writes these back after the header.
    keptSections = readStoredSections(file);
    computationProgress = ComputationRecord();
    std::string problem;
    const RecordStatus status =
        readComputationRecord(file, integerFromText(record.nbColumns),
                              integerFromText(record.nbLines), computationProgress, &problem);
    // The maps are shown only from a file that passes the check; a damaged
    // one keeps its settings, and nothing of its sections is written back.
    bool present = false;
    const std::string damage = mapsDamage(file, present);
    if (!damage.empty()) {
        keptSections.clear();
        computationProgress = ComputationRecord();
    }
    mapsHeld = present;
    mapsSettings = record;
    BuildProjectForm(path);
    SetCommandState(2);
    SetSaved(true);
    ShowHeterozygoteDeficit(true, wxString::Format("%d individuals, %d loci; ", individuals, loci));
    if (!damage.empty()) {
        wxMessageBox(toWx(damage) +
                         "\n\nIts settings are opened; its maps are not shown. \"Compute map\" "
                         "computes them again. The file is not changed until you save the project.",
                     "Damaged project", kErrorBox, this);
    } else if (status == RecordStatus::unknown) {
        // A record of a later version: the maps are shown as stored, and a
        // save leaves the record out.
        keptSections = withoutRecordLine(keptSections);
        wxMessageBox("The project file " + path + " was opened, but " + toWx(problem) +
                         ". That record is ignored: the maps are shown as stored.",
                     "Project record ignored", wxOK | wxICON_WARNING | wxSTAY_ON_TOP, this);
    }
    if (bandwidthShown) ShowBandwidthMap(true);
    // A computation stopped before it was complete: offered to go on.
    if (damage.empty() && status == RecordStatus::ok && !computationProgress.complete)
        OfferStoredComputation();
    return true;
}

void myFrame::CloseProject() {
    if (commandState == 0) return;
    DestroyControls(labelControls);
    DestroyControls(projectControls);
    DestroyControls(settingControls);
    headerLabel = nullptr;
    SetSizer(nullptr);
    bandwidthGrid.reset();
    systemicGrid.reset();
    // The maps of the project closed go with it.
    if (bandwidthWindow != nullptr) bandwidthWindow->ClearData();
    if (systemicWindow != nullptr) systemicWindow->ClearData();
    keptSections.clear();
    computationProgress = ComputationRecord();
    mapsHeld = false;
    storedInput = StoredInputLine();
    heterozygoteDeficit = HeterozygoteDeficit();
    ShowHeterozygoteDeficit(false);
    SetCommandState(0);
    SetSaved(true);
}

bool myFrame::WriteProjectFile(std::string* error) {
    const std::string badField = fieldWithLineBreak(record);
    if (!badField.empty()) {
        if (error != nullptr)
            *error = "Could not write the project file " + record.workingFile + ": the value of \"" +
                     badField + "\" contains a line break, which a project file cannot hold";
        return false;
    }
    ProjectRecord written = record;
    written.inputFile = inputLineToWrite(storedInput, record.inputFile, record.workingFile);
    const bool withGrids = bandwidthGrid && systemicGrid;
    return writeProjectFile(record.workingFile, written, withGrids ? bandwidthGrid.get() : nullptr,
                            withGrids ? systemicGrid.get() : nullptr,
                            withGrids ? std::string() : keptSections, error,
                            &computationProgress);
}

bool myFrame::SaveProject(bool plainSave) {
    if (!Validate() || !TransferDataFromWindow()) return false;
    // A setting left empty: refused as "Compute map" refuses it, once the
    // settings can be edited (a project without genotype data has none yet).
    const std::string empty = commandState == 2 ? emptySetting(record) : std::string();
    if (!empty.empty()) {
        wxMessageBox(toWx(empty), "Invalid settings", kErrorBox, this);
        return false;
    }
    // Maps are never saved beside settings they were not computed with.
    ConfirmSettingsChange();

    const std::string badField = fieldWithLineBreak(record);
    if (!badField.empty()) {
        wxMessageBox("The project was not saved: \"" + toWx(badField) +
                         "\" contains a line break. Remove it and save again.",
                     "Error", kErrorBox, this);
        return false;
    }

    const std::string previousFile = record.workingFile;
    if (!plainSave || !hasProjectFile) {
        const wxString proposed =
            record.projectName.empty() ? wxString("my_project") : toWx(record.projectName);
        wxFileDialog dialog(this, "Save as", hasProjectFile ? startingFolder(record.workingFile) : wxString(),
                            proposed, "Tarnivo files (*.tnv)|*.tnv",
                            wxFD_SAVE | wxFD_OVERWRITE_PROMPT | wxFD_CHANGE_DIR);
        if (dialog.ShowModal() != wxID_OK) return false;
        wxFileName chosen(chosenPath(dialog));
        if (!chosen.HasExt()) {
            chosen.SetExt("tnv");
            // The dialog asked about the name as typed; ask about the name
            // that is written.
            if (chosen.FileExists() &&
                wxMessageBox("The file " + chosen.GetFullPath() +
                                 " already exists. Do you want to replace it?",
                             "Save as", wxYES_NO | wxICON_QUESTION, this) != wxYES) {
                return false;
            }
        }
        record.workingFile = pathFromWx(chosen.GetFullPath());
    }

    std::string reason;
    if (!WriteProjectFile(&reason)) {
        // The project keeps writing to the file it had.
        record.workingFile = previousFile;
        wxMessageBox(toWx(reason) + ".\nThe project is not saved; save it elsewhere.", "Error",
                     kErrorBox, this);
        return false;
    }
    if (headerLabel != nullptr) {
        headerLabel->SetLabel(pathToWx(record.workingFile));
        // The form takes the new header's width, as when it was built.
        if (GetSizer() != nullptr) GetSizer()->SetSizeHints(this);
        Layout();
    }
    SetSaved(true);
    return true;
}

bool myFrame::ConfirmClose() {
    if (commandState == 0 || isSaved) return true;
    const int answer =
        wxMessageBox("The current project has not been saved. Do you want to save it?",
                     "File not saved", wxYES_NO | wxCANCEL | wxICON_QUESTION | wxSTAY_ON_TOP, this);
    if (answer == wxYES) return SaveProject(true);
    return answer == wxNO;
}
