/*
 * Times the parameter value round trip with its value swept, and the construction of a whole
 * processor.
 */
#include "processor/LumenfoldProcessor.h"

#include <benchmark/benchmark.h>

// Cost of the stepped-range conversion that hosts run for every automation point.
static void parameterConversion (benchmark::State& state)
{
    tarrow::LumenfoldProcessor processor;
    auto* parameter = processor.apvts.getParameter ("hmfFreq");
    float p = 0.0f;
    for (auto _ : state)
    {
        parameter->setValue (p);
        benchmark::DoNotOptimize (parameter->getValue());
        // p rises in steps of 0.001 and goes back to 0 once it reaches 1, so the set values cover
        // the whole normalised range.
        p = p >= 1.0f ? 0.0f : p + 0.001f;
    }
}
BENCHMARK (parameterConversion);

static void constructProcessor (benchmark::State& state)
{
    for (auto _ : state)
    {
        tarrow::LumenfoldProcessor processor;
        benchmark::DoNotOptimize (&processor);
    }
}
BENCHMARK (constructProcessor)->Unit (benchmark::kMillisecond);
