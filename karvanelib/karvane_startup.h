// The start-up modules: engine services brought up in a fixed order at start-up and taken down in
// the reverse order at shutdown.
#pragma once

#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_string.h"

#include <boost/function.hpp>

class CKarvaneStartup
{
public:
    explicit CKarvaneStartup(const CString& name) : m_name(name) {}
    virtual ~CKarvaneStartup() = default;
    CKarvaneStartup(const CKarvaneStartup&) = delete;
    CKarvaneStartup& operator=(const CKarvaneStartup&) = delete;

    virtual void Start() = 0;
    virtual void Stop() = 0;

    const CString& GetName() const { return m_name; }

private:
    CString m_name;
};

// A module of two functions, called as they are; their results are not looked at.
class CCallbackStartup : public CKarvaneStartup
{
public:
    using Function = boost::function<void()>;

    CCallbackStartup(const CString& name, const Function& start, const Function& stop)
        : CKarvaneStartup(name), m_start(start), m_stop(stop)
    {
    }

    void Start() override { m_start(); }
    void Stop() override { m_stop(); }

private:
    Function m_start;
    Function m_stop;
};

// The image library, with only the image formats built into it.
class CFreeImageStartup : public CKarvaneStartup
{
public:
    CFreeImageStartup() : CKarvaneStartup("FreeImage") {}

    void Start() override;
    void Stop() override;
};

// Builds the module list (settings manager, paths file, gfx skins, image library) and starts each
// in that order; once per process.
void StartStartupModules();
// Stops the modules from the last to the first, then deletes them and the list.
void StopStartupModules();
// The running modules, in list order; empty before the start and after the stop.
const CVlmArray<CKarvaneStartup*>& GetStartupModules();
