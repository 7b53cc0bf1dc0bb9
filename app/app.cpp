#include "app/app.h"

#include "app/frame.h"

bool myApp::OnInit() {
    myFrame* frame = new myFrame("Tarnivo", wxPoint(50, 50), wxSize(450, 340));
    frame->Show(true);
    SetTopWindow(frame);
    return true;
}
