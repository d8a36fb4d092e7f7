#pragma once
// What the crash report windows show and decide, and the submission of the
// report as one multipart form. The windows themselves draw from these
// descriptions; without a display the answers come from a script.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Pax {

class HTTPTransfer;

namespace CrashHandler {

// The form's boundary; a fresh one is taken when a part holds it.
extern const char* const kBoundary;
extern const char* const kIntroText;
extern const char* const kHelpText;
extern const char* const kConnectionFailedText;

// Everything a submission sends.
struct SubmitData {
  std::map<std::string, std::string> params;  // the application's own fields
  std::string product, version;
  std::string user_text;
  std::string error_title, error_text;
  std::string demo_path, dump_path;  // files to attach; empty for none
  std::string host;                  // the report server's URL
};

// The body for the given file contents (null: no such part) and the boundary
// it uses.
std::string BuildBody(const SubmitData& data, const std::string* demo, const std::string* dump, std::string& boundary);
// The whole request: head and body, the attached files read from disk (a file
// that cannot be read is sent as an empty part).
std::string BuildRequest(const SubmitData& data);
// "host[:port]" of a URL, for the Host line.
std::string HostOfUrl(const std::string& url);

// One control of a report window, in client coordinates.
struct Control {
  enum Kind { kText, kEdit, kButton } kind = kText;
  std::string text;
  int x = 0, y = 0, width = 0, height = 0;
  std::string font;  // "message", "report", "small" or "bold"
  bool enabled = true;
  bool border = false, vscroll = false, read_only = true, focus = false;
};

struct WindowSpec {
  std::string window_class, title;
  int x = 0, y = 0, width = 0, height = 0;  // client size
  std::vector<Control> controls;
  // The text of every button, in order.
  std::vector<std::string> Buttons() const;
  const Control* Find(const std::string& text) const;
};

struct FontSpec {
  std::string face;
  int points = 0, weight = 400;
  // The pixel height: -MulDiv(points, 96, 72).
  int Height() const;
};
FontSpec ReportFont(const std::string& which);

WindowSpec FatalErrorWindow(const std::string& report, bool upload, bool has_app);
WindowSpec SubmitInfoWindow(bool has_app);
WindowSpec ProgressWindow(int counter);
// "Please Wait" and one " ." for every tick of the counter, modulo 10.
std::string ProgressText(int counter);

// The user's side of the windows.
class Answers {
 public:
  virtual ~Answers() = default;
  // The button pressed in a window ("" closes it).
  virtual std::string Press(const WindowSpec& window) = 0;
  // The text typed into the Error Details window.
  virtual std::string UserText() = 0;
  // After a failed transfer: true for Retry, false for Cancel.
  virtual bool Retry() = 0;
  // The progress window at a count of seconds while the report is sent;
  // false when the user closed it or pressed "Abort".
  virtual bool Progress(int /*counter*/) { return true; }
};

// Answers from a script, one a line: a button's text, "text: <user text>",
// "Retry" or "Cancel". When the script ends every window is closed.
class ScriptedAnswers : public Answers {
 public:
  explicit ScriptedAnswers(const std::string& script);
  std::string Press(const WindowSpec& window) override;
  std::string UserText() override { return mUserText; }
  bool Retry() override;

 private:
  std::string Next();
  std::vector<std::string> mLines;
  size_t mAt = 0;
  std::string mUserText;
};

// The three windows in turn, the submission and its retries.
class ReportFlow {
 public:
  enum Outcome { kClosed, kSent, kAborted, kGaveUp };
  ReportFlow(SubmitData data, bool has_app, HTTPTransfer& transfer, Answers& answers);
  Outcome Run();
  // Every window and box shown, by its title, in order.
  const std::vector<std::string>& Shown() const { return mShown; }
  // The request of every submission made (one more for each retry).
  const std::vector<std::string>& Requests() const { return mRequests; }
  const std::vector<int32_t>& TransferIds() const { return mTransferIds; }
  // Milliseconds between two polls of the transfer (20).
  int mPollMs = 20;

 private:
  void Submit();
  SubmitData mData;
  bool mHasApp;
  HTTPTransfer& mTransfer;
  Answers& mAnswers;
  std::vector<std::string> mShown, mRequests;
  std::vector<int32_t> mTransferIds;
};

}  // namespace CrashHandler
}  // namespace Pax
