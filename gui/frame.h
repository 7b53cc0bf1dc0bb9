// The main window: menus, status line, help books, the project form, the
// command state, and the project record with the loaded data and results.
// Its member operations are defined across several files:
//   app/frame.cpp            construction, menus, command state, handlers
//   app/project_form.cpp     BuildProjectForm
//   app/advanced_dialog.cpp  OnAdvancedSettings, OnAbout
//   app/frame_compute.cpp    computation and map commands
//   project/frame_project.cpp   lifecycle and WriteProjectFile
//   project/frame_defaults.cpp  ResetDefaultSettings, DataDefaults
//   data/frame_genotype.cpp     LoadGenotypeFile and its two passes
//   data/frame_maps.cpp         LoadBandwidthMap, LoadSystemicMap
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <wx/frame.h>
#include <wx/timer.h>

#include "genotypes/genotype_file.h"
#include "genotypes/heterozygote_deficit.h"
#include "gui/computation_runner.h"
#include "gui/map_frame.h"
#include "gui/progress_dialog.h"
#include "engine/my_matrix.h"
#include "project/checkpoint_schedule.h"
#include "project/computation_job.h"
#include "project/project_file.h"

class wxHtmlHelpController;
class wxDialog;
class wxMenu;
class wxStaticText;
class myMapFrame;        // gui/map_frame.h

// The main window: it owns the project, its data and its computation,
// which runs on a worker thread; the progress dialog shows it and sends the
// user's requests back.
class myFrame : public wxFrame,
                public ComputationControl,
                public MapWindowOwner,
                private RunListener {
public:
    myFrame(const wxString& title, const wxPoint& pos, const wxSize& size);
    ~myFrame() override;
    // Shows the menu bar once the window itself is shown.
    bool Show(bool show = true) override;

    // 0 no project, 1 project without genotype data, 2 project with data,
    // 3 computation under way.
    int commandState = 0;

    // The controls of the project form (child windows of this frame; the
    // lists only refer to them).
    std::vector<wxWindow*> labelControls;
    std::vector<wxWindow*> projectControls;
    std::vector<wxWindow*> settingControls;

    wxHtmlHelpController* helpController = nullptr;

    myMapFrame* bandwidthWindow = nullptr;  // kind 1
    myMapFrame* systemicWindow = nullptr;   // kind 2
    myProgressDialog* progressDialog = nullptr;  // absent unless a computation exists
    // The computation shown by progressDialog (absent with it).
    std::unique_ptr<ComputationRunner> computation;

    // The loaded data. A map window may still draw the coordinates of an
    // earlier load, so every coordinate matrix loaded during the run stays
    // alive in retiredCoordinates until the frame goes away.
    std::shared_ptr<myMatrix<double>> coordinates;  // individuals x 3: 1.0, X, Y
    std::unique_ptr<GenotypeTable> genotypes;       // 2*individuals x loci
    std::vector<std::shared_ptr<myMatrix<double>>> retiredCoordinates;

    bool isSaved = true;
    bool hasProjectFile = false;

    // Whether the project holds computed maps (in memory, or as sections of
    // the project file that passed the check on opening), and the settings
    // they were computed with. A damaged project holds none: its maps are
    // never shown.
    bool mapsHeld = false;
    ProjectRecord mapsSettings;
    wxString baseTitle;

    wxMenu* fileMenu = nullptr;
    wxMenu* projectMenu = nullptr;
    wxMenu* helpMenu = nullptr;

    wxStaticText* headerLabel = nullptr;

    // The Advanced settings dialog while it is open: the data transfers of
    // the defaults reach its fields too.
    wxDialog* advancedDialog = nullptr;

    // The user agreed to leave; set while a running computation is being
    // stopped before the window goes away.
    bool exitConfirmed = false;

    // The project record: projectName, inputFile, nbPermutations,
    // maxBandwidth, precision, nbLines, nbColumns, confidenceLevel,
    // randomSeed, delta, nbIndividuals, nbLoci, workingFile (texts), and
    // projectFlag, geographic. The form's validators transfer to and from
    // these strings.
    ProjectRecord record;

    double minX = 0, maxX = 0, minY = 0, maxY = 0;

    // The heterozygote deficit of the loaded genotypes (not available
    // without them), shown in the status line.
    HeterozygoteDeficit heterozygoteDeficit;

    // The result grids of the last "Compute map" (nbColumns x nbLines).
    std::unique_ptr<myMatrix<double>> bandwidthGrid;
    std::unique_ptr<myMatrix<double>> systemicGrid;

    // The result sections stored in the opened project file, written back
    // by a save while no grids are held, so a save never drops results.
    std::string keptSections;

    // Line 2 of the opened project file as it was written (possibly relative
    // to the project's folder), the path it was resolved to, and that
    // folder: while the genotype file and the folder stay the same, a save
    // writes line 2 back as it was, so a project and its data can still
    // move together.
    StoredInputLine storedInput;

    // How far the computation of the grids got, and its clock seed: kept in
    // the project file beside the sections.
    ComputationRecord computationProgress;
    // The engine's settings of the computation (its seed in use), whether
    // that seed came from the clock, and the fingerprint of its data and
    // settings: what the record of every checkpoint is made of.
    EngineSettings computationSettings;
    bool computationClockSeed = false;
    std::uint32_t computationFingerprint = 0;

    // --- main window (app/frame.cpp)
    void SetCommandState(int state);
    void EnableControls(std::vector<wxWindow*>& list, bool enable);
    void DestroyControls(std::vector<wxWindow*>& list);

    // --- project form (app/project_form.cpp)
    void BuildProjectForm(const wxString& header);

    // --- project lifecycle (project/frame_project.cpp)
    void SetSaved(bool saved);
    // An untouched project: the title without " *", nothing to save yet.
    void SetUntouched();
    // Removes the held maps (grids, stored sections, their record) and
    // empties the map windows.
    void DropMaps();
    // After settings were edited: when the project holds maps and a setting
    // they depend on differs from theirs, asks kMapSettingsQuestion. Yes
    // removes the maps; No puts the maps' settings back into the record and
    // the fields. false after No.
    bool ConfirmSettingsChange();
    // Asks kMapSettingsQuestion before something replaces every setting the
    // maps depend on (a new genotype file); Yes removes the maps. true when
    // the project holds no maps.
    bool ConfirmDroppingMaps();
    bool NewProject();
    bool OpenProject();
    // Opens the project file at path (OpenProject after its file dialog;
    // also used for a project named on the command line).
    bool OpenProjectFile(const wxString& path);
    void CloseProject();
    bool SaveProject(bool plainSave);
    bool ConfirmClose();
    // Writes the record (and the grids, or the kept sections) to
    // workingFile. On failure returns false and, when error is given,
    // sets it to a reason a user can read; the file is left intact.
    bool WriteProjectFile(std::string* error = nullptr);

    // --- defaults (project/frame_defaults.cpp)
    bool ResetDefaultSettings();
    // With resetOptions (the Advanced settings' reset), the computation
    // options become those of a new project (the recommended method) along
    // with the derived values.
    bool DataDefaults(bool resetOptions = false);

    // --- genotype file (data/frame_genotype.cpp)
    // Checks and reads the file into the project (the "Correct file" box or
    // the fault's box on the way); false leaves the project as it was.
    bool LoadGenotypeFile(const wxString& path);
    // The check and the reading alone, into data; nothing of the project
    // changes.
    // With inStatusLine, a correct file is told in the status line instead
    // of the "Correct file" box (the opening of a project).
    bool CheckAndReadGenotypes(const wxString& path, GenotypeData& data, int& individuals,
                               int& loci, bool inStatusLine = false);
    void KeepGenotypeData(GenotypeData&& data);
    // The status line's heterozygote deficit of the loaded genotypes; above
    // the limit, what it means or, unless the project resamples whole
    // individuals already, the advice to; loaded false empties it.
    // `before` comes first on the line (what was just done).
    void ShowHeterozygoteDeficit(bool loaded, const wxString& before = wxString());

    // --- map data (data/frame_maps.cpp)
    void LoadBandwidthMap();
    void LoadSystemicMap();

    // --- computation and map commands (gui/frame_compute.cpp)
    void ShowMapWindow(int kind, bool show) override;
    void ShowBandwidthMap(bool show) override;
    void ShowSystemicMap(bool show);
    void CloseProgressDialog();
    // The computation's requests from the progress dialog.
    void StartComputation() override;
    void PauseComputation() override;
    void EndComputation() override;
    // True while the worker computes (running, or finishing a cell before a
    // pause).
    bool IsComputing() const { return computation && computation->Busy(); }
    // Asks a computing worker to pause after the cell in progress; with
    // closeAfterwards, the window is asked to close again once it has.
    void RequestStop(bool closeAfterwards);

    // --- event handlers
    void OnNewProject(wxCommandEvent& event);
    void OnOpenProject(wxCommandEvent& event);
    void OnCloseProject(wxCommandEvent& event);
    void OnSave(wxCommandEvent& event);
    void OnSaveAs(wxCommandEvent& event);
    void OnExit(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);  // the close request: same as OnExit
    void OnComputeMap(wxCommandEvent& event);
    void OnViewBandwidth(wxCommandEvent& event);
    void OnViewSystemic(wxCommandEvent& event);
    void OnHelpContents(wxCommandEvent& event);
    void OnAbout(wxCommandEvent& event);
    // The about box with the given parent (the map windows' about item).
    void ShowAbout(wxWindow* parent) override;
    void ShowMapHelp() override;
    bool ExportMap(int kind, const std::string& path, ScaleKind scale, bool points,
                   std::string& error) override;
    bool ExportMapAs(int kind, const std::string& path, ScaleKind scale, Ramp ramp,
                     const MaskChoice& mask, bool points, std::string& error) override;
    // Map > "Map-wide check...": the dialog over the given window, on the
    // map the working file holds.
    void OpenMapWideCheck(wxWindow* parent) override;
    // After a check stored its result in the working file: the record and
    // kept sections a save writes back, and the maps' legends.
    void MapWideCheckStored();
    void OnBrowse(wxCommandEvent& event);
    void OnImportGenotypes(wxCommandEvent& event);
    // File > "Export report...": one PDF of the computed project, its maps
    // drawn as the bandwidth map window shows them.
    void OnExportReport(wxCommandEvent& event);
    void OnResetDefaults(wxCommandEvent& event);
    void OnAdvancedSettings(wxCommandEvent& event);
    void OnResetAdvanced(wxCommandEvent& event);
    void OnTextChanged(wxCommandEvent& event);
    // A choice of the Advanced settings dialog changed: as a text change.
    void OnChoiceChanged(wxCommandEvent& event);

private:
    // What the worker reports, on the GUI thread.
    void RunProgress(int cell, int line) override;
    void RunCheckpoint(const SweepProgress& progress,
                       const std::vector<std::vector<double>>& bandwidthRows,
                       const std::vector<std::vector<double>>& systemicRows) override;
    void RunEnded(RunState state) override;
    // Writes the working file after a checkpoint; a failure is told once
    // per computation.
    void SaveComputedRows();
    // Sets up the computation of "Compute map" with these engine settings
    // and shows its progress dialog; with `resume`, going on from the stored
    // grids and progress it holds. false when the computation refused them.
    bool SetUpComputation(const EngineSettings& engineSettings, bool clockSeed,
                          const ResumeOffer* resume);
    // After an opened project's record told of a stopped computation: asks
    // whether to resume it (and does), or tells why it cannot be.
    void OfferStoredComputation();

    wxTimer menuTimer;
    bool closeAfterStop = false;
    bool askingAboutSettings = false;
    bool saveFailureReported = false;
    // When the computation's checkpoints write the working file: at most
    // every defaultCheckpointSeconds(), every kWatchedMapSeconds while the
    // bandwidth map (read from that file) is shown, and where a run ends.
    CheckpointSchedule checkpointSchedule;
    static constexpr double kWatchedMapSeconds = 1.0;

    wxDECLARE_EVENT_TABLE();
};
