/*
 * Declares myApp as the program's application class and entry point.
 */
#include "app/app.h"

wxIMPLEMENT_APP(myApp);
