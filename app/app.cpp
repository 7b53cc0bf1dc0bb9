#include "app/app.h"

#include "app/frame.h"

bool myApp::OnInit() {
    myFrame* frame = new myFrame("Tarnivo", wxPoint(50, 50), wxSize(450, 340));
    frame->Show(true);
    SetTopWindow(frame);
    // "tarnivo PROJECT.tnv" opens that project once the window is up.
    if (argc > 1) {
        const wxString path = argv[1];
        frame->CallAfter([frame, path]() { frame->OpenProjectFile(path); });
    }
    return true;
}
