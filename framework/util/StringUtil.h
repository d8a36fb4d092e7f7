#pragma once
// Text and file-name helpers of the framework. Narrow text is UTF-8 here;
// wide text is wchar_t. Every path function treats "/" and "\" alike.

#include <cstdint>
#include <string>

namespace Pax {

// Each byte becomes the character with the same value (0..255).
std::wstring StringToWString(const std::string& text);
// Wide text to UTF-8; empty when a character cannot be encoded.
std::string WStringToString(const std::wstring& text);
std::wstring WStringToUpper(const std::wstring& text);
std::string StringToLower(const std::string& text);
std::string Trim(const std::string& text);

// Decimal with an optional leading "-", or hexadecimal after "0x"/"0X".
// Decimal values outside the 32-bit signed range and hexadecimal values of
// more than 32 bits are refused; on failure out is 0 and the result false.
bool StringToInt(const std::string& text, int32_t& out);
bool WStringToInt(const std::wstring& text, int32_t& out);
// Optional "-", digits, optional "." and digits; no exponent.
bool WStringToDouble(const std::wstring& text, double& out);
// The text starts with a digit, "-", "+", "'" or a double quote.
bool StartsLiteral(const std::wstring& text);
// 1234567 gives "1,234,567"; a negative value gives "".
std::wstring GroupDigits(int32_t value);

std::string FormatString(const char* format, ...)
    __attribute__((format(printf, 1, 2)));
std::wstring FormatWideString(const wchar_t* format, ...);

// &lt; &amp; &gt; &quot; &apos; &nbsp; (a blank) and &cr; (a line feed).
std::wstring DecodeXmlEntities(const std::wstring& text);

// Symbolic name of a Direct3D result code.
std::string GetDirectXErrorText(int32_t result);

std::string GetFileName(const std::string& path, bool without_extension = false);
std::string GetFileDirectory(const std::string& path, bool with_separator = false);
std::string RemoveTrailingSlash(const std::string& path);
// "\" becomes "/", then the text is lower-cased.
void NormalizeFilePath(std::string& path);
std::string ResolvePath(const std::string& path, const std::string& base);
std::string GetFullPath(const std::string& path);
std::string GetWorkingDirectory();
bool FileExists(const std::string& path);
void MakeDirectories(const std::string& path);
// Deletes the folder and everything in it; symbolic links are removed, never
// followed. Refuses paths shorter than 2 characters and the root folder.
bool DeleteFolderTree(const std::string& path);
void SetAppDataFolder(const std::string& path);
std::string GetAppDataFolder();
// The framework's own subfolder of the per-user application data: every
// backslash becomes "/" and leading separators go, so "\A\B\" is kept
// as "A/B/". Nothing is written there.
void SetAppDataSubfolder(const std::string& subfolder);
std::string GetAppDataSubfolder();

}  // namespace Pax
