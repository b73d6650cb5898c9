// What the commands of mvhwid-licence share: the parsed command line, how a usage error and a stranger's
// text are shown, dates and paths. Each command lives in a file of its own.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "licence_tool.h"

inline constexpr std::string_view kProgram = "mvhwid-licence: ";
inline constexpr std::string_view kLicenceExtension = ".mvlicence";
// Keys and licences are a few hundred bytes; anything near this is not one.
inline constexpr std::size_t kMaxKeyFileSize = std::size_t{64} * 1024;

enum class Command { kNone, kKeygen, kIssue, kVerify, kHelp, kVersion };

struct Options {
  Command command = Command::kNone;
  std::optional<Argument> out;
  std::optional<Argument> outDir;
  std::optional<Argument> key;
  std::optional<Argument> from;
  std::optional<Argument> pub;
  std::optional<Argument> machine;
  std::optional<Argument> match;
  std::optional<Argument> expires;
  std::optional<Argument> product;
  std::optional<Argument> customer;
  std::optional<Argument> email;
  std::vector<std::string> features;
  std::optional<Argument> licence;  // verify's one operand
};

// Parses the arguments after the program's name; a usage error, or empty.
std::string ParseLicenceToolArguments(const std::vector<Argument>& arguments, Options& options);
std::string_view LicenceToolUsage();

// A stranger's text in quotes, escaped for one line.
std::string Quoted(std::string_view text);
// Writes the usage error and gives the exit status for it.
int Usage(const LicenceToolSystem& system, const std::string& error);

bool IsProductRow(std::string_view product);
// "YYYY-MM-DD", a day that exists, from 1970 on.
bool ReadDate(std::string_view text, UtcTime& date);
bool DayBefore(const UtcTime& a, const UtcTime& b);

// The file named on the command line, or why it cannot be read (a usage error).
std::optional<std::string> ReadNamed(const Argument& argument, std::size_t limit, const LicenceToolSystem& system,
                                     std::string& error);

// Windows takes either slash between folders; elsewhere a backslash is part of a name.
constexpr bool kBackslashSeparates = std::is_same_v<PathChar, wchar_t>;

template <typename Char>
std::size_t NameStart(std::basic_string_view<Char> path) {
  std::size_t at = path.size();
  while (at > 0 && path[at - 1] != Char('/') && !(kBackslashSeparates && path[at - 1] == Char('\\'))) --at;
  return at;
}

// The ASCII suffixes the tool appends, in either kind of path.
template <typename Char>
std::basic_string<Char> Ascii(std::string_view text) {
  return std::basic_string<Char>(text.begin(), text.end());
}

int Keygen(const Options& options, const LicenceToolSystem& system);
int Issue(const Options& options, const LicenceToolSystem& system);
int Verify(const Options& options, const LicenceToolSystem& system);
