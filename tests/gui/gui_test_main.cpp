// Main of the GUI test executable: one wxWidgets application for the whole
// process, wx asserts turned into test failures. Run under an X server
// (xvfb-run) with GDK_BACKEND=x11.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/fileconf.h>
#include <wx/init.h>
#include <wx/log.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <iostream>
#include <sstream>
#include <string>

namespace {

void assertToFailure(const wxString& file, int line, const wxString& func, const wxString& cond,
                     const wxString& msg) {
    std::ostringstream text;
    text << "wx assertion in " << func.utf8_str() << " (" << file.utf8_str() << ":" << line
         << "): " << cond.utf8_str();
    if (!msg.empty()) text << " -- " << msg.utf8_str();
    ADD_FAILURE() << text.str();
}

class WxEnvironment : public ::testing::Environment {
public:
    WxEnvironment(int argc, char** argv) : argc_(argc), argv_(argv) {}

    void SetUp() override {
        wxApp::SetInstance(new wxApp);
        // Without the toolkit no test can run. A failed assertion here would
        // make gtest report every test as skipped, which ctest counts as
        // passing: stop the process with a failure status instead.
        if (!wxEntryStart(argc_, argv_) || !wxTheApp->CallOnInit()) {
            std::cerr << "cannot start wxWidgets (is DISPLAY set to a running X server?)"
                      << std::endl;
            std::exit(1);
        }
        wxSetAssertHandler(assertToFailure);
        // Remembered choices go to a file of this run, never to the user's.
        char name[] = "/tmp/tarnivo-gui-test-config-XXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0) close(fd);
        configPath_ = name;
        wxConfigBase::Set(new wxFileConfig("tarnivo-tests", wxEmptyString, configPath_,
                                           wxEmptyString, wxCONFIG_USE_LOCAL_FILE));
        // Library log messages would open modal boxes: send them to stderr.
        delete wxLog::SetActiveTarget(new wxLogStderr);
    }

    void TearDown() override {
        delete wxConfigBase::Set(nullptr);
        std::remove(configPath_.c_str());
        wxEntryCleanup();
    }

private:
    int argc_;
    char** argv_;
    std::string configPath_;
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new WxEnvironment(argc, argv));
    return RUN_ALL_TESTS();
}
