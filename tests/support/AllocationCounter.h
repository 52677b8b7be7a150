#pragma once

// Counts heap allocations made by the current thread while a ScopedAllocationCount lives.
namespace velto::test
{
struct ScopedAllocationCount
{
    ScopedAllocationCount();
    ~ScopedAllocationCount();
    long count() const;
};
} // namespace velto::test
