// Loading a genotype file into the main window: the core checks and reads
// it, the window shows the messages and keeps the matrices.
#include <memory>
#include <string>

#include <wx/msgdlg.h>

#include "app/frame.h"
#include "app/wx_text.h"
#include "data/genotype_file.h"
#include "project/settings.h"

namespace {

const long kErrorBox = wxOK | wxICON_ERROR | wxSTAY_ON_TOP;

}  // namespace

bool myFrame::LoadGenotypeFile(const wxString& path) {
    if (!Validate() || !TransferDataFromWindow()) return false;

    if (path.find_first_of("\r\n") != wxString::npos) {
        // Line 2 of the project file could not hold it.
        wxMessageBox("The path of the genotype file " + path +
                         " contains a line break, which a project file cannot hold. Rename the "
                         "file or its folder and choose it again.",
                     "Error", kErrorBox, this);
        return false;
    }

    int individuals = 0;
    int loci = 0;
    if (!CheckGenotypeFile(path, individuals, loci)) return false;

    const ProjectRecord before = record;
    record.nbIndividuals = intToString(individuals);
    record.nbLoci = intToString(loci);
    wxMessageBox(toWx(correctFileMessage(record.nbIndividuals, record.nbLoci)), "Correct file",
                 wxOK | wxICON_INFORMATION | wxSTAY_ON_TOP, this);
    record.inputFile = fromWx(path);
    if (!ReadGenotypeData()) {
        // The file changed between the check and the reading: keep what
        // was loaded before.
        record.inputFile = before.inputFile;
        record.nbIndividuals = before.nbIndividuals;
        record.nbLoci = before.nbLoci;
        return false;
    }
    TransferDataToWindow();
    return true;
}

bool myFrame::CheckGenotypeFile(const wxString& path, int& individuals, int& loci) {
    const GenotypeCheck check = checkGenotypeFile(fromWx(path));
    if (!check.ok) {
        if (check.message.empty()) {
            // The file exists but cannot be opened for reading.
            wxMessageBox("Error : your input file " + path + " cannot be read: " +
                             toWx(check.systemError),
                         "Could not open file", kErrorBox, this);
        } else {
            wxMessageBox(toWx(check.message), toWx(check.caption), kErrorBox, this);
        }
        return false;
    }
    individuals = check.individuals;
    loci = check.loci;
    return true;
}

bool myFrame::ReadGenotypeData() {
    GenotypeData data;
    std::string reason;
    if (!readGenotypeData(record.inputFile, integerFromText(record.nbIndividuals),
                          integerFromText(record.nbLoci), data, &reason)) {
        wxMessageBox("Error : your input file " + toWx(record.inputFile) +
                         " could not be read: " + toWx(reason),
                     "Error in your input file", kErrorBox, this);
        return false;
    }
    // A map window may still draw the previous coordinates: keep them.
    if (coordinates) retiredCoordinates.push_back(coordinates);
    coordinates = std::make_shared<myMatrix<double>>(std::move(data.coordinates));
    genotypes = std::make_unique<myMatrix<double>>(std::move(data.genotypes));
    minX = data.minX;
    maxX = data.maxX;
    minY = data.minY;
    maxY = data.maxY;
    return true;
}
