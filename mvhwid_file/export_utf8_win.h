// The record's UTF-8 encoding on Windows, with the conversion as a seam so that tests can cut it short.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

std::optional<std::string> EncodeExportUtf8With(decltype(&WideCharToMultiByte) convert, const std::u16string& record);
