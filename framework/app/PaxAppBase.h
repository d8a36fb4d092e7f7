#pragma once
// The one application object of the framework: start-up and shutdown, the
// main loop and its frame timing, the main window with its input queue, focus
// muting and cursors, the set of memory images and the sound and music front.

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "framework/graphics/AppHost.h"
#include "framework/util/Buffer.h"
#include "framework/widgets/ButtonWidget.h"
#include "framework/widgets/WidgetHost.h"
#include "platform/window/Window.h"

namespace platform {
class SingleInstance;
}

namespace Pax {

class BaseCursorDrawer;
class Buffer;
class D3DInterface;
class Dialog;
class DSoundManager;
class Font;
class MemoryImage;
class MusicInterface;
class ResourceManager;
class Widget;
class WidgetManager;
struct Rect;

using SharedImagePtr = std::shared_ptr<MemoryImage>;

// Update states of the main loop.
enum {
  UPDATESTATE_MESSAGES = 0,
  UPDATESTATE_PROCESS_1 = 1,
  UPDATESTATE_PROCESS_2 = 2,
  UPDATESTATE_DONE = 3,
};

// A width:height ratio reduced by its greatest common divisor.
struct AspectRatio {
  AspectRatio() = default;
  AspectRatio(int a, int b) { Set(a, b); }
  void Set(int a, int b);
  int mNumerator = 1, mDenominator = 1;
};

// The screen-saver mode's message filter; true when it handled the message.
bool ScreenSaverFilter(platform::WindowId window, platform::Msg msg, uint64_t wparam, int64_t lparam,
                       int64_t& result);

class PaxAppBase : public ButtonListener, public DialogListener, public AppHost, public WidgetHost {
 public:
  PaxAppBase();

  // The virtual operations, in the order of the table. The first seven come
  // from ButtonListener.
  virtual void DestroyResourceManager();
  virtual bool Process(bool allow_sleep = true);
  virtual bool ProcessUnfixed(bool allow_sleep = true);
  virtual void UpdateFrames();
  virtual bool DoUpdateFrames();
  virtual void DoFractionalUpdate(float fraction);
  virtual void CreateMainWindow();
  virtual void UpdateCursor();
  virtual void RebuildAllImagePalettes();
  virtual void FreeAllImagesDeviceBuffers();
  virtual void FreeAllImagesDerivedData();
  virtual void CreateResourceManager();
  virtual void RegisterResourceLoaders();
  virtual ~PaxAppBase();
  virtual MusicInterface* CreateMusicInterface(platform::WindowId window);
  virtual void OnInitialized() {}
  virtual void OnShutdown() {}
  virtual void OnBeforeTerminate() {}
  virtual void WriteRegistrySettings();
  virtual void ReadRegistrySettings();
  virtual Dialog* MakeDialog(int id, bool modal, const std::wstring& header, const std::wstring& lines,
                             const std::wstring& footer, int button_mode);
  virtual void OnBeforeDisplay() {}
  virtual void BeginSystemPopup();
  virtual void EndSystemPopup();
  virtual int ShowMessageBox(const std::wstring& text, const std::wstring& caption, uint32_t flags);
  virtual int ShowMessageBox(const std::string& text, const std::string& caption, uint32_t flags);
  virtual void ShowErrorPopup(const std::wstring& text);
  virtual void ShowErrorPopup(const std::string& text);
  virtual void LogScreenSaverError(const std::string& text);
  virtual void SafeDeleteWidget(Widget* widget);
  virtual void OnUrlOpenFailed(const std::string& url);
  virtual void OnUrlOpened(const std::string& url);
  virtual bool OpenUrl(const std::string& url, bool shutdown_on_open);
  virtual std::string GetProductVersion(const std::string& path);
  virtual void OnCrash();
  virtual std::string GetCrashInfo();
  virtual void GetCrashReportParams(std::map<std::string, std::string>&) {}
  virtual void Shutdown();
  virtual void ParseCommandLine();
  virtual void ParseCommandLineText(const std::string& text);
  virtual void HandleCommandLineParam(const std::string& name, const std::string& value);
  virtual bool HandleCustomCommandLineParam(const std::string&, const std::string&) { return false; }
  virtual void HandleNotifyMessage(uint32_t type, uint32_t parameter);
  virtual void HandleAlreadyRunning();
  virtual void Start();
  virtual void Init();
  virtual bool HandleChangeDir(const std::string&) { return false; }
  virtual void PlaySample(int sound_id, int pan);
  virtual void PlaySample(int sound_id);
  virtual double GetMasterVolume();
  virtual double GetMusicVolume();
  virtual double GetSfxVolume();
  virtual bool IsMuted();
  virtual void SetMasterVolume(double volume);
  virtual void SetMusicVolume(double volume);
  virtual void SetSfxVolume(double volume);
  virtual void Mute(bool auto_mute = false);
  virtual void Unmute(bool auto_mute = false);
  virtual SharedImagePtr GetImage(const std::string& path, bool flag = true);
  virtual SharedImagePtr GetSharedImage(const std::string& path, const std::string& variant = "",
                                        bool* is_new = nullptr);
  virtual void SwitchScreenMode(bool windowed, bool is_3d, bool force);
  virtual void SwitchScreenMode(bool windowed);
  virtual void SwitchScreenMode();
  // Replaces any dialog of that id by a new one.
  virtual Dialog* ShowDialog(int id, bool modal, const std::wstring& header, const std::wstring& lines,
                             const std::wstring& footer, int button_mode);
  virtual Dialog* GetDialog(int id);
  virtual void AddDialog(Dialog* dialog);
  // Adds the dialog under its id (replacing any dialog of that id); a modal
  // one becomes base-modal.
  virtual void AddDialog(int id, Dialog* dialog);
  virtual bool RemoveDialog(Dialog* dialog);
  // Removes the dialog of that id, pops its modality and deletes it later.
  bool RemoveDialog(int id) override;
  // A dialog without a result gets 0; false when no dialog has the id.
  virtual bool RemoveDialog(int id, bool remove_widget, bool delete_widget);
  virtual int GetDialogCount() { return static_cast<int>(mDialogMap.size()); }
  virtual void OnModalOpen() {}
  virtual void OnModalClose() {}
  virtual void OnGotFocus() {}
  virtual void OnLostFocus() {}
  virtual bool IsAltKeyReserved(uint32_t ch);
  virtual bool HandleDebugKey(uint32_t key);
  virtual bool HandleDebugKeyAsync(uint32_t, bool, bool) { return false; }
  virtual void OnCloseRequest() {}
  virtual void OnCustomEvent() {}
  virtual std::string GetCustomText() { return std::string(); }
  virtual bool HandleCustomQuery(int, int) { return false; }
  virtual bool DrawDirtyStuff();
  virtual void Redraw(const Rect* rect = nullptr);
  virtual void RunMainLoop();
  bool UpdateAppStep(bool* updated = nullptr) override;
  virtual bool UpdateApp();
  virtual bool CanRestoreWindow() { return !mWindowDisabled; }

  // AppHost.
  void AddMemoryImage(MemoryImage* image) override;
  void RemoveMemoryImage(MemoryImage* image) override;
  void FreeImageDeviceData(MemoryImage* image) override;
  int GetUpdateDelta() const override { return mUpdateDelta; }
  int GetDirtyDrawCount() const override { return mDirtyDrawCount; }
  void ResetDirtyDrawCount() override { mDirtyDrawCount = 0; }
  bool GetPurgeImageBits() const override { return mPurgeImageBits; }
  const uint8_t* GetSaturationTable() const override { return mAdditiveTable; }
  corva::resources::ResourceManager* GetTypedResourceManager() override { return mTypedResourceManager; }
  DSoundManager* GetSoundManager() override { return mSoundManager; }
  int GetWidth() const override { return mWidth; }
  int GetHeight() const override { return mHeight; }

  // WidgetHost.
  int GetFrameTime() const override { return mFrameTime; }
  void ClearForeignCursor() override { mOverrideCursor = false; }
  DialogListener* GetDialogListener() override { return this; }

  // DialogListener: a dialog's yes and no buttons reach the application as
  // buttons dialog id + 2000 and dialog id + 3000.
  void OnDialogButtonPress(int dialog_id, int button_id) override;
  void OnDialogButtonDepress(int dialog_id, int button_id) override;
  bool IsAppActive() const override { return mActive; }
  int GetAppWidth() const override { return mWidth; }
  int GetAppHeight() const override { return mHeight; }

  // Not virtual.
  // Developer aids: the overlays, F8's report, F11's screenshot, Shift+F11's
  // image list, and the per-frame statistics the overlay shows.
  void DrawDebugOverlay();
  void DrawMousePosOverlay(int x, int y);
  void ReportMemoryUsage();
  std::string MemoryUsageText();
  void TakeScreenshot();
  void DumpImageList();
  // The overlay of the current mode at the game area's bottom right corner,
  // over the widgets drawn into the screen image.
  void DrawOverlayOnScreen();
  void ResetFrameStats();
  void UpdateFrameStats(int triangles, int state_changes, int vp8_time, int draw_calls);
  // Reads a whole file through the pak layer into the buffer; false when it cannot be opened.
  bool ReadBufferFromFile(const std::string& path, Buffer& buffer);
  int64_t WindowProc(platform::WindowId window, platform::Msg msg, uint64_t wparam, int64_t lparam);
  bool DispatchQueuedMessages(bool single);
  void RestoreFocusState();
  void UpdateTimeAccumulator();
  void ProcessSafeDeleteList();
  static void RunCursorThread(PaxAppBase* app);
  void SetCursorKind(int kind) override;
  int GetCursorKind() const { return mCursorKind; }
  void EnableCustomCursors(bool enable);
  void SetCursorImage(int kind, SharedImagePtr image);
  int GetWindowWidth() const { return mSavedWindowWidth > 0 ? mSavedWindowWidth : mWidth; }
  int GetWindowHeight() const { return mSavedWindowHeight > 0 ? mSavedWindowHeight : mHeight; }
  void GetScreenOffset(int* x, int* y) const;
  bool IsWideAspect() const;
  // Settings kept between runs.
  bool RegistryWrite(const std::string& name, uint32_t type, const uint8_t* data, uint32_t length);
  bool RegistryWriteString(const std::string& name, const std::string& text) override;
  // length: in, the capacity of data; out, the value's length.
  bool RegistryRead(const std::string& name, uint32_t* type, uint8_t* data, uint32_t* length);
  // The process arguments as one text (arguments holding spaces quoted);
  // ParseCommandLine reads it. Without a call, /proc/self/cmdline is used.
  static void SetCommandLineArgs(int argc, const char* const* argv);
  static void SetCommandLineText(const std::string& text);
  // Demo recording and playback.
  void WriteDemoTimingBlock();
  // The timing block and a long-form header of the command.
  void WriteDemoCommand(int command);
  bool ReadDemoTimingBlock(bool unused = false);
  void PlayDemoCommands();
  // Playback: every record has been read. The zero bits that pad the
  // stream's last byte are fewer than the smallest record and are no record.
  bool DemoStreamDone() const;
  // Playback: turns playing off; the run goes on with live input.
  void EndDemoPlayback();
  // Reads the screen-mode record (command 20) from the demo stream. False,
  // with the fields left as they were, when it holds what no run records: a
  // screen or window side beyond kMaxScreenSide, an offset beyond it, or no
  // frame rate.
  bool ReadDemoScreenMode();
  // Playback start: the first record, the screen mode the recording began
  // with. False, with the damaged-file text, when the stream cannot hold it
  // or it gives no screen or one beyond the bounds.
  bool ReadDemoStart(std::string& error);
  // Playback: the next record lies in a later update that can never run,
  // because the update delta replayed so far is not positive (a recording
  // of fixed steps played with variable ones, or a damaged delta).
  bool DemoCannotAdvance() const;
  // Ends a playback that cannot go on: the text naming the file is shown
  // and the process ends, as for a demo that cannot be read.
  void RefuseDemo(const std::string& error);
  // The texts of a damaged demo file and of one that cannot advance.
  std::string DamagedDemoText() const;
  std::string StuckDemoText() const;
  // Whether the cursor lies in the main window's client area; gives the cursor
  // and the client origin in screen coordinates.
  bool CursorInClient(platform::Point& cursor, platform::Point& origin);
  void WriteDemoFile();
  bool ReadDemoFile(std::string& error);
  int CleanupDemoFiles(const std::string& base, int keep_count, bool delete_old);
  void SuspendDemo(bool suspend);
  void DemoSyncBuffer(Buffer& buffer);
  void DemoSyncString(std::string& text);
  bool CopyToClipboard(const std::string& text) override;
  std::string GetClipboard() override;
  // The jump target of a jump-dialog text ("h:m:s" before the end).
  int DemoJumpTargetFromText(const std::string& text) const;
  // A key typed during playback ("+", "0", "4".."9", "N", "P" ...).
  void HandleDemoPlaybackChar(uint32_t ch);
  void WriteDemoScreenMode();
  // The playback dialogs; each returns 1 for a jump, 2 when cancelled, 0
  // when the run ended first.
  int ShowDemoJumpDialog();
  int ShowMarkerListDialog();
  // Runs a playback dialog modally until it has an answer.
  int RunDemoDialog(Dialog* dialog);
  // The markers after the current update, as listed ("name (hh:mm:ss)").
  std::vector<std::pair<std::string, int>> DemoMarkerEntries() const;
  // Stores the jump dialog's text and jumps by it.
  void ApplyDemoJumpText(const std::string& text);
  bool IsPlaying() const { return mPlayingDemo.load() && !mDemoSuspended.load(); }
  bool IsRecording() const { return mRecordingDemo && !mDemoSuspended.load(); }
  int64_t DefaultWindowProc(platform::WindowId window, platform::Msg msg, uint64_t wparam, int64_t lparam);
  // Ends the process with the code (the exits of Init).
  static void (*sEndProcess)(int code);
  // Starts the system's opener for a web address; true when it took it.
  static bool (*sLaunchUrl)(const std::string& url);

  // Identity and paths.
  std::string mCompanyName;
  std::string mProductName = "Product";
  std::wstring mTitle = L"PaxApp";
  std::string mRegKey;
  std::string mProgramFolder;
  std::string mProductVersion;
  std::string mDemoFileBaseName = "paxapp";
  std::string mDemoFileName = "paxapp.dmo";
  uint32_t mRandomSeed = 0;
  uint32_t mStartTick = 0;
  uint32_t mMainThreadId = 0;

  // Window and display.
  // The longest side of a screen or window a demo may ask for: an 8K display
  // fits, and the display's surfaces (two back buffers and the screen image,
  // 256 MB each at 8192 x 8192) fit in memory.
  static constexpr int kMaxScreenSide = 8192;
  // A preferred window position further off than this is not used.
  static constexpr int kMaxWindowPosition = 100000;
  int mWidth = 640, mHeight = 480;
  int mPreferredX = -1, mPreferredY = -1;
  int mRequestedAreaWidth = 0, mRequestedAreaHeight = 0;
  bool mCenterArea = false;
  int mSavedWindowWidth = 0, mSavedWindowHeight = 0;
  int mAreaOffsetX = 0, mAreaOffsetY = 0;
  int mScreenWidth = 0, mScreenHeight = 0;
  int mFullScreenDepth = 32;
  bool mIsWindowed = true;
  bool mCreatedWindowed = true;
  bool mForceFullscreen = false, mForceWindowed = false;
  bool mMaximizeBox = false;
  std::atomic<platform::WindowId> mMainWindow{0};
  platform::WindowId mInvisWindow = 0;
  bool mWideWindows = true;
  platform::Msg mNotifyMessage = platform::Msg::none;
  bool mOnlyOneInstance = true;
  bool mScreenSaverMode = false;
  bool mAllowMonitorPowerOff = true;
  bool mSystemPopupShowing = false;
  bool mTabletPC = false;

  // Loop and timing.
  int mFrameTime = 10;
  int mMaxFrameRate = 100;
  int mUpdateDelta = 0;
  bool mUnfixedStep = true;
  bool mFractionalUpdates = false;
  bool mVSyncBroken = false;
  bool mWaitForVSync = false;
  double mUpdateTimeAccumulator = 0.0, mFractionAccumulator = 0.0;
  double mUpdateMultiplier = 1.0;
  uint32_t mLastTime = 0;
  int mUpdateState = UPDATESTATE_MESSAGES;
  int mPassCount = 0;
  int mUpdateCount = 0, mSleepCount = 0, mPresentCount = 0;
  std::atomic<int> mDrawCount{0};
  int mDirtyDrawCount = 0, mWidgetUpdateCount = 0;
  int mUpdateDepth = 0;
  bool mAllowSleep = true;
  int mStepMode = 0;
  bool mPaused = false;
  bool mLastDrawSkipped = false, mUpdatedSinceDraw = true;
  uint32_t mLastPresentStart = 0, mLastPresentEnd = 0;
  int mDrawTime = 0, mScreenBltTime = 0;
  bool mRunning = false;
  std::atomic<bool> mCursorThreadRunning{false};
  int mFastCheckCount = 0;
  uint32_t mLastCheckTime = 0;
  int mUpdatesSinceCheck = 0;
  bool mDrawing = false;

  // Focus, input and cursor.
  bool mActive = true, mMinimized = false, mHasFocus = true;
  bool mWindowDisabled = false, mMouseInWindow = false;
  bool mCtrlDown = false, mAltDown = false;
  bool mDebugKeysEnabled = false;
  bool mMuteOnLostFocus = true;
  int mCursorKind = 0;
  bool mCustomCursorsEnabled = false;
  bool mCursorChanged = false, mSysCursor = true;
  std::shared_ptr<BaseCursorDrawer> mCursorDrawers[13];
  bool mOverrideCursor = false;
  std::list<platform::Message> mDeferredMessages;
  uint32_t mLastInputTick = 0, mLastTimerTick = 0;
  bool mUrlOpenPending = false;
  std::string mUrl;
  uint32_t mUrlOpenTime = 0, mStallTime = 0;
  bool mClosedByUser = false;

  // Images.
  bool mPurgeImageBits = true;

  // Developer aids.
  bool mShowFPS = false;
  int mShowFPSMode = 0;  // 0 statistics, 1 mouse position
  bool mDebugDraw = false;
  // The overlays' font: one the application gives (not owned), else Tahoma 8
  // made by the first overlay that draws and kept in mOwnDebugFont.
  Font* mDebugFont = nullptr;
  std::unique_ptr<Font> mOwnDebugFont;
  int mMaxTriangles = 0, mMaxStateChanges = 0, mMaxVP8Time = 0, mMaxDrawCalls = 0;
  int mStatsCountdown = 0;
  int mFrameVP8Time = 0;
  int mOverlayFrames = 0, mOverlayFPS = 0;
  bool mOverlayReset = false;
  double mOverlayStartMs = 0;
  std::unique_ptr<MemoryImage> mStatsImage, mMouseImage;
  // The lines the statistics overlay last drew.
  std::vector<std::wstring> mOverlayLines;

  // Sound and music.
  double mMusicVolume = 0.85, mSfxVolume = 0.85;
  double mSavedMusicVolume = 0.0, mSavedSfxVolume = 0.0;
  int mMuteCount = 0, mAutoMuteCount = 0;
  bool mNoSound = false, mUseFMOD = false, mMutedForDemoJump = false;

  // Demo state (recording and playback).
  // Atomic: the crash handler turns recording off from its signal handler.
  std::atomic<bool> mRecordingDemo{false};
  std::atomic<bool> mPlayingDemo{false};
  std::atomic<bool> mDemoSuspended{false};
  std::atomic<int> mDemoMouseX{0}, mDemoMouseY{0};
  int mDemoJumpTarget = 0;
  bool mDemoDialogOpen = false;
  bool mFastForward = false, mSingleStepDemo = false;
  int mLastRecordUpdate = 0;
  Buffer mDemoBuffer;
  bool mHeaderNeeded = true;
  // Playback: the last record applied was the update record of the current
  // update (it lets the stream's last update run when nothing follows it).
  bool mDemoUpdateRecordRead = false;
  bool mPendingShortForm = false;
  int mPendingCommand = 0;
  int mDemoLength = 0;
  std::list<std::pair<std::string, int>> mDemoMarkers;
  std::map<std::string, std::string> mDemoByteValues;
  bool mShutdownOnUrlOpen = false;

  // Life-cycle flags.
  bool mInitialized = false;
  // Set by the crash handler from its signal handler too: lock-free.
  std::atomic<bool> mCrashed{false};
  std::atomic<bool> mShutdown{false};
  bool mExitToTop = false;
  bool mCommandLineParsed = false, mRegistryRead = false;
  uint32_t mLastJumpDraw = 0;
  bool mJumpDrawTaken = false;

  // Owned objects.
  D3DInterface* mD3DInterface = nullptr;
  WidgetManager* mWidgetManager = nullptr;
  ResourceManager* mResourceManager = nullptr;
  corva::resources::ResourceManager* mTypedResourceManager = nullptr;
  DSoundManager* mSoundManager = nullptr;
  MusicInterface* mMusicInterface = nullptr;
  std::set<MemoryImage*> mMemoryImageSet;
  std::list<std::pair<int, Widget*>> mSafeDeleteList;
  std::map<int, Dialog*> mDialogMap;
  std::list<Dialog*> mDialogList;
  uint8_t mAdditiveTable[512];
  std::unique_ptr<platform::SingleInstance> mSingleInstance;
  std::thread mCursorThread;

 private:
  void ShutdownSteps();
  void DispatchOne(const platform::Message& m);
  // Writes the demo records of one dispatched message.
  void RecordInput(const platform::Message& m);
  void ClearKeyStates();
};

// The process-wide application, null when there is none.
PaxAppBase* GetApp();

}  // namespace Pax
