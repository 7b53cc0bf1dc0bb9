// Helpers shared by the GUI tests: a scratch folder, fixture files, and a
// main window that is destroyed at the end of a test.
#pragma once

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>
#include <wx/utils.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "gui/frame.h"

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

// Sends a menu command (or, with button = true, a button click) through
// the window's event table.
inline void sendCommand(wxWindow* window, int id, bool button = false) {
    wxCommandEvent event(button ? wxEVT_BUTTON : wxEVT_MENU, id);
    event.SetEventObject(window);
    window->GetEventHandler()->ProcessEvent(event);
}

// A message box expected inside wxTEST_DIALOG: checks its caption, its
// message and (when given) its buttons and icon, and answers it.
class ExpectMessageBox : public wxExpectModalBase<wxMessageDialog, ExpectMessageBox> {
public:
    ExpectMessageBox(const wxString& caption, const wxString& message, int answer = wxID_OK,
                     long buttonsAndIcon = 0)
        : caption_(caption), message_(message), answer_(answer), style_(buttonsAndIcon) {}

    // Checks only that the message starts with the given text.
    ExpectMessageBox StartingWith() const {
        ExpectMessageBox e(*this);
        e.prefixOnly_ = true;
        return e;
    }

protected:
    int OnInvoked(wxMessageDialog* dialog) const override {
        EXPECT_EQ(std::string(caption_.utf8_str()), std::string(dialog->GetCaption().utf8_str()));
        const std::string shown(dialog->GetMessage().utf8_str());
        const std::string wanted(message_.utf8_str());
        if (prefixOnly_)
            EXPECT_EQ(wanted, shown.substr(0, wanted.size())) << "whole message: " << shown;
        else
            EXPECT_EQ(wanted, shown);
        if (style_ != 0) {
            const long mask = wxOK | wxYES_NO | wxCANCEL | wxICON_MASK;
            EXPECT_EQ(style_ & mask, dialog->GetMessageDialogStyle() & mask)
                << "buttons or icon of: " << shown;
        }
        return answer_;
    }
    wxString GetDefaultDescription() const override {
        return "message box \"" + caption_ + "\": " + message_;
    }

private:
    wxString caption_, message_;
    int answer_;
    long style_;
    bool prefixOnly_ = false;
};

// A file dialog expected inside wxTEST_DIALOG: records what it proposed,
// checks its title when given, and answers with path (or cancels).
struct FileDialogSeen {
    wxString message, directory, filename, wildcard;
    long style = 0;
};

class ExpectFileDialog : public wxExpectModalBase<wxFileDialog, ExpectFileDialog> {
public:
    explicit ExpectFileDialog(const std::string& path, int answer = wxID_OK,
                              const wxString& title = wxString(), FileDialogSeen* seen = nullptr)
        : path_(wxString::FromUTF8(path)), answer_(answer), title_(title), seen_(seen) {}

protected:
    int OnInvoked(wxFileDialog* dialog) const override {
        if (seen_ != nullptr) {
            seen_->message = dialog->GetMessage();
            seen_->directory = dialog->GetDirectory();
            seen_->filename = dialog->GetFilename();
            seen_->wildcard = dialog->GetWildcard();
            seen_->style = dialog->GetWindowStyle();
        }
        if (!title_.empty()) {
            EXPECT_EQ(std::string(title_.utf8_str()),
                      std::string(dialog->GetMessage().utf8_str()));
        }
        if (answer_ == wxID_OK) dialog->SetPath(path_);
        return answer_;
    }
    wxString GetDefaultDescription() const override { return "file dialog -> " + path_; }

private:
    wxString path_;
    int answer_;
    wxString title_;
    FileDialogSeen* seen_;
};

// A message box that must not come: reported as a failure (and answered
// with OK) when it does. Used as WITHOUT_BOX(code).
class NoMessageBox : public wxExpectModalBase<wxMessageDialog, NoMessageBox> {
protected:
    int OnInvoked(wxMessageDialog* dialog) const override {
        ADD_FAILURE() << "unexpected message box \"" << dialog->GetCaption().utf8_str()
                      << "\": " << dialog->GetMessage().utf8_str();
        return wxID_OK;
    }
    wxString GetDefaultDescription() const override { return "no message box"; }
};

}  // namespace guitest

// Runs code where no modal dialog may appear; a message box that does is a
// failure, any other modal dialog too.
#define WITHOUT_BOX(code) wxTEST_DIALOG(code, guitest::NoMessageBox().Optional())
