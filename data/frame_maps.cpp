// Map data loading: the main window reloads its map windows from the
// working file.
#include "app/frame.h"

void myFrame::LoadBandwidthMap() {}
void myFrame::LoadSystemicMap() {}
