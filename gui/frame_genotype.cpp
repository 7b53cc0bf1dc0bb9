// Loading a genotype file into the main window: the core checks and reads
// it, the window shows the messages and keeps the matrices.
#include <memory>
#include <string>

#include <wx/msgdlg.h>

#include "gui/frame.h"
#include "gui/wx_text.h"
#include "genotypes/genotype_file.h"
#include "project/settings.h"

namespace {

const long kErrorBox = wxOK | wxICON_ERROR | wxSTAY_ON_TOP;

// For a file refused as a genotype file that the check found to hold
// genotypes in a format the import reads: the way to use it; empty otherwise.
wxString importHint(const GenotypeCheck& check) {
    if (check.importFormat.empty()) return wxString();
    return "\n\nIt looks like a " + toWx(check.importFormat) +
           " file: use File > Import genotypes... to turn it into a genotype file.";
}

}  // namespace

bool myFrame::LoadGenotypeFile(const wxString& path) {
    if (!Validate() || !TransferDataFromWindow()) return false;
    GenotypeData data;
    int individuals = 0;
    int loci = 0;
    if (!CheckAndReadGenotypes(path, data, individuals, loci)) return false;
    record.inputFile = pathFromWx(path);
    record.nbIndividuals = intToString(individuals);
    record.nbLoci = intToString(loci);
    KeepGenotypeData(std::move(data));
    TransferDataToWindow();
    return true;
}

bool myFrame::CheckAndReadGenotypes(const wxString& path, GenotypeData& data, int& individuals,
                                    int& loci, bool inStatusLine) {
    if (path.find_first_of("\r\n") != wxString::npos) {
        // Line 2 of the project file could not hold it.
        wxMessageBox("The path of the genotype file " + path +
                         " contains a line break, which a project file cannot hold. Rename the "
                         "file or its folder and choose it again.",
                     "Error", kErrorBox, this);
        return false;
    }
    GenotypeLoad load = loadGenotypeFile(pathFromWx(path));
    const GenotypeCheck& check = load.check;
    if (!check.ok) {
        if (check.message.empty()) {
            // The file exists but cannot be opened for reading.
            wxMessageBox("Error : your input file " + path + " cannot be read: " +
                             toWx(check.systemError),
                         "Could not open file", kErrorBox, this);
        } else {
            wxMessageBox(toWx(check.message) + importHint(check), toWx(check.caption), kErrorBox,
                         this);
        }
        return false;
    }
    if (!inStatusLine) {
        wxMessageBox(toWx(correctFileMessage(intToString(check.individuals), intToString(check.loci))),
                     "Correct file", wxOK | wxICON_INFORMATION | wxSTAY_ON_TOP, this);
    }
    if (!load.readError.empty()) {
        // The file changed between the check and the reading.
        wxMessageBox("Error : your input file " + path + " could not be read: " +
                         toWx(load.readError),
                     "Error in your input file", kErrorBox, this);
        return false;
    }
    individuals = check.individuals;
    loci = check.loci;
    data = std::move(load.data);
    return true;
}

void myFrame::KeepGenotypeData(GenotypeData&& data) {
    // A map window may still draw the previous coordinates: keep them.
    if (coordinates) retiredCoordinates.push_back(coordinates);
    coordinates = std::make_shared<myMatrix<double>>(std::move(data.coordinates));
    genotypes = std::make_unique<GenotypeTable>(std::move(data.genotypes));
    minX = data.minX;
    maxX = data.maxX;
    minY = data.minY;
    maxY = data.maxY;
    heterozygoteDeficit = ::heterozygoteDeficit(*genotypes);
    ShowHeterozygoteDeficit(true);
}

void myFrame::ShowHeterozygoteDeficit(bool loaded, const wxString& before) {
    if (!loaded) {
        SetStatusText(before, 0);
        return;
    }
    // Short enough for the window's usual width: the details are in the
    // Advanced settings dialog and the help.
    SetStatusText(before + toWx(deficitStatus(heterozygoteDeficit,
                                              record.options.resampling == Resampling::individuals)),
                  0);
}
