#include <openssl/crypto.h>

#include "secret.h"

void WipeBytes(void* data, std::size_t size) { OPENSSL_cleanse(data, size); }
