// CSystemSettings: the settings object of the system category, made by the set-up at start-up.
#pragma once

// Its settings and the hardware report join it with the setting classes.
class CSystemSettings
{
public:
    virtual ~CSystemSettings() = default;
};
