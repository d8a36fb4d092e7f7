/*
 * Leads the user through the crash windows and sends the report to a server as a multipart form.
 * The window functions only describe what is shown; an Answers object says which button was
 * pressed, and ReportFlow::Run compares that text to choose the next step. Button texts therefore
 * have to match between the window functions, Run and any script. BuildRequest joins the form from
 * BuildBody with the HTTP headers, and Run polls the transfer until it is sent, aborted or given
 * up.
 */
#include "framework/diag/CrashSubmit.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <thread>

#include "framework/net/HTTPTransfer.h"

namespace Pax {
namespace CrashHandler {

const char* const kBoundary = "---------------------------7d3e1f30eec";
const char* const kIntroText = "An unexpected error has occured!";
const char* const kHelpText = "Please help out by providing as much information as you can about this crash.";
const char* const kConnectionFailedText = "Failed to connect to server.";

namespace {

// On failure the output keeps its old contents.
bool read_whole(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return true;
}

// The value goes in without any escaping, so the boundary must not occur in it; BuildBody picks
// one for which that holds.
void field(std::string& body, const std::string& b, const std::string& name, const std::string& value) {
  body += "--" + b + "\r\n";
  body += "Content-Disposition: form-data; name=\"" + name + "\"\r\n";
  body += "\r\n";
  body += value + "\r\n";
}

void file(std::string& body, const std::string& b, const std::string& name, const std::string& file_name,
          const std::string& bytes) {
  body += "--" + b + "\r\n";
  body += "Content-Disposition: form-data; name=\"" + name + "\"; filename=\"" + file_name + "\"\r\n";
  body += "Content-Type: application/octet-stream\r\n";
  body += "\r\n";
  body += bytes + "\r\n";
}

std::string file_name_only(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// A null demo or dump leaves its part out, while an empty string still makes a part with no
// content. The boundary chosen is handed back because the Content-Type header has to name the same
// one.
std::string BuildBody(const SubmitData& data, const std::string* demo, const std::string* dump, std::string& boundary) {
  const std::string dump_name = file_name_only(data.dump_path);
  // Everything the parts carry; the boundary must occur in none of it.
  std::vector<const std::string*> contents = {&data.product, &data.version, &data.user_text, &data.error_title,
                                              &data.error_text, &dump_name};
  // Pointers are collected, not copies, as demo and dump files can be large; what they point to
  // must live until the search below ends.
  for (const auto& [name, value] : data.params) contents.push_back(&name), contents.push_back(&value);
  if (demo) contents.push_back(demo);
  if (dump) contents.push_back(dump);
  boundary = kBoundary;
  std::mt19937_64 random(std::random_device{}());
  // The fixed boundary is tried first. On a clash a random one is made and checked against all the
  // contents again, so the loop is left only with a boundary that occurs in none of them.
  for (;;) {
    bool clash = false;
    for (const std::string* c : contents) clash = clash || c->find(boundary) != std::string::npos;
    if (!clash) break;
    // Room for the eleven hex digits, padded with zeros, and the terminating null.
    char tail[16];
    std::snprintf(tail, sizeof tail, "%011llx", static_cast<unsigned long long>(random() & 0xFFFFFFFFFFFull));
    boundary = std::string(27, '-') + tail;
  }
  std::string body;
  for (const auto& [name, value] : data.params) field(body, boundary, name, value);
  field(body, boundary, "prod", data.product);
  field(body, boundary, "version", data.version);
  field(body, boundary, "usertext", data.user_text);
  field(body, boundary, "errortitle", data.error_title);
  field(body, boundary, "errortext", data.error_text);
  if (demo) file(body, boundary, "demofile", "error.dmo", *demo);
  // Only the dump's own name: its folder would tell the user's name.
  if (dump) file(body, boundary, "dumpfile", dump_name, *dump);
  // The two hyphens after the boundary mark the end of the whole form, not the start of another
  // part.
  body += "--" + boundary + "--\r\n";
  return body;
}

// Takes what lies between "//" and the next "/", "?" or "#"; a port stays in the result, so
// "//h:80/x" gives "h:80". Without "//" the text is read from its start.
std::string HostOfUrl(const std::string& url) {
  size_t start = url.find("//");
  start = start == std::string::npos ? 0 : start + 2;
  const size_t end = url.find_first_of("/?#", start);
  return url.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string BuildRequest(const SubmitData& data) {
  std::string demo, dump, boundary;
  // The path alone decides whether a part is sent: a file that cannot be read gives an empty part,
  // and the rest of the report still goes out.
  if (!data.demo_path.empty()) read_whole(data.demo_path, demo);
  if (!data.dump_path.empty()) read_whole(data.dump_path, dump);
  // The body has to be built before the headers, which need its boundary and its exact size in
  // bytes.
  const std::string body = BuildBody(data, data.demo_path.empty() ? nullptr : &demo,
                                     data.dump_path.empty() ? nullptr : &dump, boundary);
  std::string request = "POST /dumps/dump.php HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=" + boundary +
                        "\r\nUser-Agent: Mozilla/4.0 (compatible; fw)\r\n";
  request += "Host: " + HostOfUrl(data.host) + "\r\n";
  request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  request += "Connection: close\r\n";
  request += "\r\n";
  return request + body;
}

// ------------------------------------------------------------------ windows

std::vector<std::string> WindowSpec::Buttons() const {
  std::vector<std::string> out;
  for (const auto& c : controls)
    if (c.kind == Control::kButton) out.push_back(c.text);
  return out;
}

// The first match of any kind of control wins, so a caller that wants a button must check the
// kind. The pointer is into the window's own list and lasts only as long as that.
const Control* WindowSpec::Find(const std::string& text) const {
  for (const auto& c : controls)
    if (c.text == text) return &c;
  return nullptr;
}

// Converts points to pixels at 96 dpi; the 36 is half of 72 and rounds to the nearest. For 8
// points, 804 / 72 gives 11, so the result is -11. In Windows font calls a negative height means
// the character height without the internal leading.
int FontSpec::Height() const { return -((points * 96 + 36) / 72); }

FontSpec ReportFont(const std::string& which) {
  if (which == "small") return {"Tahoma", 8, 400};
  if (which == "bold") return {"Tahoma", 10, 700};
  if (which == "message") return {"Arial", 9, 700};
  // Any other name ends here, including the "report" used for the error text.
  return {"Courier New", 8, 400};
}

namespace {

Control text_box(const std::string& text, int x, int y, int w, int h, const char* font) {
  Control c;
  c.kind = Control::kText, c.text = text, c.x = x, c.y = y, c.width = w, c.height = h, c.font = font;
  return c;
}

Control edit_box(const std::string& text, int x, int y, int w, int h, const char* font, bool read_only) {
  Control c = text_box(text, x, y, w, h, font);
  c.kind = Control::kEdit, c.border = true, c.vscroll = true, c.read_only = read_only;
  return c;
}

Control button(const std::string& text, int x, int y, int w, int h, const char* font, bool enabled = true) {
  Control c = text_box(text, x, y, w, h, font);
  c.kind = Control::kButton, c.enabled = enabled;
  return c;
}

}  // namespace

WindowSpec FatalErrorWindow(const std::string& report, bool upload, bool has_app) {
  WindowSpec w;
  w.window_class = "SEHWindow", w.title = "Fatal Error!";
  w.x = 64, w.y = 64, w.width = 400, w.height = 300;
  w.controls.push_back(text_box(kIntroText, 8, 8, 384, 84, "message"));
  w.controls.push_back(edit_box(report, 8, 92, 384, 168, "report", true));
  if (upload) {
    // Both buttons share the 400 wide window with margins of 8: the first ends at 196, the second
    // runs from 204 to 392. Without an application the send button is shown but disabled, and
    // Press treats it as closing the window.
    w.controls.push_back(button("Send Report", 8, 268, 188, 24, "message", has_app));
    w.controls.push_back(button("Close Now", 204, 268, 188, 24, "message"));
  } else {
    w.controls.push_back(button("Close Now", 8, 268, 384, 24, "message"));
  }
  return w;
}

WindowSpec SubmitInfoWindow(bool has_app) {
  WindowSpec w;
  w.window_class = "SubmitInfoWindow", w.title = "Error Details";
  w.x = 80, w.y = 80, w.width = 400, w.height = 300;
  w.controls.push_back(text_box(kHelpText, 8, 8, 384, 84, "message"));
  Control user = edit_box("", 8, 92, 384, 168, "small", false);
  user.focus = true;
  w.controls.push_back(user);
  w.controls.push_back(button("Continue", 8, 268, 188, 24, "message", has_app));
  w.controls.push_back(button("Abort", 204, 268, 188, 24, "message"));
  return w;
}

WindowSpec ProgressWindow(int counter) {
  WindowSpec w;
  w.window_class = "SEHProgressWindow", w.title = "Submitting Report";
  w.x = 64, w.y = 64, w.width = 240, w.height = 64;
  w.controls.push_back(text_box(ProgressText(counter), 24, 10, 224, 24, "bold"));
  w.controls.push_back(button("Abort", 72, 36, 96, 22, "small"));
  return w;
}

std::string ProgressText(int counter) {
  std::string text = "Please Wait";
  // The dots start over every ten counts, so 13 shows three. In C++ the remainder of a negative
  // number is negative, hence the correction: -3 becomes 7.
  int dots = counter % 10;
  if (dots < 0) dots += 10;
  for (int i = 0; i < dots; ++i) text += " .";
  return text;
}

// ------------------------------------------------------------------ script

ScriptedAnswers::ScriptedAnswers(const std::string& script) {
  // Each line is one answer, used in order. Lines starting with "text:" are taken out as the
  // user's text, where the last one wins, and empty lines are dropped, so neither uses up an
  // answer.
  std::istringstream in(script);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.compare(0, 5, "text:") == 0) {
      // One space after the colon is optional: "text: hi" and "text:hi" both give "hi".
      mUserText = line.substr(line.size() > 5 && line[5] == ' ' ? 6 : 5);
      continue;
    }
    if (!line.empty()) mLines.push_back(line);
  }
}

// A script that has run out gives empty answers, which close windows and decline a retry, so the
// flow does not wait for more.
std::string ScriptedAnswers::Next() { return mAt < mLines.size() ? mLines[mAt++] : std::string(); }

std::string ScriptedAnswers::Press(const WindowSpec& window) {
  const std::string answer = Next();
  // An empty answer matches the empty edit box of the details window, so finding a control is not
  // enough; the kind test below is needed as well.
  const Control* c = window.Find(answer);
  // A button that is not there, or is disabled, closes the window.
  return c && c->kind == Control::kButton && c->enabled ? answer : std::string();
}

bool ScriptedAnswers::Retry() { return Next() == "Retry"; }

// -------------------------------------------------------------------- flow

ReportFlow::ReportFlow(SubmitData data, bool has_app, HTTPTransfer& transfer, Answers& answers)
    : mData(std::move(data)), mHasApp(has_app), mTransfer(transfer), mAnswers(answers) {}

// The request is built anew for each attempt, so the files are read again. Requests and transfer
// ids each get one entry per attempt and stay in step.
void ReportFlow::Submit() {
  mRequests.push_back(BuildRequest(mData));
  mTransfer.SendRequest(mData.host, mRequests.back());
  mTransferIds.push_back(mTransfer.GetTransferId());
}

ReportFlow::Outcome ReportFlow::Run() {
  const WindowSpec fatal = FatalErrorWindow(mData.error_text, !mData.host.empty(), mHasApp);
  mShown.push_back(fatal.title);
  // Without a host the window has no such button, so a scripted run ends here and nothing is sent.
  if (mAnswers.Press(fatal) != "Send Report") return kClosed;
  const WindowSpec details = SubmitInfoWindow(mHasApp);
  mShown.push_back(details.title);
  if (mAnswers.Press(details) != "Continue") return kClosed;
  std::string text = mAnswers.UserText();
  if (text.size() > 8191) text.resize(8191);
  // Has to be stored before Submit, which builds the request from mData.
  mData.user_text = text;
  mShown.push_back(ProgressWindow(0).title);
  Submit();
  // Taken once before the loop, so the seconds passed to Progress go on counting through retries.
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(mPollMs));
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
    // Aborting does not leave the loop by itself; the result read below decides that.
    if (!mAnswers.Progress(static_cast<int>(seconds))) mTransfer.Abort();
    mTransfer.UpdateStatus();
    const int32_t result = mTransfer.GetResult();
    if (result == HTTPTransfer::kIdle || result == HTTPTransfer::kInProgress) continue;
    if (result == HTTPTransfer::kDone) return kSent;
    if (result == HTTPTransfer::kAborted) return kAborted;
    // Results other than the four tested above end up here as a failed connection. The transfer is
    // reset before the question, so that happens even if the user gives up.
    mTransfer.Reset();
    mShown.push_back("Connection Failed");
    if (!mAnswers.Retry()) return kGaveUp;
    Submit();
  }
}

}  // namespace CrashHandler
}  // namespace Pax
