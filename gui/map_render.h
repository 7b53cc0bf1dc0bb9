// The colour ramp of the map windows: green through yellow to a pale
// grey-white, black when the value range is empty.
#pragma once

#include <wx/colour.h>

wxColour RampColour(double value, double low, double high);

// The value of tick label `quarter` (0 to 4) of an axis from low to high:
// low + (high - low) x quarter / 4, truncated toward zero.
int AxisLabelValue(double low, double high, int quarter);
