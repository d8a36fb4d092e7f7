// Demo recording and playback of the application object: the bit-packed
// command stream, the demo file, numbered demo files and the playback keys.

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "corva/File.h"
#include "corva/Log.h"
#include "corva/Rand.h"
#include "corva/fw/DemoValues.h"
#include "corva/io/FStream.h"
#include "framework/app/PaxAppBase.h"
#include "framework/util/StringUtil.h"
#include "framework/util/Utils.h"
#include "framework/widgets/ButtonWidget.h"
#include "framework/widgets/EditWidget.h"
#include "framework/widgets/ListWidget.h"
#include "framework/widgets/WidgetManager.h"
#include "platform/Files.h"
#include "platform/registry/Registry.h"
#include "platform/window/Window.h"
#include "framework/d3d/D3DInterface.h"

namespace Pax {

namespace {
constexpr uint32_t kDemoMagic = 0x42BEEF78;
constexpr uint32_t kDemoVersion = 3;
// Where the long form is allowed, this value in place of a count means that the real count follows
// in the next 4 bytes.
constexpr uint32_t kLongCountMark = 0xFFFFFFFE;
// The smallest record: a timing block, the form bit and a 5-bit command, or
// the form bit, the kind bit and a 4-bit button payload.
constexpr int64_t kSmallestRecordBits = 10;

// Prefixes the file name and not the folder: "a/run.dmo" becomes "a/prev_run.dmo", which stays in
// the same folder.
std::string prev_name(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "prev_" + path;
  return path.substr(0, slash + 1) + "prev_" + path.substr(slash + 1);
}
}  // namespace

// Writes how many updates have passed since the previous record, in 4 bits. A longer gap is
// bridged by filler records, each 15 updates on with command 31, which carries nothing. A gap of
// 40 gives two fillers and a final 10; a gap of 15 needs none. The caller must write the form bit
// and the command next.
void PaxAppBase::WriteDemoTimingBlock() {
  while (mUpdateCount - mLastRecordUpdate > 15) {
    mDemoBuffer.WriteBits(15, 4);
    mDemoBuffer.WriteBits(0, 1);
    mDemoBuffer.WriteBits(31, 5);
    mLastRecordUpdate += 15;
  }
  mDemoBuffer.WriteBits(mUpdateCount - mLastRecordUpdate, 4);
  mLastRecordUpdate = mUpdateCount;
}

// Writes the 10-bit head of a long-form record: 4 bits of timing, form bit 0 and a 5-bit command.
// The caller has to write the payload straight after it, in the order the playback reads it.
void PaxAppBase::WriteDemoCommand(int command) {
  WriteDemoTimingBlock();
  mDemoBuffer.WriteBits(0, 1);
  mDemoBuffer.WriteBits(command, 5);
}

// Reads the head of the next record once and keeps it in the pending members until its consumer
// sets mHeaderNeeded again. Repeated calls therefore do not move the read position or add the time
// step twice. The result tells whether the record is due at the current update.
bool PaxAppBase::ReadDemoTimingBlock(bool) {
  if (mHeaderNeeded) {
    mLastRecordUpdate += mDemoBuffer.ReadBits(4, false);
    mPendingShortForm = mDemoBuffer.ReadBits(1, false) != 0;
    // A short-form record has a single kind bit (0 for a mouse step, 1 for a button), a long-form
    // one a 5-bit command.
    mPendingCommand = mDemoBuffer.ReadBits(mPendingShortForm ? 1 : 5, false);
    mHeaderNeeded = false;
    mDemoUpdateRecordRead = false;
  }
  return mUpdateCount == mLastRecordUpdate;
}

// The screen mode a recording started with (command 20 and the first record).
bool PaxAppBase::ReadDemoScreenMode() {
  const bool windowed = mDemoBuffer.ReadBoolean();
  const int rate = mDemoBuffer.ReadByte();
  const int saved_width = mDemoBuffer.ReadLong();
  const int saved_height = mDemoBuffer.ReadLong();
  const int width = mDemoBuffer.ReadLong();
  const int height = mDemoBuffer.ReadLong();
  const int offset_x = mDemoBuffer.ReadLong();
  const int offset_y = mDemoBuffer.ReadLong();
  const bool centre = mDemoBuffer.ReadBoolean();
  // A run records its display's rate, a saved window size (0: none) and a
  // screen no larger than a display, with the game area inside it.
  auto within = [](int v, int low) { return v >= low && v <= kMaxScreenSide; };
  if (rate < 1 || !within(saved_width, 0) || !within(saved_height, 0) || !within(width, 1) ||
      !within(height, 1) || !within(offset_x, -kMaxScreenSide) || !within(offset_y, -kMaxScreenSide))
    return false;
  // The members are assigned after the checks, so a refused record leaves the current screen mode
  // untouched.
  mIsWindowed = windowed;
  mMaxFrameRate = rate;
  mSavedWindowWidth = saved_width;
  mSavedWindowHeight = saved_height;
  mWidth = width;
  mHeight = height;
  mAreaOffsetX = offset_x;
  mAreaOffsetY = offset_y;
  mCenterArea = centre;
  return true;
}

bool PaxAppBase::ReadDemoStart(std::string& error) {
  // The timing block, the form bit, the command, two bool8s... the whole
  // record: 10 + 8 + 8 + 6 x 32 + 8 bits.
  constexpr int64_t kScreenModeBits = 10 + 8 + 8 + 6 * 32 + 8;
  const int64_t left = int64_t(mDemoBuffer.GetDataLen()) * 8 - mDemoBuffer.mReadBitPos;
  if (left < kScreenModeBits) {
    error = DamagedDemoText();
    return false;
  }
  ReadDemoTimingBlock();
  // Marks the head as used, so the next read starts at the following record and not at this one
  // again.
  mHeaderNeeded = true;
  if (!ReadDemoScreenMode()) {
    error = DamagedDemoText();
    return false;
  }
  return true;
}

std::string PaxAppBase::DamagedDemoText() const { return "Damaged demo file: " + mDemoFileName; }

std::string PaxAppBase::StuckDemoText() const {
  return "Demo file cannot be played: its time steps do not advance: " + mDemoFileName;
}

bool PaxAppBase::DemoCannotAdvance() const {
  // A pending record waits for a later update; only an update can bring it
  // closer, and none runs without a positive delta, which only a record
  // could give.
  return IsPlaying() && !mHeaderNeeded && mLastRecordUpdate > mUpdateCount && mUpdateDelta <= 0;
}

void PaxAppBase::RefuseDemo(const std::string& error) {
  // The playing flags are cleared before the popup appears, so it does not run as part of the
  // playback.
  EndDemoPlayback();
  ShowErrorPopup(error);
  sEndProcess(1);
}

bool PaxAppBase::DemoStreamDone() const {
  if (!mHeaderNeeded) return false;  // a record read ahead waits for its update
  const int64_t left = int64_t(mDemoBuffer.GetDataLen()) * 8 - mDemoBuffer.mReadBitPos;
  // The stream is stored in whole bytes, so a few padding bits can follow the last record. Fewer
  // bits than the smallest record needs count as the end.
  return left < kSmallestRecordBits;
}

// The core has its own copy of the playing flag, so both are cleared together.
void PaxAppBase::EndDemoPlayback() {
  mPlayingDemo.store(false);
  corva::fw::demo_values().playing = false;
}

// Applies the records that are due at the current update, in stream order, by calling the same
// widget manager handlers with the recorded values. Records with a time step of 0 share an update,
// hence the loop. The first record of a later update stays pending and is taken up by the call
// made when mUpdateCount has reached it.
void PaxAppBase::PlayDemoCommands() {
  if (!IsPlaying()) return;
  if (DemoStreamDone()) {
    // The stream's last update, once its records are applied, still runs
    // with its recorded delta; DoUpdateFrames ends the playback after it.
    if (!(mDemoUpdateRecordRead && mUpdateCount == mLastRecordUpdate)) EndDemoPlayback();
    return;
  }
  if (mShutdown.load()) return;
  WidgetManager* wm = mWidgetManager;
  while (mUpdateCount == mLastRecordUpdate && !DemoStreamDone()) {
    if (!ReadDemoTimingBlock()) break;
    // Set before the payload is read: from here on the record counts as used, and the branch below
    // has to read exactly its payload, or the following heads are read from the wrong bit.
    mHeaderNeeded = true;
    // Remembers whether the last record read was command 9. The test for the end of the stream
    // uses it to let that update still run.
    mDemoUpdateRecordRead = !mPendingShortForm && mPendingCommand == 9;
    if (mPendingShortForm) {
      if (mPendingCommand == 0) {
        // The short form holds signed 6-bit steps relative to the last recorded position, so the
        // position kept in mDemoMouseX and mDemoMouseY must be up to date.
        const int dx = mDemoBuffer.ReadBits(6, true);
        const int dy = mDemoBuffer.ReadBits(6, true);
        mDemoMouseX.store(mDemoMouseX.load() + dx);
        mDemoMouseY.store(mDemoMouseY.load() + dy);
        wm->HandleMouseMove(mDemoMouseX.load(), mDemoMouseY.load());
      } else {
        const bool down = mDemoBuffer.ReadBits(1, false) != 0;
        // The button code is signed, and the click lands on the stored mouse position because the
        // record holds none.
        const int code = mDemoBuffer.ReadBits(3, true);
        if (down) wm->HandleMouseDown(mDemoMouseX.load(), mDemoMouseY.load(), code);
        else wm->HandleMouseUp(mDemoMouseX.load(), mDemoMouseY.load(), code);
      }
    } else {
      switch (mPendingCommand) {
        case 0:
        case 21: {
          const int x = mDemoBuffer.ReadBits(12, false);
          const int y = mDemoBuffer.ReadBits(12, false);
          // Command 0 sets the absolute position that later steps and clicks build on. Command 21
          // is a hover and leaves that position alone.
          if (mPendingCommand == 0) {
            mDemoMouseX.store(x);
            mDemoMouseY.store(y);
            wm->HandleMouseMove(x, y);
          } else {
            wm->HandleMouseHover(x, y);
          }
          break;
        }
        case 1:
          mActive = mDemoBuffer.ReadBits(1, false) != 0;
          RestoreFocusState();
          if (mActive && !mIsWindowed) wm->MarkAllDirty();
          if (mUrlOpenPending && !mActive) OnUrlOpened(mUrl);
          break;
        case 2: {
          const bool minimized = mDemoBuffer.ReadBoolean();
          // A repeated state is ignored, so Mute and Unmute are called once per real change.
          if (!mShutdown.load() && minimized != mMinimized) {
            mMinimized = minimized;
            if (minimized) {
              Mute(true);
            } else {
              Unmute(true);
              wm->MarkAllDirty();
            }
            RestoreFocusState();
          }
          break;
        }
        case 3: {
          const int key = mDemoBuffer.ReadBits(8, false);
          // Ctrl+Alt+Enter toggles the centring of the game area. The key still goes to the
          // widgets afterwards.
          if (key == 13 && wm->mKeyDown[platform::key::control] && wm->mKeyDown[platform::key::alt]) {
            mCenterArea = !mCenterArea;
            SwitchScreenMode(mIsWindowed, true, true);
          }
          wm->HandleKeyDown(key);
          break;
        }
        case 4:
          wm->HandleKeyUp(mDemoBuffer.ReadBits(8, false));
          break;
        case 5: {
          // One bit tells whether the character follows in 16 bits or in 8.
          const bool wide = mDemoBuffer.ReadBits(1, false) != 0;
          wm->HandleKeyChar(static_cast<uint16_t>(mDemoBuffer.ReadBits(wide ? 16 : 8, false)));
          break;
        }
        case 6:
          Shutdown();
          break;
        case 7:
          mMouseInWindow = true;
          UpdateCursor();
          break;
        case 8:
          wm->HandleMouseExit();
          mMouseInWindow = false;
          UpdateCursor();
          break;
        case 18:
          wm->HandleMouseWheel(mDemoBuffer.ReadBits(8, true));
          break;
        case 20:
          if (!ReadDemoScreenMode()) {
            // Playback stops here at once, before another record is taken from the stream.
            RefuseDemo(DamagedDemoText());
            return;
          }
          break;
        case 22:
          wm->HandleMouseLeaveWindow();
          break;
        case 23:
          // This is the frame delta that DemoCannotAdvance tests; a later update cannot be reached
          // while it is 0 or less.
          mUpdateDelta = mDemoBuffer.ReadLong();
          break;
        default:
          // 9 and 31 carry nothing; 11, 12, 14 and 15 are read by their owners.
          break;
      }
    }
    // A record can close the application, as command 6 does; the records behind it are then left
    // unread.
    if (mShutdown.load()) break;
  }
}

// The display's refresh rate is taken over even when nothing is recorded. The fields have to keep
// the order and widths that ReadDemoScreenMode reads, and ReadDemoStart counts their bits.
void PaxAppBase::WriteDemoScreenMode() {
  mMaxFrameRate = mD3DInterface ? mD3DInterface->mRefreshRate : mMaxFrameRate;
  if (!IsRecording()) return;
  WriteDemoCommand(20);
  mDemoBuffer.WriteBoolean(mIsWindowed);
  // The record holds the rate in 8 bits: a faster display is stored as 255.
  mDemoBuffer.WriteByte(static_cast<uint8_t>(mMaxFrameRate < 0 ? 0 : mMaxFrameRate > 255 ? 255 : mMaxFrameRate));
  mDemoBuffer.WriteLong(mSavedWindowWidth);
  mDemoBuffer.WriteLong(mSavedWindowHeight);
  mDemoBuffer.WriteLong(mWidth);
  mDemoBuffer.WriteLong(mHeight);
  mDemoBuffer.WriteLong(mAreaOffsetX);
  mDemoBuffer.WriteLong(mAreaOffsetY);
  mDemoBuffer.WriteBoolean(mCenterArea);
}

// The file holds magic, version, random seed, product version, markers, byte values, settings, the
// final update count, and the stream with its length. ReadDemoFile reads the same order, so a
// change here needs one there and a new version number. Strings are stored as a 4-byte length and
// their bytes.
void PaxAppBase::WriteDemoFile() {
  if (!mRecordingDemo) return;
  // The new recording is written whole beside the old one first; only then
  // is the old one kept as "prev_" and the new one put in its place, so a
  // write that fails midway (a full disk) leaves both older recordings.
  if (!corva::create_directories(mDemoFileName)) {
    corva::error_channel.line() << "The folder of the demo file '" << mDemoFileName << "' cannot be made"
                                << std::endl;
    return;
  }
  const std::string fresh = mDemoFileName + ".new";
  corva::io::OFStream out(fresh.c_str());
  if (!out.is_open()) return;
  auto put_string = [&](const std::string& s) {
    out.write_4(static_cast<uint32_t>(s.size()));
    out.write(s.data(), s.size());
  };
  out.write_4(kDemoMagic);
  out.write_4(kDemoVersion);
  out.write_4(mRandomSeed);
  put_string(mProductVersion);
  out.write_4(static_cast<uint32_t>(mDemoMarkers.size()));
  for (const auto& [name, update] : mDemoMarkers) {
    put_string(name);
    out.write_4(static_cast<int32_t>(update));
  }
  out.write_4(static_cast<uint32_t>(mDemoByteValues.size()));
  for (const auto& [name, bytes] : mDemoByteValues) {
    put_string(name);
    put_string(bytes);
  }
  const auto& config = corva::fw::demo_values().values;
  out.write_4(static_cast<uint32_t>(config.size()));
  for (const auto& [name, text] : config) {
    put_string(name);
    put_string(text);
  }
  // Becomes mDemoLength on reading, the end point from which the jump keys and marker times count
  // back.
  out.write_4(static_cast<int32_t>(mUpdateCount));
  const int32_t length = mDemoBuffer.GetDataLen();
  out.write_4(length);
  if (length > 0) out.write(mDemoBuffer.GetDataPtr(), static_cast<size_t>(length));
  // Errors of the earlier writes are judged here. On failure the partial file is removed and the
  // existing recording stays in place.
  if (!out.close()) {
    platform::remove_file(fresh.c_str());
    return;
  }
  // The recording holds typed keys and pasted text: it is kept private.
  ::chmod(fresh.c_str(), 0600);
  if (platform::path_exists(mDemoFileName.c_str())) {
    const std::string prev = prev_name(mDemoFileName);
    // The older backup is removed first, so its name is free for the move.
    corva::delete_file(prev);
    corva::move_file(mDemoFileName.c_str(), prev.c_str());
  }
  platform::rename_replace(fresh.c_str(), mDemoFileName.c_str());
}

// Returns false with a text for the user when the file cannot be played. Magic, version and
// product version are checked before the variable parts are read, so a foreign file is refused
// under its own message and not as damaged.
bool PaxAppBase::ReadDemoFile(std::string& error) {
  corva::io::IFStream in(mDemoFileName.c_str());
  if (!in.is_open() || !in.good()) {
    error = "Demo file not found: " + mDemoFileName;
    return false;
  }
  uint32_t magic = 0, version = 0, seed = 0;
  if (!in.read_4(magic) || magic != kDemoMagic) {
    error = "Invalid demo file.";
    return false;
  }
  if (!in.read_4(version) || version != kDemoVersion) {
    error = "Invalid demo file version.";
    return false;
  }
  if (!in.read_4(seed)) {
    error = DamagedDemoText();
    return false;
  }
  mRandomSeed = seed;
  // Both random generators start from the recorded seed, so the playback draws the same numbers as
  // the recorded run.
  SeedRandom(mRandomSeed);
  corva::srand(mRandomSeed);
  // Counts and lengths are bounded by the bytes left: one the file cannot
  // hold, like a short read, marks the file as damaged.
  bool ok = true;
  // Once ok is false, later calls fail without reading, so one bad count stops the rest. A count
  // of 1000 with 200 bytes left is refused before any memory is reserved for it. The bound is
  // skipped when remaining() is negative.
  auto read_count = [&](uint32_t& n, bool long_form) {
    n = 0;
    if (!ok || !in.read_4(n)) return ok = false;
    if (long_form && n == kLongCountMark && !in.read_4(n)) return ok = false;
    const int64_t left = in.remaining();
    if (left >= 0 && n > static_cast<uint64_t>(left)) {
      n = 0;
      return ok = false;
    }
    return true;
  };
  auto read_string = [&](std::string& s, bool long_form) {
    s.clear();
    uint32_t n = 0;
    if (!read_count(n, long_form)) return false;
    s.resize(n);
    if (n && in.read(&s[0], n) != n) {
      s.clear();
      return ok = false;
    }
    return true;
  };
  std::string version_text;
  if (!read_string(version_text, false)) {
    error = DamagedDemoText();
    return false;
  }
  // The product version has to match exactly, because the stream replays input and not results.
  if (version_text != mProductVersion) {
    error = "This demo file appears to be for '" + version_text + "'";
    return false;
  }
  mDemoMarkers.clear();
  mDemoByteValues.clear();
  // A reference to the core's own table: the recorded settings take effect there directly, and the
  // failure branch below must empty it again.
  auto& config = corva::fw::demo_values().values;
  config.clear();
  uint32_t count = 0;
  if (read_count(count, true)) {
    for (uint32_t i = 0; i < count && ok; ++i) {
      std::string name;
      int32_t update = 0;
      if (!read_string(name, false) || !in.read_4(update)) {
        ok = false;
        break;
      }
      mDemoMarkers.emplace_back(name, update);
    }
  }
  if (ok && read_count(count, false)) {
    for (uint32_t i = 0; i < count && ok; ++i) {
      std::string name, bytes;
      // A name that occurs twice keeps its last value.
      if (read_string(name, false) && read_string(bytes, true)) mDemoByteValues[name] = bytes;
    }
  }
  if (ok && read_count(count, false)) {
    for (uint32_t i = 0; i < count && ok; ++i) {
      std::string name, text;
      if (read_string(name, false) && read_string(text, false)) config[name] = text;
    }
  }
  // A stored setting no run can record (a frame step beyond its bounds) is
  // damage too.
  if (ok && !corva::fw::recorded_values_in_bounds()) ok = false;
  int32_t demo_length = 0;
  if (ok && !in.read_4(demo_length)) ok = false;
  mDemoLength = ok ? demo_length : 0;
  mDemoBuffer.Clear();
  std::string stream;
  // The stream has the layout of a string, a 4-byte length and the bytes, so the same reader and
  // its bounds serve for it.
  if (ok) read_string(stream, false);
  if (!ok) {
    // A file cut short or with a count it cannot hold plays nothing of it:
    // what was read is dropped.
    mDemoMarkers.clear();
    mDemoByteValues.clear();
    config.clear();
    mDemoLength = 0;
    mDemoBuffer.ResetRead();
    error = DamagedDemoText();
    return false;
  }
  if (!stream.empty())
    mDemoBuffer.WriteBytes(reinterpret_cast<const uint8_t*>(stream.data()), static_cast<int32_t>(stream.size()));
  // Puts the read position back to the first bit after the filling. An empty stream is accepted
  // too and simply has no records.
  mDemoBuffer.ResetRead();
  return true;
}

// Returns the highest number in use, or 0 when there is none, so a caller can number the next
// file. With delete_old at most one file goes per call, the lowest, which makes room for one more:
// with a keep_count of 5 and files 3 to 7, file 3 is deleted and 7 returned.
int PaxAppBase::CleanupDemoFiles(const std::string& base, int keep_count, bool delete_old) {
  // Numbered demo files live in the app-data folder, where they are recorded.
  const std::string folder = GetAppDataFolder();
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return 0;
  std::set<int> numbers;
  while (dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    // The name must be longer than base and extension together, so that at least one character is
    // left for the number.
    if (name.size() <= base.size() + 4 || name.compare(0, base.size(), base) != 0 ||
        name.compare(name.size() - 4, 4, ".dmo") != 0)
      continue;
    const std::string digits = name.substr(base.size(), name.size() - base.size() - 4);
    char* end = nullptr;
    const long n = std::strtol(digits.c_str(), &end, 10);
    // The whole middle part must be a number, and the limits keep it within an int. For base
    // "demo", "demo12.dmo" gives 12 while "demo12b.dmo" is passed over.
    if (end == digits.c_str() || *end || n < -100000000L || n > 100000000L) continue;
    numbers.insert(static_cast<int>(n));
  }
  closedir(dir);
  if (numbers.empty()) return 0;
  if (delete_old && keep_count - 1 < static_cast<int>(numbers.size()))
    corva::delete_file(folder + base + std::to_string(*numbers.begin()) + ".dmo");
  return *numbers.rbegin();
}

// Takes a stretch of the run out of the demo. A call that does not change the state returns early,
// which protects the saved random state from being overwritten by a second suspend.
void PaxAppBase::SuspendDemo(bool suspend) {
  if (suspend == mDemoSuspended.load()) return;
  mUpdateTimeAccumulator = 0;
  // The fractional updates start their pattern anew: the updates made while
  // suspended (a loading screen, as long as its loader threads take) would
  // otherwise decide between which updates input can come in afterwards.
  mFractionAccumulator = 0;
  mLastTime = platform::window_system().time_ms();
  mDemoSuspended.store(suspend);
  if (suspend) {
    // The random state is put back on resuming, so numbers drawn while suspended do not shift
    // those the demo depends on.
    SaveRandomState();
  } else {
    RestoreRandomState();
    // Updates made while suspended are not part of the stream, so the count goes back to the last
    // record. Time steps then continue from the same point in recording and playback.
    mUpdateCount = mLastRecordUpdate;
  }
  // Evaluated after the suspend flag has been stored, so the core's copies reflect the new state.
  corva::fw::demo_values().recording = IsRecording();
  corva::fw::demo_values().playing = IsPlaying();
}

// Makes outside data repeatable: a recording run stores the buffer as command 15, and a playback
// replaces its content with the stored bytes. Both runs must reach the call at the same place in
// the stream, since the record is read here and not by PlayDemoCommands. With neither active the
// buffer is left alone.
void PaxAppBase::DemoSyncBuffer(Buffer& buffer) {
  if (IsPlaying()) {
    if (mClosedByUser) return;
    ReadDemoTimingBlock();
    mHeaderNeeded = true;
    const uint32_t n = static_cast<uint32_t>(mDemoBuffer.ReadLong());
    buffer.Clear();
    const int64_t left = (int64_t(mDemoBuffer.GetDataLen()) * 8 - mDemoBuffer.mReadBitPos) / 8;
    // The stored length is limited to the whole bytes left: a length of 100 with 40 bytes
    // remaining copies 40.
    const int64_t take = int64_t(n) > left ? (left < 0 ? 0 : left) : int64_t(n);
    for (int64_t i = 0; i < take; ++i) buffer.WriteByte(mDemoBuffer.ReadByte());
  } else if (IsRecording()) {
    WriteDemoCommand(15);
    const int32_t n = buffer.GetDataLen();
    mDemoBuffer.WriteLong(n);
    if (n > 0) mDemoBuffer.WriteBytes(buffer.GetDataPtr(), n);
  }
}

// Packs the text into a buffer, passes it through DemoSyncBuffer and unpacks it, so a playback
// gets the recorded text back in place of its own.
void PaxAppBase::DemoSyncString(std::string& text) {
  Buffer buffer;
  buffer.WriteString(text);
  DemoSyncBuffer(buffer);
  buffer.ResetRead();
  text = buffer.ReadString();
}

int PaxAppBase::DemoJumpTargetFromText(const std::string& text) const {
  int64_t seconds = 0;
  size_t i = 0;
  while (i < text.size()) {
    const size_t colon = text.find(':', i);
    const std::string part = text.substr(i, colon == std::string::npos ? std::string::npos : colon - i);
    // Each further field multiplies what was read by 60, so "1:30" is 90 seconds and "1:00:00" is
    // 3600. Empty fields are skipped, which makes ":30" the same as "30".
    if (!part.empty()) seconds = seconds * 60 + std::atoi(part.c_str());
    if (colon == std::string::npos) break;
    i = colon + 1;
  }
  const int frame = mFrameTime > 0 ? mFrameTime : 1;
  // The time counts back from the end, with one second added so the jump lands a little earlier.
  // With a length of 20000 and 10 ms per update, "1:30" gives 20000 - 9100 = 10900.
  return static_cast<int>(mDemoLength - (seconds + 1) * 1000 / frame);
}

// Keys that steer the playback itself; they are ignored while a playback dialog is open, where
// typed characters belong to its edit box.
void PaxAppBase::HandleDemoPlaybackChar(uint32_t ch) {
  if (!IsPlaying() || mDemoDialogOpen) return;
  const int frame = mFrameTime > 0 ? mFrameTime : 1;
  static const int kBack[] = {120000, 90000, 60000, 30000, 10000, 5000};
  switch (ch) {
    case '+': mUpdateMultiplier *= 1.5; break;
    case '-': mUpdateMultiplier /= 1.5; break;
    case '=': mUpdateMultiplier = 1.0; break;
    case '0': mDemoJumpTarget = mDemoLength; break;
    case 'J': case 'j': ShowDemoJumpDialog(); break;
    case 'L': case 'l': ShowMarkerListDialog(); break;
    case 'M': case 'm': mFastForward = true; break;
    case 'N': case 'n':
      // The target is the very next update, and the flag marks the jump as a single step.
      mDemoJumpTarget = mUpdateCount + 1;
      mSingleStepDemo = true;
      break;
    case 'P': case 'p':
      mPaused = !mPaused;
      // The clock restarts on pausing and on resuming, so the paused time is not made up
      // afterwards.
      mUpdateTimeAccumulator = 0;
      mLastTime = platform::window_system().time_ms();
      break;
    case 'S': case 's':
      // Music and effects are toggled separately: a volume above 0 is saved and silenced, a volume
      // of 0 gets its saved value back. If they differed before, they go on differing.
      if (GetMusicVolume() != 0) {
        mSavedMusicVolume = GetMusicVolume();
        SetMusicVolume(0);
      } else {
        SetMusicVolume(mSavedMusicVolume);
      }
      if (GetSfxVolume() != 0) {
        mSavedSfxVolume = GetSfxVolume();
        SetSfxVolume(0);
      } else {
        SetSfxVolume(mSavedSfxVolume);
      }
      break;
    default:
      // The digits count back from the end: 4 is 120 seconds and 9 is 5 seconds. At 10 ms per
      // update, key 4 goes to 12000 updates before the end.
      if (ch >= '4' && ch <= '9') mDemoJumpTarget = mDemoLength - kBack[ch - '4'] / frame;
      break;
  }
}

// ---------------------------------------------------------------------------
// Playback dialogs: framework dialogs run modally while the playback stands.

namespace {
constexpr int kDemoDialogId = -0x4a4d50;  // out of the games' own id range
constexpr int kDemoControlId = 100;
constexpr int kAnswerOk = 1, kAnswerCancel = 2;

std::string narrow_text(const std::wstring& text) {
  std::string out;
  // Zero and characters outside ASCII become a question mark, so the text has no early terminator.
  for (wchar_t c : text) out += c > 0 && c < 128 ? static_cast<char>(c) : '?';
  return out;
}

// "Jump To Time": an edit box with the time before the end, Ok and Cancel.
class DemoJumpDialog : public Dialog, public DialogListener, public EditListener {
 public:
  explicit DemoJumpDialog(PaxAppBase* app)
      : Dialog(nullptr, nullptr, kDemoDialogId, true, L"Jump To Time", L"", L"", BUTTONS_OK_CANCEL),
        mApp(app) {
    // The dialog is its own listener, so its buttons and the edit box all end in Answer.
    mDialogListener = this;
    mYesButton->mLabel = L"Ok";
    mNoButton->mLabel = L"Cancel";
    mEdit = new EditWidget(kDemoControlId, this);
    AddWidget(mEdit);
  }
  ~DemoJumpDialog() override {
    // The edit box belongs to this dialog and has to leave the widget tree before it is deleted.
    RemoveWidget(mEdit);
    delete mEdit;
  }
  using Dialog::Resize;
  void Resize(int x, int y, int width, int height) override {
    Dialog::Resize(x, y, width, height);
    mEdit->Resize(mContentInsetLeft, mContentInsetTop + 24, width - mContentInsetLeft - mContentInsetRight, 24);
  }
  void TextEntered(int, const std::wstring&) override { Answer(kAnswerOk); }
  void OnDialogButtonDepress(int, int button) override {
    Answer(button == ID_OK ? kAnswerOk : kAnswerCancel);
  }
  void Answer(int answer) {
    // Only the first answer counts. Setting the result ends the loop in RunDemoDialog, and the
    // jump target is set before that; cancelling leaves the target as it was.
    if (mResult != kNoResult) return;
    if (answer == kAnswerOk) mApp->ApplyDemoJumpText(narrow_text(mEdit->mString.substr(0, 499)));
    SetResult(answer);
  }

  PaxAppBase* mApp;
  EditWidget* mEdit;
};

// "Marker List": the markers still ahead; a double click jumps to one.
class DemoMarkerDialog : public Dialog, public DialogListener, public ListListener {
 public:
  explicit DemoMarkerDialog(PaxAppBase* app)
      : Dialog(nullptr, nullptr, kDemoDialogId, true, L"Marker List", L"", L"Close", BUTTONS_FOOTER), mApp(app) {
    mDialogListener = this;
    // Has to come before mLinesFont is handed to the list below.
    EnsureFonts();
    mList = new ListWidget(kDemoControlId, mLinesFont, this);
    // Without a font the lines still take room, so a click can pick one.
    if (mList->GetItemHeight() <= 0) mList->mItemHeight = 16;
    AddWidget(mList);
    for (const auto& [name, update] : app->DemoMarkerEntries()) {
      mList->AddLine(std::wstring(name.begin(), name.end()), false);
      // Grows together with the list lines, so a line's index is also the index of its update.
      // Sorting or filtering one without the other would jump to the wrong marker.
      mUpdates.push_back(update);
    }
  }
  ~DemoMarkerDialog() override {
    RemoveWidget(mList);
    delete mList;
  }
  using Dialog::Resize;
  void Resize(int x, int y, int width, int height) override {
    Dialog::Resize(x, y, width, height);
    const int top = mContentInsetTop + 24;
    mList->Resize(10, top, width - 20, std::max(0, height - top - mButtonHeight - mContentInsetBottom - 10));
  }
  void LineClicked(int, int index, int count) override {
    if (count == 2) Choose(index);
  }
  void Choose(int index) {
    if (mResult != kNoResult || index < 0 || index >= static_cast<int>(mUpdates.size())) return;
    // A marker that is no longer ahead is ignored, and the dialog stays open for another choice.
    if (mUpdates[index] > mApp->mUpdateCount) {
      mApp->mDemoJumpTarget = mUpdates[index];
      SetResult(kAnswerOk);
    }
  }
  void OnDialogButtonDepress(int, int) override {
    if (mResult == kNoResult) SetResult(kAnswerCancel);
  }

  PaxAppBase* mApp;
  ListWidget* mList;
  std::vector<int> mUpdates;
};
}  // namespace

// Lists the markers still ahead in their stored order, with the time left from the marker to the
// end of the demo. With a length of 20000, 10 ms per update and a marker at 8000, the remaining
// 120000 ms show as 00:02:00.
std::vector<std::pair<std::string, int>> PaxAppBase::DemoMarkerEntries() const {
  std::vector<std::pair<std::string, int>> out;
  const int64_t frame = mFrameTime;
  for (const auto& [name, update] : mDemoMarkers) {
    if (update <= mUpdateCount) continue;
    const int64_t t = (int64_t(mDemoLength) - update) * frame;
    char time[64];
    std::snprintf(time, sizeof time, " (%02lld:%02lld:%02lld)", static_cast<long long>(t / 3600000),
                  static_cast<long long>(t / 60000 % 60), static_cast<long long>(t / 1000 - (t / 60000) * 60));
    out.emplace_back(name + time, update);
  }
  return out;
}

void PaxAppBase::ApplyDemoJumpText(const std::string& text) {
  if (!mRegKey.empty()) {
    // Kept for the next dialog, with its terminating zero, outside the demo.
    const std::string key = "SOFTWARE\\" + RemoveTrailingSlash(mRegKey);
    // The value is stored under an existing key and no key is created for it. The jump below works
    // either way.
    if (platform::registry::key_exists(key))
      platform::registry::set_value(key, "DemoJumpTime", platform::registry::type_text,
                                    reinterpret_cast<const uint8_t*>(text.c_str()),
                                    static_cast<uint32_t>(text.size() + 1));
  }
  mDemoJumpTarget = DemoJumpTargetFromText(text);
}

// Runs the dialog until it has a result and returns it, or 0 when the application shuts down or a
// step reports that it cannot go on. The dialog passed in must not be used after the call.
int PaxAppBase::RunDemoDialog(Dialog* dialog) {
  // While the dialog stands, the playback waits and live input reaches the
  // dialog; the steps run nested in the current one.
  // Half the game area wide, a fifth down; tall enough for the edit box or the list.
  const int width = mWidth / 2;
  const int height = dynamic_cast<DemoJumpDialog*>(dialog) ? dialog->GetPreferredHeight(width) + 40 : mHeight * 3 / 5;
  dialog->Resize((mWidth - width) / 2, mHeight / 5, width, height);
  // The nested steps change the update state and may change the step mode, so both are saved here
  // and put back for the step that is still running outside.
  const int saved_state = mUpdateState;
  const int saved_step = mStepMode;
  mDemoDialogOpen = true;
  AddDialog(kDemoDialogId, dialog);
  mWidgetManager->SetFocus(dialog);
  // The second focus call moves the input from the dialog to its edit box, so typing works without
  // a click.
  if (auto* jump = dynamic_cast<DemoJumpDialog*>(dialog)) mWidgetManager->SetFocus(jump->mEdit);
  mUpdateState = UPDATESTATE_MESSAGES;
  while (dialog->mResult == Dialog::kNoResult && !mShutdown.load() && UpdateAppStep()) {
  }
  // Read before RemoveDialog, since the dialog is not touched again after its removal.
  const int result = dialog->mResult == Dialog::kNoResult ? 0 : dialog->mResult;
  RemoveDialog(kDemoDialogId);
  mDemoDialogOpen = false;
  mUpdateState = saved_state;
  mStepMode = saved_step;
  return result;
}

int PaxAppBase::ShowDemoJumpDialog() {
  auto* dialog = new DemoJumpDialog(this);
  if (!mRegKey.empty()) {
    const std::string key = "SOFTWARE\\" + RemoveTrailingSlash(mRegKey);
    uint32_t type = 0;
    std::vector<uint8_t> bytes;
    if (platform::registry::key_exists(key) && platform::registry::get_value(key, "DemoJumpTime", type, bytes)) {
      // The stored value comes from outside the program, so its size is limited, and the text is
      // cut at the terminating zero that ApplyDemoJumpText stores with it.
      if (bytes.size() > 1000) bytes.resize(1000);
      std::string text(bytes.begin(), bytes.end());
      text = text.substr(0, text.find('\0'));
      dialog->mEdit->SetText(std::wstring(text.begin(), text.end()));
      // Selects the whole remembered text, from 0 to the cursor at its end, so that typing
      // replaces it.
      dialog->mEdit->mHilitePos = 0;
      dialog->mEdit->mCursorPos = static_cast<int>(dialog->mEdit->mString.size());
    }
  }
  return RunDemoDialog(dialog);
}

int PaxAppBase::ShowMarkerListDialog() { return RunDemoDialog(new DemoMarkerDialog(this)); }

}  // namespace Pax
