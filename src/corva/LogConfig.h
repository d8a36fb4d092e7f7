#pragma once
// The log configuration file: the executable's bare name plus ".log.ini" in
// the current folder, read once per run at the first log line. Its statements
// name a section ("[name]", "[!]" the gate, "[*]" the default) and set the
// highest level written for one severity (e, w, i) or for all three.

#include <istream>
#include <string>

namespace corva {

class LogConfigLexer {
 public:
  enum class Kind { none, end, section, keyword_error, keyword_warning, keyword_information, value, comment, directive, stray };
  struct Token {
    Kind kind = Kind::none;
    std::string text;
  };

  // Reads the next token; a sign directly followed by "=" throws
  // corva::Exception "NOT IMPLEMENTED".
  Token next(std::istream& in);
};

// The number of a value token: "+*" / "-*" all levels, else a clamped
// decimal integer (0 without digits).
int log_config_number(const std::string& text);

// Applies every statement of the text to the log settings.
void parse_log_config(std::istream& in);

// Reads the configuration file when it exists. A statement that cannot be
// read ends the reading: the statements before it stay in effect and the
// failure is written once to the error channel.
void load_log_config();
const std::string& log_config_file_name();

}  // namespace corva
