// The application object: creates the main window at start-up.
#pragma once

#include <wx/app.h>
#include <wx/iconbndl.h>

class myApp : public wxApp {
public:
    // "tarnivo --version" and "tarnivo --help" answer here, before the
    // toolkit starts, so they need no display.
    bool Initialize(int& argc, wxChar** argv) override;
    bool OnInit() override;
    // Gives every top-level window shown without an icon Tarnivo's.
    int FilterEvent(wxEvent& event) override;
};

// Tarnivo's application icon in all its sizes (compiled into the program).
const wxIconBundle& TarnivoIcons();

// When event shows a top-level window that has no icon, gives it
// TarnivoIcons(): the main window, the map windows, the dialogs. (The help
// window brings its own.)
void GiveTarnivoIcon(wxEvent& event);
