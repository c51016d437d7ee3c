// Base32 text codec (RFC 4648 alphabet, '=' padding) for binary data stored as text.
#pragma once

// Writes 8 characters for every started group of 5 source bytes, padded with '=', and no
// terminating zero. Returns the number of characters written. Throws std::runtime_error
// "Invalid parameter" for a null target or source.
int Base32Encode(char* target, const unsigned char* source, int sourceLength);

// Decodes groups of 8 characters into 5 bytes each; all 5 bytes of a group are written whatever
// its padding, so the target needs room for sourceLength / 8 * 5 bytes. Returns the number of data
// bytes. Characters outside the alphabet are not rejected; callers that need validation test the
// text themselves. Throws std::runtime_error for null pointers or a length that is not a
// multiple of 8.
int Base32DecodeBuffer(unsigned char* target, const char* source, int sourceLength);

// Throws the size error of Base32DecodeBuffer, for callers that test the size themselves.
[[noreturn]] void ThrowInvalidBase32Size();
