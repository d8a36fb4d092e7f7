#pragma once
// Character stream buffers over a corva::AbstractFile, with their own
// buffering and character conversion, following the standard file buffer.

#include <cwchar>
#include <locale>
#include <string>

#include "corva/File.h"
#include "corva/io/StreamBufEx.h"

namespace corva {
namespace io {

class BasicFileBuf : public StreamBufEx {
 public:
  BasicFileBuf();
  ~BasicFileBuf() override;

  // Binds the buffer to a file (not owned).
  void set_file(AbstractFile* file, const char* name = nullptr);
  bool is_open() const;
  // Ends the phase and closes the file; none when nothing was open or the
  // flush or close failed.
  BasicFileBuf* close();

  const ErrorInfo* error_info() const override;
  const char* name() const override { return buffer_name_.c_str(); }

 protected:
  int_type overflow(int_type c) override;
  int_type pbackfail(int_type c) override;
  std::streamsize showmanyc() override;
  int_type underflow() override;
  pos_type seekoff(off_type offset, std::ios_base::seekdir way,
                   std::ios_base::openmode which) override;
  pos_type seekpos(pos_type position, std::ios_base::openmode which) override;
  std::streambuf* setbuf(char_type* buffer, std::streamsize count) override;
  int sync() override;
  void imbue(const std::locale& locale) override;

  AbstractFile* file_ = nullptr;

 private:
  using Codecvt = std::codecvt<char, char, std::mbstate_t>;

  bool make_buffers();
  void fail_buffer();
  bool end_phase();
  void empty_buffers();
  int_type flush_pending(int_type c);
  int file_mode() const;

  bool fixed_width_ = true;
  bool always_noconv_ = true;
  bool owns_buffer_ = false;
  bool reading_ = false;
  bool writing_ = false;
  bool failed_ = false;
  bool putback_ = false;
  char* buffer_ = nullptr;
  char* buffer_end_ = nullptr;
  char* bytes_ = nullptr;
  char* bytes_end_ = nullptr;
  char* bytes_next_ = nullptr;
  char* bytes_valid_end_ = nullptr;
  std::mbstate_t state_{};
  std::mbstate_t read_state_{};
  char* saved_get_first_ = nullptr;
  char* saved_get_next_ = nullptr;
  char* saved_get_end_ = nullptr;
  const Codecvt* codecvt_ = nullptr;
  int width_ = 1;
  int max_length_ = 1;
  char putback_area_[8] = {};
  std::string buffer_name_;
  bool unbuffered_ = false;  // set by setbuf(none, 0)
  char one_char_ = 0;
};

// A file buffer that owns its file.
class FileBuf : public BasicFileBuf {
 public:
  FileBuf();
  // Over a descriptor opened elsewhere, which is not closed here.
  FileBuf(int descriptor, int mode);
  ~FileBuf() override;

  FileBuf* open(const char* name, int mode);
  File& file() { return embedded_; }

 private:
  File embedded_;
};

}  // namespace io
}  // namespace corva
