#pragma once
// The framework's part of the crash path. The core's signal handler writes the
// dump and the symbolised call stack, then calls this handler, which does
// only what a signal handler may (the crashed thread may hold any lock, the
// allocator's among them): it forks a copy of the process, in which the
// application gives its crash information and form fields, a recorded demo
// is closed with a no-op record and saved to be attached, and the
// application reacts (OnCrash); the copy is ended when it does not answer in
// 5 s, and the report then goes on without the application's part. A second
// copy of this executable (the report process) then writes "crash.txt" and
// runs the report windows and the upload while the crashed process waits.

#include <string>

namespace Pax {

class PaxAppBase;

namespace CrashHandler {

// Installs the core's handler with this one as its hook (once).
void Install();
// The application object the handler asks; set by its constructor.
void SetApp(PaxAppBase* app);
PaxAppBase* GetApp();
// The report server's URL (the setting "CrashReportHost"); empty hides the
// upload.
void SetReportHost(const std::string& url);
std::string GetReportHost();

// The first argument that makes this executable the report process.
constexpr const char* kReportArgument = "--corva-crash-report";
// Environment variable naming a file of scripted answers for the report
// windows when no window can be shown.
constexpr const char* kAnswersVariable = "CORVA_CRASH_ANSWERS";
// Environment variable naming a folder where the report windows shown on the
// screen also leave their first frame as "<window class>.png".
constexpr const char* kPicturesVariable = "CORVA_CRASH_PICTURES";

}  // namespace CrashHandler
}  // namespace Pax
