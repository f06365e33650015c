// Google Benchmark cases of the program's inner steps: the reduction of one point against the
// latency of its longest dependent chain, the editing and writing of one averages row, and the
// reading of the constants line.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "averaging/exact_sums.h"
#include "averaging/point_reduction.h"
#include "averaging/program_formats.h"
#include "recordio/field_editing.h"
#include "recordio/recordio.h"
#include "tests/support/fake_platform.h"

namespace {

using averaging::RunDescription;
using averaging::SampleBlock;
using averaging::SAMPLES_PER_POINT;

// Deterministic sample values of a realistic size: raw counts of a few thousand and
// second-order values near their squares, as a probe delivers them.
SampleBlock RealisticSamples() {
  SampleBlock samples{};
  std::uint32_t state = 12345;
  auto next = [&state](int spread) {
    state = state * 1664525U + 1013904223U;
    return static_cast<std::int32_t>(state >> 8) % spread;
  };
  for (int j = 0; j < SAMPLES_PER_POINT; ++j) {
    const std::int32_t a = 2000 + next(400);
    const std::int32_t b = -150 + next(100);
    samples.blockA[j] = a;
    samples.blockB[j] = b;
    samples.blockC[j] = a * a + next(5000);
    samples.blockD[j] = b * b + next(5000);
    samples.blockE[j] = a * b + next(5000);
  }
  return samples;
}

RunDescription RealisticRun() {
  RunDescription run{};
  run.uOffset = -1.0F;
  run.vOffset = -0.0625F;
  run.uFactor = 2.5F;
  run.vFactor = 1.75F;
  run.countFactor = 0.00390625F;
  run.frequency = 1.024F;
  return run;
}

void BM_ReduceOnePoint(benchmark::State& state) {
  const SampleBlock samples = RealisticSamples();
  const RunDescription run = RealisticRun();
  for (auto _ : state) {
    benchmark::DoNotOptimize(&samples);
    averaging::PointResult result = averaging::ReduceSamples(samples, run);
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_ReduceOnePoint);

// The same point with one second-order value far from its square, so that a term exceeds
// 2^24 and every step of the point is done in the widened form.
void BM_ReduceOnePointWithLargeTerm(benchmark::State& state) {
  SampleBlock samples = RealisticSamples();
  samples.blockC[100] += 1 << 25;
  const RunDescription run = RealisticRun();
  for (auto _ : state) {
    benchmark::DoNotOptimize(&samples);
    averaging::PointResult result = averaging::ReduceSamples(samples, run);
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_ReduceOnePointWithLargeTerm);

// The exact integer sums of one point's blocks alone, with each kernel the processor has:
// 0 plain integers, 1 SSE2, 2 AVX2.
void BM_ExactSums(benchmark::State& state) {
  const auto kernel = static_cast<averaging::SumKernel>(state.range(0));
  if (!averaging::KernelAvailable(kernel)) {
    state.SkipWithError("not available on this processor");
    return;
  }
  const SampleBlock samples = RealisticSamples();
  averaging::SecondOrderTerms terms;
  for (auto _ : state) {
    benchmark::DoNotOptimize(&samples);
    averaging::ExactSums sums = averaging::SumExactly(kernel, samples, terms);
    benchmark::DoNotOptimize(&terms);
    benchmark::DoNotOptimize(sums);
  }
}
BENCHMARK(BM_ExactSums)->Arg(0)->Arg(1)->Arg(2);

// A point whose u'u' terms are tens of thousands of counts, as in the sample files that
// make-run writes for a turbulent layer: its sum passes 2^24 after some 400 terms, so that
// block runs the last of its steps rounded, the others are exact.
void BM_ReduceOnePointWithWideMoments(benchmark::State& state) {
  SampleBlock samples = RealisticSamples();
  for (int j = 0; j < SAMPLES_PER_POINT; ++j) samples.blockC[j] += 30000 + (j * 7919) % 20000;
  const RunDescription run = RealisticRun();
  for (auto _ : state) {
    benchmark::DoNotOptimize(&samples);
    averaging::PointResult result = averaging::ReduceSamples(samples, run);
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_ReduceOnePointWithWideMoments);

// The same with the v'v' terms as wide: two blocks run their last steps rounded, as 420 of
// the 999 points of make-run's turbulent layer do.
void BM_ReduceOnePointWithTwoWideMoments(benchmark::State& state) {
  SampleBlock samples = RealisticSamples();
  for (int j = 0; j < SAMPLES_PER_POINT; ++j) {
    samples.blockC[j] += 30000 + (j * 7919) % 20000;
    samples.blockD[j] += 30000 + (j * 6151) % 20000;
  }
  const RunDescription run = RealisticRun();
  for (auto _ : state) {
    benchmark::DoNotOptimize(&samples);
    averaging::PointResult result = averaging::ReduceSamples(samples, run);
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_ReduceOnePointWithTwoWideMoments);

// The bound for the reduction: its running sums are five chains of 512 steps, each step the
// exact sum of a stored single-precision value and an integer term, rounded back to single
// precision. One such chain, alone, is the latency below which no reduction can go.
void BM_DependentRoundTripAdditions512(benchmark::State& state) {
  const SampleBlock samples = RealisticSamples();
  for (auto _ : state) {
    benchmark::DoNotOptimize(&samples);
    float sum = 0.0F;
    for (int j = 0; j < SAMPLES_PER_POINT; ++j) {
      sum = static_cast<float>(static_cast<double>(sum) + static_cast<double>(samples.blockA[j]));
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_DependentRoundTripAdditions512);

// The reduction's five chains side by side, with their integer terms made beforehand: the
// throughput of the widening and narrowing conversions, apart from the integer work.
void BM_FiveRoundTripChains512(benchmark::State& state) {
  const SampleBlock samples = RealisticSamples();
  for (auto _ : state) {
    benchmark::DoNotOptimize(&samples);
    float sums[5] = {};
    for (int j = 0; j < SAMPLES_PER_POINT; ++j) {
      const std::int32_t terms[5] = {samples.blockA[j], samples.blockB[j], samples.blockC[j],
                                     samples.blockD[j], samples.blockE[j]};
      for (int chain = 0; chain < 5; ++chain) {
        sums[chain] = static_cast<float>(static_cast<double>(sums[chain]) +
                                         static_cast<double>(terms[chain]));
      }
    }
    benchmark::DoNotOptimize(sums);
  }
}
BENCHMARK(BM_FiveRoundTripChains512);

// For comparison only: 512 dependent additions of single-precision values, with no widening.
// This cannot give the required sums (an integer term above 2^24 would be rounded first).
void BM_DependentSingleAdditions512(benchmark::State& state) {
  std::vector<float> terms(SAMPLES_PER_POINT);
  const SampleBlock samples = RealisticSamples();
  for (std::size_t j = 0; j < terms.size(); ++j) terms[j] = static_cast<float>(samples.blockA[j]);
  for (auto _ : state) {
    benchmark::DoNotOptimize(terms.data());
    float sum = 0.0F;
    for (const float term : terms) sum += term;
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_DependentSingleAdditions512);

// Six values of the kinds a row holds: a position, two velocities and three moments.
constexpr float ROW[6] = {1.5F, 12345.678F, -250.03125F, 4.0021F, 0.000912F, -6.5e-3F};

void BM_EditRowFields(benchmark::State& state) {
  for (auto _ : state) {
    for (float value : ROW) {
      std::string field = recordio::EditExponentField(value, 12, 4);
      benchmark::DoNotOptimize(field.data());
    }
  }
}
BENCHMARK(BM_EditRowFields);

// The same six fields edited straight into characters, as the rows are written.
void BM_EditRowFieldsDirect(benchmark::State& state) {
  char field[12];
  for (auto _ : state) {
    for (float value : ROW) {
      recordio::EditExponentFieldInto(field, value, 12, 4);
      benchmark::DoNotOptimize(field);
    }
  }
}
BENCHMARK(BM_EditRowFieldsDirect);

constexpr recordio::UnitNumber UNIT = 13;
constexpr int ROUNDS_PER_FILE = 1000;

recordio::OpenSettings TextFile(recordio::Status status) {
  return {recordio::Access::SEQUENTIAL, recordio::Form::FORMATTED, std::nullopt, status};
}

// One row through the formatted writer into a unit's buffer, which goes to the (in-memory)
// system in 1024-byte pieces as in a run. Every ROUNDS_PER_FILE rows the file starts afresh,
// outside the timing.
void BM_WriteRow(benchmark::State& state) {
  fake::InstallFakePlatform();
  recordio::SetUpConsoleUnit();
  recordio::OpenUnit(UNIT, "ROWS.TAV", TextFile(recordio::Status::NEW));
  const recordio::OutputValue values[] = {recordio::RealValues(ROW, 6)};
  int rows = 0;
  for (auto _ : state) {
    recordio::WriteFormatted(UNIT, averaging::ROW_FORMAT, values);
    if (++rows == ROUNDS_PER_FILE) {
      state.PauseTiming();
      recordio::CloseUnit(UNIT);
      fake::System().files.clear();
      fake::System().calls.clear();
      recordio::OpenUnit(UNIT, "ROWS.TAV", TextFile(recordio::Status::NEW));
      rows = 0;
      state.ResumeTiming();
    }
  }
  recordio::CloseUnit(UNIT);
  fake::UninstallFakePlatform();
}
BENCHMARK(BM_WriteRow);

// One constants line (the count and six reals in their columns) through the formatted reader,
// from a file read in 1024-byte pieces as in a run. The file holds ROUNDS_PER_FILE lines and
// is opened again, outside the timing, when they are used up.
void BM_ReadConstantsLine(benchmark::State& state) {
  const std::string line =
      " 12    -1.0000    -0.0625     2.5000     1.7500 0.00390625     1.0240\r\n";
  std::string text;
  for (int index = 0; index < ROUNDS_PER_FILE; ++index) text += line;
  fake::InstallFakePlatform();
  fake::System().files["RUN.DT1"].bytes = text;
  recordio::SetUpConsoleUnit();
  recordio::OpenUnit(UNIT, "RUN.DT1", TextFile(recordio::Status::OLD));
  std::int16_t count = 0;
  float constants[6] = {};
  const recordio::InputVariable variables[] = {recordio::IntegerVariables(&count, 1),
                                               recordio::RealVariables(constants, 6)};
  int lines = 0;
  for (auto _ : state) {
    recordio::ReadFormatted(UNIT, averaging::CONSTANTS_FORMAT, variables);
    benchmark::DoNotOptimize(constants);
    if (++lines == ROUNDS_PER_FILE) {
      state.PauseTiming();
      recordio::CloseUnit(UNIT);
      fake::System().calls.clear();
      recordio::OpenUnit(UNIT, "RUN.DT1", TextFile(recordio::Status::OLD));
      lines = 0;
      state.ResumeTiming();
    }
  }
  if (count != 12 || constants[4] != 0.00390625F) state.SkipWithError("the line read wrongly");
  recordio::CloseUnit(UNIT);
  fake::UninstallFakePlatform();
}
BENCHMARK(BM_ReadConstantsLine);

}  // namespace

BENCHMARK_MAIN();
