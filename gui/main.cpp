/*
 * wxWidgets creates and runs myApp as the application.
 */
#include "gui/app.h"

wxIMPLEMENT_APP(myApp);
