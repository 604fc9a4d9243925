// The application object: the program's start and end through AfxWinMain
// (in a child program, since the application is a process-wide global), and
// the command line and shell command of CWinApp.
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/kernel/fakes.h"
#include "tests/platform/mfc/mfc_test_util.h"

extern char** environ;

namespace {

class AppStart : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/mj_mfc_app_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  // Runs the child with one argument in the temporary folder: its exit code and log.
  std::pair<int, std::string> Run(const char* scenario) {
    std::filesystem::remove(dir_ + "/app.log");  // the child appends
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir_.c_str());
    char* argv[] = {const_cast<char*>(MFC_APP_CHILD_PATH), const_cast<char*>(scenario), nullptr};
    pid_t pid = 0;
    int rc = posix_spawn(&pid, MFC_APP_CHILD_PATH, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return {-1, "spawn failed"};
    int status = 0;
    waitpid(pid, &status, 0);
    std::ifstream in(dir_ + "/app.log");
    std::stringstream text;
    text << in.rdbuf();
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text.str()};
  }
  std::string dir_;
};

// Each scenario of the child: what it logs after the constructor and
// InitInstance, and its exit code. Every run ends without a main window: the
// one a failed InitInstance left was destroyed first. Constructed without a
// name, the application is named at its start after its program, and its
// message boxes carry that name.
TEST_F(AppStart, TheProgramsStartRunAndEnd) {
  struct Case {
    const char* scenario;
    const char* log;  // between InitInstance and ExitInstance
    int code;
  } cases[] = {
      {"fail", "", 7},
      {"run", "idle 0\npretranslate\nhandler\n", 40},
      {"filenew", "without a handler FALSE\nfile new\nwith a handler TRUE\npretranslate\nhandler\n", 40},
      {"name", "name mfc_app_child exe mfc_app_child box mfc_app_child\n", 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scenario);
    auto [code, log] = Run(c.scenario);
    EXPECT_EQ(log, std::string("ctor app thread metrics\nInitInstance ") + c.scenario + "\n" + c.log +
                       "ExitInstance 0 no-main\n");
    EXPECT_EQ(code, c.code);
  }
}

// ---- command line and shell command, on an application made for the test ----

class CTestApp : public CWinApp {
 public:
  int fileNewCommands = 0;

 protected:
  afx_msg void OnMyFileNew() {
    ++fileNewCommands;
    m_pMainWnd = &window;
  }
  CWnd window;
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CTestApp, CWinApp)
  ON_COMMAND(ID_FILE_NEW, OnMyFileNew)
END_MESSAGE_MAP()

TEST(CommandLine, ParametersFlagsAndTheShellCommand) {
  struct Case {
    const char* line;
    int command;
    const char* file;
    BOOL splash;
  } cases[] = {
      {"", CCommandLineInfo::FileNew, "", TRUE},
      {"\"1|host|2|3|4|5|6|7|0|1|标题 一|21336\"", CCommandLineInfo::FileOpen, "1|host|2|3|4|5|6|7|0|1|标题 一|21336",
       TRUE},
      {"  first second ", CCommandLineInfo::FileOpen, "first", TRUE},
      {"/nologo -Embedding", CCommandLineInfo::FileNew, "", FALSE},
      {"/p doc.txt", CCommandLineInfo::FilePrint, "doc.txt", TRUE},
      {"a\"b c\"d", CCommandLineInfo::FileOpen, "ab cd", TRUE},
  };
  CTestApp app;
  EXPECT_EQ(AfxGetApp(), &app);
  for (const Case& c : cases) {
    app.m_lpCmdLine = const_cast<LPTSTR>(c.line);
    CCommandLineInfo info;
    app.ParseCommandLine(info);
    EXPECT_EQ(info.m_nShellCommand, c.command) << c.line;
    EXPECT_STREQ(info.m_strFileName, c.file) << c.line;
    EXPECT_EQ(info.m_bShowSplash, c.splash) << c.line;
  }

  // FileNew goes to the application's own ID_FILE_NEW command when it maps one.
  CCommandLineInfo info;
  EXPECT_TRUE(app.ProcessShellCommand(info));
  EXPECT_EQ(app.fileNewCommands, 1);
  info.m_nShellCommand = CCommandLineInfo::FileNothing;
  EXPECT_TRUE(app.ProcessShellCommand(info));
  info.m_nShellCommand = CCommandLineInfo::FileOpen;
  EXPECT_FALSE(app.ProcessShellCommand(info));
  EXPECT_EQ(app.fileNewCommands, 1);
  app.m_pMainWnd = nullptr;
  app.m_lpCmdLine = nullptr;
}

TEST(CommandLine, TheApplicationsNameFromTheTitleStringOrTheProgram) {
  struct Case {
    const char* given;  // to the constructor
    const char* title;  // string AFX_IDS_APP_TITLE, none when null
    const char* module;
    const char* want;
    const char* exe;  // the program's name without folder and extension
  } cases[] = {
      {nullptr, nullptr, "/opt/mj/mjclient", "mjclient", "mjclient"},
      {nullptr, nullptr, "/opt/mj/MJGame.exe", "MJGame", "MJGame"},
      {nullptr, "麻将", "/opt/mj/mjclient", "麻将", "mjclient"},
      {"Kelo", "麻将", "/opt/mj.v2/MJGame.exe", "Kelo", "MJGame"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.module);
    platform::fakes::SetModulePath(c.module);
    platform::testing::SetTestString(AFX_IDS_APP_TITLE, c.title);
    CWinApp app(c.given);
    app.SetCurrentHandles();
    EXPECT_STREQ(app.m_pszAppName, c.want);
    EXPECT_STREQ(app.m_pszExeName, c.exe);
  }
  platform::testing::SetTestString(AFX_IDS_APP_TITLE, nullptr);
  platform::fakes::SetModulePath("");
}

TEST(CommandLine, TheResourceAndInstanceHandlesNameTheProgram) {
  EXPECT_EQ(AfxGetResourceHandle(), GetModuleHandleA(nullptr));
  EXPECT_EQ(AfxGetInstanceHandle(), GetModuleHandleA(nullptr));
  CTestApp app;
  EXPECT_TRUE(app.Enable3dControls());
  AfxEnableControlContainer();
  EXPECT_EQ(AfxGetThread(), &app) << "made on this thread";
}

}  // namespace
