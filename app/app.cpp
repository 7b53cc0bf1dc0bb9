/*
 * Runs the application. Initialize handles a lone --version or --help argument by writing to
 * standard output and exiting before wxApp::Initialize runs. OnInit creates and shows the main
 * frame, and queues the opening of a project named on the command line. FilterEvent passes every
 * event through GiveTarnivoIcon and then lets normal handling go on. TarnivoIcons decodes the
 * embedded PNG images into a bundle the first time it is called, and GiveTarnivoIcon hands that
 * bundle to each top-level window that is shown without icons.
 */
#include "app/app.h"

#include <cstdlib>
#include <iostream>

#include <wx/image.h>
#include <wx/mstream.h>
#include <wx/toplevel.h>

#include "app/frame.h"
#include "tarnivo_icons.h"
#include "tarnivo_version.h"

namespace {

const char* const kUsage =
    "Usage: tarnivo [PROJECT.tnv]\n"
    "\n"
    "Starts the Tarnivo desktop application; given a project file, opens it.\n"
    "\n"
    "Options:\n"
    "  --help       show this help\n"
    "  --version    show the version\n"
    "\n"
    "Without a display, tarnivo-cli checks genotype files, creates projects and\n"
    "computes their maps.\n";

}  // namespace

bool myApp::Initialize(int& argc, wxChar** argv) {
    // Only a lone argument is checked: "tarnivo --help extra" has three arguments, so it goes to
    // the toolkit unchanged.
    if (argc == 2) {
        const wxString argument(argv[1]);
        if (argument == "--version" || argument == "--help" || argument == "-h") {
            if (argument == "--version") {
                std::cout << "tarnivo " << tarnivoVersion() << "\n";
            } else {
                std::cout << kUsage;
            }
            std::cout.flush();
            // Exits with failure when writing to standard output failed; in either case the
            // toolkit is never initialised.
            std::exit(std::cout ? EXIT_SUCCESS : EXIT_FAILURE);
        }
    }
    return wxApp::Initialize(argc, argv);
}

bool myApp::OnInit() {
    myFrame* frame = new myFrame("Tarnivo", wxPoint(50, 50), wxSize(450, 340));
    frame->Show(true);
    SetTopWindow(frame);
    // "tarnivo PROJECT.tnv" opens that project once the window is up.
    if (argc > 1) {
        const wxString path = argv[1];
        // CallAfter defers the opening to the event loop, after OnInit has returned and the frame
        // is shown; the path is captured by value.
        frame->CallAfter([frame, path]() { frame->OpenProjectFile(path); });
    }
    return true;
}

int myApp::FilterEvent(wxEvent& event) {
    GiveTarnivoIcon(event);
    // Event_Skip lets every event go on to its usual handlers; the filter only adds icons.
    return Event_Skip;
}

const wxIconBundle& TarnivoIcons() {
    // A static local builds the bundle once, on the first call. Images that fail to decode are
    // left out, so the bundle can hold fewer than kTarnivoIconImageCount icons, or none.
    static const wxIconBundle icons = [] {
        if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr) {
            wxImage::AddHandler(new wxPNGHandler);
        }
        wxIconBundle bundle;
        for (std::size_t k = 0; k < kTarnivoIconImageCount; ++k) {
            const TarnivoIconImage& image = kTarnivoIconImages[k];
            wxMemoryInputStream stream(image.png, image.length);
            const wxImage picture(stream, wxBITMAP_TYPE_PNG);
            if (!picture.IsOk()) continue;
            wxIcon icon;
            icon.CopyFromBitmap(wxBitmap(picture));
            bundle.AddIcon(icon);
        }
        return bundle;
    }();
    return icons;
}

void GiveTarnivoIcon(wxEvent& event) {
    if (event.GetEventType() != wxEVT_SHOW) return;
    if (!static_cast<wxShowEvent&>(event).IsShown()) return;
    wxTopLevelWindow* window = wxDynamicCast(event.GetEventObject(), wxTopLevelWindow);
    // A window that already has icons keeps them.
    if (window == nullptr || !window->GetIcons().IsEmpty()) return;
    const wxIconBundle& icons = TarnivoIcons();
    if (!icons.IsEmpty()) window->SetIcons(icons);
}
