#pragma once
// An editable document of localized texts, looked up by element paths
// ("root/menu") and attribute paths ("root/menu/@play"), with change
// notification and saving back to its file. All open documents are listed in
// one process-wide list.

#include "corva/fw/xml/PugiXmlNodeReader.h"

#include <boost/shared_ptr.hpp>

#include <list>
#include <string>
#include <vector>

namespace corva {
namespace fw {

class LanguageTextListener {
 public:
  virtual ~LanguageTextListener() = default;
  virtual void on_set(const std::string& path, const std::wstring& value) = 0;
  virtual void on_remove(const std::string& path) = 0;
};

class LanguageText {
 public:
  typedef boost::shared_ptr<LanguageText> Ptr;
  typedef std::list<Ptr> List;

  LanguageText();
  ~LanguageText();
  LanguageText(const LanguageText&) = delete;
  LanguageText& operator=(const LanguageText&) = delete;

  // Reads the file. A missing file gives an empty document; a file that does
  // not parse throws (see PugiXmlNodeReader::load) and leaves this document
  // as it was.
  void load(const std::string& file_name);

  // The text at the path; the path itself when there is none (unless missing
  // texts are created).
  std::wstring get(const std::string& path);
  bool exist(const std::string& path) const;
  void set(const std::string& path, const std::wstring& value);
  void remove(const std::string& path);

  // Writes the document to its file when saving is on and it was changed;
  // false when that write failed.
  bool save();
  bool save_as(const std::string& file_name);
  void set_save_enabled(bool enabled);

  void add_listener(LanguageTextListener* listener);
  void remove_listener(LanguageTextListener* listener);

  const std::string& file_name() const { return file_name_; }
  bool dirty() const { return dirty_; }
  bool save_enabled() const { return !saving_off_; }
  // Whether the document holds its file open (only while saving is on).
  bool holds_file() const { return handle_ >= 0; }
  const boost::shared_ptr<xml::PugiXmlNodeReader>& reader() const { return reader_; }

  static List* list();
  static Ptr open(const std::string& file_name);
  static void close(const Ptr& document);
  static void save_all();
  static void set_save_enabled_all(bool enabled);
  static void close_all();
  static void set_create_missing(bool create);
  static bool create_missing();

 private:
  void hold_file();
  void release_file();
  bool write_to(const std::string& file_name);

  std::string file_name_;
  bool saving_off_ = false;
  bool dirty_ = false;
  boost::shared_ptr<xml::PugiXmlNodeReader> reader_;
  int handle_ = -1;
  std::vector<LanguageTextListener*> listeners_;
};

}  // namespace fw
}  // namespace corva
