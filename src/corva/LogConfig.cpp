/*
 * Reads log configuration text and turns it into limits per severity. load_log_config opens the
 * file, wraps it in a FileReadBuf stream and hands it to parse_log_config, which pulls one token
 * at a time from LogConfigLexer::next. The parser carries two things between tokens, the current
 * section name and the kind of the last token that was not a comment, and a value token is applied
 * through both. Settings change as each value arrives, so an exception from the lexer leaves the
 * earlier ones in effect.
 */
#include "corva/LogConfig.h"

#include <cctype>
#include <climits>
#include <streambuf>
#include <vector>

#include "corva/File.h"
#include "corva/Log.h"
#include "corva/Throw.h"

namespace corva {
namespace {

using Kind = LogConfigLexer::Kind;
using traits = std::char_traits<char>;

bool is_space(int c) { return c != traits::eof() && std::isspace(static_cast<unsigned char>(c)); }
bool is_digit(int c) { return c != traits::eof() && c >= '0' && c <= '9'; }
bool is_letter(int c) { return c != traits::eof() && std::isalpha(static_cast<unsigned char>(c)); }

void skip_space(std::istream& in) {
  while (is_space(in.peek())) in.get();
}

std::string rest_of_line(std::istream& in) {
  std::string text;
  // The newline stays in the stream; the next call to next() skips it as white space.
  for (int c = in.peek(); c != traits::eof() && c != '\n'; c = in.peek()) text += static_cast<char>(in.get());
  return text;
}

char escaped(int c) {
  switch (c) {
    case 'a': return 7;
    case 'b': return 8;
    case 'f': return 12;
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    case 'v': return 11;
    default: return static_cast<char>(c);
  }
}

// Reads name characters up to (and consuming) one of the stop characters.
void read_name(std::istream& in, std::string& name, char stop1, char stop2) {
  for (;;) {
    int c = in.get();
    if (c == traits::eof() || c == stop1 || c == stop2) return;
    // An escaped stop character goes into the name instead of ending it: "a\]b" gives "a]b".
    if (c == '\\') {
      int e = in.get();
      if (e == traits::eof()) return;
      name += escaped(e);
    } else {
      name += static_cast<char>(c);
    }
  }
}

// The number part of a value after its sign (sign is 0 for none).
std::string read_number(std::istream& in, char sign) {
  skip_space(in);
  std::string text;
  if (sign) text += sign;
  int c = in.peek();
  if (c == '*') {
    in.get();
    return sign == '-' ? "-*" : "+*";
  }
  if (is_digit(c)) {
    while (is_digit(in.peek())) text += static_cast<char>(in.get());
    return text;
  }
  // Without digits a signed value becomes "+*" or "-*", and an unsigned one "*", which
  // log_config_number turns into 0. The character found instead of a digit stays in the stream.
  return text + "*";
}

class FileReadBuf : public std::streambuf {
 public:
  explicit FileReadBuf(AbstractFile& file)
      : file_(file), buffer_(static_cast<std::size_t>(AbstractFile::page_size())) {}

 protected:
  int_type underflow() override {
    int n = file_.read(buffer_.data(), static_cast<int>(buffer_.size()));
    if (n <= 0) return traits_type::eof();
    setg(buffer_.data(), buffer_.data(), buffer_.data() + n);
    // Converted through to_int_type so that a byte of 0xFF is not mistaken for the end of the
    // stream.
    return traits_type::to_int_type(buffer_[0]);
  }

 private:
  AbstractFile& file_;
  std::vector<char> buffer_;
};

}  // namespace

LogConfigLexer::Token LogConfigLexer::next(std::istream& in) {
  Token token;
  skip_space(in);
  int c = in.get();
  if (c == traits::eof()) {
    token.kind = Kind::end;
    return token;
  }
  switch (c) {
    case '[': {
      token.kind = Kind::section;
      skip_space(in);
      int first = in.get();
      if (first == traits::eof()) break;
      if (first == '"' || first == '\'') {
        read_name(in, token.text, ']', static_cast<char>(first));
        // The closing bracket after a quoted name.
        skip_space(in);
        in.get();
      } else {
        in.unget();
        // The first character always belongs to the name.
        int f = in.get();
        if (f == '\\') {
          int e = in.get();
          if (e != traits::eof()) token.text += escaped(e);
        } else {
          token.text += static_cast<char>(f);
        }
        read_name(in, token.text, ']', ']');
      }
      break;
    }
    case 'e':
    case 'w':
    case 'i':
      // Only the first letter picks the severity and the other letters are dropped, so "w", "warn"
      // and "warning" give the same token.
      token.kind = c == 'e' ? Kind::keyword_error : c == 'w' ? Kind::keyword_warning : Kind::keyword_information;
      while (is_letter(in.peek())) in.get();
      break;
    case '=': {
      token.kind = Kind::value;
      skip_space(in);
      char sign = 0;
      if (in.peek() == '+' || in.peek() == '-') sign = static_cast<char>(in.get());
      token.text = read_number(in, sign);
      break;
    }
    case '+':
    case '-': {
      skip_space(in);
      int n = in.peek();
      // Spaces after the sign are already skipped, so "+ =" throws too; parse_log_config lets the
      // exception through and load_log_config catches it.
      if (n == '=') raise(CORVA_LOCATION("corva::LogConfigLexer::next"), Exception("NOT IMPLEMENTED"));
      if (n == traits::eof()) {
        token.kind = Kind::stray;
        token.text = static_cast<char>(c);
        break;
      }
      token.kind = Kind::value;
      token.text = read_number(in, static_cast<char>(c));
      break;
    }
    case '*':
      token.kind = Kind::value;
      token.text = "+*";
      break;
    case ';':
      token.kind = Kind::comment;
      token.text = rest_of_line(in);
      break;
    case '/':
      if (in.peek() == '/') {
        in.get();
        token.kind = Kind::comment;
        token.text = rest_of_line(in);
      } else {
        token.kind = Kind::stray;
        token.text = "/";
        int n = in.get();
        if (n != traits::eof()) token.text += static_cast<char>(n);
      }
      break;
    case '#':
      token.kind = Kind::directive;
      while (is_letter(in.peek())) in.get();
      skip_space(in);
      token.text = rest_of_line(in);
      break;
    default:
      token.kind = Kind::stray;
      token.text = static_cast<char>(c);
      break;
  }
  // Reading past the end sets failbit as well. Keeping only eofbit marks a normal end, and the
  // next call then finds no character and returns Kind::end.
  if (in.eof() && !in.bad()) in.clear(std::ios::eofbit);
  return token;
}

int log_config_number(const std::string& text) {
  if (text.size() == 2 && text[1] == '*') return text[0] == '-' ? -INT_MAX : INT_MAX;
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Capped one above INT_MAX, so long digit runs cannot overflow and negating the cap still
    // gives exactly INT_MIN: "-99999999999" becomes -2147483648.
    if (value > 1ll + INT_MAX) value = 1ll + INT_MAX;
  }
  if (negative) value = -value;
  if (value > INT_MAX) value = INT_MAX;
  if (value < INT_MIN) value = INT_MIN;
  return static_cast<int>(value);
}

void parse_log_config(std::istream& in) {
  LogConfigLexer lexer;
  std::string section;
  Kind last = Kind::none;
  for (;;) {
    LogConfigLexer::Token token = lexer.next(in);
    if (token.kind == Kind::end || in.bad() || (in.fail() && !in.eof())) break;
    switch (token.kind) {
      case Kind::section:
        section = token.text;
        if (section != "*" && section != "!") log_settings(section);
        break;
      case Kind::value: {
        LogSettings& target = log_settings(section);
        // Without a severity keyword just before it, a value applies to all of 0 to 2. In "w=5 =7"
        // the 5 concerns warnings alone and the 7 all three, since the token before it is a value.
        int first = 0, last_severity = 2;
        if (last == Kind::keyword_error) first = last_severity = log_error;
        if (last == Kind::keyword_warning) first = last_severity = log_warning;
        if (last == Kind::keyword_information) first = last_severity = log_information;
        int v = log_config_number(token.text);
        for (int s = first; s <= last_severity; ++s) {
          std::atomic<int>& max = target.max_level[s];
          int current = max.load();
          // A positive value can only raise the limit and a negative one only lower it, to just
          // below its number. From a current 4, "=6" gives 6, "=2" keeps 4, "=-3" gives 2 and
          // "=-*" gives -1.
          if (v > 0)
            max.store(current > v ? current : v);
          else if (v == 0)
            max.store(0);
          else if (v == -INT_MAX)
            max.store(current < -1 ? current : -1);
          else {
            // Widened first because negating INT_MIN does not fit an int.
            long long limit = -static_cast<long long>(v) - 1;
            max.store(current < limit ? current : static_cast<int>(limit));
          }
        }
        if (section == "*") log_copy_default_to_all();
        break;
      }
      default:
        break;
    }
    // Skipping comments lets one stand between a keyword and its value without losing the
    // severity.
    if (token.kind != Kind::comment) last = token.kind;
  }
}

const std::string& log_config_file_name() {
  static const std::string name = module_file_name(".log.ini");
  return name;
}

void load_log_config() {
  // Kept outside the inner block so that the failure is written after the gate count has dropped
  // again.
  std::string failure;
  {
    // Lines written while the file is read (the file layer's own) are dropped.
    struct GateRaised {
      GateRaised() { log_gate().disabled.fetch_add(1); }
      ~GateRaised() { log_gate().disabled.fetch_sub(1); }
    } raised;
    // Declared after the gate guard, so the stream, buffer and file are destroyed before the gate
    // count drops.
    File file;
    if (!file.open(log_config_file_name().c_str(), OpenMode::in)) return;
    FileReadBuf buffer(file);
    std::istream in(&buffer);
    try {
      parse_log_config(in);
    } catch (const std::exception& e) {
      failure = e.what();
    } catch (...) {
      failure = "Unknown Exception";
    }
  }
  if (!failure.empty())
    error_channel.line() << "'" << log_config_file_name() << "': " << failure
                         << "; the rest of the file is ignored" << std::endl;
}

}  // namespace corva
