// Computation and map commands of the main window.
#include "app/frame.h"

void myFrame::OnComputeMap(wxCommandEvent&) {}
void myFrame::OnViewBandwidth(wxCommandEvent&) {}
void myFrame::OnViewSystemic(wxCommandEvent&) {}
void myFrame::ShowMapWindow(int, bool) {}
void myFrame::ShowBandwidthMap(bool) {}
void myFrame::ShowSystemicMap(bool) {}
void myFrame::CloseProgressDialog() {}
