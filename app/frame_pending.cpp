/*
 * Gives the main window's project, file and genotype commands, the About box and the field
 * validator bodies that do nothing. Each bool frame method here returns false except ConfirmClose,
 * which returns true, and ChooseGenotypeFile returns false, which means no file was chosen. Here
 * myValidator only keeps its target and filter kind, and Validate and both transfers return true
 * without touching the field. Its event table binds no handler, so OnChar is not reached through
 * it.
 */
#include "app/frame.h"
void myFrame::BuildProjectForm(const wxString&) {}
void myFrame::SetSaved(bool) {}
bool myFrame::NewProject() { return false; }
bool myFrame::OpenProject() { return false; }
bool myFrame::OpenProjectFile(const wxString&) { return false; }
void myFrame::CloseProject() {}
bool myFrame::SaveProject(bool) { return false; }
bool myFrame::ConfirmClose() { return true; }
bool myFrame::WriteProjectFile(std::string*) { return false; }
bool myFrame::ResetDefaultSettings() { return false; }
bool myFrame::DataDefaults() { return false; }
bool myFrame::LoadGenotypeFile(const wxString&) { return false; }
bool myFrame::CheckGenotypeFile(const wxString&, int&, int&) { return false; }
bool myFrame::ReadGenotypeData() { return false; }
void myFrame::OnAdvancedSettings(wxCommandEvent&) {}
void myFrame::OnAbout(wxCommandEvent&) {}
bool ChooseGenotypeFile(wxWindow*, wxString&) { return false; }
#include "app/project_form.h"
#include <wx/event.h>
wxIMPLEMENT_DYNAMIC_CLASS(myValidator, wxValidator);
wxBEGIN_EVENT_TABLE(myValidator, wxValidator)
wxEND_EVENT_TABLE()
myValidator::myValidator(int k, std::string* t) : target(t), filterKind(k) {}
myValidator::myValidator(const myValidator& o) : wxValidator(o), target(o.target), filterKind(o.filterKind) {}
wxObject* myValidator::Clone() const { return new myValidator(*this); }
bool myValidator::Validate(wxWindow*) { return true; }
bool myValidator::TransferToWindow() { return true; }
bool myValidator::TransferFromWindow() { return true; }
void myValidator::OnChar(wxKeyEvent&) {}
void myFrame::ShowAbout(wxWindow*) {}
