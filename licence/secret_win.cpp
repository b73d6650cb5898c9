#include <windows.h>

#include "secret.h"

void WipeBytes(void* data, std::size_t size) { SecureZeroMemory(data, size); }
