// Helpers shared by the GUI tests: a scratch folder, fixture files, and a
// main window that is destroyed at the end of a test.
#pragma once

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/filename.h>
#include <wx/utils.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "app/frame.h"

namespace guitest {

// A fresh folder under the system's temporary folder, removed with its
// content when the object goes away.
class TempDir {
public:
    TempDir() {
        wxString base = wxFileName::CreateTempFileName(wxFileName::GetTempDir() + "/tnvtest");
        wxRemoveFile(base);
        wxFileName::Mkdir(base, 0700, wxPATH_MKDIR_FULL);
        path_ = std::string(base.utf8_str());
    }
    ~TempDir() { wxFileName::Rmdir(wxString::FromUTF8(path_), wxPATH_RMDIR_RECURSIVE); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Writes bytes exactly as given (no line-end translation); returns the path.
inline std::string writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    return path;
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Lets pending events and deferred deletions run.
inline void flushEvents() {
    for (int i = 0; i < 3; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
        wxYield();
    }
}

// The main window as the application creates it, shown, destroyed (with
// its map windows and dialogs) when the holder goes away.
struct FrameDeleter {
    void operator()(myFrame* frame) const {
        if (frame == nullptr) return;
        frame->Destroy();
        flushEvents();
    }
};
using FramePtr = std::unique_ptr<myFrame, FrameDeleter>;

inline FramePtr makeFrame() {
    myFrame* frame = new myFrame("Tarnivo", wxPoint(50, 50), wxSize(450, 340));
    frame->Show(true);
    wxTheApp->SetTopWindow(frame);
    flushEvents();
    return FramePtr(frame);
}

}  // namespace guitest
