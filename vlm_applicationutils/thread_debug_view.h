// The thread debug view's data-system vocabulary. Nothing makes objects of these types: they are
// registered so that GUI files naming them load, and every function answers a fixed result.
#pragma once

class CThreadAnalyzeDummy
{
public:
    class CThread
    {
    };
    class CTask
    {
    };
};
