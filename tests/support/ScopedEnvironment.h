#pragma once

// Sets, or with no value unsets, an environment variable for a test's duration, and restores it.

#include <cstdlib>
#include <string>

namespace velto::test
{
class ScopedEnvironment
{
public:
    explicit ScopedEnvironment (const char* variableName, const char* value = nullptr) : name (variableName)
    {
        if (const auto* old = std::getenv (name))
            saved = old, hadValue = true;
        set (value);
    }
    ~ScopedEnvironment() { set (hadValue ? saved.c_str() : nullptr); }

    void set (const char* value)
    {
        if (value != nullptr)
            setenv (name, value, 1);
        else
            unsetenv (name);
    }

private:
    const char* name;
    std::string saved;
    bool hadValue = false;

    ScopedEnvironment (const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator= (const ScopedEnvironment&) = delete;
};
} // namespace velto::test
