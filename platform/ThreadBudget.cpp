#include "platform/ThreadBudget.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace zorvik {

namespace {

constexpr unsigned kMaxThreads = 8;

std::atomic<unsigned> threads_at_work{0};

}  // namespace

unsigned ThreadBudget() {
  // Asking the system costs calls; its answer does not change during a run.
  static const unsigned budget = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxThreads);
  return budget;
}

unsigned SpareThreads() {
  const unsigned at_work = threads_at_work.load(std::memory_order_relaxed);
  return at_work < ThreadBudget() ? ThreadBudget() - at_work : 0;
}

BudgetShare::BudgetShare(unsigned Threads) : threads_(Threads) { threads_at_work += threads_; }
BudgetShare::~BudgetShare() { threads_at_work -= threads_; }

}  // namespace zorvik
