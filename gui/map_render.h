// The classic colour ramp of the map windows: green through yellow to a
// pale grey-white, black when the value range is empty.
#pragma once

#include <wx/colour.h>

wxColour RampColour(double value, double low, double high);

