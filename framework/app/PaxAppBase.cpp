/*
 * Runs the life of one application object: it builds the renderer, widgets, sound and windows,
 * drives the update and draw loop, and takes everything down again. Window messages enter through
 * WindowProc(), which answers some at once and queues input for DispatchOne(), so that input acts
 * at one fixed point of the loop and can be recorded in a demo. Process() turns elapsed time into
 * widget updates, and DrawDirtyStuff() draws and presents the result. Init() must come before
 * Start(), which blocks until mShutdown is set. A second thread moves the drawn cursor and shares
 * the atomic members, so it has to end before the renderer and widgets are deleted.
 */
#include "framework/app/PaxAppBase.h"
#include "framework/graphics/Font.h"

#include "framework/app/CrashHandler.h"
#include "framework/diag/ErrorBox.h"

#include <algorithm>
#include <sys/syscall.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <numeric>

#include "corva/Log.h"
#include "corva/Profiler.h"
#include "corva/Rand.h"
#include "framework/app/Cursors.h"
#include "framework/app/Utf16.h"
#include "framework/d3d/D3DInterface.h"
#include "framework/d3d/D3dImages.h"
#include "framework/graphics/CursorDrawer.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/ImageResources.h"
#include "framework/graphics/MainThread.h"
#include "framework/fonts/FontResources.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/media/Sound.h"
#include "framework/media/VideoTextures.h"
#include "framework/pak/PakInterface.h"
#include "framework/util/Buffer.h"
#include "framework/resource/ResourceManager.h"
#include "framework/util/StringUtil.h"
#include "framework/util/Utils.h"
#include "framework/widgets/WidgetManager.h"
#include "framework/widgets/WidgetsFaderEffect.h"
#include "platform/Debugger.h"
#include "platform/Files.h"
#include "platform/window/Sdl.h"
#include "platform/window/SingleInstance.h"
#include "resources/ResourceManager.h"
#include "animation/a3d/ResourceA3d.h"
#include "corva/fw/ResourceSound.h"
#include "corva/fw/DemoValues.h"

#ifndef CORVA_PRODUCT_VERSION
#define CORVA_PRODUCT_VERSION ""
#endif

namespace Pax {

using platform::Msg;

namespace {
// Set by the constructor and cleared by the destructor; atomic because GetApp() may be asked from
// a thread other than the one that builds or destroys the application.
std::atomic<PaxAppBase*> the_app{nullptr};
int d3d_failure_count = 0;  // consecutive failures to start the renderer
uint32_t monitor_power_time = 0;
bool monitor_power_seen = false;

platform::WindowSystem& ws() { return platform::window_system(); }

void debug_line(const std::string& text) { platform::debug_output(text.data(), text.size()); }

// Widens one byte to one UTF-16 unit, so it suits ASCII text and does not decode UTF-8. The cast
// to unsigned char stops sign extension: byte 0xE9 becomes 0x00E9, not 0xFFE9.
std::u16string to_u16(const char* ascii) {
  std::u16string out;
  while (*ascii) out.push_back(char16_t(static_cast<unsigned char>(*ascii++)));
  return out;
}
}  // namespace

// An early end (a second copy, an unreadable demo) runs no destructors of the
// half-made process: the output is flushed and the process ends.
void (*PaxAppBase::sEndProcess)(int code) = [](int code) {
  // _Exit() need not write out buffered stdio data, so without this flush the message printed just
  // before the end could be lost.
  std::fflush(nullptr);
  std::_Exit(code);
};

PaxAppBase* GetApp() { return the_app.load(); }

// Fills both points in screen coordinates whatever the answer is. Asking for the window at the
// cursor makes a foreign window lying over ours count as outside. The right and bottom edges are
// excluded: with the origin at 100 and a width of 800, x = 899 is inside and 900 is not.
bool PaxAppBase::CursorInClient(platform::Point& cursor, platform::Point& origin) {
  const platform::WindowId main = mMainWindow.load();
  cursor = ws().cursor_pos();
  origin = ws().client_origin(main);
  return ws().window_at(cursor) == main && cursor.x >= origin.x && cursor.y >= origin.y &&
         cursor.x < origin.x + mD3DInterface->mWindowWidth && cursor.y < origin.y + mD3DInterface->mWindowHeight;
}


// Reduces the pair by its greatest common divisor, found with Euclid's algorithm. For 1024 and 768
// the pair (x, y) runs (1024, 768), (768, 256), (256, 0), so the divisor is 256 and the ratio 4 to
// 3. Reduced ratios can be compared member by member, as IsWideAspect() does.
void AspectRatio::Set(int a, int b) {
  int x = a, y = b;
  while (y != 0) {
    const int t = x % y;
    x = y;
    y = t;
  }
  // Two zeros leave x at 0; dividing by 1 instead keeps the ratio 0 to 0 without a division by
  // zero.
  const int g = x == 0 ? 1 : x;
  mNumerator = a / g;
  mDenominator = b / g;
}

// ---------------------------------------------------------------------------
// Construction, Init, Start, Shutdown, destruction.

PaxAppBase::PaxAppBase() {
  // GetApp() answers from here on, while the members below are still being made.
  the_app.store(this);
  SetAppHost(this);
  ImageLib::LoadJ2KCodec();
  InstallVideoTextures();  // animation maps play their videos
  const std::string exe = platform::executable_path();
  mProductVersion = GetProductVersion(exe);
  mProgramFolder = GetFileDirectory(exe);
  const uint32_t now = ws().time_ms();
  mLastPresentStart = now;
  mLastPresentEnd = now;
  mStartTick = now;
  const platform::Size screen = ws().screen_size();
  mScreenWidth = screen.width;
  mScreenHeight = screen.height;
  // Clamps a sum of two colour bytes without a branch: the sum is at most 510, so it fits the 512
  // entries, and 200 + 100 = 300 looks up 255.
  for (int i = 0; i < 512; ++i) mAdditiveTable[i] = static_cast<uint8_t>(i < 256 ? i : 255);
  mD3DInterface = new D3DInterface(this);
  mWidgetManager = new WidgetManager(this);
  mResourceManager = new ResourceManager(this);
  mTabletPC = false;
  // A fade drawn over the device's screen collects the widgets below it in a
  // render target of the device; without a ready device the fade falls back
  // to a memory image.
  BlackWidgetsFaderEffect::SetLayerMaker([this](int width, int height) -> std::shared_ptr<Image> {
    if (!mD3DInterface) return nullptr;
    auto layer = std::make_shared<RTImage>(mD3DInterface);
    layer->Create(width, height);
    if (!layer->GetRenderTargetTexture()) return nullptr;
    return layer;
  });
  // The crash report and the error box are there from the start.
  CrashHandler::SetApp(this);
  CrashHandler::Install();
  corva::fw::install_error_box();
}

PaxAppBase::~PaxAppBase() {
  // The layer maker holds a raw pointer to this object, so it goes before the members it would
  // use.
  BlackWidgetsFaderEffect::SetLayerMaker(nullptr);
  SharedTextureTable::Get().Clear();
  for (auto& drawer : mCursorDrawers) drawer.reset();
  // Must come before the deletes below, because it waits for the cursor thread, which uses the
  // renderer and the widget manager. If Shutdown() has run already, this only joins the thread.
  PaxAppBase::ShutdownSteps();
  WriteDemoFile();
  corva::fw::demo_values().recording = false;
  corva::fw::demo_values().playing = false;
  // Dialogs still shown are taken out of the tree and deleted with their buttons.
  for (auto& [id, dialog] : mDialogMap) {
    if (dialog->mParent) dialog->mParent->RemoveWidget(dialog);
    delete dialog;
  }
  mDialogMap.clear();
  mDialogList.clear();
  if (mInvisWindow) ws().destroy_window(mInvisWindow);
  mInvisWindow = 0;
  // The recorded depth no longer matters here; whatever still waits is deleted now. RemoveDialog()
  // takes a dialog out of mDialogMap before queueing it, so a dialog is in one of the two places
  // and is not deleted twice.
  for (auto& [depth, widget] : mSafeDeleteList) delete widget;
  mSafeDeleteList.clear();
  delete mWidgetManager;
  mWidgetManager = nullptr;
  delete mResourceManager;
  mResourceManager = nullptr;
  delete mTypedResourceManager;
  mTypedResourceManager = nullptr;
  {
    // Images that outlive the application no longer report to it.
    std::lock_guard<CriticalSection> l(mD3DInterface->GetCriticalSection());
    for (MemoryImage* image : mMemoryImageSet) image->mApp = nullptr;
    mMemoryImageSet.clear();
  }
  delete mD3DInterface;
  // RemoveMemoryImage() and FreeImageDeviceData() test this pointer, so an image destroyed later
  // finds null and leaves the dead renderer alone.
  mD3DInterface = nullptr;
  delete mMusicInterface;
  mMusicInterface = nullptr;
  delete mSoundManager;
  mSoundManager = nullptr;
  if (mMainWindow.load()) ws().destroy_window(mMainWindow.load());
  mMainWindow.store(0);
  if (GetAppHost() == this) SetAppHost(nullptr);
  // The exchange writes the value it found into its first argument when it fails, so it needs a
  // local variable. It clears the_app only if it still names this object; an application made in
  // the meantime keeps its entry.
  PaxAppBase* self = this;
  the_app.compare_exchange_strong(self, nullptr);
  // A crash after this point has no application object to ask.
  if (CrashHandler::GetApp() == this) CrashHandler::SetApp(nullptr);
  mSingleInstance.reset();
}

// Binds the application to the calling thread, which becomes the main thread. The order carries
// meaning: settings are read before the command line, and a demo is opened before any window
// exists, since playback decides how the main window is made. On a failed start it returns early
// with mInitialized still false.
void PaxAppBase::Init() {
  mMainThreadId = static_cast<uint32_t>(syscall(SYS_gettid));
  SetMainThread();
  if (mShutdown.load()) return;
  CreateResourceManager();
  RegisterResourceLoaders();
  ReadRegistrySettings();
  if (IsVistaOrLater()) {
    const std::string base = platform::app_data_folder();
    if (!base.empty()) {
      std::string folder = RemoveTrailingSlash(base) + "/";
      if (!mCompanyName.empty()) folder += mCompanyName + "/";
      if (!mProductName.empty()) folder += mProductName + "/";
      SetAppDataFolder(folder);
      // A leading slash, a colon in second place or a backslash in third place marks a full path.
      // A bare "run.dmo" therefore gets the data folder put in front of it, while "C:run.dmo"
      // stays as it is.
      const bool absolute = (!mDemoFileName.empty() && mDemoFileName[0] == '/') ||
                            (mDemoFileName.size() > 1 && mDemoFileName[1] == ':') ||
                            (mDemoFileName.size() > 2 && mDemoFileName[2] == '\\');
      if (!absolute) mDemoFileName = GetAppDataFolder() + mDemoFileName;
    }
  }
  if (!mCommandLineParsed) {
    // These are the defaults; they are set before parsing so that what the command line decides
    // replaces them.
    mRecordingDemo = true;
    mPlayingDemo.store(false);
    ParseCommandLine();
  }
  corva::fw::demo_values().recording = IsRecording();
  corva::fw::demo_values().playing = IsPlaying();
  // Several screen saver copies may run at once; with the flag off, HandleAlreadyRunning() returns
  // without ending the process.
  if (mScreenSaverMode) mOnlyOneInstance = false;
  // HandleChangeDir() may take over the change by returning true. This step comes before main.pak
  // is added, because that name is relative.
  if (!HandleChangeDir(mProgramFolder) && !mProgramFolder.empty()) {
    if (chdir(mProgramFolder.c_str()) != 0) {
      // The working folder stays; files are then looked up from there.
    }
  }
  if (auto* pak = paklib::GetPakInterface()) pak->AddPakFile("main.pak");
  mNotifyMessage = Msg::notify;
  mSingleInstance.reset(new platform::SingleInstance(mProductName));
  // A failed acquire means another copy holds the name. HandleAlreadyRunning() ends this process
  // if one copy is the limit; otherwise it returns and the start goes on.
  if (!mSingleInstance->acquire()) HandleAlreadyRunning();
  // Every run takes its seed from the clock, a recording run too: the demo
  // stores the seed, so playback still repeats the run.
  mRandomSeed = ws().time_ms();
  SeedRandom(mRandomSeed);
  corva::srand(mRandomSeed);
  if (mPlayingDemo.load()) {
    std::string error;
    // The first record is the screen mode the recording started with. An
    // unreadable or damaged demo ends the run as an error before anything
    // of the player's is read or written.
    if (!ReadDemoFile(error) || !ReadDemoStart(error)) {
      ShowErrorPopup(error);
      sEndProcess(1);
      // sEndProcess is a pointer that can be replaced, and a replacement may return; Init() must
      // then not go on with half a demo.
      return;
    }
  }
  platform::WindowDesc invis;
  invis.title = wide_to_u16(mTitle);
  invis.invisible = true;
  // This window outlives the main one, which is destroyed and remade at a mode change. Music is
  // tied to it below, so it needs no new window after a switch, unlike the sound manager, which
  // SwitchScreenMode() points at the new one.
  mInvisWindow = ws().create_window(invis);
  DefineCustomCursors();
  OnBeforeDisplay();
  CreateMainWindow();
  // CreateMainWindow() sets mShutdown when no renderer could be started in either mode; there is
  // then nothing to attach sound to.
  if (mShutdown.load()) return;
  // A manager that exists already is kept. With mNoSound the window passed is 0.
  if (!mSoundManager) mSoundManager = new DSoundManager(mNoSound ? 0 : mMainWindow.load(), mUseFMOD);
  // Volumes set before the manager existed were only stored in the members; setting them again
  // sends them to the new objects.
  SetSfxVolume(mSfxVolume);
  mMusicInterface = CreateMusicInterface(mInvisWindow);
  SetMusicVolume(mMusicVolume);
  if (mScreenSaverMode) {
    // Kind 11 maps to no system cursor in UpdateCursor().
    mCursorKind = 11;
    UpdateCursor();
  }
  OnInitialized();
  mInitialized = true;
}

// The running copy reads the notice through poll() in UpdateAppStep(), and its
// HandleNotifyMessage() brings its window forward. The exit code is 0, since handing over to the
// other copy is not an error.
void PaxAppBase::HandleAlreadyRunning() {
  if (!mOnlyOneInstance) return;
  if (mSingleInstance) mSingleInstance->notify(0, 0);
  // No window comes up: the one line says why where the copy was started.
  std::fprintf(stderr, "%s is already running.\n", platform::utf16_to_utf8(wide_to_u16(mTitle)).c_str());
  sEndProcess(0);
}

// Type 0 asks for the window to come forward; other types are ignored. Only a minimized window is
// restored, so that a window in another state keeps it.
void PaxAppBase::HandleNotifyMessage(uint32_t type, uint32_t) {
  if (type != 0) return;
  const platform::WindowId main = mMainWindow.load();
  if (!main) return;
  if (ws().placement(main).state == platform::Show::minimize) ws().show_window(main, platform::Show::restore);
  ws().set_foreground(main);
}

// Blocks in the main loop until shutdown, then prints the run's statistics and writes the
// settings. It returns at once if Init() ended in a shutdown.
void PaxAppBase::Start() {
  if (mShutdown.load()) return;
  if (!mCursorThreadRunning.load()) {
    // Set here rather than in the thread, so it is already true if ShutdownSteps() starts waiting
    // before the thread has run. The thread clears it as its last act.
    mCursorThreadRunning.store(true);
    mCursorThread = std::thread(&PaxAppBase::RunCursorThread, this);
  }
  ws().show_window(mMainWindow.load(), platform::Show::show);
  ws().set_foreground(mMainWindow.load());
  const uint32_t t0 = ws().time_ms();
  mRunning = true;
  mLastInputTick = t0;
  // Starting from the present keeps the first timer message from seeing a gap above 500 ms and
  // taking it for a stall.
  mLastTimerTick = t0;
  RunMainLoop();
  ProcessSafeDeleteList();
  mRunning = false;
  // Unsigned subtraction gives the right span even if the 32-bit millisecond clock wraps around
  // once in between.
  const uint32_t elapsed = ws().time_ms() - t0;
  debug_line(FormatString("Seconds       = %g\n", elapsed / 1000.0));
  debug_line(FormatString("Sleep Count   = %d\n", mSleepCount));
  debug_line(FormatString("Update Count  = %d\n", mUpdateCount));
  debug_line(FormatString("Draw Count    = %d\n", mDrawCount.load()));
  debug_line(FormatString("Draw Time     = %d\n", mDrawTime));
  debug_line(FormatString("Screen Blt    = %d\n", mScreenBltTime));
  // The rate is taken over time spent drawing, not over the whole run; the test keeps a run that
  // measured no such time from dividing by zero.
  if (mDrawTime + mScreenBltTime > 0)
    debug_line(FormatString("Avg FPS       = %d\n", mDrawCount.load() * 1000 / (mDrawTime + mScreenBltTime)));
  OnBeforeTerminate();
  WriteRegistrySettings();
}

void PaxAppBase::Shutdown() { ShutdownSteps(); }

void PaxAppBase::ShutdownSteps() {
  // The steps below run once. A later call, such as the destructor's after Shutdown(), only makes
  // sure that the cursor thread is joined.
  if (mShutdown.load()) {
    if (mCursorThread.joinable()) mCursorThread.join();
    return;
  }
  // Raised before anything is taken apart: the message loops, the main loop, Redraw() and the
  // cursor thread all test it. mExitToTop then makes the next UpdateAppStep() return false, which
  // unwinds nested loops.
  mShutdown.store(true);
  mExitToTop = true;
  OnShutdown();
  // Puts back the volumes saved for the playback, so they are in place again by the time the
  // settings are written further down.
  if (IsPlaying()) {
    SetMusicVolume(mSavedMusicVolume);
    SetSfxVolume(mSavedSfxVolume);
  }
  while (mCursorThreadRunning.load()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The thread looks at mShutdown about every 10 ms, so the wait is short. A finished thread must
  // still be joined, or destroying the std::thread object would terminate the program.
  if (mCursorThread.joinable()) mCursorThread.join();
  if (mMusicInterface) mMusicInterface->StopAllMusic();
  if (mMainWindow.load()) ws().show_window(mMainWindow.load(), platform::Show::hide);
  // A run that never read its settings would write its own defaults over the stored ones.
  if (mRegistryRead) WriteRegistrySettings();
  ImageLib::FreeJ2KCodec();
}

// ---------------------------------------------------------------------------
// Main loop.

void PaxAppBase::RunMainLoop() {
  while (!mShutdown.load()) {
    // Raising mExitToTop alone brings nested loops back to this point, where it is cleared and the
    // loop starts afresh; only mShutdown ends it.
    mExitToTop = false;
    UpdateApp();
  }
}

// Repeats steps until an update has run, and returns false when the loop is told to unwind. Only
// step mode 0 reports updates, so in the other step modes, or while a playback dialog stands, the
// loop goes on until mExitToTop is set.
bool PaxAppBase::UpdateApp() {
  for (;;) {
    bool updated = false;
    if (!UpdateAppStep(&updated)) return false;
    if (updated) return true;
  }
}

// Does one state's work per call: messages first, then PROCESS_1 for an update, PROCESS_2 for the
// extra and fractional updates, and DONE, which the next call turns back into messages. When no
// update is due, PROCESS_1 goes straight to drawing or sleeping. False means that mExitToTop was
// set.
bool PaxAppBase::UpdateAppStep(bool* updated) {
  corva::ProfileScope scope("PaxAppBase::UpdateAppStep");
  if (updated) *updated = false;
  if (mExitToTop) return false;
  if (mUpdateState == UPDATESTATE_DONE) mUpdateState = UPDATESTATE_MESSAGES;
  // Counts how deeply update steps are nested, for instance when a handler runs a loop of its own.
  // SafeDeleteWidget() stores this depth. The early return above comes before the increment, so
  // the two counts stay balanced.
  ++mUpdateDepth;
  if (mUpdateState == UPDATESTATE_MESSAGES) {
    corva::ProfileScope messages("PaxAppBase::UpdateAppStep.UPDATESTATE_MESSAGES");
    // Notices from other copies do not come through the window queue, so they are polled and
    // passed on as if they were messages to the main window.
    if (mSingleInstance && mMainWindow.load()) {
      uint32_t type = 0, parameter = 0;
      while (!mShutdown.load() && mSingleInstance->poll(type, parameter))
        WindowProc(mMainWindow.load(), mNotifyMessage, type, parameter);
    }
    platform::Message m;
    while (!mShutdown.load() && ws().peek_message(m)) WindowProc(m.window, m.msg, m.wparam, m.lparam);
    if (!mDemoDialogOpen) PlayDemoCommands();
    // With false the queue is worked off until it is empty, so an update does not start ahead of
    // input that has already arrived.
    if (!DispatchQueuedMessages(false)) mUpdateState = UPDATESTATE_PROCESS_1;
  } else if (mDemoDialogOpen) {
    // A playback dialog stands: no update runs, the screen is kept drawn.
    ws().sleep_ms(static_cast<uint32_t>(mFrameTime > 0 ? mFrameTime : 1));
    mUpdateState = UPDATESTATE_DONE;
    DrawDirtyStuff();
  } else {
    // Mode 0 runs normally, mode 2 holds the updates but keeps drawing, and mode 1 runs a single
    // update.
    switch (mStepMode) {
      case 0: {
        corva::ProfileScope process("PaxAppBase::UpdateAppStep.Process");
        const int count = mUpdateCount;
        Process(mAllowSleep);
        // The count is compared because the result of Process() does not say whether an update
        // ran.
        if (updated) *updated = mUpdateCount != count;
        break;
      }
      case 2: {
        corva::ProfileScope sleep("PaxAppBase::UpdateAppStep.Sleep");
        ws().sleep_ms(static_cast<uint32_t>(mFrameTime));
        mUpdateState = UPDATESTATE_DONE;
        DrawDirtyStuff();
        break;
      }
      case 1: {
        corva::ProfileScope update("PaxAppBase::UpdateAppStep.DoUpdateFrames");
        // Falls back to holding before the update runs, so one request gives one update. The state
        // stays as it is; the next step, now in mode 2, sets it to done.
        mStepMode = 2;
        DoUpdateFrames();
        DoFractionalUpdate(1.0f);
        DrawDirtyStuff();
        break;
      }
      default:
        break;
    }
  }
  --mUpdateDepth;
  return true;
}

// Adds the time since the last call to the update budget. The cap of 1000 ms means that a long
// stall is not followed by an endless run of updates to catch up. A last time of 0 means there is
// no earlier reading, so that call only starts the clock.
void PaxAppBase::UpdateTimeAccumulator() {
  const uint32_t now = ws().time_ms();
  if (mLastTime == 0) {
    mLastTime = now;
    return;
  }
  const uint32_t elapsed = now - mLastTime;
  mUpdateTimeAccumulator = std::min(mUpdateTimeAccumulator + elapsed * mUpdateMultiplier, 1000.0);
  mLastTime = now;
}

// Runs the fixed-step loop: an update when enough time has gathered, otherwise a draw if something
// was updated, otherwise a sleep. False means that it would have slept but was not allowed to.
bool PaxAppBase::Process(bool allow_sleep) {
  if (mUnfixedStep) return ProcessUnfixed(allow_sleep);
  corva::ProfileScope scope("PaxAppBase::Process");
  // When locked, presenting to the screen sets the pace, and the budget grows in DrawDirtyStuff()
  // instead of here. Playback, a skipped draw or a vertical sync found not to wait all fall back
  // to the clock.
  const bool locked = mFractionalUpdates && !IsPlaying() && !mLastDrawSkipped && !mVSyncBroken &&
                      (!mCreatedWindowed || mWaitForVSync);
  double period;
  float fraction;
  if (mFractionalUpdates) {
    // Example at speed 1 with mFrameTime 10 and mMaxFrameRate 60: a pass is due every 16.67 ms and
    // stands for 1000 / 600 = 1.667 updates. One runs in PROCESS_1; the remaining 0.667 gathers in
    // mFractionAccumulator.
    period = 1000.0 / mMaxFrameRate / mUpdateMultiplier;
    fraction = static_cast<float>(1000.0 / (double(mFrameTime) * mMaxFrameRate));
  } else {
    period = mFrameTime / mUpdateMultiplier;
    fraction = 1.0f;
  }
  mUpdateDelta = mFrameTime;

  // Jumping ahead in a demo: updates run back to back without waiting for the clock, with sound
  // muted and about one picture a second.
  if (IsPlaying() && (mUpdateCount < mDemoJumpTarget || mFastForward)) {
    // The flag keeps the mute to one per jump, so the single Unmute() after the jump balances it.
    if (!mMutedForDemoJump && !mSingleStepDemo) {
      mMutedForDemoJump = true;
      Mute(true);
    }
    if (!mJumpDrawTaken) {
      mJumpDrawTaken = true;
      mLastJumpDraw = ws().time_ms();
    }
    while (mUpdateCount < mDemoJumpTarget || mFastForward) {
      // Emptied for each update, so the time spent jumping does not come back as a backlog once
      // normal playback resumes.
      mUpdateTimeAccumulator = 0;
      mLastTime = ws().time_ms();
      const int count = mUpdateCount;
      if (DoUpdateFrames()) {
        mFractionAccumulator += fraction - 1;
        ProcessSafeDeleteList();
        while (mFractionAccumulator >= 1) {
          PlayDemoCommands();
          if (!DoUpdateFrames()) break;
          ProcessSafeDeleteList();
          mFractionAccumulator -= 1;
        }
        DoFractionalUpdate(fraction);
        ProcessSafeDeleteList();
      }
      if (mUpdateCount == count) return true;
      const uint32_t now = ws().time_ms();
      // Drawing for each update would slow the jump down, so a picture is due only after a second.
      // A single step skips that wait and draws right after its update.
      if (now - mLastJumpDraw < 1000 && !mSingleStepDemo) continue;
      mSingleStepDemo = false;
      mLastJumpDraw = now;
      DrawDirtyStuff();
      return true;
    }
  }
  // The jump is over. Sounds started while muted are stopped first; otherwise the rest of them
  // would be heard together when the volume returns.
  if (mMutedForDemoJump) {
    mMutedForDemoJump = false;
    if (mSoundManager) mSoundManager->StopAllSounds();
    Unmute(true);
  }

  // Written as a negated comparison so that a multiplier of 0, a negative one or NaN all count as
  // paused.
  if (mPaused || !(mUpdateMultiplier > 0)) {
    // While paused the step still ends, so the next one pumps messages and
    // the pause can be ended.
    mUpdateState = UPDATESTATE_DONE;
    ProcessSafeDeleteList();
    return true;
  }

  const uint32_t now = ws().time_ms();
  if (!locked) UpdateTimeAccumulator();

  if (mUpdateState == UPDATESTATE_PROCESS_1) {
    corva::ProfileScope state("PaxAppBase::Process.UPDATESTATE_PROCESS_1");
    ++mPassCount;
    // Limits the passes between two draws so that a slow machine still shows pictures. At speed 1
    // the limit is 10: passes 1 to 9 may update, and the tenth goes on to drawing, which sets the
    // count back to 0.
    if (mPassCount < std::ceil(mUpdateMultiplier * 10)) {
      bool no_threshold = false;
      double threshold = period;
      // Under the lock the first update after a draw needs no time check, since the present has
      // already waited. Further ones before the next draw need three quarters of a period, cut to
      // whole milliseconds: 16.67 gives 12.
      if (locked && !mUpdatedSinceDraw) no_threshold = true;
      else if (locked) threshold = static_cast<int>(period * 0.75);
      if (no_threshold || mUpdateTimeAccumulator >= threshold) {
        if (!IsPlaying() && mUpdateMultiplier == 1.0) {
          // Checks whether presenting really waits for the screen. With mFrameTime 10, n is 1009 /
          // 10 = 100 passes, which should take about a second or more. Three batches in a row done
          // within 800 ms each set mVSyncBroken, and the clock paces the loop from then on. One
          // slower batch starts the count again.
          const int n = (mFrameTime + 999) / mFrameTime;
          if (++mUpdatesSinceCheck >= n) {
            if (now - mLastCheckTime > 800) {
              mFastCheckCount = 0;
            } else if (++mFastCheckCount >= 3) {
              mVSyncBroken = true;
            }
            mLastCheckTime = now;
            mUpdatesSinceCheck = 0;
          }
        }
        // During playback the update is refused while a record is due; the state then stays, and
        // this step is tried again until the pass limit lets the loop move on.
        if (DoUpdateFrames()) mUpdateState = UPDATESTATE_PROCESS_2;
        mUpdatedSinceDraw = true;
        ProcessSafeDeleteList();
        return true;
      }
    }
  } else if (mUpdateState == UPDATESTATE_PROCESS_2) {
    corva::ProfileScope state("PaxAppBase::Process.UPDATESTATE_PROCESS_2");
    mUpdateState = UPDATESTATE_DONE;
    // Continuing with a fraction of 1.667 from an empty accumulator: the first pass leaves 0.667
    // and runs nothing extra; the second reaches 1.333, runs one extra update and keeps 0.333. Two
    // frames thus get three updates.
    mFractionAccumulator += fraction - 1;
    ProcessSafeDeleteList();
    while (mFractionAccumulator >= 1) {
      PlayDemoCommands();
      ++mPassCount;
      // Leaves before the subtraction, so an extra update refused by the playback stays owed.
      if (!DoUpdateFrames()) break;
      ProcessSafeDeleteList();
      mFractionAccumulator -= 1;
    }
    DoFractionalUpdate(fraction);
    ProcessSafeDeleteList();
    // Under the lock an update may run before its time has gathered, so the budget is held at 0 or
    // above. On the clock an update needed at least a full period, so the plain subtraction cannot
    // go below 0.
    if (locked) mUpdateTimeAccumulator = std::max(mUpdateTimeAccumulator - period - 0.2f, 0.0);
    else mUpdateTimeAccumulator -= period;
    ProcessSafeDeleteList();
    return true;
  }

  mUpdateState = UPDATESTATE_DONE;
  mPassCount = 0;
  // DrawDirtyStuff() clears mUpdatedSinceDraw, so after one draw without a new update the loop
  // comes to the sleep below instead of drawing again.
  if (mUpdatedSinceDraw) {
    DrawDirtyStuff();
  } else {
    // A rest below a whole millisecond still sleeps one: with fractional
    // periods (1000 / 60 ms) the rest is often a fraction, and a clock that
    // only sleeping moves (the headless one) would otherwise never reach the
    // next update; elsewhere it spares a busy wait. The accumulator keeps
    // the time slept past the period for the next update.
    const double rest = period - mUpdateTimeAccumulator;
    // A rest of 6.67 sleeps 6 and a rest of 0.4 sleeps 1; a budget that already covers the period
    // does not sleep.
    const int ms = rest > 0 ? std::max(1, static_cast<int>(rest)) : 0;
    if (ms > 0) {
      if (!allow_sleep) return false;
      corva::ProfileScope sleep("PaxAppBase::Process.Sleep");
      ++mSleepCount;
      ws().sleep_ms(static_cast<uint32_t>(ms));
    }
  }
  ProcessSafeDeleteList();
  return true;
}

// The variable-step loop: one update takes all the time gathered so far as its length and is
// followed by a draw. It sleeps a millisecond at a time until the interval given by mMaxFrameRate
// has passed.
bool PaxAppBase::ProcessUnfixed(bool allow_sleep) {
  corva::ProfileScope scope("PaxAppBase::ProcessUnfixed");
  UpdateTimeAccumulator();
  mUpdateState = UPDATESTATE_DONE;
  if (allow_sleep && mUpdateTimeAccumulator < 1000.0 / mMaxFrameRate) {
    corva::ProfileScope sleep("PaxAppBase::ProcessUnfixed.Sleep");
    ++mSleepCount;
    ws().sleep_ms(1);
    return true;
  }
  if (DemoCannotAdvance()) {
    RefuseDemo(StuckDemoText());
    return false;
  }
  // Only whole milliseconds are handed out: with 16.7 gathered the update gets 16, and 0.7 stays
  // for the next. In playback the length is not taken from the clock, so the recorded one holds.
  if (!IsPlaying()) mUpdateDelta = static_cast<int>(mUpdateTimeAccumulator);
  // Written ahead of the update it belongs to, so that a playback can know the length before it
  // runs that update.
  if (IsRecording()) {
    WriteDemoCommand(23);
    mDemoBuffer.WriteLong(mUpdateDelta);
  }
  // Taken off before the pause is tested, so paused time is used up and does not arrive as one
  // large step afterwards.
  mUpdateTimeAccumulator -= mUpdateDelta;
  if (!mPaused && mUpdateDelta > 0 && DoUpdateFrames()) {
    const bool skip = (IsPlaying() && ws().key_held(platform::key::shift)) || mShutdown.load();
    if (!skip) DrawDirtyStuff();
  }
  ProcessSafeDeleteList();
  return true;
}

// Runs one update and returns true, or returns false if a playback has to read another record
// first. Callers must not count an update as done on false.
bool PaxAppBase::DoUpdateFrames() {
  if (IsPlaying()) {
    if (mUpdateCount == mLastRecordUpdate) {
      // A record of this update is still due, unless the stream has ended
      // with this update's own record: the recording's last update then
      // runs, with its recorded delta, and the playback is over.
      if (!(mDemoUpdateRecordRead && DemoStreamDone())) return false;
      UpdateFrames();
      EndDemoPlayback();
      return true;
    }
    UpdateFrames();
    return true;
  }
  // Puts a record in the demo for each update, which keeps the input records around it in their
  // place.
  if (IsRecording()) WriteDemoCommand(9);
  UpdateFrames();
  return true;
}

void PaxAppBase::UpdateFrames() {
  corva::ProfileScope scope("UpdateFrames()");
  // Counted first, so code running inside the update already sees its number. A minimized window
  // skips the widgets but still counts, and its music and sounds go on.
  ++mUpdateCount;
  // Image reloads seen by other threads rewrite their bits here.
  RunMainThreadTasks();
  if (!mMinimized && mWidgetManager && mWidgetManager->UpdateFrame()) ++mWidgetUpdateCount;
  if (mMusicInterface) mMusicInterface->Update();
  if (mSoundManager) mSoundManager->Update();
}

void PaxAppBase::DoFractionalUpdate(float fraction) {
  if (mFractionalUpdates && !mMinimized && mWidgetManager) mWidgetManager->UpdateFrameSmooth(fraction);
}

// Draws what is dirty and presents it; returns false if nothing was presented. The paired
// AdjustRandomDepth() calls enclose the whole method, so a new way out needs the closing call too.
bool PaxAppBase::DrawDirtyStuff() {
  corva::ProfileScope scope("PaxAppBase::DrawDirtyStuff");
  AdjustRandomDepth(false);
  const uint32_t start = ws().time_ms();
  // While this is set, Redraw() does nothing, so a call made from drawing code cannot present a
  // half-drawn frame. It has to be cleared before the Redraw() below.
  mDrawing = true;
  ++mDirtyDrawCount;
  ResetFrameStats();
  if (mShowFPS) {
    if (mShowFPSMode == 0) DrawDebugOverlay();
    else if (mWidgetManager) DrawMousePosOverlay(mWidgetManager->mLastMouseX, mWidgetManager->mLastMouseY);
  }
  bool drew = mWidgetManager && mWidgetManager->DrawScreen();
  // The last present left the back buffer cleared: a present that is due
  // with nothing drawn (once a second, or for the cursor) would show black,
  // so the whole screen is drawn again for it.
  if (!drew && mWidgetManager && (start - mLastPresentStart >= 1000 || mCursorChanged)) {
    mWidgetManager->MarkAllDirty();
    drew = mWidgetManager->DrawScreen();
  }
  if (drew) {
    DrawOverlayOnScreen();
    // The device zeroes its statistics when a scene begins: what it holds
    // now is this frame's.
    if (corva::g::d3d::Device* d = mD3DInterface ? mD3DInterface->GetDevice() : nullptr)
      UpdateFrameStats(d->triangles, d->render_state_calls + d->stage_state_calls + d->sampler_state_calls,
                       mFrameVP8Time, d->draw_calls);
  }
  mDrawing = false;
  if (!drew && start - mLastPresentStart < 1000 && !mCursorChanged) {
    // Without a present nothing waits for the screen, so this switches the next Process() from the
    // lock to the clock. Otherwise the updates would run unpaced.
    mLastDrawSkipped = true;
    mUpdatedSinceDraw = false;
    AdjustRandomDepth(true);
    return false;
  }
  mDrawCount.fetch_add(1);
  mLastDrawSkipped = false;
  mDrawTime += static_cast<int>(ws().time_ms() - start);
  mLastPresentStart = ws().time_ms();
  // During playback the cursor is drawn where the played input has put it
  // by this frame, not where the cursor thread last put it on its own
  // clock: the frames of a playback repeat pixel for pixel.
  if (IsPlaying() && mD3DInterface) mD3DInterface->SetCursorPosition(mDemoMouseX.load(), mDemoMouseY.load());
  Redraw(nullptr);
  // Counts the time spent waiting in the present. Under the lock Process() does not read the clock
  // itself, so this is where its budget grows.
  UpdateTimeAccumulator();
  mScreenBltTime = static_cast<int>(ws().time_ms() - mLastPresentStart);
  mLastPresentEnd = ws().time_ms();
  mUpdatedSinceDraw = false;
  mCursorChanged = false;
  AdjustRandomDepth(true);
  return true;
}

// The rectangle is ignored and the whole picture is presented. mPresentCount counts successful
// presents only, whereas mDrawCount also counts failed attempts.
void PaxAppBase::Redraw(const Rect*) {
  corva::ProfileScope scope("PaxAppBase::Redraw");
  if (mDrawing || mShutdown.load() || !mD3DInterface) return;
  if (mD3DInterface->Present()) ++mPresentCount;
}

// Puts off the delete, so a widget may be given up from inside its own handler.
// ProcessSafeDeleteList() explains the depth.
void PaxAppBase::SafeDeleteWidget(Widget* widget) { mSafeDeleteList.emplace_back(mUpdateDepth, widget); }

// ---------------------------------------------------------------------------
// Dialogs.

void PaxAppBase::AddDialog(int id, Dialog* dialog) {
  if (!dialog) return;
  // An id names one dialog at a time; an older one with this id is closed and queued for deletion.
  RemoveDialog(id);
  if (dialog->mWidth == 0) {
    // A dialog without a size gets half the window's width, its preferred
    // height, centred across and a fifth of the way down.
    const int width = mWidth / 2;
    // In an 800 by 600 game area this gives a width of 400 at x = 200, y = 120.
    dialog->Resize((mWidth - width) / 2, mHeight / 5, width, dialog->GetPreferredHeight(width));
  }
  // From here on the application owns the dialog, until RemoveDialog() or the destructor gives it
  // up.
  mDialogMap[id] = dialog;
  mDialogList.push_back(dialog);
  mWidgetManager->AddWidget(dialog);
  if (dialog->IsModal()) {
    mWidgetManager->PushBaseModal(dialog);
    OnModalOpen();
  }
}

bool PaxAppBase::RemoveDialog(int id) { return RemoveDialog(id, true, true); }

bool PaxAppBase::RemoveDialog(Dialog* dialog) { return dialog && RemoveDialog(dialog->mId); }

// Takes the dialog out of the map, the list and, if asked, the widget tree. With delete_widget
// false the caller becomes its owner. Returns false for an id that is not open.
bool PaxAppBase::RemoveDialog(int id, bool remove_widget, bool delete_widget) {
  auto it = mDialogMap.find(id);
  if (it == mDialogMap.end()) return false;
  Dialog* dialog = it->second;
  // A dialog closed without an answer gets the result 0, so a closed one no longer shows
  // kNoResult.
  if (dialog->mResult == Dialog::kNoResult) dialog->SetResult(0);
  auto pos = std::find(mDialogList.begin(), mDialogList.end(), dialog);
  if (pos != mDialogList.end()) mDialogList.erase(pos);
  mDialogMap.erase(it);
  // Deleting implies removing, whatever remove_widget says; the tree would otherwise keep a
  // pointer to a dead dialog.
  if ((remove_widget || delete_widget) && dialog->mParent) dialog->mParent->RemoveWidget(dialog);
  if (dialog->IsModal()) {
    OnModalClose();
    mWidgetManager->PopBaseModal(dialog);
  }
  // Queued rather than deleted at once, because the call may come from a button of this very
  // dialog.
  if (delete_widget) SafeDeleteWidget(dialog);
  return true;
}

void PaxAppBase::AddDialog(Dialog* dialog) {
  if (dialog) AddDialog(dialog->mId, dialog);
}

Dialog* PaxAppBase::GetDialog(int id) {
  auto it = mDialogMap.find(id);
  return it == mDialogMap.end() ? nullptr : it->second;
}

Dialog* PaxAppBase::MakeDialog(int id, bool modal, const std::wstring& header, const std::wstring& lines,
                               const std::wstring& footer, int button_mode) {
  return new Dialog(nullptr, nullptr, id, modal, header, lines, footer, button_mode);
}

// The old dialog with this id is closed before the new one is made. The pointer returned stays
// owned by the application and is valid only until the dialog is removed.
Dialog* PaxAppBase::ShowDialog(int id, bool modal, const std::wstring& header, const std::wstring& lines,
                               const std::wstring& footer, int button_mode) {
  RemoveDialog(id);
  Dialog* dialog = MakeDialog(id, modal, header, lines, footer, button_mode);
  AddDialog(id, dialog);
  return dialog;
}

// Turns dialog buttons into application button ids: for dialog 5, yes arrives as 2005 and no as
// 3005. Other buttons are not passed on. Ids of ordinary buttons have to stay clear of these
// ranges.
void PaxAppBase::OnDialogButtonPress(int dialog_id, int button_id) {
  if (button_id == Dialog::ID_YES) OnButtonPress(dialog_id + 2000);
  else if (button_id == Dialog::ID_NO) OnButtonPress(dialog_id + 3000);
}

void PaxAppBase::OnDialogButtonDepress(int dialog_id, int button_id) {
  if (button_id == Dialog::ID_YES) OnButtonDepress(dialog_id + 2000);
  else if (button_id == Dialog::ID_NO) OnButtonDepress(dialog_id + 3000);
}

// Deletes the widgets whose handlers have surely returned. A widget queued at depth 1 by a handler
// that then runs a nested loop is kept while the depth is 2, since 1 >= 2 fails, and goes once the
// loop is back at depth 1.
void PaxAppBase::ProcessSafeDeleteList() {
  corva::ProfileScope scope("PaxAppBase::ProcessSafeDeleteList");
  AdjustRandomDepth(false);
  for (auto it = mSafeDeleteList.begin(); it != mSafeDeleteList.end();) {
    if (it->first >= mUpdateDepth) {
      Widget* widget = it->second;
      // Taken off the list before the delete, so the list does not hold a pointer to a widget
      // being destroyed.
      it = mSafeDeleteList.erase(it);
      delete widget;
    } else {
      ++it;
    }
  }
  AdjustRandomDepth(true);
}

// Moves the drawn cursor about every 10 ms on its own thread, so it keeps following the mouse
// while an update takes long. The position is set only when it differs from the current one.
void PaxAppBase::RunCursorThread(PaxAppBase* app) {
  int last_x = 0, last_y = 0;
  while (!app->mShutdown.load()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Shutdown may have begun during the sleep; this second look ends the thread before it touches
    // the window or the renderer again.
    if (app->mShutdown.load()) break;
    int x, y;
    if (app->IsPlaying()) {
      x = app->mDemoMouseX.load();
      y = app->mDemoMouseY.load();
    } else {
      const platform::WindowId main = app->mMainWindow.load();
      // The window id is 0 for a moment while CreateMainWindow() replaces the window.
      if (!main) continue;
      const platform::Point p = ws().cursor_in_client(main);
      x = p.x;
      y = p.y;
      app->mWidgetManager->PhysicalToVirtual(x, y);
    }
    int prev_x = last_x, prev_y = last_y;
    // Once frames are drawn, the renderer's own position is the one to compare with, because
    // DrawDirtyStuff() also sets it during playback.
    if (app->mDrawCount.load() > 0) {
      prev_x = app->mD3DInterface->mCursorX.load();
      prev_y = app->mD3DInterface->mCursorY.load();
    }
    if (x != prev_x || y != prev_y) {
      app->mD3DInterface->SetCursorPosition(x, y);
      last_x = x;
      last_y = y;
    }
  }
  // Must stay the last access to the application: ShutdownSteps() waits for it and then goes on
  // taking things apart.
  app->mCursorThreadRunning.store(false);
}

// ---------------------------------------------------------------------------
// Main window.

void PaxAppBase::CreateMainWindow() {
  // Serves both the first start and mode changes. The widget manager's image belongs to the old
  // screen, so it is dropped here and set again once the new device is up.
  if (mMainWindow.load()) {
    ws().destroy_window(mMainWindow.load());
    mMainWindow.store(0);
    mWidgetManager->mImage = nullptr;
  }
  const platform::Size screen = ws().screen_size();
  mScreenWidth = screen.width;
  mScreenHeight = screen.height;
  // An earlier call with a centred area shrank mWidth and mHeight and kept the full size here.
  // Putting it back first lets the area be turned off, or worked out anew, without shrinking
  // twice.
  if (mSavedWindowWidth > 0) {
    mWidth = mSavedWindowWidth;
    mSavedWindowWidth = 0;
  }
  if (mSavedWindowHeight > 0) {
    mHeight = mSavedWindowHeight;
    mSavedWindowHeight = 0;
  }
  mAreaOffsetX = mAreaOffsetY = 0;
  // A requested area of 800 by 600 in a 1024 by 768 window gets offsets 112 and 84. mWidth and
  // mHeight become the area's size, and the full size is saved for the next call.
  if (mRequestedAreaWidth > 0 && mRequestedAreaHeight > 0 && mCenterArea) {
    mAreaOffsetX = (mWidth - mRequestedAreaWidth) / 2;
    mAreaOffsetY = (mHeight - mRequestedAreaHeight) / 2;
    mSavedWindowWidth = mWidth;
    mSavedWindowHeight = mHeight;
    mWidth = mRequestedAreaWidth;
    mHeight = mRequestedAreaHeight;
  }
  platform::WindowDesc desc;
  desc.title = wide_to_u16(mTitle);
  if (mIsWindowed || IsPlaying()) {
    desc.windowed = true;
    desc.maximize_box = mMaximizeBox;
    // The window keeps its full size; the game area sits inside it.
    const int window_w = GetWindowWidth(), window_h = GetWindowHeight();
    const platform::Rect work = ws().work_area();
    int x = 64, y = 64;
    if (mPreferredX != -1) {
      x = mPreferredX;
      y = mPreferredY;
    }
    // Keeps the window 4 pixels inside the work area. The right and bottom limits come last and so
    // have the final say: with the area ending at 1920 and a window 800 wide, x is at most 1116.
    if (x < work.left + 4) x = work.left + 4;
    if (y < work.top + 4) y = work.top + 4;
    if (x + window_w >= work.right - 4) x = work.right - 4 - window_w;
    if (y + window_h >= work.bottom - 4) y = work.bottom - 4 - window_h;
    // Without a remembered place the value worked out above is replaced: centred across, and with
    // 0.382 of the free height on top. With 1040 pixels of height and a window of 600, that is 168
    // pixels down.
    if (mPreferredX == -1) {
      x = work.left + (work.right - work.left - window_w) / 2;
      y = work.top + static_cast<int>(0.382 * (work.bottom - work.top - window_h));
    }
    desc.x = x;
    desc.y = y;
    desc.width = window_w;
    desc.height = window_h;
    mMainWindow.store(ws().create_window(desc));
    mCreatedWindowed = true;
  } else {
    desc.windowed = false;
    desc.width = mScreenWidth;
    desc.height = mScreenHeight;
    mMainWindow.store(ws().create_window(desc));
    mCreatedWindowed = false;
  }

  // Images hold data belonging to the current device, so it is dropped while that device still
  // exists, and only then is the device released.
  FreeAllImagesDeviceBuffers();
  mD3DInterface->ReleaseDevice();
  const bool ok = mMainWindow.load() != 0 && mD3DInterface->InitFromWindow(mMainWindow.load(), mCreatedWindowed);
  WriteDemoScreenMode();
  if (ok) {
    // Links the game's coordinates with the part of the window that shows the picture; mouse
    // positions go back through it in PhysicalToVirtual().
    MappingRect virt{0, 0, mD3DInterface->mScreenWidth, mD3DInterface->mScreenHeight};
    MappingRect phys{mD3DInterface->mPresentX, mD3DInterface->mPresentY, mD3DInterface->mPresentWidth,
                     mD3DInterface->mPresentHeight};
    mWidgetManager->SetScreenMapping(virt, phys);
  }
  if (!ok && !mShutdown.load()) {
    // The first failure tries the other mode; a failure there gives up.
    if (++d3d_failure_count == 1) {
      if (mIsWindowed) {
        mForceFullscreen = true;
        SwitchScreenMode(false);
      } else {
        mForceWindowed = true;
        SwitchScreenMode(true);
      }
    }
    // A nested attempt that worked has set the counter to 0, and the code goes on below with the
    // new window. If it is still above 0, the other mode failed too. The switch to windowed here
    // comes before the message, so the box is not hidden behind a fullscreen window.
    if (d3d_failure_count > 0 && !mShutdown.load()) {
      mForceWindowed = true;
      mForceFullscreen = false;
      SwitchScreenMode(true);
      if (!mShutdown.load()) {
        ws().message_box(to_u16("This application requires 3D Acceleration to run."),
                         to_u16("You need 3D Acceleration"), platform::box::ok | platform::box::icon_error);
      }
      mShutdown.store(true);
      mExitToTop = true;
      return;
    }
  } else {
    d3d_failure_count = 0;
  }
  // Reached when a nested call has given up; the lines below need a working device.
  if (mShutdown.load()) return;
  mActive = ws().active_window() == mMainWindow.load();
  if (mMinimized) {
    if (mMuteOnLostFocus) Unmute(true);
    mMinimized = false;
    RestoreFocusState();
  }
  RebuildAllImagePalettes();
  mWidgetManager->mImage = mD3DInterface->GetScreenImage();
  mWidgetManager->MarkAllDirty();
  // The timer is set for one window, so each new main window needs its own. Its messages drive the
  // check for the mouse entering or leaving.
  ws().set_timer(mMainWindow.load(), 100, static_cast<uint32_t>(mFrameTime));
}


// Rebuilds the main window for the wanted mode. mForceFullscreen overrides the request, and
// playback stays windowed. With force false, asking for the present mode does nothing; with force
// true the window is remade, which a changed game area needs.
void PaxAppBase::SwitchScreenMode(bool windowed, bool is_3d, bool force) {
  if (mShutdown.load()) return;
  corva::log_text(corva::info_channel, "PaxAppBase::SwitchScreenMode(") << windowed << ", " << is_3d << ", "
                                                                         << force;
  const bool wanted = mForceFullscreen ? false : windowed;
  if (wanted == mIsWindowed && !force) return;
  mIsWindowed = IsPlaying() ? true : wanted;
  CreateMainWindow();
  if (mShutdown.load() || !mMainWindow.load()) return;
  // While a page is being opened the new window must not take the focus, because DispatchOne()
  // takes the loss of focus as the sign that the page came up.
  if (mUrlOpenPending) {
    ws().show_window(mMainWindow.load(), platform::Show::show_no_activate);
  } else {
    ws().show_window(mMainWindow.load(), platform::Show::show_normal);
    ws().set_foreground(mMainWindow.load());
  }
  // The old window id is gone after the rebuild, so the sound manager is pointed at the new one.
  if (mSoundManager) mSoundManager->SetCooperativeWindow(mMainWindow.load(), mIsWindowed);
}

void PaxAppBase::SwitchScreenMode(bool windowed) { SwitchScreenMode(windowed, true, false); }

void PaxAppBase::SwitchScreenMode() { SwitchScreenMode(mIsWindowed, true, true); }

// Posts the close instead of acting on it, so Alt+F4 takes the same way through the queue as any
// other close.
int64_t PaxAppBase::DefaultWindowProc(platform::WindowId window, Msg msg, uint64_t wparam, int64_t) {
  // Alt+F4 asks the window to close.
  if (msg == Msg::sys_key_down && wparam == platform::key::f4) ws().post_message({window, Msg::close, 0, 0});
  return 0;
}

// First stage of message handling. Messages that need an answer now are dealt with here; input,
// activation, moves, timers and closing are queued for DispatchQueuedMessages(). A result of 0 or
// 1 returned early keeps the message from the default handling.
int64_t PaxAppBase::WindowProc(platform::WindowId window, Msg msg, uint64_t wparam, int64_t lparam) {
  if (mScreenSaverMode) {
    int64_t result = 0;
    if (ScreenSaverFilter(window, msg, wparam, lparam, result)) return result;
  }
  const bool is_main = window != 0 && window == mMainWindow.load();
  switch (msg) {
    case Msg::destroy:
      debug_line(FormatString("DESTROYED HWND: %u\n", window));
      break;
    case Msg::size: {
      const platform::Size client = ws().client_size(mMainWindow.load());
      const int W = mD3DInterface->mWindowWidth, H = mD3DInterface->mWindowHeight;
      // A minimized window may report no size; it keeps the old mapping, and the divisions below
      // stay away from 0.
      if (client.width >= 1 && client.height >= 1 && W >= 1 && H >= 1) {
        MappingRect virt{0, 0, mD3DInterface->mScreenWidth, mD3DInterface->mScreenHeight};
        // Scales the picture's rectangle from the size the device was made with to the present
        // client size: a picture 800 wide in an 800 window covers 1600 once the client is 1600
        // wide. The 64-bit products cannot overflow for int sizes.
        MappingRect phys{int(int64_t(client.width) * mD3DInterface->mPresentX / W),
                         int(int64_t(client.height) * mD3DInterface->mPresentY / H),
                         int(int64_t(client.width) * mD3DInterface->mPresentWidth / W),
                         int(int64_t(client.height) * mD3DInterface->mPresentHeight / H)};
        mWidgetManager->SetScreenMapping(virt, phys);
      }
      break;
    }
    case Msg::enable:
      mWindowDisabled = wparam == 0;
      break;
    case Msg::query_open:
      if (!CanRestoreWindow()) return 0;
      break;
    case Msg::paint:
      // Paints ahead of the queue, since the exposed window should not wait for the next update.
      // Before Init() is done and after a crash the default handling answers instead.
      if (mInitialized && !mCrashed) {
        if (mRunning) {
          mWidgetManager->MarkAllDirty();
          DrawDirtyStuff();
        }
        return 0;
      }
      break;
    case Msg::end_session:
      Shutdown();
      break;
    case Msg::set_cursor:
      if (!mCrashed) UpdateCursor();
      return 1;
    case Msg::erase_background:
      // Claims that the background is done, so no blank fill shows between two frames.
      return 1;
    case Msg::sys_char:
      if (IsAltKeyReserved(static_cast<uint32_t>(wparam))) return 0;
      break;
    case Msg::sys_command:
      // Returning 0 refuses the request: switching the monitor off unless mAllowMonitorPowerOff is
      // set, and the screen saver while the game is fullscreen.
      if (wparam == platform::sys_command::monitor_power) {
        monitor_power_time = ws().time_ms();
        monitor_power_seen = true;
        if (!mAllowMonitorPowerOff) return 0;
      } else if (wparam == platform::sys_command::screen_save) {
        if (!mCreatedWindowed) return 0;
      }
      break;
    case Msg::nc_left_button_down: {
      const int64_t result = DefaultWindowProc(window, msg, wparam, lparam);
      // Time spent handling the click on the frame is thrown away, so the game does not rush to
      // catch up.
      mUpdateTimeAccumulator = 0;
      mLastTime = ws().time_ms();
      return result;
    }
    case Msg::activate_app:
    case Msg::move:
    case Msg::close:
    case Msg::sys_color_change:
    case Msg::display_change:
    case Msg::key_down:
    case Msg::key_up:
    case Msg::character:
    case Msg::sys_key_down:
    case Msg::sys_key_up:
    case Msg::timer:
    case Msg::mouse_wheel:
    case Msg::mouse_hover:
    case Msg::mouse_leave:
    default: {
      const bool queued_kind = msg == Msg::activate_app || msg == Msg::move || msg == Msg::close ||
                               msg == Msg::sys_color_change || msg == Msg::display_change ||
                               msg == Msg::key_down || msg == Msg::key_up || msg == Msg::character ||
                               msg == Msg::sys_key_down || msg == Msg::sys_key_up || msg == Msg::timer ||
                               platform::is_mouse_range(msg) || msg == Msg::mouse_wheel ||
                               msg == Msg::mouse_hover || msg == Msg::mouse_leave;
      if (!queued_kind) break;
      // The activation state changes at once, though the message itself waits in the queue.
      // Playback ignores the real window's state, since the recorded one counts.
      if (msg == Msg::activate_app && !IsPlaying() && is_main) mActive = wparam != 0;
      if (mSystemPopupShowing) break;
      const uint32_t vk = static_cast<uint32_t>(wparam);
      if (msg == Msg::key_down || msg == Msg::sys_key_down || msg == Msg::key_up || msg == Msg::sys_key_up) {
        const bool down = msg == Msg::key_down || msg == Msg::sys_key_down;
        // Tracked on arrival because HandleDebugKeyAsync() needs the keys as they are now; the
        // widget manager's key table changes only when the queue is handled.
        if (vk == platform::key::control) mCtrlDown = down;
        if (vk == platform::key::alt) mAltDown = down;
        if (down && HandleDebugKeyAsync(vk, mCtrlDown, mAltDown)) return 0;
      }
      // During playback queued real input is dropped, so the keys that steer the playback have to
      // be read here.
      if (IsPlaying() && !mDemoDialogOpen && msg == Msg::key_down) HandleDebugKey(vk);
      if (IsPlaying() && msg == Msg::character) HandleDemoPlaybackChar(vk);
      const platform::Message m{window, msg, wparam, lparam};
      bool queue = true;
      // Keeps the queue short: nothing is added behind a close, a timer right behind another timer
      // is dropped, and one waiting colour or display change stands for all, as its handler
      // redraws everything.
      if (!mDeferredMessages.empty()) {
        const Msg last = mDeferredMessages.back().msg;
        if (last == Msg::close) queue = false;
        else if (msg == Msg::timer && last == Msg::timer) queue = false;
        else if (msg == Msg::sys_color_change || msg == Msg::display_change) {
          for (const platform::Message& q : mDeferredMessages)
            if (q.msg == Msg::sys_color_change || q.msg == Msg::display_change) queue = false;
        }
      }
      if (queue) mDeferredMessages.push_back(m);
      // F4 alone goes on to DefaultWindowProc(), which turns it into a close request; other system
      // keys end here, already queued.
      if (msg == Msg::sys_key_down && vk != platform::key::f4) return 0;
      // The window is not destroyed here. The queued copy of the message leads to Shutdown() in
      // DispatchQueuedMessages().
      if (msg == Msg::close) {
        OnCloseRequest();
        return 0;
      }
      break;
    }
  }
  // The notify number is held in a variable, so it cannot be a case label; it passes through the
  // switch unqueued and is caught here.
  if (msg == mNotifyMessage && is_main) {
    HandleNotifyMessage(static_cast<uint32_t>(wparam), static_cast<uint32_t>(lparam));
    return 0;
  }
  return DefaultWindowProc(window, msg, wparam, lparam);
}

// Hands the queue to DispatchOne(), one message if single is set, otherwise until it is empty.
// Returns true if messages are left.
bool PaxAppBase::DispatchQueuedMessages(bool single) {
  while (!mDeferredMessages.empty()) {
    const platform::Message m = mDeferredMessages.front();
    // Taken off before it is handled: a handler may run a nested loop that works on the same
    // queue, and would otherwise meet this message again.
    mDeferredMessages.pop_front();
    // Real input is dropped during playback so it cannot disturb the recorded run, except while a
    // playback dialog waits for an answer.
    if (!IsPlaying() || mDemoDialogOpen) {
      if (IsRecording() && !mShutdown.load() && m.msg == Msg::close &&
          (m.window == mMainWindow.load() || m.window == mInvisWindow))
        WriteDemoCommand(6);
      DispatchOne(m);
    }
    // Outside the test above, so closing the window also ends a playback.
    if (m.msg == Msg::close && (m.window == mMainWindow.load() || m.window == mInvisWindow)) {
      mClosedByUser = true;
      Shutdown();
    }
    if (single) break;
  }
  return !mDeferredMessages.empty();
}

// Called after a mode switch or a system popup, where the release of a held key may have gone to
// another window and the key would seem stuck.
void PaxAppBase::ClearKeyStates() {
  for (bool& down : mWidgetManager->mKeyDown) down = false;
  mCtrlDown = mAltDown = false;
}

// Second stage of message handling: records the input, then passes it to the widgets in game
// coordinates. Recording comes first, so the input record stands ahead of anything its handling
// adds to the demo.
void PaxAppBase::DispatchOne(const platform::Message& m) {
  const Msg msg = m.msg;
  const uint32_t vk = static_cast<uint32_t>(m.wparam);
  auto position = [&](int& x, int& y) {
    x = platform::point_x(m.lparam);
    y = platform::point_y(m.lparam);
    mWidgetManager->PhysicalToVirtual(x, y);
  };
  if (msg == Msg::key_down || msg == Msg::sys_key_down || msg == Msg::key_up || msg == Msg::sys_key_up ||
      msg == Msg::character || (msg >= Msg::mouse_move && msg <= Msg::middle_up))
    mLastInputTick = mLastTimerTick;
  // A mouse message at the place the last one left the pointer moves
  // nothing: the recording stores no move for it, so the live run must not
  // move either, or its playback would differ (a widget that acts on any
  // move, such as a selection cleared and taken again under a still
  // pointer, would see a move live and none played back).
  bool pointer_moved = false;
  if (msg >= Msg::mouse_move && msg <= Msg::middle_up && !mCrashed) {
    int x, y;
    position(x, y);
    // Has to be worked out before RecordInput(), which stores the new position in mDemoMouseX and
    // mDemoMouseY and would make each move look like none.
    pointer_moved = x != mDemoMouseX.load() || y != mDemoMouseY.load();
  }
  if (IsRecording() && !mShutdown.load()) RecordInput(m);
  switch (msg) {
    case Msg::move:
      if (m.window == mMainWindow.load() && mIsWindowed) {
        const platform::Placement p = ws().placement(m.window);
        mMinimized = p.state == platform::Show::hide || p.state == platform::Show::minimize;
        RestoreFocusState();
        // The place is remembered only in the normal state, since CreateMainWindow() uses it for
        // the next window and the position of a minimized one would be of no use.
        if (p.state == platform::Show::show_normal || p.state == platform::Show::show) {
          mPreferredX = p.left;
          mPreferredY = p.top;
        }
      }
      break;
    case Msg::sys_color_change:
    case Msg::display_change:
      mWidgetManager->OnSystemColorsChangedAll();
      mWidgetManager->MarkAllDirty();
      break;
    case Msg::activate_app:
      if (m.window == mMainWindow.load() && !mCrashed && !mShutdown.load()) {
        RestoreFocusState();
        if (mActive && !mCreatedWindowed) mWidgetManager->MarkAllDirty();
        if (mUrlOpenPending && !mActive) OnUrlOpened(mUrl);
      }
      break;
    case Msg::key_down:
    case Msg::sys_key_down: {
      // Alt+Enter switches the mode, unless a failed renderer start has already forced one of
      // them.
      if (msg == Msg::sys_key_down && vk == platform::key::enter) {
        if (!mForceFullscreen && !mForceWindowed) {
          SwitchScreenMode(!mIsWindowed);
          ClearKeyStates();
        }
        break;
      }
      const bool ctrl = mWidgetManager->mKeyDown[platform::key::control];
      const bool alt = mWidgetManager->mKeyDown[platform::key::alt];
      if (ctrl && alt && vk == platform::key::enter) {
        if (!(mRecordingDemo && mDemoSuspended.load())) {
          mCenterArea = !mCenterArea;
          // The mode stays the same and only the game area changes, so the rebuild has to be
          // forced.
          SwitchScreenMode(mIsWindowed, true, true);
        }
        break;
      }
      if (ctrl && alt && vk == 'D') {
        // No sound here: the toggle is silent. A recording is saved, closed
        // by a no-op record.
        mDebugKeysEnabled = !mDebugKeysEnabled;
        if (IsRecording()) {
          WriteDemoCommand(31);
          WriteDemoFile();
        }
        break;
      }
      // With debug keys on, a key that HandleDebugKey() takes does not reach the widgets.
      if (!(mDebugKeysEnabled && HandleDebugKey(vk))) mWidgetManager->HandleKeyDown(static_cast<int>(vk));
      break;
    }
    case Msg::key_up:
    case Msg::sys_key_up:
      mWidgetManager->HandleKeyUp(static_cast<int>(vk));
      break;
    case Msg::character:
      mWidgetManager->HandleKeyChar(static_cast<uint16_t>(m.wparam));
      break;
    case Msg::timer: {
      if (!mRunning || mCrashed) break;
      const uint32_t now = ws().time_ms();
      // More than half a second between two timer messages counts as a stall. A pending page is
      // judged only after 5 seconds without one: still inactive after 8 seconds counts as opened,
      // still active after 12 as failed.
      if (now - mLastTimerTick > 500) mStallTime = now;
      mLastTimerTick = now;
      if (mUrlOpenPending && now - mStallTime > 5000) {
        const uint32_t d = now - mUrlOpenTime;
        if (d > 8000 && !mActive) OnUrlOpened(mUrl);
        else if (d > 12000 && mActive) OnUrlOpenFailed(mUrl);
      }
      platform::Point cursor, origin;
      const bool inside = CursorInClient(cursor, origin);
      if (inside != mMouseInWindow) {
        if (!inside) {
          mWidgetManager->HandleMouseExit();
        }
        mMouseInWindow = inside;
        UpdateCursor();
      }
      break;
    }
    case Msg::mouse_wheel:
      // One wheel notch is 120. The cast to 16 bits brings back the sign: 0xFF88 is -120 and gives
      // -1.
      mWidgetManager->HandleMouseWheel(static_cast<int16_t>(static_cast<int64_t>(m.wparam)) / 120);
      break;
    case Msg::mouse_hover: {
      int x, y;
      position(x, y);
      mWidgetManager->HandleMouseHover(x, y);
      break;
    }
    case Msg::mouse_leave:
      mWidgetManager->HandleMouseLeaveWindow();
      break;
    default:
      if (msg >= Msg::mouse_move && msg <= Msg::middle_up && !mCrashed) {
        int x, y;
        position(x, y);
        // The move goes ahead of the button, so the press lands on the widget now under the
        // pointer.
        if (pointer_moved) mWidgetManager->HandleMouseMove(x, y);
        // The recorder keeps the same last place while it records.
        mDemoMouseX.store(x);
        mDemoMouseY.store(y);
        if (!mMouseInWindow) {
          mMouseInWindow = true;
          UpdateCursor();
        }
        int down = 0, up = 0;
        switch (msg) {
          // The sign and size name the button: 1 left, -1 right, 3 middle, and 2 or -2 for a
          // double click of left or right. RecordInput() uses the same codes.
          case Msg::left_down: down = 1; break;
          case Msg::left_double: down = 2; break;
          case Msg::right_down: down = -1; break;
          case Msg::right_double: down = -2; break;
          case Msg::middle_down: down = 3; break;
          case Msg::left_up: up = 1; break;
          case Msg::right_up: up = -1; break;
          case Msg::middle_up: up = 3; break;
          default: break;
        }
        if (down) {
          // With the mouse captured, the release arrives even if the pointer has left the window
          // by then.
          ws().set_capture(m.window);
          mWidgetManager->HandleMouseDown(x, y, down);
        } else if (up) {
          // Held buttons are bits: left 1, right 2, middle 4. With left and right down the mask is
          // 3; letting go of left leaves 3 & ~1 = 2, so the capture stays until right is released
          // too.
          const int bit = up == 3 ? 4 : up < 0 ? 2 : 1;
          if ((mWidgetManager->mActualDownButtons & ~bit) == 0) ws().release_capture();
          mWidgetManager->HandleMouseUp(x, y, up);
        }
      }
      break;
  }
}

// Writes one input message to the demo. The command numbers, the field widths and their order form
// the file format, so a change here makes the reader and older demos disagree with it.
void PaxAppBase::RecordInput(const platform::Message& m) {
  const Msg msg = m.msg;
  const uint32_t vk = static_cast<uint32_t>(m.wparam);
  const bool main_or_invisible = m.window == mMainWindow.load() || m.window == mInvisWindow;
  switch (msg) {
    case Msg::activate_app:
      if (m.window == mMainWindow.load()) {
        WriteDemoCommand(1);
        mDemoBuffer.WriteBits(mActive ? 1 : 0, 1);
      }
      break;
    case Msg::key_down:
    case Msg::sys_key_down:
      WriteDemoCommand(3);
      mDemoBuffer.WriteBits(static_cast<int32_t>(vk & 0xFF), 8);
      break;
    case Msg::key_up:
    case Msg::sys_key_up:
      WriteDemoCommand(4);
      mDemoBuffer.WriteBits(static_cast<int32_t>(vk & 0xFF), 8);
      break;
    case Msg::character:
      WriteDemoCommand(5);
      mDemoBuffer.WriteBits(1, 1);
      mDemoBuffer.WriteBits(static_cast<int32_t>(vk & 0xFFFF), 16);
      break;
    case Msg::mouse_wheel:
      WriteDemoCommand(18);
      mDemoBuffer.WriteBits(static_cast<int16_t>(static_cast<int64_t>(m.wparam)) / 120, 8);
      break;
    case Msg::mouse_hover:
      if (main_or_invisible) {
        int x = platform::point_x(m.lparam), y = platform::point_y(m.lparam);
        // Positions are stored in game coordinates, so they do not depend on how large the window
        // was during the recording.
        mWidgetManager->PhysicalToVirtual(x, y);
        WriteDemoCommand(21);
        mDemoBuffer.WriteBits(x, 12);
        mDemoBuffer.WriteBits(y, 12);
      }
      break;
    case Msg::mouse_leave:
      if (main_or_invisible) WriteDemoCommand(22);
      break;
    case Msg::timer: {
      // Entering and leaving the client area, as the timer finds it below.
      platform::Point cursor, origin;
      const bool inside = CursorInClient(cursor, origin);
      // Only a change is written. mMouseInWindow still holds the old state here, because
      // DispatchOne() updates it after recording.
      if (mRunning && !mCrashed && inside != mMouseInWindow) WriteDemoCommand(inside ? 7 : 8);
      break;
    }
    default:
      if (msg >= Msg::mouse_move && msg <= Msg::middle_up && !mCrashed) {
        int x = platform::point_x(m.lparam), y = platform::point_y(m.lparam);
        mWidgetManager->PhysicalToVirtual(x, y);
        const int dx = x - mDemoMouseX.load(), dy = y - mDemoMouseY.load();
        // Small moves are stored as differences of 6 bits each, larger ones as a full position of
        // 12 bits each. From (100, 100) to (110, 95) it writes 10 and -5; a step of 40 pixels
        // takes the long form. An unmoved pointer writes nothing.
        if (dx > -32 && dx < 32 && dy > -32 && dy < 32) {
          if (dx != 0 || dy != 0) {
            WriteDemoTimingBlock();
            mDemoBuffer.WriteBits(1, 1);
            mDemoBuffer.WriteBits(0, 1);
            mDemoBuffer.WriteBits(dx, 6);
            mDemoBuffer.WriteBits(dy, 6);
          }
        } else {
          WriteDemoCommand(0);
          mDemoBuffer.WriteBits(x, 12);
          mDemoBuffer.WriteBits(y, 12);
        }
        int code = 0, down = 0;
        switch (msg) {
          case Msg::left_down: code = 1; down = 1; break;
          case Msg::left_up: code = 1; break;
          case Msg::left_double: code = 2; down = 1; break;
          case Msg::right_down: code = -1; down = 1; break;
          case Msg::right_up: code = -1; break;
          case Msg::right_double: code = -2; down = 1; break;
          case Msg::middle_down: code = 3; down = 1; break;
          case Msg::middle_up: code = 3; break;
          default: break;
        }
        // A button follows its move as a separate record: press or release in one bit, then the
        // code. Codes from -2 to 3 fit three signed bits.
        if (code != 0) {
          WriteDemoTimingBlock();
          mDemoBuffer.WriteBits(1, 1);
          mDemoBuffer.WriteBits(1, 1);
          mDemoBuffer.WriteBits(down, 1);
          mDemoBuffer.WriteBits(code, 3);
        }
        // The next difference is measured from here, so this must be stored for moves in either
        // form.
        mDemoMouseX.store(x);
        mDemoMouseY.store(y);
      }
      break;
  }
}

// Focus means active and not minimized. Acting only when that changes keeps Mute() and Unmute() in
// pairs, however often the method is called. On loss, held buttons are let go, since their release
// may reach another window.
void PaxAppBase::RestoreFocusState() {
  const bool focus = mActive && !mMinimized;
  if (focus == mHasFocus) return;
  mHasFocus = focus;
  if (focus) {
    if (mMuteOnLostFocus) Unmute(true);
    mWidgetManager->GotFocus();
    OnGotFocus();
  } else {
    if (mMuteOnLostFocus) Mute(true);
    mWidgetManager->LostFocus();
    OnLostFocus();
    ws().release_capture();
    mWidgetManager->ReleaseMouseButtons();
  }
}

// In fullscreen WindowProc() stops queueing input while the popup is up. EndSystemPopup() has to
// follow, or the game stays deaf to input.
void PaxAppBase::BeginSystemPopup() {
  if (!mCreatedWindowed) mSystemPopupShowing = true;
  ws().show_cursor(true);
}

void PaxAppBase::EndSystemPopup() {
  if (!mCreatedWindowed) mSystemPopupShowing = false;
  // The time the popup was open must not turn into updates, and the keys and buttons may have been
  // released over it.
  mUpdateTimeAccumulator = 0;
  mLastTime = ws().time_ms();
  ClearKeyStates();
  if (mWidgetManager->mDownButtons) {
    mWidgetManager->ReleaseMouseButtons();
    ws().release_capture();
  }
  ws().show_cursor(false);
}

// Chooses between a cursor drawn by the renderer, with the system one hidden or replaced, and a
// plain system cursor. Outside the window or after a crash it is the system arrow. Kind 12 uses
// its drawer even with custom cursors off.
void PaxAppBase::UpdateCursor() {
  if (!mD3DInterface) return;
  bool system_cursor = true;
  const int kind = mCursorKind;
  std::shared_ptr<BaseCursorDrawer> drawer = kind >= 0 && kind <= 12 ? mCursorDrawers[kind] : nullptr;
  if (!mCrashed && mMouseInWindow && drawer && (IsPlaying() || mCustomCursorsEnabled || kind == 12)) {
    // mCursorChanged makes DrawDirtyStuff() present a frame even when no widget is dirty; the new
    // cursor would otherwise wait for the next change.
    if (mD3DInterface->SetCursorDrawer(drawer)) mCursorChanged = true;
    platform::Cursor cursor = platform::Cursor::none;
    if (IsPlaying()) {
      // During playback the real mouse is shown as "no" over the game area.
      const platform::Point p = ws().cursor_in_client(mMainWindow.load());
      const bool inside = p.x >= 0 && p.y >= 0 && p.x < mWidth && p.y < mHeight;
      cursor = inside ? platform::Cursor::no : platform::Cursor::arrow;
    }
    ws().set_cursor(cursor);
    system_cursor = false;
  } else {
    platform::Cursor cursor = platform::Cursor::arrow;
    if (!mCrashed && mMouseInWindow) {
      if (mOverrideCursor && kind == 1) {
        cursor = platform::Cursor::custom_1;
      } else {
        switch (kind) {
          case 1: cursor = platform::Cursor::custom_1; break;
          case 2: cursor = platform::Cursor::custom_2; break;
          case 3: cursor = platform::Cursor::ibeam; break;
          case 4: cursor = platform::Cursor::no; break;
          case 5: cursor = platform::Cursor::size_all; break;
          case 6: cursor = platform::Cursor::size_nesw; break;
          case 7: cursor = platform::Cursor::size_ns; break;
          case 8: cursor = platform::Cursor::size_nwse; break;
          case 9: cursor = platform::Cursor::size_we; break;
          case 10: cursor = platform::Cursor::wait; break;
          case 11: case 12: cursor = platform::Cursor::none; break;
          default: break;
        }
      }
    }
    ws().set_cursor(cursor);
    if (mD3DInterface->SetCursorDrawer(nullptr)) mCursorChanged = true;
  }
  mSysCursor = system_cursor;
}

void PaxAppBase::SetCursorKind(int kind) {
  mCursorKind = kind;
  UpdateCursor();
}

void PaxAppBase::EnableCustomCursors(bool enable) {
  mCustomCursorsEnabled = enable;
  UpdateCursor();
}

void PaxAppBase::SetCursorImage(int kind, SharedImagePtr image) {
  // The table has entries for kinds 0 to 12; other kinds are ignored.
  if (kind < 0 || kind > 12) return;
  mCursorDrawers[kind] = std::make_shared<CursorImageDrawer>(std::move(image));
  UpdateCursor();
}

void PaxAppBase::GetScreenOffset(int* x, int* y) const {
  if (x) *x = mAreaOffsetX;
  if (y) *y = mAreaOffsetY;
}

// Compares reduced ratios, so 1024 by 768 counts as 4 to 3. Any other ratio gives true, 1280 by
// 1024 included, as that reduces to 5 to 4.
bool PaxAppBase::IsWideAspect() const {
  const AspectRatio standard(4, 3), mine(mWidth, mHeight);
  return standard.mNumerator != mine.mNumerator || standard.mDenominator != mine.mDenominator;
}

// ---------------------------------------------------------------------------
// Images, sound and music.

void PaxAppBase::AddMemoryImage(MemoryImage* image) {
  // The set is also walked when device buffers are freed, so adding, removing and walking all take
  // the same lock.
  std::lock_guard<CriticalSection> l(mD3DInterface->GetCriticalSection());
  mMemoryImageSet.insert(image);
}

void PaxAppBase::RemoveMemoryImage(MemoryImage* image) {
  // Tested before locking, because the lock itself lives in the renderer, which an image may
  // outlive.
  if (!mD3DInterface) return;
  std::lock_guard<CriticalSection> l(mD3DInterface->GetCriticalSection());
  mMemoryImageSet.erase(image);
  mD3DInterface->RemoveImageData(image);
}

void PaxAppBase::FreeImageDeviceData(MemoryImage* image) {
  if (mD3DInterface) mD3DInterface->RemoveImageData(image);
}

void PaxAppBase::RebuildAllImagePalettes() {
  std::lock_guard<CriticalSection> l(mD3DInterface->GetCriticalSection());
  // Images are held as ARGB bits; none is palettised, so nothing is rebuilt.
}

void PaxAppBase::FreeAllImagesDeviceBuffers() {
  std::lock_guard<CriticalSection> l(mD3DInterface->GetCriticalSection());
  for (MemoryImage* image : mMemoryImageSet) mD3DInterface->RemoveImageData(image);
}

void PaxAppBase::FreeAllImagesDerivedData() {
  std::lock_guard<CriticalSection> l(mD3DInterface->GetCriticalSection());
  for (MemoryImage* image : mMemoryImageSet) mD3DInterface->RemoveImageData(image);
}

// A new manager starts without loaders, so RegisterResourceLoaders() has to follow, as it does in
// Init().
void PaxAppBase::CreateResourceManager() {
  delete mTypedResourceManager;
  mTypedResourceManager = new corva::resources::ResourceManager();
}

void PaxAppBase::DestroyResourceManager() {
  corva::resources::ResourceManager* manager = mTypedResourceManager;
  // Cleared before the delete, so code that runs during the destruction finds null instead of a
  // half-destroyed manager.
  mTypedResourceManager = nullptr;
  delete manager;
}

void PaxAppBase::RegisterResourceLoaders() {
  if (!mTypedResourceManager) return;
  mTypedResourceManager->register_loader(ResourceImage::TypeName, std::make_shared<ResourceImageLoader>());
  mTypedResourceManager->register_loader(ResourceFont::TypeName, std::make_shared<ResourceFontLoader>());
  corva::fw::register_a3d_loader(*mTypedResourceManager);
  corva::fw::register_sound_loader(*mTypedResourceManager);
}

SharedImagePtr PaxAppBase::GetImage(const std::string& path, bool) { return GetResourceImage(path); }

SharedImagePtr PaxAppBase::GetSharedImage(const std::string& path, const std::string&, bool* is_new) {
  if (is_new) *is_new = false;
  return GetImage(path);
}

MusicInterface* PaxAppBase::CreateMusicInterface(platform::WindowId window) {
  // Without sound the music does nothing; the FMOD music path is not built,
  // so every other choice plays through our mixer.
  if (mNoSound) return new MusicInterface();
  return new BassMusicInterface(window);
}

void PaxAppBase::PlaySample(int sound_id) {
  if (!mSoundManager) return;
  // Without a free instance the sound is simply dropped.
  if (DSoundInstance* instance = mSoundManager->GetSoundInstance(sound_id)) instance->Play(false, true);
}

void PaxAppBase::PlaySample(int sound_id, int pan) {
  if (!mSoundManager) return;
  if (DSoundInstance* instance = mSoundManager->GetSoundInstance(sound_id)) {
    // Set before playing, so the sound starts at its place instead of jumping there.
    instance->SetPan(pan);
    instance->Play(false, true);
  }
}

double PaxAppBase::GetMasterVolume() { return mSoundManager ? mSoundManager->GetMasterVolume() : mSfxVolume; }

double PaxAppBase::GetMusicVolume() { return mMusicVolume; }
double PaxAppBase::GetSfxVolume() { return mSfxVolume; }
bool PaxAppBase::IsMuted() { return mMuteCount > 0; }

void PaxAppBase::SetMasterVolume(double volume) {
  mSfxVolume = volume;
  if (mSoundManager) mSoundManager->SetMasterVolume(volume);
}

// Stores the wanted volume even while muted and sends 0 to the player in that case. Muting
// therefore does not lose the setting, and SetSfxVolume() works the same way.
void PaxAppBase::SetMusicVolume(double volume) {
  mMusicVolume = volume;
  if (mMusicInterface) mMusicInterface->SetVolume(mMuteCount > 0 ? 0.0 : volume);
}

void PaxAppBase::SetSfxVolume(double volume) {
  mSfxVolume = volume;
  if (mSoundManager) mSoundManager->SetVolume(mMuteCount > 0 ? 0.0 : volume);
}

void PaxAppBase::Mute(bool auto_mute) {
  ++mMuteCount;
  if (auto_mute) ++mAutoMuteCount;
  SetMusicVolume(mMusicVolume);
  SetSfxVolume(mSfxVolume);
}

void PaxAppBase::Unmute(bool auto_mute) {
  // An unmute without a matching mute is ignored, so the count cannot fall below 0 and swallow a
  // later mute.
  if (mMuteCount > 0) {
    --mMuteCount;
    if (auto_mute && mAutoMuteCount > 0) --mAutoMuteCount;
  }
  SetMusicVolume(mMusicVolume);
  SetSfxVolume(mSfxVolume);
}

void PaxAppBase::OnCrash() {
  SetMusicVolume(0);
  if (mMainWindow.load()) ws().show_window(mMainWindow.load(), platform::Show::hide);
  // From here on message handling skips painting, the timer and mouse input. The cursor is updated
  // after the flag is set, which brings back the system arrow.
  mCrashed = true;
  UpdateCursor();
}

std::string PaxAppBase::GetCrashInfo() {
  const int seconds = static_cast<int>((ws().time_ms() - mStartTick) / 1000);
  const int minutes = seconds / 60;
  std::string text;
  text += "Product: " + mProductName + "\r\n";
  text += "Version: " + mProductVersion + "\r\n";
  // For 3725 seconds, minutes is 62, which prints as 01:02:05.
  text += FormatString("Time Loaded: %02d:%02d:%02d\r\n", minutes / 60, minutes % 60, seconds % 60);
  text += std::string("Fullscreen: ") + (mIsWindowed ? "No" : "Yes") + "\r\n";
  text += FormatString("Primary ThreadId: %X\r\n", mMainThreadId);
  return text;
}

// Reads a whole file through the pak layer. False means it could not be opened, and the buffer is
// then left as it was. An empty file succeeds with an empty buffer.
bool PaxAppBase::ReadBufferFromFile(const std::string& path, Buffer& buffer) {
  paklib::PakInterface* pak = paklib::GetPakInterface();
  if (!pak) return false;
  paklib::PakFile* file = pak->FOpen(path, "rb");
  if (!file) return false;
  pak->FSeek(file, 0, SEEK_END);
  const int32_t size = pak->FTell(file);
  pak->FSeek(file, 0, SEEK_SET);
  // A size of 0 or a failed position query gives an empty vector, and the read is then skipped.
  std::vector<uint8_t> bytes(size > 0 ? size_t(size) : 0);
  const size_t got = bytes.empty() ? 0 : pak->FRead(bytes.data(), 1, bytes.size(), file);
  pak->FClose(file);
  buffer.Clear();
  // Stores the number of bytes really read, so a short read does not add zeros at the end.
  buffer.WriteBytes(bytes.data(), static_cast<int32_t>(got));
  return true;
}

std::string PaxAppBase::GetProductVersion(const std::string& path) {
  // Only the program itself carries a version: the one it was built with.
  const std::string self = platform::executable_path();
  return !path.empty() && path == self ? std::string(CORVA_PRODUCT_VERSION) : std::string();
}

}  // namespace Pax
