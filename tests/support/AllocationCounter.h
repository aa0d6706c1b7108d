#pragma once

namespace tarrow::test
{

/** Counts heap allocations made by the calling thread while an instance is alive. */
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();

    int getCount() const noexcept;

private:
    bool wasCounting;
    int startCount;
};

} // namespace tarrow::test
