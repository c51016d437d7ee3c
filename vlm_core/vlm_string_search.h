// Searching texts without regard to the case of their letters.
#pragma once

// The first place where part occurs in text, ASCII letters compared without case; null when it does
// not occur. An empty part is found at the start.
const char* FindSubstringIgnoreCase(const char* text, const char* part);
