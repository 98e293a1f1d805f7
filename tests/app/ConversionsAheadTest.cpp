// Conversions prepared ahead on worker threads, taken in order; one that
// finds no memory beside the others is prepared again alone, and so is every
// one after it, on the caller's thread.

#include "app/ConversionsAhead.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace zorvik::test {
namespace {

std::mutex record_mutex;
std::map<std::string, int> attempts;
std::map<std::string, std::thread::id> prepared_on;  // the last attempt's thread

// "c" finds no memory at its first attempt, "x" fails every time; every
// other source is prepared as a rejection that names it.
PreparedConversion PrepareNamed(const std::string& Source, const std::string&, const RunSettings&) {
  int attempt = 0;
  {
    const std::lock_guard lock(record_mutex);
    attempt = ++attempts[Source];
    prepared_on[Source] = std::this_thread::get_id();
  }
  if (Source == "c" && attempt == 1) throw std::bad_alloc();
  if (Source == "x") throw std::runtime_error("x fails");
  ConversionOutcome rejected;
  rejected.Rejection = {Source, ""};
  return PreparedConversion(std::move(rejected));
}

void Reset() {
  attempts.clear();
  prepared_on.clear();
}

TEST(ConversionsAhead, OneShortOfMemoryBesideOthersIsPreparedAgainAloneAndSoAreTheRest) {
  Reset();
  const RunSettings settings;
  const std::vector<std::string> sources = {"a", "b", "c", "d", "e", "f"};
  ConversionsAhead ahead(settings, 3);
  for (const std::string& source : sources) ahead.Add(source, source + ".out", PrepareNamed);
  ahead.StartAdded();
  for (const std::string& source : sources) {
    EXPECT_EQ(ahead.NextSource(), source);
    EXPECT_EQ(ahead.TakeNext().Outcome.Rejection.Problem, source);
  }
  EXPECT_EQ(ahead.Pending(), 0u);
  EXPECT_EQ(attempts["c"], 2);
  for (const std::string source : {"c", "d", "e", "f"}) {
    EXPECT_EQ(prepared_on[source], std::this_thread::get_id()) << source;
  }
}

// Without workers, and for any other error, what the preparation threw is
// what the caller gets: there is nothing to prepare alone.
TEST(ConversionsAhead, OtherFailuresAndFailuresWithoutWorkersAreHandedOn) {
  const RunSettings settings;
  for (const unsigned workers : {0u, 2u}) {
    Reset();
    ConversionsAhead ahead(settings, workers);
    for (const std::string source : {"a", "x", "b"}) ahead.Add(source, source + ".out", PrepareNamed);
    ahead.StartAdded();
    EXPECT_EQ(ahead.TakeNext().Outcome.Rejection.Problem, "a");
    EXPECT_THROW(ahead.TakeNext(), std::runtime_error);
    EXPECT_EQ(ahead.TakeNext().Outcome.Rejection.Problem, "b");
    EXPECT_EQ(attempts["x"], 1) << workers;
  }
  Reset();
  ConversionsAhead alone(settings, 0);
  alone.Add("c", "c.out", PrepareNamed);
  alone.StartAdded();
  EXPECT_THROW(alone.TakeNext(), std::bad_alloc);
}

}  // namespace
}  // namespace zorvik::test
