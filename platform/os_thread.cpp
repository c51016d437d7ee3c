#include "platform/os_thread.h"

#include <cstring>
#include <pthread.h>

bool SetOsThreadName(const char* name)
{
    if (name == nullptr)
    {
        return false;
    }
    std::size_t length = std::strlen(name);
    if (length > kOsThreadNameLimit)
    {
        length = kOsThreadNameLimit;
        // A byte of the form 10xxxxxx continues a UTF-8 sequence: cutting before it would split
        // that sequence.
        while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80)
        {
            --length;
        }
    }
    const std::string cut(name, length);
    return pthread_setname_np(pthread_self(), cut.c_str()) == 0;
}

std::string GetOsThreadName()
{
    char buffer[kOsThreadNameLimit + 1] = {};
    if (pthread_getname_np(pthread_self(), buffer, sizeof(buffer)) != 0)
    {
        return std::string();
    }
    return std::string(buffer);
}
